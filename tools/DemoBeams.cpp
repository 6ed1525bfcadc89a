/*
 * Computes a ray texture and a polysprite description in memory and returns both as named byte
 * files. The ray's pixels are worked out row by row, packed by Argb and encoded by Png, while the
 * polysprite is XML text whose source rectangles are read from the atlas cells. No state is kept
 * between calls, so the result depends on the constants alone.
 */
#include "tools/DemoBeams.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace demoassets {

namespace {

// Alpha is clamped to 0..1 and rounded: 0.5 gives 127.5 + 0.5, so 128. The colour channels are not
// masked, so each must be at most 255 or it would spill into its neighbour.
uint32_t Argb(float alpha, uint32_t red, uint32_t green, uint32_t blue) {
  const uint32_t a = uint32_t(std::min(std::max(alpha, 0.0f), 1.0f) * 255.0f + 0.5f);
  return (a << 24) | (red << 16) | (green << 8) | blue;
}

// A key frame cut from an atlas cell, placed centred on the sprite's position.
std::string Frame(const AtlasCell& cell, int duration, float size, float alpha, float rotation) {
  // Size 24 gives offsets of -12 and a rotation centre of 12. The drawn size is independent of the
  // cell's, so a 16 x 16 cell can be scaled up.
  std::ostringstream out;
  out << "        <Frame duration=\"" << duration << "\">\n"
      << "          <Source page=\"0\" x=\"" << cell.x << "\" y=\"" << cell.y << "\" width=\""
      << cell.width << "\" height=\"" << cell.height << "\"/>\n"
      << "          <Destination offset_x=\"" << -size / 2 << "\" offset_y=\"" << -size / 2
      << "\" width=\"" << size << "\" height=\"" << size << "\" alpha=\"" << alpha
      << "\" rotation=\"" << rotation << "\" rotation_centre_x=\"" << size / 2
      << "\" rotation_centre_y=\"" << size / 2 << "\"/>\n"
      << "        </Frame>\n";
  return out.str();
}

}  // namespace

std::vector<uint32_t> RayPixels() {
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(kRayWidth) * kRayHeight);
  for (int y = 0; y < kRayHeight; ++y) {
    // Soft ends: the first and last eighth of the length fade in and out.
    const float along = (y + 0.5f) / kRayHeight;
    // Rows 0 to 7 climb from 0.0625 to 0.9375, rows 8 to 55 stay at 1, and the last eight mirror
    // the first.
    const float end = std::min(1.0f, std::min(along, 1.0f - along) * 8.0f);
    for (int x = 0; x < kRayWidth; ++x) {
      const float across = std::fabs((x + 0.5f) / kRayWidth * 2.0f - 1.0f);
      const float glow = std::max(0.0f, 1.0f - across);
      // The fourth power falls off faster than the square used for alpha, which keeps the white
      // narrower than the blue.
      const float core = std::pow(glow, 4.0f);
      // A white core inside a pale blue glow.
      const uint32_t red = uint32_t(120 + 135 * core);
      const uint32_t green = uint32_t(190 + 65 * core);
      pixels.push_back(Argb(glow * glow * end, red, green, 255));
    }
  }
  return pixels;
}

std::string GlowPolysprite() {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<!-- Made by tools/MakeDemoAssets. -->\n"
      << "<Polysprite>\n"
      << "  <Page bitmap_asset=\"DemoAtlas\" index=\"0\"/>\n"
      << "  <Animation name=\"pulse\" looping=\"repeat\">\n";
  // Facing right and facing left: the same frames, the second turning the other way.
  for (int direction = 0; direction < 2; ++direction) {
    const int turn = direction == 0 ? 90 : -90;
    out << "    <Direction index=\"" << direction << "\">\n"
        << "      <FrameGroup start_time=\"0\" interpolate=\"smooth\">\n";
    for (int i = 0; i < 3; ++i)
      out << Frame(kGlow[i], kGlowDuration[i], 16.0f + 8.0f * i, 1.0f - 0.25f * i, float(turn * i));
    // The closing frame has no duration: it states what is reached at 200 + 200 + 400 = 800, the
    // first size and alpha again with the turn carried on to 270 or -270. The trigger falls at
    // 400, where the third and largest frame starts.
    out << Frame(kGlow[0], 0, 16.0f, 1.0f, float(turn * 3)) << "      </FrameGroup>\n"
        << "      <EventTriggers>\n"
        << "        <Trigger time=\"" << kGlowDuration[0] + kGlowDuration[1]
        << "\" name=\"peak\" x=\"0\" y=\"0\" z=\"0\"/>\n"
        << "      </EventTriggers>\n"
        << "    </Direction>\n";
  }
  // The gem moves down 80, from -96 to -16, while alpha goes from 0 to 1. The destinations are
  // written out for a 32 x 32 gem and do not follow kGem's size.
  out << "  </Animation>\n"
      << "  <Animation name=\"drop\" looping=\"none\">\n"
      << "    <Direction index=\"0\">\n"
      << "      <FrameGroup start_time=\"0\" interpolate=\"bounce\">\n"
      << "        <Frame duration=\"600\">\n"
      << "          <Source page=\"0\" x=\"" << kGem.x << "\" y=\"" << kGem.y << "\" width=\""
      << kGem.width << "\" height=\"" << kGem.height << "\"/>\n"
      << "          <Destination offset_x=\"-16\" offset_y=\"-96\" width=\"32\" height=\"32\""
      << " alpha=\"0\"/>\n"
      << "        </Frame>\n"
      << "        <Frame duration=\"0\">\n"
      << "          <Source page=\"0\" x=\"" << kGem.x << "\" y=\"" << kGem.y << "\" width=\""
      << kGem.width << "\" height=\"" << kGem.height << "\"/>\n"
      << "          <Destination offset_x=\"-16\" offset_y=\"-16\" width=\"32\" height=\"32\""
      << " alpha=\"1\"/>\n"
      << "        </Frame>\n"
      << "      </FrameGroup>\n"
      << "      <EventTriggers>\n"
      << "        <Trigger time=\"480\" name=\"land\" x=\"0\" y=\"0\" z=\"0\"/>\n"
      << "      </EventTriggers>\n"
      << "    </Direction>\n"
      << "  </Animation>\n"
      << "</Polysprite>\n";
  return out.str();
}

std::vector<DemoFile> MakeDemoBeamFiles() {
  // Kept in a variable because begin and end must come from the same string.
  const std::string polysprite = GlowPolysprite();
  return {{"Assets/Beams/Ray.png", Png(RayPixels(), kRayWidth, kRayHeight)},
          {"Assets/Polysprites/Glow.xml", Bytes(polysprite.begin(), polysprite.end())}};
}

}  // namespace demoassets
