// The committed demo conversation is what the generator makes (run tools/make_demo_assets
// after changing it), and its pieces name each other: every action type is played, every
// text key has its string, the layout cuts the sheet where the pictures are.

#include "tools/DemoConversation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/tools/DemoTestSupport.h"

namespace {

using demotest::CommittedDemoFile;

TEST(DemoConversationTest, TheCommittedFilesAreTheGeneratorsOutput) {
  const std::vector<demoassets::DemoFile> files = demoassets::MakeDemoConversationFiles();
  EXPECT_EQ(files.size(), 14u);
  for (const demoassets::DemoFile& file : files) {
    EXPECT_EQ(CommittedDemoFile(file.path), std::string(file.bytes.begin(), file.bytes.end()))
        << file.path;
  }
  EXPECT_NE(CommittedDemoFile("Assets/Assets.xml").find(demoassets::ConversationIndexEntries()),
            std::string::npos);
  EXPECT_NE(CommittedDemoFile("English_eu/GameText.xml").find("<Text tag=\"[CLICKCONT]\">"),
            std::string::npos);
}

TEST(DemoConversationTest, TheFileUsesEveryActionTypeAndEveryKeyHasItsString) {
  const std::string file = demoassets::DemoConversationFile();
  for (const char* type : {"talk", "talk_male", "talk_female", "talk_old", "fadeout", "fadein",
                           "backdrop", "removechar", "addchar", "bubble_speech", "bubble_anger",
                           "bubble_thought", "bubble_note"}) {
    EXPECT_NE(file.find(std::string("type=\"") + type + "\""), std::string::npos) << type;
  }
  std::set<std::string> keys;
  for (const auto& entry : demoassets::DemoConversationStrings()) keys.insert(entry.first);
  for (size_t at = file.find("=\"[CONV_"); at != std::string::npos;
       at = file.find("=\"[CONV_", at + 1)) {
    const std::string key = file.substr(at + 2, file.find('"', at + 2) - at - 2);
    EXPECT_EQ(keys.count(key), 1u) << key;
  }
  // The portraits: one asset in brackets, one file that the index does not declare.
  const std::string index = demoassets::ConversationIndexEntries();
  EXPECT_NE(file.find("portrait=\"[img_portrait_sage]\""), std::string::npos);
  EXPECT_NE(index.find("tag=\"img_portrait_sage\""), std::string::npos);
  EXPECT_NE(file.find("file=\"Scout\""), std::string::npos);
  EXPECT_EQ(index.find("Scout"), std::string::npos);
  // The hall has its companion for the second panel; the garden has none.
  EXPECT_NE(index.find("tag=\"img_hall_alt\""), std::string::npos);
  EXPECT_EQ(index.find("img_garden_alt"), std::string::npos);
}

// What the layout cuts from the sheets: an opaque bubble whose corners are clear, the
// arrow, the bar and the black of the fade; the four sheets differ only in the bubble.
TEST(DemoConversationTest, TheSheetsHoldWhatTheLayoutCuts) {
  const int w = demoassets::kVoiceSheetWidth;
  auto at = [w](const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[size_t(y) * size_t(w) + size_t(x)];
  };
  std::set<uint32_t> fills;
  const std::vector<uint32_t> first = demoassets::VoiceSheetPixels(0);
  for (int bubble = 0; bubble < 4; ++bubble) {
    const std::vector<uint32_t> sheet = demoassets::VoiceSheetPixels(bubble);
    EXPECT_EQ(at(sheet, 0, 0) >> 24, 0u) << "a rounded corner";
    EXPECT_EQ(at(sheet, 64, 26), demoassets::kVoiceFill[bubble]);
    fills.insert(at(sheet, 64, 26));
    EXPECT_EQ(at(sheet, 24, 52) >> 24, 255u) << "the tail";
    EXPECT_EQ(at(sheet, 100, 60) >> 24, 0u) << "beside the tail";
    EXPECT_EQ(at(sheet, 136, 8) >> 24, 255u) << "the arrow";
    EXPECT_EQ(at(sheet, 152, 8), demoassets::kConvBarColour);
    EXPECT_EQ(at(sheet, 136, 40), 0xFF000000u) << "the fade";
    for (int y = 0; y < demoassets::kVoiceSheetHeight; ++y)
      for (int x = 128; x < w; ++x) ASSERT_EQ(at(sheet, x, y), at(first, x, y)) << x << "," << y;
  }
  EXPECT_EQ(fills.size(), 4u);
  // Portraits are clear round the figure and opaque at its head.
  for (int which = 0; which < 3; ++which) {
    const std::vector<uint32_t> portrait = demoassets::PortraitPixels(which);
    EXPECT_EQ(portrait[0] >> 24, 0u);
    EXPECT_EQ(portrait[size_t(48) * demoassets::kPortraitWidth + 48] >> 24, 255u);
  }
  // The hall and its companion differ (the window), both are opaque everywhere.
  const std::vector<uint32_t> hall = demoassets::BackdropPixels(0);
  const std::vector<uint32_t> alt = demoassets::BackdropPixels(1);
  EXPECT_NE(hall, alt);
  for (uint32_t pixel : alt) ASSERT_EQ(pixel >> 24, 255u);
}

}  // namespace
