// demo_art: makes the demo's art.
//
//   demo_art font <font.ttf> <pixel height> <out base> [first last]...
//       rasterises the characters (by default printable ASCII, "*" among them, and
//       Latin-1 from the no-break space on) into one glyph sheet, <out base>.png (white,
//       coverage in alpha, a power-of-two size), and writes its glyph table,
//       <out base>.xml, in the engine's FontData form.
//   demo_art sprite <out.png>
//       a 32 x 32 orb whose alpha falls off towards its rim.
//
// Run from the repository root, for instance with DejaVu Sans of fonts-dejavu-core:
//   build/default/tools/demo_art font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 18
//       demo/Assets/Fonts/Body
// (one line).
//
// Glyph metrics: a glyph's rectangle is as tall as the face's cell (ascent to descent),
// with the glyph drawn at its place on the baseline, so every rectangle of a line lines
// up; the text drawer puts a glyph its leading left of the pen and moves the pen by its
// trailing, so leading is minus the glyph's left side bearing and trailing its advance.

#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPadding = 2;  // empty pixels around each glyph, so filtering never bleeds

struct Placed {
  int code;
  int x, y, width, height;
  int trailing, leading;
};

std::vector<unsigned char> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

int NextPowerOfTwo(int value) {
  int size = 1;
  while (size < value) size *= 2;
  return size;
}

int MakeFont(const char* fontPath, int pixelHeight, const std::string& base,
             std::vector<std::pair<int, int>> ranges) {
  const std::vector<unsigned char> data = ReadFile(fontPath);
  stbtt_fontinfo font;
  if (data.empty() ||
      !stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    std::fprintf(stderr, "demo_art: cannot read the font %s\n", fontPath);
    return 1;
  }
  if (pixelHeight < 6 || pixelHeight > 200) {
    std::fprintf(stderr, "demo_art: a pixel height of 6 to 200, please\n");
    return 1;
  }
  if (ranges.empty()) ranges = {{32, 126}, {160, 255}};
  const float scale = stbtt_ScaleForPixelHeight(&font, float(pixelHeight));
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
  const int baseline = int(std::ceil(float(ascent) * scale));
  const int cellHeight = baseline + int(std::ceil(float(-descent) * scale));
  const int lineHeight = cellHeight + int(std::lround(float(lineGap) * scale));

  // Shelf packing into a sheet 256 wide (512 for large sizes), rows of one cell height.
  const int sheetWidth = pixelHeight > 40 ? 512 : 256;
  std::vector<Placed> glyphs;
  int penX = kPadding, penY = kPadding;
  for (const auto& range : ranges) {
    for (int code = range.first; code <= range.second; ++code) {
      if (code != 32 && code != 160 && stbtt_FindGlyphIndex(&font, code) == 0) continue;
      int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetCodepointHMetrics(&font, code, &advance, &bearing);
      stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &x0, &y0, &x1, &y1);
      const int width = std::max(x1 - x0, 0);
      if (penX + width + kPadding > sheetWidth) {
        penX = kPadding;
        penY += cellHeight + kPadding;
      }
      glyphs.push_back(
          {code, penX, penY, width, cellHeight, int(std::lround(float(advance) * scale)), -x0});
      penX += width + kPadding;
    }
  }
  const int sheetHeight = NextPowerOfTwo(penY + cellHeight + kPadding);
  std::vector<unsigned char> coverage(size_t(sheetWidth) * size_t(sheetHeight), 0);
  for (const Placed& glyph : glyphs) {
    if (glyph.width == 0) continue;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&font, glyph.code, scale, scale, &x0, &y0, &x1, &y1);
    const int top = std::max(glyph.y + baseline + y0, glyph.y);
    const int rows = std::min(y1 - y0, glyph.y + cellHeight - top);
    if (rows <= 0) continue;
    stbtt_MakeCodepointBitmap(&font, &coverage[size_t(top) * size_t(sheetWidth) + size_t(glyph.x)],
                              glyph.width, rows, sheetWidth, scale, scale, glyph.code);
  }
  std::vector<unsigned char> rgba(coverage.size() * 4);
  for (size_t i = 0; i < coverage.size(); ++i) {
    rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
    rgba[i * 4 + 3] = coverage[i];
  }
  if (!stbi_write_png((base + ".png").c_str(), sheetWidth, sheetHeight, 4, rgba.data(),
                      sheetWidth * 4)) {
    std::fprintf(stderr, "demo_art: cannot write %s.png\n", base.c_str());
    return 1;
  }
  std::ofstream xml(base + ".xml", std::ios::trunc);
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  xml << "<FontData height=\"" << cellHeight << "\" lineheight=\"" << lineHeight << "\">\n";
  for (const Placed& g : glyphs) {
    xml << "  <Glyph code=\"" << g.code << "\" x=\"" << g.x << "\" y=\"" << g.y << "\" width=\""
        << g.width << "\" height=\"" << g.height << "\" trailing=\"" << g.trailing
        << "\" leading=\"" << g.leading << "\"/>\n";
  }
  xml << "</FontData>\n";
  std::printf("%s: %zu glyphs, cell %d, line %d, sheet %dx%d\n", base.c_str(), glyphs.size(),
              cellHeight, lineHeight, sheetWidth, sheetHeight);
  return xml ? 0 : 1;
}

int MakeSprite(const char* path) {
  constexpr int kSize = 32;
  std::vector<unsigned char> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (float(x) + 0.5f - 16.0f) / 16.0f, dy = (float(y) + 0.5f - 16.0f) / 16.0f;
      const float distance = std::sqrt(dx * dx + dy * dy);
      const float alpha = std::clamp(1.0f - distance, 0.0f, 1.0f);
      // Warm at the rim, white-hot towards the upper left.
      const float light = std::clamp(
          1.0f - std::sqrt((dx + 0.35f) * (dx + 0.35f) + (dy + 0.35f) * (dy + 0.35f)), 0.0f, 1.0f);
      unsigned char* p = &rgba[size_t(y * kSize + x) * 4];
      p[0] = (unsigned char)(255.0f * std::min(1.0f, 0.8f + 0.2f * light));
      p[1] = (unsigned char)(255.0f * std::min(1.0f, 0.35f + 0.65f * light));
      p[2] = (unsigned char)(255.0f * std::min(1.0f, 0.1f + 0.8f * light * light));
      p[3] = (unsigned char)(255.0f * std::sqrt(alpha));
    }
  }
  if (!stbi_write_png(path, kSize, kSize, 4, rgba.data(), kSize * 4)) {
    std::fprintf(stderr, "demo_art: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "font" && argc >= 5) {
    std::vector<std::pair<int, int>> ranges;
    for (int i = 5; i + 1 < argc; i += 2)
      ranges.emplace_back(std::atoi(argv[i]), std::atoi(argv[i + 1]));
    return MakeFont(argv[2], std::atoi(argv[3]), argv[4], ranges);
  }
  if (what == "sprite" && argc == 3) return MakeSprite(argv[2]);
  std::fprintf(stderr,
               "usage: demo_art font <font.ttf> <pixel height> <out base> [first last]...\n"
               "       demo_art sprite <out.png>\n");
  return 2;
}
