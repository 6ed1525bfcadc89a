// The font system while the loading screen's worker reads a face (a font list of the start-up
// load, or a font asset loaded again): the main thread measures and draws text meanwhile
// (also under ThreadSanitizer). The worker is held inside the face's read, at the line the
// bitmap's load writes, until the main thread's text work is done.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/support/ReadGate.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

namespace {

class FontSystemThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BitmapCache::GetInstance()->Clear();
    fonttest::WriteFace("Fonts/Body", 8, 12, fonttest::MonospaceGlyphs(8, 8, 10));
    fonttest::WriteFace("Fonts/Gate", 8, 12, fonttest::MonospaceGlyphs(8, 8, 12));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\""});
    fonttest::WriteFontList("Gate.xml", {"id=\"5\" file=\"Fonts/Gate\""});
    ASSERT_TRUE(m_fonts.LoadFontFile(cString(u"Fonts.xml")));
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
  }
  void TearDown() override {
    m_fonts.UnloadAllFonts();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
  }

  // The worker's step, held inside the face's read (at the line its bitmap's load writes)
  // while the main thread draws and measures text, which must end meanwhile.
  void WhileTheWorkerReads(const std::function<void()>& step) {
    const testsupport::ReadGate::Outcome outcome =
        m_gate.WhileHeld("Loading Fonts/Gate.png", step, [this] {
          xGetSpriteBatcher()->BeginFrame();
          m_fonts.DrawText(0, cString(u"loading"), 10, 10, 1.0f, 1.0f, nullptr, 0, 255, 0.0f, 0);
          m_fonts.DrawBatchText();
          xGetSpriteBatcher()->EndBatch();
          return m_fonts.GetStringWidth(0, cString(u"loading")) == 70;
        });
    EXPECT_TRUE(outcome.held) << "the worker reached the face's image";
    EXPECT_TRUE(outcome.answered) << "the text waited for the worker's read";
    EXPECT_TRUE(outcome.result);
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  cOrinFontSystem m_fonts;
  testsupport::ReadGate m_gate;
};

TEST_F(FontSystemThreadTest, TextIsMeasuredAndDrawnWhileTheWorkerReadsAFace) {
  // A font list read by the start-up load: its new face.
  WhileTheWorkerReads([this] { EXPECT_TRUE(m_fonts.LoadFontFile(cString(u"Gate.xml"))); });
  EXPECT_EQ(m_fonts.GetStringWidth(5, cString(u"gate")), 48) << "the new font measures";
  // A font asset loaded by a background load: its face read again.
  WhileTheWorkerReads([this] { EXPECT_TRUE(m_fonts.LoadFace(5)); });
  EXPECT_EQ(m_fonts.GetStringWidth(5, cString(u"gate")), 48);
}

// A font list whose fonts scale with the screen, read by the start-up load while the main
// thread changes the resolution row (a window manager's late frame, a script's display
// option): each read takes the size of one row, and reads the row without a race.
TEST_F(FontSystemThreadTest, AScaledFontListReadWhileTheRowChangesTakesOneRowsSize) {
  fonttest::WriteFontList("Scaled.xml",
                          {"id=\"7\" file=\"Fonts/Body\" pointsize=\"32\" scale=\"1\""});
  zorntest::PublishedFacts facts(11);  // 1024 x 768: 32
  constexpr int kReads = 100;
  std::vector<int32_t> sizes;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int read = 0; read < kReads; ++read) {
      cOrinFontSystem fonts;
      const bool loaded = fonts.LoadFontFile(cString(u"Scaled.xml"));
      const std::optional<FontInfo> info = fonts.GetFontInfo(7);
      sizes.push_back(loaded && info ? info->pointSize : -1);
    }
    done = true;
  });
  for (int change = 0; !done; ++change) facts.facts().RecordResolution(change % 2 ? 5 : 11);
  loader.join();
  ASSERT_EQ(sizes.size(), size_t(kReads));
  for (const int32_t size : sizes) EXPECT_TRUE(size == 32 || size == 20) << size;  // 640 x 480
}

}  // namespace
