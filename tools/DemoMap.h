#pragma once
// The demo's tile map, made by program with its tile sheet: a sky of colour bands that
// stays on the screen (scroll 0), a band of hills that scrolls at half speed and repeats
// sideways, and ground of 64-pixel tiles at the map's foot. MakeDemoAssets writes the
// sheet, "Assets/Maps/Demo.xml" and the images' entries of the asset index; the tests
// compare the committed files with what these functions make.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

constexpr int kMapWidth = 2048;
constexpr int kMapHeight = 768;
constexpr int kMapSheetWidth = 512;
constexpr int kMapSheetHeight = 320;
// The sky: bands 64 wide and 128 high, one per row of the screen's height.
constexpr int kSkyBands = 6;
constexpr int kSkyBandWidth = 64;
constexpr int kSkyBandHeight = 128;
// The hills: two tiles side by side that join into one period of 512 pixels.
constexpr int kHillTiles = 2;
constexpr int kHillWidth = 256;
constexpr int kHillHeight = 128;
constexpr int kHillsY = 456;
// The ground: a grass edge row over rows of earth, 64-pixel tiles across the map.
constexpr int kGroundTile = 64;
constexpr int kGroundRows = 3;
constexpr int kGroundY = kMapHeight - kGroundRows * kGroundTile;

// The tile sheet's ARGB pixels, row by row.
std::vector<uint32_t> MapSheetPixels();
// The sheet and the map file.
std::vector<DemoFile> MakeDemoMapFiles();
// The sheet's bitmap and its tile images, for the asset index.
std::string MapIndexEntries();

}  // namespace demoassets
