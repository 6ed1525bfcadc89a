#pragma once
// The presentation parameters the device tests start from: a windowed X8R8G8B8 back
// buffer of the given size, discarded on present, with a D24S8 depth-stencil surface.

#include "compat/d3d9/D3D9.h"

namespace testing_d3d9 {

inline D3DPRESENT_PARAMETERS WindowedPresentParameters(UINT width, UINT height, UINT interval,
                                                       plat::WindowHandle window = {}) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.PresentationInterval = interval;
  return pp;
}

}  // namespace testing_d3d9
