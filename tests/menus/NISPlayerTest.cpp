// The player on a clock in the test's hand: holds, typing, sounds started and stopped,
// the end, image placement, and text-box layouts that cannot grow forever.
#include "menus/NISPlayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/OrinFontSystem.h"
#include "tests/menus/NISTestSupport.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/support/HostileFloats.h"

namespace {

// Drives the player by passing chosen clock readings as the third argument of Draw and checks the
// state, scene time, recorded draws and sound lines that follow. Play writes a scene as XML, gives
// it to a fresh player and starts that at 0, so later readings count from there. The player works
// on a raw pointer to the scene held here, so the player has to go before the scene does. Tests
// that lay text out in the font Body call Fonts first. Two layout tests skip the scene and hand
// LayoutTextbox a state directly.
class NISPlayerTest : public worldtest::ViewFixture {
 protected:
  // The order matters: the player goes before the scene it points to, and batched text is flushed
  // while the fonts it was laid out in are still loaded.
  void TearDown() override {
    m_player.reset();
    m_scene.reset();
    xGetFontSystem()->DrawBatchText();
    xGetFontSystem()->UnloadAllFonts();
    TextLibrary::DestroyInstance();
    ViewFixture::TearDown();
  }
  // Plays the body as the scene "Test", started at 0.
  NISPlayer& Play(const std::string& body) {
    // The name written here must match the one set on the scene below, since the scene is found by
    // it. The reference returned is valid until the next Play or a reset of m_player.
    nistest::WriteScene("Test", body);
    m_player.reset();  // the player of an earlier scene releases it first
    m_scene = std::make_unique<NISScene>();
    m_scene->SetName(cString(u"Test"));
    cDebugOutputCapture quiet;  // the companions do not exist
    // The player gets a raw pointer and does not keep the scene alive; m_scene owns it.
    m_player = std::make_unique<NISPlayer>(m_scene.get(), m_sounds.Outputs());
    m_player->Start(0);
    return *m_player;
  }
  // Makes text widths easy to work out by hand: 8 letters are 80 pixels and 12 letters are 120.
  // The assertions here leave only this helper when they fail, and the calling test runs on.
  void Fonts() {
    // Every character 10 pixels on, lines 20 high.
    fonttest::WriteFace("Fonts/Body", 16, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    // The index 0 refers to the id 0 in the font list above, which lets a scene or state name the
    // font by its tag, Body.
    Write("Assets/Index.xml", assettest::Index("<Font tag=\"Body\" index=\"0\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    AssetSystem::GetInstance()->FindAsset(cString(u"Body"))->Load();
  }
  std::unique_ptr<NISScene> m_scene;
  std::unique_ptr<NISPlayer> m_player;
  // Declared last, so it would be destroyed first. TearDown resets the player before that, because
  // a closing player still writes its stop lines here.
  nistest::SoundLog m_sounds;
};

// The clock passes the hold by 30 (3030 against 3000), yet the scene time lands on the hold itself
// and the excess is dropped. After the skip, time runs on from the previous Draw: 9100 - 9000
// gives 100, hence 3100.
TEST_F(NISPlayerTest, AHoldStopsTheSceneAtItsTimeUntilSkipped) {
  NISPlayer& player = Play(
      "<Data duration=\"10000\"/><Events><Event type=\"control\" time=\"0\"/>"
      "<Event type=\"control\" time=\"3000\"/></Events>");
  EXPECT_TRUE(player.Draw(0, 0, 0));
  EXPECT_EQ(NIS_STATE_PLAYING, player.GetState()) << "a hold at 0 is never reached";
  EXPECT_TRUE(player.Draw(0, 0, 2980));
  EXPECT_TRUE(player.Draw(0, 0, 3030));
  EXPECT_EQ(NIS_STATE_HELD, player.GetState());
  EXPECT_EQ(3000, player.GetTime());
  // This long wait also moves the player's last clock reading to 9000. Without that the skip would
  // release the whole wait into the scene at once.
  EXPECT_TRUE(player.Draw(0, 0, 9000));
  EXPECT_EQ(3000, player.GetTime()) << "held time is not counted";
  player.Skip();
  EXPECT_TRUE(player.Draw(0, 0, 9100));
  EXPECT_EQ(3100, player.GetTime());
}

// Two clocks take turns. The text has 20 letters at 50 ms each, so typing lasts 1000 ms, and the
// scene time stays at 1000 for that long.
TEST_F(NISPlayerTest, TypingStopsTheSceneUntilTheTextIsOut) {
  NISPlayer& player = Play(
      "<Data duration=\"10000\"/><Assets><Asset type=\"textbox\" tag=\"t\" asset=\"T\" "
      "text=\"ABCDEFGHIJKLMNOPQRST\"/></Assets><Events>"
      "<Event type=\"text\" time=\"1000\" asset=\"t\" show=\"1\" ms_per_char=\"50\"/></Events>");
  player.Draw(0, 0, 0);
  player.Draw(0, 0, 1000);
  EXPECT_EQ(NIS_STATE_TYPING, player.GetState());
  EXPECT_EQ(1000, player.GetTypingLength());
  // 1600 - 1000 is 600 ms of typing, counted on the typing clock and not on the scene's.
  player.Draw(0, 0, 1600);
  EXPECT_EQ(600, player.GetTypingClock());
  EXPECT_EQ(1000, player.GetTime());
  // The typing clock reaches its length of 1000 here and the state changes, but this frame's 400
  // ms belonged to the typing. The scene moves again from the next Draw.
  player.Draw(0, 0, 2000);
  EXPECT_EQ(NIS_STATE_PLAYING, player.GetState());
  EXPECT_EQ(1000, player.GetTime());
  player.Draw(0, 0, 2100);
  EXPECT_EQ(1100, player.GetTime());
}

// Skip puts the typing clock at its full length of 1000 straight away, while the state changes on
// the next Draw.
TEST_F(NISPlayerTest, SkippingWhileTypingShowsTheWholeTextAndGoesOn) {
  NISPlayer& player = Play(
      "<Data duration=\"10000\"/><Assets><Asset type=\"textbox\" tag=\"t\" asset=\"T\" "
      "text=\"ABCDEFGHIJKLMNOPQRST\"/></Assets><Events>"
      "<Event type=\"text\" time=\"0\" asset=\"t\" show=\"1\" ms_per_char=\"50\"/></Events>");
  player.Draw(0, 0, 0);
  ASSERT_EQ(NIS_STATE_TYPING, player.GetState());
  player.Skip();
  EXPECT_EQ(1000, player.GetTypingClock());
  // The 10 ms of this frame are used up by ending the typing, so the Draw at 20 leaves the scene
  // at 10 and not at 20.
  player.Draw(0, 0, 10);
  EXPECT_EQ(NIS_STATE_PLAYING, player.GetState());
  player.Draw(0, 0, 20);
  EXPECT_EQ(10, player.GetTime());
}

// The log hands out channel 7 for the first sound and 8 for the second. The show event at 500
// finds the sound already showing and starts nothing, so there is no third play line.
TEST_F(NISPlayerTest, SoundsPlayOncePerShowingAndStopWhenHidden) {
  {
    NISPlayer& player = Play(
        "<Data duration=\"10000\"/><Assets><Asset type=\"sound\" tag=\"s\" asset=\"Ping\"/>"
        "</Assets><Events><Event type=\"sound\" time=\"0\" asset=\"s\" show=\"1\"/>"
        "<Event type=\"sound\" time=\"500\" asset=\"s\" show=\"1\"/>"
        "<Event type=\"sound\" time=\"1000\" asset=\"s\" show=\"0\"/>"
        "<Event type=\"sound\" time=\"2000\" asset=\"s\" show=\"1\"/></Events>");
    player.Draw(0, 0, 0);
    player.Draw(0, 0, 600);
    EXPECT_EQ(7, player.GetChannel(0));
    player.Draw(0, 0, 1000);
    // A hidden sound gives up its channel, and -1 stands for none. Its stop line ends in 0, unlike
    // the 1000 of the stop on closing.
    EXPECT_EQ(-1, player.GetChannel(0));
    player.Draw(0, 0, 2000);
    // Closing the player writes the last stop line, so it must happen before the log is compared.
    // The block ends the life of the reference along with the player.
    m_player.reset();
  }
  const std::vector<std::string> expected = {"play Ping 7", "stop 7 0", "play Ping 8",
                                             "stop 8 1000"};
  EXPECT_EQ(expected, m_sounds.lines) << "closing fades what still plays";
}

// With no duration given, the end is already reached at 0. Draw still draws that frame and returns
// false to say the scene is over; a further call draws nothing.
TEST_F(NISPlayerTest, ASceneOfNoLengthEndsOnItsFirstFrame) {
  worldtest::RecordingGraphic* pic = worldtest::AddGraphic("Pic", worldtest::Rect(0, 0, 10, 10));
  NISPlayer& player = Play(
      "<Assets><Asset tag=\"p\" asset=\"Pic\"/></Assets>"
      "<Events><Event type=\"image\" time=\"0\" asset=\"p\" show=\"1\"/>"
      "</Events>");
  EXPECT_FALSE(player.Draw(0, 0, 0));
  EXPECT_TRUE(player.IsFinished());
  EXPECT_EQ(1u, pic->m_draws.size()) << "the last frame is drawn";
  EXPECT_FALSE(player.Draw(0, 0, 10));
  EXPECT_EQ(1u, pic->m_draws.size());
}

// The unscaled image lies at 5 + 10 + 300 = 315 across and 5 + 20 + 200 = 225 down, with its
// centre at (365, 250). At scale 2 it is 200 by 100, so its corner moves back to (265, 200).
TEST_F(NISPlayerTest, AScaledImageStaysCentredOnItsOwnRectangle) {
  worldtest::RecordingGraphic* pic = worldtest::AddGraphic("Pic", worldtest::Rect(0, 0, 100, 50));
  NISPlayer& player = Play(
      "<Data x=\"10\" y=\"20\" duration=\"100\"/><Assets><Asset tag=\"p\" asset=\"Pic\" "
      "scale=\"2\" x=\"300\" y=\"200\" flip=\"1\"/></Assets>"
      "<Events><Event type=\"image\" time=\"0\" asset=\"p\" show=\"1\"/></Events>");
  player.Draw(5, 5, 0);
  ASSERT_EQ(1u, pic->m_draws.size());
  const SpriteDrawInfo& info = pic->m_draws[0];
  EXPECT_EQ(265.0f, info.GetDestRect().x);
  EXPECT_EQ(200.0f, info.GetDestRect().y);
  EXPECT_EQ(200.0f, info.GetDestRect().width);
  EXPECT_EQ(100.0f, info.GetDestRect().height);
  EXPECT_TRUE(info.GetFlipHorizontal());
}

// Scene position plus menu position would leave the int range in both rows, so the sum is held at
// the limit. The image's own offset is then added as a float, and the expected values are written
// as the same float sums to round alike.
TEST_F(NISPlayerTest, ASceneAtTheIntegerLimitDrawsAtAHeldOrigin) {
  worldtest::RecordingGraphic* pic = worldtest::AddGraphic("Pic", worldtest::Rect(0, 0, 100, 50));
  const struct {
    const char* data;
    int menuX, menuY;
    float x, y;
  } rows[] = {
      {"x=\"0\" y=\"2147483647\"", 0, 100, 300.0f, 2147483647.0f + 200.0f},
      {"x=\"-2147483648\" y=\"0\"", -100, 0, -2147483648.0f + 300.0f, 200.0f},
  };
  for (const auto& row : rows) {
    // The recording graphic lives through both rows, so its draws are cleared to keep the count of
    // two per row.
    pic->m_draws.clear();
    NISPlayer& player =
        Play(std::string("<Data ") + row.data +
             " width=\"800\" height=\"600\" duration=\"5000\"/>"
             "<Assets><Asset tag=\"p\" asset=\"Pic\" x=\"300\" y=\"200\"/></Assets>"
             "<Events><Event type=\"image\" time=\"0\" asset=\"p\" show=\"1\"/></Events>");
    player.Draw(row.menuX, row.menuY, 0);
    player.Draw(row.menuX, row.menuY, 2500);
    ASSERT_EQ(2u, pic->m_draws.size()) << row.data;
    EXPECT_EQ(row.x, pic->m_draws[0].GetDestRect().x) << row.data;
    EXPECT_EQ(row.y, pic->m_draws[0].GetDestRect().y) << row.data;
  }
}

// The text is 80 pixels wide and 20 high, so it fits 100 by 40 untouched. Without a font or with
// no height the size stays as it was and a report is made. A height of 1 keeps the box growing
// until it is stopped at about ten times its width, 1000.
TEST_F(NISPlayerTest, LayoutsWithoutRoomOrFontKeepTheirSizeAndGrowthIsBounded) {
  Fonts();
  worldtest::AddGraphic("Box", worldtest::Rect(0, 0, 200, 100));
  struct Row {
    const char* name;
    const char* font;
    int rectHeight;
    int expectedWidth;  // of the text rectangle afterwards
    bool logged;
  };
  const Row rows[] = {
      {"fits", "Body", 40, 100, false},
      {"no font", "", 40, 100, true},
      {"height 0", "Body", 0, 100, true},
      {"never fits", "Body", 1, 1000, true},
  };
  for (const Row& row : rows) {
    NISTextState state;
    state.text = cString(u"ABCDEFGH");
    state.font = cString(row.font);
    state.boxGraphic = cString(u"Box");
    state.textRect = worldtest::Rect(0, 0, 100, row.rectHeight);
    state.x = 50;
    int width = 200, height = 100;
    // One capture for each row, so that a report from one row cannot satisfy the next.
    cDebugOutputCapture capture;
    NISPlayer::LayoutTextbox(state, width, height, 800, 600);
    EXPECT_NEAR(row.expectedWidth, state.textRect.w, 10) << row.name;
    EXPECT_EQ(row.logged, capture.Contains("NIS text box")) << row.name;
  }
}

// Without a graphic to give a size, the box reaches from the layout's place at 0 to the far edges
// of the text rectangle: 40 + 560 = 600 wide and 320 + 72 = 392 high.
TEST_F(NISPlayerTest, ATextBoxWithoutABoxGraphicIsLaidOutInItsOwnRectangle) {
  Fonts();
  NISPlayer& player = Play(
      "<Data x=\"0\" y=\"0\" width=\"640\" height=\"400\" duration=\"1000\"/><Assets>"
      "<Asset type=\"textbox\" tag=\"words\" asset=\"words\" font=\"Body\" box_x=\"40\" "
      "box_y=\"320\" box_width=\"560\" box_height=\"72\" text=\"Hello there\"/></Assets>"
      "<Events><Event type=\"text\" time=\"0\" asset=\"words\" show=\"1\"/></Events>");
  player.Draw(0, 0, 0);
  const auto* box = dynamic_cast<const NISAssetTextbox*>(m_scene->GetAsset(0).get());
  ASSERT_TRUE(box);
  EXPECT_EQ(40, box->layoutTextRect.x);
  EXPECT_EQ(320, box->layoutTextRect.y);
  EXPECT_EQ(560, box->layoutTextRect.w);
  EXPECT_EQ(72, box->layoutTextRect.h);
  EXPECT_EQ(600, box->layoutBoxWidth);
  EXPECT_EQ(392, box->layoutBoxHeight);
  EXPECT_EQ(0, box->layoutX);
  EXPECT_EQ(0, box->layoutY);
}

// A scene and its text event placed at the int limits: the layout keeps the place, held at
// the limits, and the text is drawn there (down to the font system's batch), off the
// screen, never wrapped round onto it, however far the menu moves it on. The same scene
// at the origin draws on the screen.
TEST_F(NISPlayerTest, ATextAtTheIntLimitsIsDrawnAtAHeldPlace) {
  Fonts();
  const struct {
    const char* at;
    int place;
    bool onScreen;
  } cases[] = {
      {"x=\"0\" y=\"0\"", 0, true},
      {"x=\"2147483647\" y=\"2147483647\"", INT_MAX, false},
      {"x=\"-2147483648\" y=\"-2147483648\"", INT_MIN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    NISPlayer& player =
        Play(std::string("<Data ") + c.at +
             " width=\"640\" height=\"400\" duration=\"1000\"/><Assets>"
             "<Asset type=\"textbox\" tag=\"words\" asset=\"words\" font=\"Body\" "
             "box_width=\"560\" box_height=\"72\" text=\"Hello there\"/></Assets><Events>"
             "<Event type=\"text\" time=\"0\" asset=\"words\" show=\"1\" " +
             c.at + "/></Events>");
    // All three times lie before the duration of 1000, so the scene is still being drawn at each.
    for (int t : {0, 500, 999}) {
      player.Draw(0, 0, t);
      // Text is only collected by Draw; flushing the batch turns it into the quads that are
      // checked.
      xGetFontSystem()->DrawBatchText();
      EXPECT_EQ(c.onScreen, !DrawnQuads().empty()) << "at " << t;
      // These offsets are picked so that wrapped sums would land near the corner of the screen:
      // INT_MAX + INT_MAX wraps to -2 with y at 0, and INT_MIN - INT_MAX wraps to 1 with x at -1.
      player.Draw(2147483647, -2147483647, t);
      xGetFontSystem()->DrawBatchText();
      EXPECT_TRUE(DrawnQuads().empty()) << "moved by the menu at " << t;
    }
    const auto* box = dynamic_cast<const NISAssetTextbox*>(m_scene->GetAsset(0).get());
    ASSERT_TRUE(box);
    EXPECT_EQ(c.place, box->layoutX);
    EXPECT_EQ(c.place, box->layoutY);
  }
}

// The box, its text rectangle and its height must all grow by one factor, so the checks derive c
// from the new width and do not fix the size at which the text fits.
TEST_F(NISPlayerTest, GrowthMovesTheBoxByItsOriginAndTheSceneClampsIt) {
  Fonts();
  worldtest::AddGraphic("Box", worldtest::Rect(0, 0, 200, 100));
  NISTextState state;
  state.text = cString(u"ABCDEFGHIJKL");  // 120 pixels: two lines of 100
  state.font = cString(u"Body");
  state.boxGraphic = cString(u"Box");
  state.textRect = worldtest::Rect(10, 10, 100, 20);
  state.x = 400;
  state.y = 300;
  int width = 200, height = 100;
  NISPlayer::LayoutTextbox(state, width, height, 800, 600);
  const double c = width / 200.0;
  EXPECT_GT(c, 1.05) << "the text did not fit one row of 100";
  EXPECT_NEAR(100 * c, height, 1);
  EXPECT_NEAR(100 * c, state.textRect.w, 1);
  EXPECT_NEAR(400 - width * (c - 1) * 0.5, state.x, 1) << "half the growth to the left";
  EXPECT_NEAR(300 - height * (c - 1) * 0.5, state.y, 1) << "half the growth upward";
  // The second part tests the clamp alone. A box 400 wide at 700 would end at 1100 in a scene of
  // 800, so x is pulled back to 800 - 400 = 400.
  state.x = 700;
  width = 400;
  NISTextState fits = state;
  // Ample room for the text, so no growth disturbs the clamped position.
  fits.textRect = worldtest::Rect(0, 0, 400, 400);
  NISPlayer::LayoutTextbox(fits, width, height, 800, 600);
  EXPECT_EQ(400, fits.x) << "kept inside the scene";
}

// Every float a scene file gives (poses of the assets, keys of the events, the spline's
// control points, a text box's origin), each hostile in turn: held where the file is read,
// each refusal reported, and the scene evaluates and draws as numbers.
TEST_F(NISPlayerTest, HostileFloatsAreHeldWhereTheSceneIsReadAndItDraws) {
  Fonts();
  worldtest::RecordingGraphic* pic = worldtest::AddGraphic("Pic", worldtest::Rect(0, 0, 100, 50));
  worldtest::AddGraphic("Box", worldtest::Rect(0, 0, 200, 100));
  for (const hostile::Float& value : hostile::Floats()) {
    const std::string v = value.text;
    const std::string pose = " scale=\"" + v + "\" rotation=\"" + v + "\" alpha=\"" + v + "\"";
    const std::string degrees = " rotation_degrees=\"" + v + "\"";
    const std::string spline =
        " interpolation=\"spline\" data=\"" + v + "," + v + "," + v + "," + v + "\"";
    pic->m_draws.clear();
    NISPlayer& player = Play(
        "<Data width=\"800\" height=\"600\" duration=\"4000\"/><Assets>"
        "<Asset tag=\"p\" asset=\"Pic\" x=\"300\" y=\"200\"" +
        pose + degrees +
        "/>"
        "<Asset type=\"textbox\" tag=\"t\" asset=\"T\" box_graphic=\"Box\" font=\"Body\" "
        "text=\"ABCDEFGHIJKL\" box_width=\"100\" box_height=\"20\" origin_x=\"" +
        v + "\" origin_y=\"" + v + "\"" + pose +
        "/></Assets><Events>"
        "<Event type=\"image\" time=\"0\" asset=\"p\" show=\"1\"" +
        pose +
        "/>"
        "<Event type=\"image\" time=\"2000\" asset=\"p\"" +
        pose + degrees + spline +
        "/>"
        "<Event type=\"text\" time=\"0\" asset=\"t\" show=\"1\"" +
        pose +
        "/>"
        "<Event type=\"text\" time=\"2000\" asset=\"t\"" +
        pose + spline + "/></Events>");
    // Three values and rotation_degrees on the image, three and the origin's two on the
    // box, three on each event, rotation_degrees and the spline's four on the image's
    // second key and the spline's four on the box's.
    const int read = 4 + 5 + 3 + (3 + 1 + 4) + 3 + (3 + 4);
    std::string report;
    {
      // The scene is loaded a second time because Play silences the reports of its own load.
      NISScene again;
      again.SetName(cString(u"Test"));
      cDebugOutputCapture capture;
      EXPECT_TRUE(again.Load()) << v;
      report = capture.GetText();
      again.Release();
    }
    const int reports = hostile::Reports(report);
    // A refused value must be reported once for each place it is read, and an accepted one not at
    // all.
    EXPECT_EQ(reports, hostile::Refused(value.value) ? read : 0) << v;
    // The times fall on the first key, midway, just before the second key, on it and after it, so
    // the spline is evaluated as well as the keys. The indices 0 and 1 follow the order of the
    // assets in the scene.
    for (int now : {0, 1000, 1999, 2000, 3000}) {
      const NISImageState image = m_scene->EvaluateImage(0, now);
      EXPECT_TRUE(hostile::Sound(image.scale) && hostile::Sound(image.rotation) &&
                  hostile::Sound(image.alpha))
          << v << " at " << now;
      const NISTextState text = m_scene->EvaluateTextbox(1, now, now);
      EXPECT_TRUE(hostile::Sound(text.alpha) && hostile::Sound(text.originX) &&
                  hostile::Sound(text.originY))
          << v << " at " << now;
      cDebugOutputCapture quiet;
      player.Draw(0, 0, now);
    }
    // The graphic was cleared for this value, so a failure here names the value that caused it.
    for (const SpriteDrawInfo& draw : pic->m_draws) {
      EXPECT_TRUE(std::isfinite(draw.GetDestRect().x) && std::isfinite(draw.GetDestRect().width))
          << v;
    }
  }
}

}  // namespace
