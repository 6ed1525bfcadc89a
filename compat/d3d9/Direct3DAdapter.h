#pragma once
// What a backend tells the Direct3D object about the display adapter.

#include <string>
#include <vector>

#include "compat/d3d9/D3D9Types.h"

namespace plat::d3d9 {

struct AdapterFacts {
  std::vector<std::string> descriptions;
  D3DDISPLAYMODE desktop{};
  std::vector<D3DDISPLAYMODE> modes;  // X8R8G8B8 modes
  bool failDeviceCreation = false;
};

// The OpenGL backend's adapter: the display that the window layer's video system sees.
AdapterFacts OpenGLAdapterFacts();

}  // namespace plat::d3d9
