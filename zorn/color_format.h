#pragma once
// The pixel formats of the zorn layer and their Direct3D counterparts, and the readable
// names of Direct3D and D3DX result codes that the layer's failure reports carry.
//
// d24s8 is the layer's one depth-stencil format: the device refuses it as a colour
// target and demands it for a depth-stencil target. Not every format converts in every
// direction; a value outside a conversion's column is reported and gives 0.

#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "foundation/String.h"

namespace zorn {

enum class color_format : int32_t {
  x8r8g8b8 = 9,
  x8b8g8r8 = 10,
  a8r8g8b8 = 11,
  a8b8g8r8 = 12,
  g16r16f = 13,
  r32f = 14,
  d24s8 = 15,
  d24fs8 = 16,
  a16b16g16r16f = 17,
  a32b32g32r32f = 18,
};

D3DFORMAT color_format_to_d3d(color_format format);
// The formats a render target can have: d24fs8 and a16b16g16r16f are not among them.
D3DFORMAT render_target_format_to_d3d(color_format format);
// d24fs8 does not convert back.
color_format d3d_to_color_format(D3DFORMAT format);

// The name the Direct3D 9 and D3DX 9 headers give a code, for the 28 codes the layer
// reports; every other code (success included) gives "unknown error (%d)".
cString hresult_name(HRESULT result);

}  // namespace zorn
