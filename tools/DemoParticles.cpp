/*
 * Paints the spark, glow and smoke textures as ARGB pixels by plain arithmetic and pairs them,
 * encoded as PNG, with four XML effect files that name them. MakeDemoParticleFiles is where it
 * meets: it calls the three pixel functions, adds the effect texts and hands the list back in
 * memory. No clock or random source is read and no state is kept between calls, so the pixel
 * functions may run in any order.
 */
#include "tools/DemoParticles.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace demoassets {

namespace {

// A colour of three channels (0 to 255) with an alpha of 0 to 1.
uint32_t Argb(float alpha, uint32_t red, uint32_t green, uint32_t blue) {
  // The clamp must come before the conversion, since a negative float has no defined unsigned
  // value; adding 0.5 rounds to nearest, so alpha 0.5 gives 128. The three colours are not
  // clamped: above 255 they would spill into the channel to their left.
  const uint32_t a = uint32_t(std::min(std::max(alpha, 0.0f), 1.0f) * 255.0f + 0.5f);
  return (a << 24) | (red << 16) | (green << 8) | blue;
}

// 1 at the centre of the pixel grid, falling to 0 at the radius, squared for a soft edge.
float Falloff(float dx, float dy, float radius) {
  // Cutting at 0 before squaring matters: past the radius the bare value is negative, and its
  // square would bring the light back. At distance 8 of radius 16, t is 0.5 and the result 0.25.
  const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / radius);
  return t * t;
}

// A small integer hash: the same puffs on every run.
uint32_t Hash(uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

DemoFile Text(const char* path, const std::string& text) {
  return DemoFile{path, Bytes(text.begin(), text.end())};
}

const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Made by tools/MakeDemoAssets. -->\n";

}  // namespace

std::vector<uint32_t> SparkPixels() {
  std::vector<uint32_t> pixels;
  const float centre = (kSparkSize - 1) / 2.0f;
  for (int y = 0; y < kSparkSize; ++y) {
    for (int x = 0; x < kSparkSize; ++x) {
      // The middle falls at 15.5, between pixels, so the four nearest lie 0.71 away and peak at a
      // glow of about 0.91: alpha 233, green 250, blue 243.
      const float glow = Falloff(x - centre, y - centre, kSparkSize / 2.0f);
      // A white core going warm towards the edge.
      const uint32_t green = uint32_t(200 + 55 * glow);
      const uint32_t blue = uint32_t(120 + 135 * glow);
      pixels.push_back(Argb(glow, 255, green, blue));
    }
  }
  return pixels;
}

std::vector<uint32_t> GlowPixels() {
  std::vector<uint32_t> pixels;
  const float centre = (kGlowSize - 1) / 2.0f;
  for (int y = 0; y < kGlowSize; ++y) {
    for (int x = 0; x < kGlowSize; ++x) {
      const float dx = x - centre, dy = y - centre;
      const float distance = std::sqrt(dx * dx + dy * dy);
      // A bright ring at two thirds of the radius around a faint core.
      const float ring = std::max(0.0f, 1.0f - std::fabs(distance - 10.0f) / 5.0f);
      const float core = Falloff(dx, dy, 8.0f) * 0.5f;
      // Core and ring overlap from 5 to 8 pixels out; taking the larger keeps the alpha at 1 or
      // below. The colour is plain white, so the alpha alone holds the shape.
      pixels.push_back(Argb(std::max(ring * ring, core), 255, 255, 255));
    }
  }
  return pixels;
}

std::vector<uint32_t> SmokePixels() {
  const int width = kSmokeFrame * kSmokeFramesPerRow;
  std::vector<uint32_t> pixels(size_t(width) * width);
  for (int frame = 0; frame < kSmokeFramesPerRow * kSmokeFramesPerRow; ++frame) {
    // Frames run left to right, then down: frame 6 starts at x 64, y 32.
    const int left = (frame % kSmokeFramesPerRow) * kSmokeFrame;
    const int top = (frame / kSmokeFramesPerRow) * kSmokeFrame;
    // Four overlapping blobs whose places and sizes change from frame to frame.
    float blobs[4][3];
    for (int i = 0; i < 4; ++i) {
      // Seeds run from 1 to 64 with no repeats and leave out 0, which Hash would return unchanged.
      // Separate bits of one hash then set the centre, 10 to 21.25 each way, and the radius, 7 to
      // 14, so a blob can overrun its frame.
      const uint32_t h = Hash(uint32_t(frame * 4 + i + 1));
      blobs[i][0] = 10.0f + float(h & 0xF) * 0.75f;
      blobs[i][1] = 10.0f + float((h >> 4) & 0xF) * 0.75f;
      blobs[i][2] = 7.0f + float((h >> 8) & 0x7);
    }
    for (int y = 0; y < kSmokeFrame; ++y) {
      for (int x = 0; x < kSmokeFrame; ++x) {
        float density = 0.0f;
        for (const auto& blob : blobs) {
          // The maximum, unlike a sum, stays within 0 to 1 where blobs overlap, which holds the
          // grey below to 180 to 240.
          density = std::max(density, Falloff(x - blob[0], y - blob[1], blob[2]));
        }
        // Fades out towards the frame's edge so neighbours never bleed in.
        const float edge = std::min(1.0f, 4.0f * Falloff(x - 15.5f, y - 15.5f, 16.0f));
        // The edge factor stays 1 up to 8 pixels from the middle, then drops: at 12 pixels it is 4
        // * 0.25 * 0.25, or 0.25.
        const uint32_t grey = uint32_t(180 + 60 * density);
        pixels[size_t(top + y) * width + size_t(left + x)] =
            Argb(density * 0.9f * edge, grey, grey, grey);
      }
    }
  }
  return pixels;
}

std::vector<DemoFile> MakeDemoParticleFiles() {
  std::vector<DemoFile> files;
  files.push_back({"Assets/Particles/spark.png", Png(SparkPixels(), kSparkSize, kSparkSize)});
  files.push_back({"Assets/Particles/glow.png", Png(GlowPixels(), kGlowSize, kGlowSize)});
  const int sheet = kSmokeFrame * kSmokeFramesPerRow;
  files.push_back({"Assets/Particles/smoke.png", Png(SmokePixels(), sheet, sheet)});

  files.push_back(Text(
      "Assets/Particles/sparks.xml",
      std::string(kHeader) +
          "<Particle texture=\"spark.png\">\n"
          "  <Number max=\"240\" release=\"4\" interval=\"30\" life=\"1600\"/>\n"
          "  <Graphics size=\"0.15\" r=\"1\" g=\"0.85\" b=\"0.4\" a=\"1\" rvar=\"0\" gvar=\"0.15\""
          " bvar=\"0.3\" avar=\"0\" blend=\"add\"/>\n"
          "  <Animation size=\"0.06\" r=\"1\" g=\"0.35\" b=\"0.1\" a=\"0\" start=\"400\"/>\n"
          "  <Position x=\"0\" y=\"0\" z=\"0\" var=\"0.04\"/>\n"
          "  <Velocity x=\"0\" y=\"3\" z=\"0\" var=\"1.8\"/>\n"
          "  <Gravity x=\"0\" y=\"-7\" z=\"0\"/>\n"
          "  <Shape steps=\"3\"/>\n"
          "  <Collision>\n"
          "    <Plane px=\"0\" py=\"-60\" pz=\"0\" nx=\"0\" ny=\"1\" nz=\"0\" bouncefactor=\"0.6\""
          " result=\"bounce\"/>\n"
          "  </Collision>\n"
          "</Particle>\n"));
  // The world's beacon sparks, for the world screen's perspective camera: a shower of
  // sparks some ten pixels across thrown up and about from the beacon's top, falling back
  // and fading.
  files.push_back(Text(
      "Assets/Particles/beacon.xml",
      std::string(kHeader) +
          "<Particle texture=\"spark.png\">\n"
          "  <Number max=\"240\" release=\"4\" interval=\"30\" life=\"1600\"/>\n"
          "  <Graphics size=\"0.5\" r=\"1\" g=\"0.85\" b=\"0.4\" a=\"1\" rvar=\"0\" gvar=\"0.15\""
          " bvar=\"0.3\" avar=\"0\" blend=\"add\"/>\n"
          "  <Animation size=\"0.2\" r=\"1\" g=\"0.35\" b=\"0.1\" a=\"0\" start=\"400\"/>\n"
          "  <Position x=\"0\" y=\"0\" z=\"0\" var=\"0.2\"/>\n"
          "  <Velocity x=\"0\" y=\"5\" z=\"0\" var=\"3\"/>\n"
          "  <Gravity x=\"0\" y=\"-10\" z=\"0\"/>\n"
          "  <Shape steps=\"3\"/>\n"
          "</Particle>\n"));
  // The 16 in num_frames is written out by hand and has to follow kSmokeFramesPerRow squared if
  // the sheet's layout changes.
  files.push_back(Text(
      "Assets/Particles/smoke.xml",
      std::string(kHeader) +
          "<Particle texture=\"smoke.png\">\n"
          "  <Number max=\"60\" release=\"1\" interval=\"80\" life=\"3200\" prepopulate=\"on\"/>\n"
          "  <Graphics size=\"0.3\" r=\"0.55\" g=\"0.55\" b=\"0.6\" a=\"0.7\" rvar=\"0.05\""
          " gvar=\"0.05\" bvar=\"0.05\" avar=\"0.15\" blend=\"alpha\"/>\n"
          "  <Animation size=\"1.1\" r=\"0.3\" g=\"0.3\" b=\"0.32\" a=\"0\" start=\"200\"/>\n"
          "  <Position x=\"0\" y=\"0\" z=\"0\" var=\"0.1\" planar=\"on\" planes=\"101\"/>\n"
          "  <Velocity x=\"0\" y=\"0.6\" z=\"0\" var=\"0.15\"/>\n"
          "  <Gravity x=\"0\" y=\"0.5\" z=\"0\"/>\n"
          "  <Forces airresistance=\"on\" wind=\"on\"/>\n"
          "  <AngularVelocity z=\"0.5\" var=\"0.4\" drag=\"0.1\"/>\n"
          "  <CycleFrame num_frames=\"16\" fps=\"6\"/>\n"
          "</Particle>\n"));
  // Alone among the four effects this one gives no blend, which leaves that choice to whatever
  // reads the file.
  files.push_back(Text(
      "Assets/Particles/spiral.xml",
      std::string(kHeader) +
          "<Particle texture=\"glow.png\">\n"
          "  <Number max=\"120\" release=\"2\" interval=\"40\" life=\"2400\"/>\n"
          "  <Graphics size=\"0.12\" r=\"0.4\" g=\"0.75\" b=\"1\" a=\"1\" rvar=\"0.1\" gvar=\"0.1\""
          " bvar=\"0\" avar=\"0\"/>\n"
          "  <Animation size=\"0.03\" r=\"0.8\" g=\"0.3\" b=\"1\" a=\"0\" start=\"1200\"/>\n"
          "  <Spiral height=\"3\" startradius=\"0.5\" endradius=\"2\" cycles=\"2\"/>\n"
          "</Particle>\n"));
  return files;
}

}  // namespace demoassets
