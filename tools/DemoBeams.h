#pragma once
// The demo game's beam texture and polysprite, made by program: a ray that is brightest
// along its middle and fades to clear at both edges and at both ends, and a polysprite
// that cuts its frames out of the demo atlas (the glow frames and the gem), so that its
// rectangles always agree with the atlas. MakeDemoAssets writes them into demo/; the tests
// compare the committed files with what these functions make.

#include <cstdint>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

// The ray: across the beam along x, along it along y.
constexpr int kRayWidth = 32;
constexpr int kRayHeight = 64;

// ARGB pixels, row by row.
std::vector<uint32_t> RayPixels();
// "Assets/Polysprites/Glow.xml": animation "pulse" (looping, the three glow frames
// growing and fading, two facing directions, a trigger at each peak) and animation "drop"
// (once, the gem falling in with a bounce).
std::string GlowPolysprite();

// "Assets/Beams/Ray.png" and the polysprite file.
std::vector<DemoFile> MakeDemoBeamFiles();

}  // namespace demoassets
