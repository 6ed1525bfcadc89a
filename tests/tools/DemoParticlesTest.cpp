// The committed demo particle effects are what the generator makes: run
// tools/make_demo_assets after changing it.

#include "tools/DemoParticles.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/DemoTestSupport.h"

namespace {

using demotest::CommittedDemoFile;

TEST(DemoParticlesTest, TheCommittedFilesAreTheGeneratorsOutput) {
  const std::vector<demoassets::DemoFile> files = demoassets::MakeDemoParticleFiles();
  EXPECT_EQ(files.size(), 7u);
  for (const demoassets::DemoFile& file : files) {
    EXPECT_EQ(CommittedDemoFile(file.path), std::string(file.bytes.begin(), file.bytes.end()))
        << file.path;
  }
}

// Frames are drawn with a linear filter: a frame's border stays clear so that its
// neighbours never bleed in; and nothing is opaque magenta, which the loader keys out.
TEST(DemoParticlesTest, SmokeFramesHaveClearBordersAndNoTextureHasTheColourKey) {
  const std::vector<uint32_t> smoke = demoassets::SmokePixels();
  const int width = demoassets::kSmokeFrame * demoassets::kSmokeFramesPerRow;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool border = x % demoassets::kSmokeFrame == 0 || y % demoassets::kSmokeFrame == 0 ||
                          x % demoassets::kSmokeFrame == demoassets::kSmokeFrame - 1 ||
                          y % demoassets::kSmokeFrame == demoassets::kSmokeFrame - 1;
      if (border) {
        ASSERT_EQ(smoke[size_t(y * width + x)] >> 24, 0u) << x << "," << y;
      }
    }
  }
  for (const auto& pixels : {smoke, demoassets::SparkPixels(), demoassets::GlowPixels()}) {
    for (uint32_t pixel : pixels) ASSERT_NE(pixel, 0xFFFF00FFu);
  }
}

}  // namespace
