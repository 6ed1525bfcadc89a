#pragma once
// The demo game's asset data, made by program so that the pictures and the declarations
// that cut them up always agree: a bitmap atlas with the images, animation frames and
// cursor picture of the demo, a walker sprite sheet of eight directions, and the index,
// group and sprite files that declare them. MakeDemoAssets writes them into demo/; the
// asset tests compare the committed files with what these functions make.

#include <cstdint>
#include <string>
#include <vector>

namespace demoassets {

using Bytes = std::vector<uint8_t>;

// One file of the demo folder: its path below demo/ and its bytes.
struct DemoFile {
  std::string path;
  Bytes bytes;
};

// Where each picture lies in the atlas and what colour fills it.
constexpr int kAtlasWidth = 128;
constexpr int kAtlasHeight = 64;
struct AtlasCell {
  const char* tag;
  int x, y, width, height;
};
constexpr AtlasCell kPanel{"DemoPanel", 0, 0, 64, 32};
constexpr AtlasCell kArrow{"DemoArrow", 64, 0, 16, 16};
constexpr AtlasCell kGlow[3] = {
    {"DemoGlow1", 80, 0, 16, 16}, {"DemoGlow2", 96, 0, 16, 16}, {"DemoGlow3", 112, 0, 16, 16}};
constexpr AtlasCell kGem{"DemoGem", 0, 32, 32, 32};
constexpr uint32_t kPanelFill = 0xFF3A5F8Fu;
constexpr uint32_t kPanelBorder = 0xFFA0C0E0u;
constexpr uint32_t kGlowFill[3] = {0xFFD03030u, 0xFFE0A020u, 0xFF30C040u};
constexpr uint32_t kGlowBorder = 0xFF202020u;
constexpr int kGlowDuration[3] = {200, 200, 400};
constexpr uint32_t kArrowFill = 0xFFFFFFFFu;
constexpr uint32_t kArrowOutline = 0xFF000000u;
constexpr uint32_t kGemFill = 0xFF40C0D0u;
constexpr int kCursorHotX = 1;
constexpr int kCursorHotY = 1;

// The walker sheet: eight directions along x, four frames along y.
constexpr int kWalkerCell = 32;
constexpr int kWalkerDirections = 8;
constexpr int kWalkerFrames = 4;
constexpr uint32_t kWalkerBody = 0xFF6080C0u;
constexpr uint32_t kWalkerFacing = 0xFFF0E060u;

// The pixels of the atlas and of the walker sheet, ARGB, row by row.
std::vector<uint32_t> AtlasPixels();
std::vector<uint32_t> WalkerPixels();

// The PNG of ARGB pixels.
Bytes Png(const std::vector<uint32_t>& pixels, int width, int height);

// Every file the generator owns outright, and the block it owns inside
// "Assets/Assets.xml" (between its begin and end lines).
std::vector<DemoFile> MakeDemoFiles();
std::string IndexBlock();
// The index file with its generated block replaced (or added before the root's end).
std::string WithIndexBlock(const std::string& index);

}  // namespace demoassets
