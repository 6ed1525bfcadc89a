/*
 * Builds the numeric result codes that the device and D3DX calls return, and the two tests that
 * sort them into success and failure. The sign of the value carries the outcome, so a caller tests
 * a result with SUCCEEDED or FAILED and compares it with a constant only to tell one reason from
 * another. ResultName turns a code back into text for messages.
 */
#pragma once
// Result codes of the Direct3D-9-shaped device and of D3DX, with their names.

#include "compat/d3d9/D3D9Types.h"

// Tests the sign and not equality with zero, so S_FALSE and D3DOK_NOAUTOGEN count as success
// although they differ from D3D_OK.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Joins the failure bit, the facility 0x876 and the code by OR, so a code must stay below 65536 or
// it would spill into the facility. For D3DERR_DEVICELOST, 2152 is 0x868 and the result is
// 0x88760868.
constexpr HRESULT MakeDeviceResult(bool failure, DWORD code) {
  return HRESULT((failure ? 0x80000000u : 0u) | (0x876u << 16) | code);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

// Carries no failure bit: 2159 is 0x86F, which gives 0x0876086F, a positive value that passes
// SUCCEEDED.
constexpr HRESULT D3DOK_NOAUTOGEN = MakeDeviceResult(false, 2159);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeDeviceResult(true, 380);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeDeviceResult(true, 540);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeDeviceResult(true, 2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeDeviceResult(true, 2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeDeviceResult(true, 2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeDeviceResult(true, 2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeDeviceResult(true, 2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeDeviceResult(true, 2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeDeviceResult(true, 2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeDeviceResult(true, 2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeDeviceResult(true, 2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeDeviceResult(true, 2082);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeDeviceResult(true, 2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeDeviceResult(true, 2150);
constexpr HRESULT D3DERR_MOREDATA = MakeDeviceResult(true, 2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeDeviceResult(true, 2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeDeviceResult(true, 2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeDeviceResult(true, 2154);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeDeviceResult(true, 2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeDeviceResult(true, 2156);

constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = MakeDeviceResult(true, 2900);
constexpr HRESULT D3DXERR_INVALIDMESH = MakeDeviceResult(true, 2901);
constexpr HRESULT D3DXERR_CANNOTATTRSORT = MakeDeviceResult(true, 2902);
constexpr HRESULT D3DXERR_SKINNINGNOTSUPPORTED = MakeDeviceResult(true, 2903);
constexpr HRESULT D3DXERR_TOOMANYINFLUENCES = MakeDeviceResult(true, 2904);
constexpr HRESULT D3DXERR_INVALIDDATA = MakeDeviceResult(true, 2905);
constexpr HRESULT D3DXERR_LOADEDMESHASNODATA = MakeDeviceResult(true, 2906);
constexpr HRESULT D3DXERR_DUPLICATENAMEDFRAGMENT = MakeDeviceResult(true, 2907);

namespace plat::d3d9 {

// The name of a result code as text ("D3DERR_DEVICELOST"), or null for a code this
// layer does not name.
const char* ResultName(HRESULT result);

}  // namespace plat::d3d9
