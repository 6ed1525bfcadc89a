// Slide shows: what is read, when items are active, key values, the looping clock on the
// game clock in the test's hand, centring on a larger screen and the clear rectangles.
#include "menus/SlideShow.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "foundation/Debug.h"
#include "tests/support/HostileFloats.h"
#include "tests/world/WorldTestSupport.h"

namespace {

// Each test writes a slide show file, reads it for a given screen size and then checks the stored
// items, the values between keys, the clock or what is drawn. Read() does the writing and loading,
// by default on a 1024 x 768 screen, where nothing is shifted. Time is moved by hand: Wait()
// advances the game clock, and the show's own clock is checked after a following Tick(). Several
// tests use numbers at the limits of their types to pin down where values are held instead of
// wrapping.
class SlideShowTest : public worldtest::ViewFixture {
 protected:
  // A slide show of the body read from "Slides.xml" on a screen of that size.
  void Read(SlideShow& show, const std::string& attributes, const std::string& body,
            int width = 1024, int height = 768) {
    zorntest::WriteFile("Slides.xml", "<SlideShow " + attributes + ">\n" + body + "</SlideShow>\n");
    show.SetFile(cString(u"Slides.xml"));
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with whatever
    // the show holds.
    ASSERT_TRUE(show.LoadForScreen(width, height));
  }
};

// A display copies its image's size at the moment it is read, so the first one, placed before the
// Image, keeps width 0 while the second gets 64.
TEST_F(SlideShowTest, ItemsAreActiveThroughTheirLastMillisecondAndKeysHoldToTheEnd) {
  cDebugOutputCapture quiet;  // no img_black
  SlideShow show;
  Read(show, "duration=\"9000\"",
       "<Display image=\"2\" start=\"1000\" duration=\"2000\"/>"
       "<Image id=\"2\" bitmap=\"1\" width=\"64\" height=\"32\"/>"
       "<Display image=\"2\" start=\"0\" duration=\"2000\">"
       "<Key time=\"0\" value=\"0\" parameter=\"alpha\"/>"
       "<Key time=\"1000\" value=\"1\" parameter=\"alpha\"/>"
       "<Key time=\"500\" value=\"9\" parameter=\"Alpha\"/></Display>");
  ASSERT_EQ(2u, show.GetDisplays().size());
  const SlideShowDisplay& later = show.GetDisplays()[0];
  EXPECT_EQ(0, later.width) << "its image came later in the file";
  struct Row {
    int t;
    bool active;
  };
  // Start 1000 and duration 2000 cover 1000 to 2999: the start belongs to the item, start plus
  // duration does not.
  for (const Row& row : {Row{999, false}, Row{1000, true}, Row{2999, true}, Row{3000, false}})
    EXPECT_EQ(row.active, later.IsActive(row.t)) << row.t;
  const SlideShowDisplay& fade = show.GetDisplays()[1];
  EXPECT_EQ(64, fade.width);
  // Every parameter gets a default key at 0 and a closing key at the item's end, 5 + 1 + 5 = 11.
  // The file's alpha key at 0 takes the place of the default instead of adding to it.
  EXPECT_EQ(11u, fade.keys.size())
      << "five defaults (alpha at 0 replaced), alpha at 1000, five at the end; \"Alpha\" ignored";
  EXPECT_FLOAT_EQ(0.0f, fade.ValueAt(SLIDESHOW_KEY_ALPHA, 0));
  EXPECT_FLOAT_EQ(0.5f, fade.ValueAt(SLIDESHOW_KEY_ALPHA, 500));
  // The closing key repeats the last value given, so alpha stays at 1 from 1000 on instead of
  // drifting back to a default.
  EXPECT_FLOAT_EQ(1.0f, fade.ValueAt(SLIDESHOW_KEY_ALPHA, 1500));
  EXPECT_FLOAT_EQ(1.0f, fade.ValueAt(SLIDESHOW_KEY_SCALE, 1999));
  EXPECT_FLOAT_EQ(0.0f, fade.ValueAt(SLIDESHOW_KEY_SCALE, 2000)) << "no key after the end";
}

TEST_F(SlideShowTest, TheClockLoopsOnlyOnOn) {
  cDebugOutputCapture quiet;
  for (const char* loop : {"on", "true"}) {
    SlideShow show;
    Read(show, std::string("loop=\"") + loop + "\" duration=\"4000\"", "");
    show.Begin();
    Wait(4000);
    show.Tick();
    // Reaching the duration exactly does not wrap yet: 4000 stays 4000 even when looping.
    EXPECT_EQ(4000, show.GetClock()) << loop;
    Wait(1000);
    show.Tick();
    // 5000 is past the duration, so the looping show is at 5000 - 4000 = 1000, while "true" is not
    // taken as "on" and runs on.
    EXPECT_EQ(std::string(loop) == "on" ? 1000 : 5000, show.GetClock()) << loop;
    Wait(3000);
    // The 3000 ms before Stop() count although no Tick() came between, and the 3000 ms after it do
    // not: 1000 + 3000 = 4000, or 5000 + 3000 = 8000 without the loop.
    show.Stop();
    show.Tick();
    Wait(3000);
    show.Resume();
    show.Tick();
    EXPECT_EQ(std::string(loop) == "on" ? 4000 : 8000, show.GetClock())
        << loop << ": stopped time is not counted";
    EXPECT_TRUE(show.IsIdle());
  }
}

TEST_F(SlideShowTest, ALargerScreenCentresTheOriginAndTheClearBands) {
  worldtest::RecordingGraphic* black =
      worldtest::AddGraphic("img_black", worldtest::Rect(0, 0, 4, 4));
  SlideShow show;
  Read(show, "x=\"10\" y=\"20\"",
       "<Image id=\"1\" x=\"5\" y=\"6\" width=\"7\" height=\"8\"/>"
       "<Clear x=\"0\" y=\"700\" width=\"1024\" height=\"68\"/>",
       1280, 1024);
  // Half of the extra screen is added to the file's place: (1280 - 1024) / 2 = 128 and 10 + 128 =
  // 138; likewise (1024 - 768) / 2 = 128 and 20 + 128 = 148.
  EXPECT_EQ(138, show.GetX());
  EXPECT_EQ(148, show.GetY());
  EXPECT_EQ(5, show.FindImage(1)->x) << "source rectangles stay";
  show.Draw();
  // The Image has no Display, so the single draw is the Clear band. It moves by 128 both ways, 700
  // becoming 828, keeps its size and ignores the show's own x and y.
  ASSERT_EQ(1u, black->m_draws.size());
  EXPECT_EQ(worldtest::Rect(128, 828, 1024, 68), black->m_draws[0].GetDestRectShort());
}

TEST_F(SlideShowTest, FileNumbersAtTheIntLimitsAreHeldAtTheLimits) {
  cDebugOutputCapture quiet;
  // On a 1280 x 1024 screen the origin moves by 128 both ways before the file's place.
  struct Row {
    const char* x;
    const char* y;
    int expectedX;
    int expectedY;
  };
  // 2147483519 + 128 is exactly INT_MAX, while 2147483520 + 128 is one too many and is held there.
  // The lowest y has room to move and becomes INT_MIN + 128.
  for (const Row& row :
       {Row{"2147483647", "2147483647", INT_MAX, INT_MAX},
        Row{"2147483520", "2147483519", INT_MAX, INT_MAX},
        Row{"2147483519", "-2147483648", INT_MAX, INT_MIN + 128}, Row{"-5", "7", 123, 135}}) {
    SlideShow show;
    Read(show, std::string("x=\"") + row.x + "\" y=\"" + row.y + "\"", "", 1280, 1024);
    EXPECT_EQ(row.expectedX, show.GetX()) << row.x;
    EXPECT_EQ(row.expectedY, show.GetY()) << row.y;
  }
  // Clear rectangles are 16-bit: every field beyond is held at the 16-bit limits.
  SlideShow show;
  Read(show, "",
       "<Clear x=\"2147483647\" y=\"-2147483648\" width=\"70000\" height=\"-70000\"/>"
       "<Clear x=\"32700\" y=\"-32700\" width=\"65536\" height=\"32767\"/>",
       1280, 1024);
  ASSERT_EQ(2u, show.GetClearRects().size());
  EXPECT_EQ(worldtest::Rect(32767, -32768, 32767, -32768), show.GetClearRects()[0]);
  // The shift comes before the limit: 32700 + 128 = 32828 is held at 32767, and -32700 + 128 =
  // -32572 fits. A width of 65536 is held too, where a plain cut to 16 bits would leave 0.
  EXPECT_EQ(worldtest::Rect(32767, -32572, 32767, 32767), show.GetClearRects()[1]);
}

TEST_F(SlideShowTest, ItemsAndKeysAtTheIntLimitsStayDefined) {
  cDebugOutputCapture quiet;
  SlideShow show;
  Read(show, "loop=\"on\" duration=\"2147483647\" x=\"2147483647\" y=\"-2147483648\"",
       "<Image id=\"1\" bitmap=\"1\" width=\"2147483647\" height=\"-2147483648\"/>"
       "<Display image=\"1\" start=\"2147483647\" duration=\"2147483647\">"
       "<Key time=\"-2147483648\" value=\"1e30\" parameter=\"x\"/>"
       "<Key time=\"2147483647\" value=\"-1e30\" parameter=\"x\"/>"
       "<Key time=\"5\" value=\"nan\" parameter=\"scale\"/></Display>"
       "<Display image=\"1\" start=\"-2147483648\" duration=\"-2147483648\"/>",
       1280, 1024);
  ASSERT_EQ(2u, show.GetDisplays().size());
  const SlideShowDisplay& late = show.GetDisplays()[0];
  EXPECT_FALSE(late.IsActive(INT_MAX - 1));
  // Start plus duration does not fit an int here, yet the item must still be active at its start,
  // the last time there is.
  EXPECT_TRUE(late.IsActive(INT_MAX));
  // A negative duration makes an item that is not active even at its own start.
  EXPECT_FALSE(show.GetDisplays()[1].IsActive(INT_MIN));
  // Taken as written, a difference of 2e30 times a span of about 4e9 ms is beyond the largest
  // float, so multiplying before dividing could give infinity.
  for (int t : {INT_MIN, -1, 0, INT_MAX}) {
    const float x = late.ValueAt(SLIDESHOW_KEY_X, t);
    EXPECT_FALSE(std::isinf(x)) << t;
  }
}

// Key values of every kind, each hostile in turn: held where the file is read (each
// refusal reported), so the values between keys and the draw are numbers.
TEST_F(SlideShowTest, HostileKeyValuesAreHeldWhereTheFileIsRead) {
  zorntest::WriteFile("pic.png", zorntest::Png(16, 16, 0xFFFFFFFFu));
  for (const hostile::Float& value : hostile::Floats()) {
    std::string keys;
    for (const char* kind : {"x", "y", "alpha", "angle", "scale"})
      keys += std::string("<Key time=\"1000\" value=\"") + value.text + "\" parameter=\"" + kind +
              "\"/>";
    // A new capture for each value, so the reports counted below belong to this file alone.
    cDebugOutputCapture capture;
    SlideShow show;
    Read(show, "duration=\"3000\"",
         "<Bitmap id=\"1\" file=\"pic.png\"/><Image id=\"2\" bitmap=\"1\" width=\"16\" "
         "height=\"16\"/><Display image=\"2\" start=\"0\" duration=\"3000\">" +
             keys + "</Display>");
    const std::string report = capture.GetText();
    const int reports = hostile::Reports(report, "Slides.xml");
    // The same value stands in one key of each of the five kinds, so a refused value is reported
    // five times and an accepted one not at all.
    EXPECT_EQ(reports, hostile::Refused(value.value) ? 5 : 0) << value.text;
    ASSERT_EQ(1u, show.GetDisplays().size());
    // The times cover the start, halfway to the file's key, the key itself and the item's last
    // millisecond.
    for (int t : {0, 500, 1000, 2999}) {
      for (int kind : {SLIDESHOW_KEY_X, SLIDESHOW_KEY_Y, SLIDESHOW_KEY_ALPHA, SLIDESHOW_KEY_ANGLE,
                       SLIDESHOW_KEY_SCALE})
        EXPECT_TRUE(hostile::Sound(show.GetDisplays()[0].ValueAt(kind, t)))
            << value.text << " kind " << kind << " at " << t;
      show.GetDisplays()[0].Draw(0, 0, t);
    }
  }
}

TEST_F(SlideShowTest, UnreadableOrClimbingFilesLeaveNothing) {
  cDebugOutputCapture quiet;
  SlideShow show;
  // This file is readable and has x 5, so an origin of 0 below shows that nothing of it was taken
  // in through the refused names.
  zorntest::WriteFile("Slides.xml", "<SlideShow x=\"5\"><Display image=\"1\"/></SlideShow>");
  for (const char16_t* name : {u"Missing.xml", u"/Slides.xml", u"../Slides.xml", u"C:Slides.xml"}) {
    show.SetFile(cString(name));
    EXPECT_FALSE(show.LoadForScreen(1024, 768)) << cString(name).ToUTF8();
    EXPECT_TRUE(show.GetDisplays().empty());
    EXPECT_EQ(0, show.GetX());
  }
  zorntest::WriteFile("Bad.xml", "<SlideShow><Bitmap id=\"1\" file=\"../x.png\"/></SlideShow>");
  show.SetFile(cString(u"Bad.xml"));
  // A refused bitmap does not fail the whole show: its entry can still be found by id, but holds
  // no bitmap.
  EXPECT_TRUE(show.LoadForScreen(1024, 768));
  EXPECT_FALSE(show.FindBitmap(1)->bitmap) << "a climbing bitmap file is not loaded";
}

}  // namespace
