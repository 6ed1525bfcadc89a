/*
 * Builds the demo's art and asset XML in memory and returns them as paths paired with bytes,
 * leaving the writing to the caller. Pictures are painted as 0xAARRGGBB pixel buffers, then
 * encoded by Png. The same AtlasCell constants place the painting and fill the XML rectangles, so
 * a moved cell stays in step in both. MakeDemoFiles yields whole generated files, while
 * WithIndexBlock works on an index that may also hold other entries and replaces only the part
 * between two marker comments.
 */
#include "tools/DemoAssets.h"

#include "tools/DemoConversation.h"
#include "tools/DemoDialogs.h"
#include "tools/DemoMap.h"
#include "tools/DemoMenus.h"
#include "tools/DemoScenes.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace demoassets {

namespace {

// WithIndexBlock searches for these exact strings, indentation and line end included. If either is
// changed, a block written with the old text is no longer found and a second one is added beside
// it.
const char* const kBlockBegin = "  <!-- Made by tools/MakeDemoAssets: begin -->\n";
const char* const kBlockEnd = "  <!-- Made by tools/MakeDemoAssets: end -->\n";

// Hands colour coordinates relative to the cell's own corner, and overwrites every pixel of the
// cell, transparent results included. The stride is in pixels, and the cell must lie inside the
// buffer, as nothing is clipped.
void Fill(std::vector<uint32_t>& pixels, int stride, const AtlasCell& cell,
          const std::function<uint32_t(int x, int y)>& colour) {
  for (int y = 0; y < cell.height; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      pixels[size_t(cell.y + y) * size_t(stride) + size_t(cell.x + x)] = colour(x, y);
    }
  }
}

// The arrow's shape: a triangle from the tip at the top-left corner, and a stem.
bool InArrow(int x, int y) {
  // ArrowPixel also asks about neighbours at -1 and 16; counting them as outside gives the shape
  // an outline along the cell's edge.
  if (x < 0 || y < 0 || x >= 16 || y >= 16) return false;
  // The head widens by two pixels every three rows: row 0 has only x = 0, row 11 has x = 0 to 7.
  const bool head = y <= 11 && 3 * x <= 2 * y;
  // The stem is four pixels wide and moves right by one each row: x = 2 to 5 in row 8, 9 to 12 in
  // row 15.
  const bool stem = y >= 8 && y <= 15 && x >= y - 6 && x <= y - 3;
  return head || stem;
}

// A pixel is filled only if all its neighbours, diagonals included, are in the shape. (2, 6) is
// fill, while (0, 6) is outline because x = -1 lies outside.
uint32_t ArrowPixel(int x, int y) {
  if (!InArrow(x, y)) return 0x00000000u;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (!InArrow(x + dx, y + dy)) return kArrowOutline;
    }
  }
  return kArrowFill;
}

// Write callback for stb_image_write; context is the Bytes being built. Appending keeps the output
// whole if it arrives in several pieces.
void AppendBytes(void* context, void* data, int size) {
  Bytes* out = static_cast<Bytes*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Rect(const AtlasCell& cell) {
  std::ostringstream out;
  out << "x=\"" << cell.x << "\" y=\"" << cell.y << "\" width=\"" << cell.width << "\" height=\""
      << cell.height << "\"";
  return out.str();
}

// The tag and bitmap name go in unescaped, so they must not contain quotes, ampersands or angle
// brackets.
std::string Image(const AtlasCell& cell, const char* bitmap) {
  return std::string("  <BitmapImage tag=\"") + cell.tag + "\" bitmap=\"" + bitmap + "\" " +
         Rect(cell) + "/>\n";
}

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

}  // namespace

std::vector<uint32_t> AtlasPixels() {
  std::vector<uint32_t> pixels(size_t(kAtlasWidth) * kAtlasHeight, 0x00000000u);
  Fill(pixels, kAtlasWidth, kPanel, [](int x, int y) {
    const bool border = x < 2 || y < 2 || x >= kPanel.width - 2 || y >= kPanel.height - 2;
    return border ? kPanelBorder : kPanelFill;
  });
  Fill(pixels, kAtlasWidth, kArrow, ArrowPixel);
  for (int i = 0; i < 3; ++i) {
    Fill(pixels, kAtlasWidth, kGlow[i], [i](int x, int y) {
      // Column and row 15 are the last of a 16-pixel cell, so these bounds have to change with the
      // cell size.
      const bool border = x == 0 || y == 0 || x == 15 || y == 15;
      return border ? kGlowBorder : kGlowFill[i];
    });
  }
  Fill(pixels, kAtlasWidth, kGem, [](int x, int y) {
    // A diamond centred at 15.5; doubling the coordinates keeps the sum in integers. Row 0 gives
    // 31 and stays empty, row 1 leaves 2 x - 31 at most 1 either way, so x = 15 and 16, and row 15
    // spans x = 1 to 30.
    return std::abs(2 * x - 31) + std::abs(2 * y - 31) <= 30 ? kGemFill : 0x00000000u;
  });
  return pixels;
}

// One column per direction and one row per animation frame, the layout that Walker.xml describes
// to the engine.
std::vector<uint32_t> WalkerPixels() {
  const int width = kWalkerCell * kWalkerDirections;
  const int height = kWalkerCell * kWalkerFrames;
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0x00000000u);
  for (int direction = 0; direction < kWalkerDirections; ++direction) {
    // Direction indices grow clockwise from angle 0 (pointing right); y grows downwards.
    const double angle = -direction * 3.14159265358979 / 4.0;
    const double facingX = std::cos(angle);
    // The sign is flipped because y grows downwards: direction 2 has angle -90 degrees, so facingY
    // is 1 and the stroke points down the screen.
    const double facingY = -std::sin(angle);
    for (int frame = 0; frame < kWalkerFrames; ++frame) {
      const AtlasCell cell{"", direction * kWalkerCell, frame * kWalkerCell, kWalkerCell,
                           kWalkerCell};
      Fill(pixels, width, cell, [&](int x, int y) {
        const double dx = x + 0.5 - 16.0;
        const double dy = y + 0.5 - 14.0;
        // The facing stroke: near the ray from the centre, up to 12 pixels out.
        const double along = dx * facingX + dy * facingY;
        // The dot product above is the distance along the facing ray; this cross product is the
        // distance to either side of it.
        const double across = std::abs(dx * facingY - dy * facingX);
        // Tested before the body so that the stroke shows on top of it. The body's radius is 9 (81
        // squared), so the stroke sticks out 3 pixels.
        if (along >= 0.0 && along <= 12.0 && across <= 1.5) return kWalkerFacing;
        if (dx * dx + dy * dy <= 81.0) return kWalkerBody;
        // Two feet that step with the frame.
        const int step = (frame % 2 == 0) ? 2 : -2;
        const int footY = 26;
        if (y >= footY && y < footY + 3 &&
            ((x >= 10 + step && x < 14 + step) || (x >= 18 - step && x < 22 - step))) {
          return 0xFF303030u;
        }
        return 0x00000000u;
      });
    }
  }
  return pixels;
}

// Shifts put out red, green, blue, alpha, the byte order stb expects, whatever the machine's
// endianness. The buffer must hold width x height pixels.
Bytes Png(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> raw;
  raw.reserve(pixels.size() * 4);
  for (uint32_t argb : pixels) {
    raw.push_back(uint8_t(argb >> 16));
    raw.push_back(uint8_t(argb >> 8));
    raw.push_back(uint8_t(argb));
    raw.push_back(uint8_t(argb >> 24));
  }
  Bytes out;
  stbi_write_png_to_func(AppendBytes, &out, width, height, 4, raw.data(), width * 4);
  return out;
}

std::string IndexBlock() {
  std::ostringstream out;
  out << kBlockBegin;
  out << "  <Group tag=\"Demo\"/>\n";
  out << "  <Bitmap tag=\"DemoAtlas\" precache=\"1\">Assets/Bitmaps/DemoAtlas.png</Bitmap>\n";
  out << Image(kPanel, "DemoAtlas");
  // Written out instead of going through Image because the arrow needs the rotation centre, set to
  // its tip at (0, 0).
  out << "  <BitmapImage tag=\"" << kArrow.tag << "\" bitmap=\"DemoAtlas\" " << Rect(kArrow)
      << " rotation_centre_x=\"0\" rotation_centre_y=\"0\"/>\n";
  for (const AtlasCell& cell : kGlow) out << Image(cell, "DemoAtlas");
  out << "  <Animation tag=\"DemoGlow\" frames=\"3\">\n";
  for (int i = 0; i < 3; ++i) {
    out << "    <Frame image=\"" << kGlow[i].tag << "\" sequence=\"" << i << "\" duration=\""
        << kGlowDuration[i] << "\"/>\n";
  }
  out << "  </Animation>\n";
  out << "  <Color tag=\"DemoText\" red=\"240\" green=\"230\" blue=\"200\" alpha=\"255\"/>\n";
  out << "  <Cursor tag=\"DemoCursor\" image=\"" << kArrow.tag << "\" hotx=\"" << kCursorHotX
      << "\" hoty=\"" << kCursorHotY << "\"/>\n";
  out << "  <Font tag=\"DemoFont\" index=\"0\"/>\n";
  out << MapIndexEntries();
  out << MenuIndexEntries();
  out << ConversationIndexEntries();
  out << SceneIndexEntries();
  out << DialogIndexEntries();
  out << kBlockEnd;
  return out.str();
}

// Replaces the block between the markers, or else inserts one before the closing tag, or else
// starts a new document. Text outside the markers is kept in the first two cases, and running it
// again on its own result changes nothing.
std::string WithIndexBlock(const std::string& index) {
  const std::string block = IndexBlock();
  const size_t begin = index.find(kBlockBegin);
  const size_t end = index.find(kBlockEnd);
  if (begin != std::string::npos && end != std::string::npos && end > begin) {
    // Skips the whole end marker, since the new block brings its own.
    return index.substr(0, begin) + block + index.substr(end + std::string(kBlockEnd).size());
  }
  const size_t close = index.rfind("</Assets>");
  if (close == std::string::npos)
    return std::string(kHeader) + "<Assets>\n" + block + "</Assets>\n";
  return index.substr(0, close) + block + index.substr(close);
}

std::vector<DemoFile> MakeDemoFiles() {
  std::vector<DemoFile> files;
  files.push_back({"Assets/Bitmaps/DemoAtlas.png", Png(AtlasPixels(), kAtlasWidth, kAtlasHeight)});
  files.push_back({"Assets/Sprites/Walker.png", Png(WalkerPixels(), kWalkerCell * kWalkerDirections,
                                                    kWalkerCell * kWalkerFrames)});

  // The gem is declared here and not in the index block, but its image refers to DemoAtlas, which
  // the index block declares.
  std::ostringstream group;
  group << kHeader << "<!-- Made by tools/MakeDemoAssets. -->\n<Assets>\n"
        << Image(kGem, "DemoAtlas")
        << "  <Color tag=\"DemoHighlight\" red=\"255\" green=\"220\" blue=\"80\" alpha=\"255\"/>\n"
        << "</Assets>\n";
  files.push_back({"Assets/Demo.xml", Text(group.str())});

  // Declares the same PNG under a tag of its own, so the loading panel does not depend on the
  // index's DemoAtlas entry.
  std::ostringstream startup;
  startup << kHeader << "<!-- Made by tools/MakeDemoAssets. -->\n<Assets>\n"
          << "  <Bitmap tag=\"StartupAtlas\" precache=\"1\">Assets/Bitmaps/DemoAtlas.png</Bitmap>\n"
          << "  <BitmapImage tag=\"LoadingPanel\" bitmap=\"StartupAtlas\" " << Rect(kPanel)
          << "/>\n"
          << StartupMenuEntries()
          << "  <Color tag=\"LoadingText\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"/>\n"
          << "  <Font tag=\"StartupFont\" index=\"0\"/>\n"
          << "</Assets>\n";
  files.push_back({"Assets/StartupAssets.xml", Text(startup.str())});

  std::ostringstream walker;
  walker << kHeader << "<!-- Made by tools/MakeDemoAssets. -->\n"
         << "<Sprite file=\"Assets/Sprites/Walker.png\">\n";
  // Shared by both animations. The 32s are literal and must match kWalkerCell. The origin (16, 28)
  // lies midway between the feet, on their lowest row.
  const char* position =
      "    <Position x=\"0\" y=\"0\" width=\"32\" height=\"32\" spacex=\"32\" spacey=\"32\" "
      "originx=\"16\" originy=\"28\" boundpadx=\"2\" boundpady=\"2\"/>\n";
  walker << "  <Animation name=\"walk\" directions=\"" << kWalkerDirections << "\">\n" << position;
  for (int frame = 0; frame < kWalkerFrames; ++frame) {
    walker << "    <Frame index=\"" << frame << "\" duration=\"150\"/>\n";
  }
  walker << "  </Animation>\n";
  walker << "  <Animation name=\"stand\" directions=\"" << kWalkerDirections << "\">\n"
         << position << "    <Frame index=\"0\" duration=\"1000\"/>\n  </Animation>\n";
  walker << "</Sprite>\n";
  files.push_back({"Assets/Sprites/Walker.xml", Text(walker.str())});
  return files;
}

}  // namespace demoassets
