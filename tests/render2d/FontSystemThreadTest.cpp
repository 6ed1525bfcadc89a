// The font system while the loading screen's worker reads a face (a font list of the start-up
// load, or a font asset loaded again): the main thread measures and draws text meanwhile
// (also under ThreadSanitizer). The worker is held inside the face's read, at the line the
// bitmap's load writes, until the main thread's text work is done.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "foundation/Debug.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

namespace {

constexpr auto kBound = std::chrono::seconds(60);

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
    // A worker writing that it loads the gate's image waits there until it is let go.
    const std::thread::id main = std::this_thread::get_id();
    xSetDebugOutputSink([this, main](const std::string& text) {
      if (std::this_thread::get_id() == main || text.find("Loading Fonts/Gate.png") != 0) return;
      m_held = true;
      const auto end = std::chrono::steady_clock::now() + kBound;
      while (!m_release && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  void TearDown() override {
    xSetDebugOutputSink(DebugOutputSink());
    m_fonts.UnloadAllFonts();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
  }

  // Runs the worker's step; while it is held inside the face's read, the main thread's
  // text work must end (within a bound far above what it takes); then the worker goes on.
  void WhileTheWorkerReads(const std::function<void()>& step) {
    m_held = false;
    m_release = false;
    std::thread worker(step);
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!m_held && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_held) << "the worker reached the face's image";
    std::future<int> text = std::async(std::launch::async, [this] {
      xGetSpriteBatcher()->BeginFrame();
      m_fonts.DrawText(0, cString(u"loading"), 10, 10, 1.0f, 1.0f, nullptr, 0, 255, 0.0f, 0);
      m_fonts.DrawBatchText();
      xGetSpriteBatcher()->EndBatch();
      return m_fonts.GetStringWidth(0, cString(u"loading"));
    });
    const bool done = text.wait_for(kBound) == std::future_status::ready;
    EXPECT_TRUE(done) << "the text waited for the worker's read";
    m_release = true;
    worker.join();
    EXPECT_EQ(text.get(), 70);
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  cOrinFontSystem m_fonts;
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_release{false};
};

TEST_F(FontSystemThreadTest, TextIsMeasuredAndDrawnWhileTheWorkerReadsAFace) {
  // A font list read by the start-up load: its new face.
  WhileTheWorkerReads([this] { EXPECT_TRUE(m_fonts.LoadFontFile(cString(u"Gate.xml"))); });
  EXPECT_EQ(m_fonts.GetStringWidth(5, cString(u"gate")), 48) << "the new font measures";
  // A font asset loaded by a background load: its face read again.
  WhileTheWorkerReads([this] { EXPECT_TRUE(m_fonts.LoadFace(5)); });
  EXPECT_EQ(m_fonts.GetStringWidth(5, cString(u"gate")), 48);
}

}  // namespace
