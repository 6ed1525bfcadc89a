// The OpenGL backend's view of the display: the desktop mode and the display modes
// that SDL's video system (started by the window layer) reports.

#include <SDL2/SDL.h>

#include <algorithm>

#include "compat/d3d9/Direct3DAdapter.h"

namespace plat::d3d9 {

namespace {

// Only the bit count decides, not the channel layout: any 16-bit desktop becomes R5G6B5 and
// everything else X8R8G8B8.
D3DFORMAT FormatOfPixels(Uint32 format) {
  return SDL_BITSPERPIXEL(format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

}  // namespace

AdapterFacts OpenGLAdapterFacts() {
  AdapterFacts facts;
  facts.descriptions.push_back("OpenGL display adapter");
  // Stays in force when SDL's video is not started or the desktop query fails, so the desktop size
  // is never zero.
  facts.desktop = D3DDISPLAYMODE{1366, 768, 60, D3DFMT_X8R8G8B8};
  SDL_DisplayMode mode{};
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
      mode.h > 0) {
    facts.desktop = D3DDISPLAYMODE{UINT(mode.w), UINT(mode.h), UINT(std::max(mode.refresh_rate, 0)),
                                   FormatOfPixels(mode.format)};
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
      // SDL counts 24 bits for XRGB8888 and 32 for ARGB8888; both pass, while 16-bit modes are
      // left out.
      if (SDL_BITSPERPIXEL(mode.format) != 24 && SDL_BITSPERPIXEL(mode.format) != 32) continue;
      facts.modes.push_back(D3DDISPLAYMODE{UINT(mode.w), UINT(mode.h),
                                           UINT(std::max(mode.refresh_rate, 0)), D3DFMT_X8R8G8B8});
    }
  }
  // The list is never returned empty. The format is replaced because a 16-bit desktop would
  // otherwise enter as R5G6B5, which the loop above never lists.
  if (facts.modes.empty()) {
    D3DDISPLAYMODE desktop = facts.desktop;
    desktop.Format = D3DFMT_X8R8G8B8;
    facts.modes.push_back(desktop);
  }
  return facts;
}

}  // namespace plat::d3d9
