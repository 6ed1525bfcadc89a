// The committed demo beam texture and polysprite are what the generator makes: run
// tools/make_demo_assets after changing it.

#include "tools/DemoBeams.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/DemoTestSupport.h"

namespace {

using demotest::CommittedDemoFile;

TEST(DemoBeamsTest, TheCommittedFilesAreTheGeneratorsOutput) {
  const std::vector<demoassets::DemoFile> files = demoassets::MakeDemoBeamFiles();
  EXPECT_EQ(files.size(), 2u);
  for (const demoassets::DemoFile& file : files) {
    EXPECT_EQ(CommittedDemoFile(file.path), std::string(file.bytes.begin(), file.bytes.end()))
        << file.path;
  }
}

// Clear at both edges and both ends, opaque nowhere as magenta (the loader's colour key),
// and the same across from either edge.
TEST(DemoBeamsTest, TheRayFadesToClearAtItsEdgesAndEnds) {
  const std::vector<uint32_t> ray = demoassets::RayPixels();
  const int w = demoassets::kRayWidth, h = demoassets::kRayHeight;
  for (int y = 0; y < h; ++y) {
    EXPECT_LT(ray[size_t(y * w)] >> 24, 8u) << y;
    EXPECT_LT(ray[size_t(y * w + w - 1)] >> 24, 8u) << y;
    for (int x = 0; x < w; ++x) {
      ASSERT_NE(ray[size_t(y * w + x)], 0xFFFF00FFu);
      ASSERT_EQ(ray[size_t(y * w + x)], ray[size_t(y * w + w - 1 - x)]) << x << "," << y;
    }
  }
  for (int x = 0; x < w; ++x) {
    EXPECT_LT(ray[size_t(x)] >> 24, 40u) << x;
    EXPECT_LT(ray[size_t((h - 1) * w + x)] >> 24, 40u) << x;
  }
  EXPECT_GT(ray[size_t((h / 2) * w + w / 2)] >> 24, 200u) << "the middle is bright";
}

}  // namespace
