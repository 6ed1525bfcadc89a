#pragma once
// The demo game's particle effects, made by program with their textures: additive sparks
// that fall and bounce off a floor, the world's beacon sparks, alpha-blended smoke that grows,
// fades and cycles through a 4 x 4 sheet of puffs, and a rising spiral of glows. MakeDemoAssets
// writes them into demo/Assets/Particles/; the tests compare the committed files with what these
// functions make.

#include <cstdint>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

constexpr int kSparkSize = 32;
constexpr int kGlowSize = 32;
// The smoke sheet: 4 x 4 frames of this size.
constexpr int kSmokeFrame = 32;
constexpr int kSmokeFramesPerRow = 4;

// ARGB pixels, row by row.
std::vector<uint32_t> SparkPixels();
std::vector<uint32_t> GlowPixels();
std::vector<uint32_t> SmokePixels();

// The three particle files and their textures.
std::vector<DemoFile> MakeDemoParticleFiles();

}  // namespace demoassets
