// Shader profile names and the DirectX-style diagnostic trace.

#include <cstdio>
#include <string>

#include "compat/d3dx9/D3DX9.h"

LPCSTR D3DXGetVertexShaderProfile(IDirect3DDevice9* device) {
  return device != nullptr ? "vs_3_0" : nullptr;
}

LPCSTR D3DXGetPixelShaderProfile(IDirect3DDevice9* device) {
  return device != nullptr ? "ps_3_0" : nullptr;
}

HRESULT DXTraceW(const char* file, DWORD line, HRESULT result, const wchar_t* message, BOOL) {
  std::string text;
  // Anything outside printable ASCII becomes '?', so a line break in the message cannot split the
  // trace; a null message gives an empty text.
  for (const wchar_t* c = message; c != nullptr && *c != 0; ++c)
    text += (*c >= 0x20 && *c < 0x7F) ? char(*c) : '?';
  // A result without a name still shows its number in hexadecimal.
  const char* name = plat::d3d9::ResultName(result);
  std::fprintf(stderr, "%s(%u): %s (0x%08x): %s\n", file != nullptr ? file : "?", unsigned(line),
               name != nullptr ? name : "unknown error", unsigned(result), text.c_str());
  // Returned unchanged, so a caller can trace and return in one expression.
  return result;
}
