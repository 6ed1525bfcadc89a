/*
 * Translates pixel formats through one table, whose two flags narrow it for render targets and for
 * the way back from Direct3D, and turns result codes into text. Lookups are linear scans over
 * constant data, so there is no state to set up and no order of calls. A failed format lookup
 * asserts and then returns zero, while an unlisted result code falls back to its number.
 */
#include "zorn/color_format.h"

#include <cstdio>

#include "foundation/Debug.h"

namespace zorn {

namespace {

struct format_row {
  color_format zorn;
  D3DFORMAT d3d;
  bool render_target;  // in the render-target column
  bool from_d3d;       // in the from-Direct3D column
};

// A format needs just one row here. The flags only restrict: the plain conversion to Direct3D
// ignores both, so d24fs8, with both false, still converts that way.
constexpr format_row kFormats[] = {
    {color_format::x8r8g8b8, D3DFMT_X8R8G8B8, true, true},
    {color_format::x8b8g8r8, D3DFMT_X8B8G8R8, true, true},
    {color_format::a8r8g8b8, D3DFMT_A8R8G8B8, true, true},
    {color_format::a8b8g8r8, D3DFMT_A8B8G8R8, true, true},
    {color_format::g16r16f, D3DFMT_G16R16F, true, true},
    {color_format::r32f, D3DFMT_R32F, true, true},
    {color_format::d24s8, D3DFMT_D24S8, true, true},
    {color_format::d24fs8, D3DFMT_D24FS8, false, false},
    {color_format::a16b16g16r16f, D3DFMT_A16B16G16R16F, false, true},
    {color_format::a32b32g32r32f, D3DFMT_A32B32G32R32F, true, true},
};

const format_row* find_row(color_format format) {
  for (const format_row& row : kFormats)
    if (row.zorn == format) return &row;
  return nullptr;
}

// The codes the layer names: single codes and runs of consecutive codes, 28 in all.
// Their texts are those of the Direct3D headers.
struct result_run {
  uint32_t first;
  uint32_t last;
};

// Both ends of a run are inclusive, so 0x88760818 to 0x8876081F covers eight codes.
constexpr result_run kNamedResults[] = {
    {0x0876086Fu, 0x0876086Fu},  // D3DOK_NOAUTOGEN
    {0x8876017Cu, 0x8876017Cu},  // D3DERR_OUTOFVIDEOMEMORY
    {0x88760818u, 0x8876081Fu},  // D3DERR_WRONGTEXTUREFORMAT .. D3DERR_UNSUPPORTEDFACTORVALUE
    {0x88760821u, 0x88760822u},  // D3DERR_CONFLICTINGRENDERSTATE, D3DERR_UNSUPPORTEDTEXTUREFILTER
    {0x88760827u, 0x88760827u},  // D3DERR_DRIVERINTERNALERROR
    {0x88760866u, 0x8876086Cu},  // D3DERR_NOTFOUND .. D3DERR_INVALIDCALL
    {0x88760B54u,
     0x88760B5Bu},  // D3DXERR_CANNOTMODIFYINDEXBUFFER .. D3DXERR_DUPLICATENAMEDFRAGMENT
};

bool is_named(HRESULT result) {
  // HRESULT is signed and failure codes are negative; the cast lets them compare with the unsigned
  // bounds of the runs.
  const uint32_t code = static_cast<uint32_t>(result);
  for (const result_run& run : kNamedResults)
    if (code >= run.first && code <= run.last) return true;
  return false;
}

}  // namespace

D3DFORMAT color_format_to_d3d(color_format format) {
  if (const format_row* row = find_row(format)) return row->d3d;
  ASSERT(false, "can't convert unknown format (zorn->d3d)");
  return D3DFMT_UNKNOWN;
}

D3DFORMAT render_target_format_to_d3d(color_format format) {
  const format_row* row = find_row(format);
  if (row && row->render_target) return row->d3d;
  ASSERT(false, "can't convert unknown render-target format (zorn->d3d)");
  return D3DFMT_UNKNOWN;
}

color_format d3d_to_color_format(D3DFORMAT format) {
  for (const format_row& row : kFormats)
    if (row.d3d == format && row.from_d3d) return row.zorn;
  ASSERT(false, "can't convert unknown format (d3d->zorn)");
  // Zero is no enumerator of color_format, whose values start at 9, so a caller can tell this
  // result from a real format.
  return static_cast<color_format>(0);
}

cString hresult_name(HRESULT result) {
  if (is_named(result)) {
    if (const char* name = plat::d3d9::ResultName(result)) return cString(name);
  }
  // The longest text, for -2147483648, takes 27 characters and the terminator, so 48 bytes never
  // truncate it.
  char text[48];
  std::snprintf(text, sizeof(text), "unknown error (%d)", static_cast<int>(result));
  return cString(text);
}

}  // namespace zorn
