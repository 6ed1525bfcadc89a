/*
 * Draws the tile sheet as one ARGB pixel array and writes the map XML and the asset index entries
 * that refer to it. The tile tables give each tile a tag and a rectangle: the map names tiles by
 * tag, the index ties each tag to its rectangle, and the painter uses the same positions or the
 * constants behind them. A tile that moves or is renamed must therefore change in all three, or
 * the map shows the wrong pixels. The results depend on constants and arithmetic alone, with no
 * random input.
 */
#include "tools/DemoMap.h"

#include <cmath>
#include <sstream>

namespace demoassets {

namespace {

constexpr double kPi = 3.14159265358979;

// Blends each byte on its own, alpha included, with t from 0 (a) to 1 (b). The subtraction is done
// in doubles, so a channel may also fall. Red 0x1C to 0xB8 at t = 0.5 gives 28 + 156 * 0.5 = 106.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  auto channel = [&](int shift) {
    const double x = double((a >> shift) & 0xFF), y = double((b >> shift) & 0xFF);
    return uint32_t(std::lround(x + (y - x) * t)) << shift;
  };
  return channel(24) | channel(16) | channel(8) | channel(0);
}

// Where each tile lies in the sheet.
struct Tile {
  std::string tag;
  int x, y, width, height;
};

std::vector<Tile> SkyTiles() {
  std::vector<Tile> tiles;
  for (int i = 0; i < kSkyBands; ++i)
    tiles.push_back(
        {"MapSky" + std::to_string(i + 1), i * kSkyBandWidth, 0, kSkyBandWidth, kSkyBandHeight});
  return tiles;
}
std::vector<Tile> HillTiles() {
  std::vector<Tile> tiles;
  for (int i = 0; i < kHillTiles; ++i)
    tiles.push_back({"MapHill" + std::to_string(i + 1), i * kHillWidth, kSkyBandHeight, kHillWidth,
                     kHillHeight});
  return tiles;
}
const Tile kGrass{"MapGrass", 0, kSkyBandHeight + kHillHeight, kGroundTile, kGroundTile};
const Tile kEarth{"MapEarth", kGroundTile, kSkyBandHeight + kHillHeight, kGroundTile, kGroundTile};
const Tile kStone{"MapStone", 2 * kGroundTile, kSkyBandHeight + kHillHeight, kGroundTile,
                  kGroundTile};

// The hills' skyline over one period: height above the tile's foot at x.
double HillHeight(int x) {
  const double t = 2.0 * kPi * double(x) / double(kHillTiles * kHillWidth);
  return 70.0 + 30.0 * std::sin(t) + 14.0 * std::sin(3.0 * t + 1.0);
}

// Segments are listed in the order given, and nothing is escaped, so attributes and tags must
// already be valid XML text.
std::string Layer(const char* attributes, const std::vector<std::string>& segments) {
  std::ostringstream out;
  out << "  <Layer " << attributes << ">\n";
  for (const std::string& segment : segments)
    out << "    <Segment graphic=\"" << segment << "\"/>\n";
  out << "  </Layer>\n";
  return out.str();
}

}  // namespace

std::vector<uint32_t> MapSheetPixels() {
  std::vector<uint32_t> pixels(size_t(kMapSheetWidth) * kMapSheetHeight, 0x00000000u);
  // No bounds check: the tile rectangles must fit the 512 x 320 sheet.
  auto at = [&](int x, int y) -> uint32_t& {
    return pixels[size_t(y) * kMapSheetWidth + size_t(x)];
  };
  // The sky darkens upwards over the six bands: band 1 is the top of the screen.
  const uint32_t top = 0xFF1C2E5Au, bottom = 0xFFB8D4EEu;
  for (int band = 0; band < kSkyBands; ++band) {
    for (int y = 0; y < kSkyBandHeight; ++y) {
      // Rows count on through the bands, so t runs from 0 to 767/767 = 1 without a jump: band 1
      // ends at 127/767 and band 2 starts at 128/767.
      const double t = double(band * kSkyBandHeight + y) / double(kSkyBands * kSkyBandHeight - 1);
      for (int x = 0; x < kSkyBandWidth; ++x) at(band * kSkyBandWidth + x, y) = Mix(top, bottom, t);
    }
  }
  // The hills: green below the skyline, lighter at its edge, clear above.
  for (int x = 0; x < kHillTiles * kHillWidth; ++x) {
    const double h = HillHeight(x);
    for (int y = 0; y < kHillHeight; ++y) {
      // At x = 0 the height is about 81.8, so rows 0 to 46 stay clear, 47 to 49 get the light edge
      // and the rest the darker green.
      const double above = double(kHillHeight - y) - h;  // > 0: over the skyline
      uint32_t colour = 0x00000000u;
      if (above <= 0.0)
        colour =
            above > -3.0 ? 0xFF6FA860u : Mix(0xFF4F8A48u, 0xFF2F5A30u, double(y) / kHillHeight);
      at(x, kSkyBandHeight + y) = colour;
    }
  }
  // The ground: grass over earth on the edge tile, earth with pebbles, and stone.
  const int groundTop = kSkyBandHeight + kHillHeight;
  for (int y = 0; y < kGroundTile; ++y) {
    for (int x = 0; x < kGroundTile; ++x) {
      const bool pebble = ((x * 7 + y * 13) % 29) == 0;
      const uint32_t earth =
          pebble ? 0xFF8A7050u : ((x / 4 + y / 4) % 2 ? 0xFF6B4A2Eu : 0xFF654529u);
      // One full sine per tile, from 9 to 15 pixels deep, lets neighbouring grass tiles join.
      const int grassDepth = 12 + int(std::lround(3.0 * std::sin(2.0 * kPi * x / kGroundTile)));
      at(kGrass.x + x, groundTop + y) =
          y < grassDepth ? (y < 3 ? 0xFF7CC45Au : 0xFF4E9A3Au) : earth;
      at(kEarth.x + x, groundTop + y) = earth;
      // Blocks of 32 pixels; the right-hand column's level seams lie at 16 and 48 instead of 0 and
      // 32, as in brickwork.
      const bool seam = x % 32 == 0 || y % 32 == ((x / 32) % 2 ? 16 : 0);
      at(kStone.x + x, groundTop + y) = seam ? 0xFF4A4A50u : 0xFF7A7A84u;
    }
  }
  return pixels;
}

std::vector<DemoFile> MakeDemoMapFiles() {
  std::vector<DemoFile> files;
  files.push_back(
      {"Assets/Bitmaps/DemoMap.png", Png(MapSheetPixels(), kMapSheetWidth, kMapSheetHeight)});

  std::ostringstream map;
  map << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Made by tools/MakeDemoAssets. -->\n"
      << "<Map width=\"" << kMapWidth << "\" height=\"" << kMapHeight << "\">\n";
  std::vector<std::string> sky;
  for (const Tile& tile : SkyTiles()) sky.push_back(tile.tag);
  std::ostringstream skyAttributes;
  skyAttributes << "rows=\"" << kSkyBands << "\" columns=\"1\" width=\"" << kSkyBandWidth
                << "\" height=\"" << kSkyBandHeight
                << "\" scroll_x=\"0\" scroll_y=\"0\" wrap_x=\"true\"";
  map << Layer(skyAttributes.str().c_str(), sky);
  std::vector<std::string> hills;
  for (const Tile& tile : HillTiles()) hills.push_back(tile.tag);
  std::ostringstream hillAttributes;
  hillAttributes << "rows=\"1\" columns=\"" << kHillTiles << "\" width=\"" << kHillWidth
                 << "\" height=\"" << kHillHeight << "\" y=\"" << kHillsY
                 << "\" scroll_x=\"0.5\" scroll_y=\"1\" wrap_x=\"true\"";
  map << Layer(hillAttributes.str().c_str(), hills);
  const int columns = kMapWidth / kGroundTile;
  std::vector<std::string> ground;
  for (int row = 0; row < kGroundRows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Row 1 gets stone at columns 5, 12, 19 and 26, row 2 at 3, 10, 17, 24 and 31.
      const bool stone = row > 0 && (column * 5 + row * 3) % 7 == 0;
      ground.push_back(row == 0 ? kGrass.tag : stone ? kStone.tag : kEarth.tag);
    }
  }
  std::ostringstream groundAttributes;
  groundAttributes << "rows=\"" << kGroundRows << "\" columns=\"" << columns << "\" width=\""
                   << kGroundTile << "\" height=\"" << kGroundTile << "\" y=\"" << kGroundY
                   << "\" scroll_x=\"1\" scroll_y=\"1\"";
  map << Layer(groundAttributes.str().c_str(), ground);
  map << "</Map>\n";
  // Kept in a named string because each str() call returns a new one, and begin and end must come
  // from the same string.
  const std::string text = map.str();
  files.push_back({"Assets/Maps/Demo.xml", Bytes(text.begin(), text.end())});
  return files;
}

std::string MapIndexEntries() {
  std::ostringstream out;
  out << "  <Bitmap tag=\"DemoMapTiles\" precache=\"1\">Assets/Bitmaps/DemoMap.png</Bitmap>\n";
  std::vector<Tile> tiles = SkyTiles();
  for (const Tile& tile : HillTiles()) tiles.push_back(tile);
  for (const Tile& tile : {kGrass, kEarth, kStone}) tiles.push_back(tile);
  for (const Tile& tile : tiles) {
    out << "  <BitmapImage tag=\"" << tile.tag << "\" bitmap=\"DemoMapTiles\" x=\"" << tile.x
        << "\" y=\"" << tile.y << "\" width=\"" << tile.width << "\" height=\"" << tile.height
        << "\"/>\n";
  }
  return out.str();
}

}  // namespace demoassets
