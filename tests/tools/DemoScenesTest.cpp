// The committed demo scenes are what the generator makes (run tools/make_demo_assets after
// changing them), and their pieces name each other: the scene's assets are declared, its
// text keys have their strings, the cut scene names its slide show and sounds.

#include "tools/DemoScenes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/DemoTestSupport.h"

namespace {

using demotest::CommittedDemoFile;

TEST(DemoScenesTest, TheCommittedFilesAreTheGeneratorsOutput) {
  const std::vector<demoassets::DemoFile> files = demoassets::MakeDemoSceneFiles();
  EXPECT_EQ(files.size(), 10u);
  for (const demoassets::DemoFile& file : files) {
    EXPECT_EQ(CommittedDemoFile(file.path), std::string(file.bytes.begin(), file.bytes.end()))
        << file.path;
  }
  EXPECT_NE(CommittedDemoFile("Assets/Assets.xml").find(demoassets::SceneIndexEntries()),
            std::string::npos);
}

TEST(DemoScenesTest, ThePiecesNameEachOther) {
  const std::string scene = demoassets::DemoSceneFile();
  const std::string group = CommittedDemoFile("Assets/NIS/Demo_Assets.xml");
  const std::string index = CommittedDemoFile("Assets/Assets.xml");
  // An image, a sound, a text box, a spline key and a hold.
  for (const char* piece : {"<Data ", "asset=\"img_nis_sky\"", "type=\"sound\" tag=\"chime\"",
                            "type=\"textbox\"", "interpolation=\"spline\"", "type=\"control\""})
    EXPECT_NE(scene.find(piece), std::string::npos) << piece;
  EXPECT_NE(group.find("tag=\"img_nis_sky\""), std::string::npos);
  EXPECT_NE(index.find("tag=\"snd_chime\""), std::string::npos);
  EXPECT_NE(index.find("tag=\"mus_theme2\""), std::string::npos);
  EXPECT_NE(index.find("<Font tag=\"MenuFont\""), std::string::npos);
  for (const auto& entry : demoassets::DemoSceneStrings())
    EXPECT_NE(scene.find("\"" + entry.first + "\""), std::string::npos) << entry.first;
  // The cut scene: three captions, its slide show with two pictures, keys and a clear band.
  const std::string cut = demoassets::DemoCutSceneFile();
  const std::string slides = demoassets::DemoSlideShowFile();
  size_t captions = 0;
  for (size_t at = cut.find("<Text "); at != std::string::npos; at = cut.find("<Text ", at + 1))
    ++captions;
  EXPECT_EQ(captions, 3u);
  EXPECT_NE(cut.find("file=\"Assets/CutScenes/DemoSlides.xml\""), std::string::npos);
  for (const char* piece : {"id=\"1\" file=\"Assets/Bitmaps/SlideDawn.png\"",
                            "id=\"2\" file=\"Assets/Bitmaps/SlideDusk.png\"", "<Clear ",
                            "<Key parameter=\"x\"", "<Key parameter=\"scale\""})
    EXPECT_NE(slides.find(piece), std::string::npos) << piece;
  EXPECT_NE(index.find("tag=\"img_black\""), std::string::npos);
}

TEST(DemoScenesTest, ThePicturesAreOpaqueAndDiffer) {
  for (uint32_t pixel : demoassets::SkyPixels()) ASSERT_EQ(pixel >> 24, 255u);
  const std::vector<uint32_t> dawn = demoassets::SlidePixels(0);
  const std::vector<uint32_t> dusk = demoassets::SlidePixels(1);
  EXPECT_NE(dawn, dusk);
  for (uint32_t pixel : dusk) ASSERT_EQ(pixel >> 24, 255u);
}

}  // namespace
