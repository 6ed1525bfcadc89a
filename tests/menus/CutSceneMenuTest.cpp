// The cut-scene screen on the test's game clock: captions (at most twelve, fading in),
// interrupts, the callback told once, sounds resolved by name, a file that cannot be read
// leaving nothing of the last one, and an inactive window opening nothing.
#include "menus/CutSceneMenu.h"

#include <gtest/gtest.h>

#include "audio/SoundSystem.h"
#include "compat/freesl/null/NullFreeSLBackend.h"
#include "foundation/Debug.h"
#include "menus/SlideShow.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/GamepadManager.h"
#include "zorn/PlatformFacts.h"

namespace {

// Drives the one CutSceneMenu instance through short XML scenes, with a game clock that moves only
// when a test advances it. Open hands the screen a callback that appends to m_calls, so a test can
// tell a scene that ended from one that was cancelled or is still running. Run advances the clock
// and delivers a timer tick, while advancing m_clock alone shows what drawing or input does
// without one. TearDown makes the window active again, and cancels before destroying the screen so
// that a scene left open does not call back into the fixture.
class CutSceneMenuTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Graphic("img_black");
  }
  void TearDown() override {
    xGetPlatformFacts()->SetActive(true);
    if (CutSceneMenu::HasInstance()) {
      CutSceneMenu::GetInstance()->Cancel();
      CutSceneMenu::DestroyInstance();
    }
    WidgetTest::TearDown();
  }
  static CutSceneMenu* Screen() { return CutSceneMenu::GetInstance(); }
  static void WriteCutscene(const std::string& name, const std::string& attributes,
                            const std::string& body = "") {
    zorntest::WriteFile(name, "<CutScene " + attributes + ">" + body + "</CutScene>");
  }
  void Open(const std::string& name) {
    Screen()->OpenCutscene(cString(name.c_str()), [this](bool value) { m_calls.push_back(value); });
  }
  void Run(uint32_t ms) {
    m_clock.Advance(ms);
    Screen()->OnTimerMessage(m_clock.Now());
  }
  std::vector<bool> m_calls;
};

TEST_F(CutSceneMenuTest, CaptionsPastTwelveAreIgnoredAndEachFadesIn) {
  std::string captions;
  // Thirteen captions, one per second from 1000 ms, make exactly one more than fits.
  for (int i = 0; i < 13; ++i)
    captions += "<Text time=\"" + std::to_string(1000 * (i + 1)) + "\">Caption</Text>";
  WriteCutscene("Cut.xml", "duration=\"20000\" font=\"font\" textx=\"512\" texty=\"600\"",
                captions);
  cDebugOutputCapture capture;
  Open("Cut.xml");
  EXPECT_TRUE(capture.Contains("more than 12 captions"));
  ASSERT_EQ(12, Screen()->GetCaptionCount());
  // The twelfth caption starts at 12000 and the scene lasts 20000, which leaves 8000; the ignored
  // thirteenth at 13000 must not cut it short.
  EXPECT_EQ(8000, Screen()->GetCaption(11).duration) << "the last lasts to the duration";
  EXPECT_FALSE(Screen()->GetCaption(0).lines.empty());
  Screen()->xMessage_Draw();
  EXPECT_EQ(-1, Screen()->GetCurrentCaption()) << "nothing before the first caption's time";
  EXPECT_TRUE(Screen()->IsOpen());
  m_clock.Advance(1000);
  Screen()->xMessage_Draw();
  EXPECT_EQ(0, Screen()->GetCurrentCaption());
  EXPECT_EQ(0, Screen()->GetCaptionAlpha());
  m_clock.Advance(500);
  Screen()->xMessage_Draw();
  // The fade takes 1000 ms: 255 * 500 / 1000 is 127.5, cut to 127. At 999 ms it is 254, one step
  // below full.
  EXPECT_EQ(127, Screen()->GetCaptionAlpha());
  m_clock.Advance(499);
  Screen()->xMessage_Draw();
  EXPECT_EQ(0, Screen()->GetCurrentCaption());
  EXPECT_EQ(254, Screen()->GetCaptionAlpha());
}

TEST_F(CutSceneMenuTest, InterruptsFollowTheFileAndTheCallbackIsToldOnce) {
  struct Row {
    const char* attributes;
    uint32_t waited;
    bool keyEnds;
  };
  // Without attributes a key is ignored at 900 ms and ends the scene at 1001. An explicit
  // allow_interrupt="true" lifts that wait, so 1 ms is enough, unless interrupt_after sets a wait
  // of its own.
  const Row rows[] = {
      {"", 900, false},
      {"", 1001, true},
      {"allow_interrupt=\"false\"", 3000, false},
      {"allow_interrupt=\"true\"", 1, true},
      {"allow_interrupt=\"true\" interrupt_after=\"2000\"", 1500, false},
  };
  for (const Row& row : rows) {
    WriteCutscene("Cut.xml", std::string("duration=\"60000\" ") + row.attributes);
    m_calls.clear();
    Open("Cut.xml");
    ASSERT_TRUE(Screen()->IsOpen()) << row.attributes;
    m_clock.Advance(row.waited);
    // The key is taken whether or not it ends the scene.
    EXPECT_EQ(1, Screen()->OnKey(13));
    EXPECT_EQ(!row.keyEnds, Screen()->IsOpen()) << row.attributes << " after " << row.waited;
    // If the key ended the scene, this Close must add no call; if not, it makes the one call.
    // Either way m_calls ends up with a single true.
    Screen()->Close();
    EXPECT_EQ(std::vector<bool>{true}, m_calls) << row.attributes;
    Screen()->Close();
    EXPECT_EQ(1u, m_calls.size());
  }
}

TEST_F(CutSceneMenuTest, TheEndClosesOnATimerTickAndCancelTellsNobody) {
  WriteCutscene("Cut.xml", "duration=\"5000\"");
  Open("Cut.xml");
  // The two ticks land at 4950 and 5000 ms, so the scene closes at its exact duration and not
  // before.
  Run(4950);
  EXPECT_TRUE(Screen()->IsOpen());
  Run(50);
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ(std::vector<bool>{true}, m_calls);
  // Emptied so that the check after Cancel sees only calls from the second scene.
  m_calls.clear();
  Open("Cut.xml");
  Screen()->Cancel();
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(CutSceneMenuTest, ReopeningReplacesTheCallback) {
  WriteCutscene("Cut.xml", "duration=\"5000\"");
  std::vector<int> calls;
  Screen()->OpenCutscene(cString(u"Cut.xml"), [&calls](bool) { calls.push_back(1); });
  // Opened over a scene still running: the first callback is dropped without being told, and only
  // the second hears of the close.
  Screen()->OpenCutscene(cString(u"Cut.xml"), [&calls](bool) { calls.push_back(2); });
  Screen()->Close();
  EXPECT_EQ(std::vector<int>{2}, calls);
}

TEST_F(CutSceneMenuTest, SoundsAreResolvedByName) {
  Sound("snd_wind");
  Sound("mus_theme");
  WriteCutscene("Cut.xml",
                "duration=\"5000\" sound=\"snd_wind\" music=\"mus_theme\" "
                "sounddelay=\"500\"");
  Open("Cut.xml");
  // The delay applies to the sound and the music alike, so nothing plays on opening and both start
  // at 500 ms, the sound first.
  EXPECT_TRUE(m_plays.empty());
  Run(500);
  EXPECT_EQ((widgettest::Lines{"play snd_wind", "play mus_theme"}), m_plays);
}

TEST_F(CutSceneMenuTest, AFileThatCannotBeReadLeavesNothingOfTheLastOne) {
  // Sets a slide show, a sound, a caption and a ban on interrupts, so that each has a value that
  // could linger into the failed opening below.
  WriteCutscene("Cut.xml",
                "duration=\"5000\" file=\"Slides.xml\" allow_interrupt=\"false\" sound=\"x\"",
                "<Text time=\"0\">Hi</Text>");
  zorntest::WriteFile("Slides.xml",
                      "<SlideShow><Display image=\"1\" duration=\"100000\"/></SlideShow>");
  Open("Cut.xml");
  EXPECT_EQ(1, Screen()->GetCaptionCount());
  ASSERT_TRUE(Screen()->GetSlideShow());
  EXPECT_EQ(1u, Screen()->GetSlideShow()->GetDisplays().size());
  Screen()->Close();
  cDebugOutputCapture quiet;
  Open("Missing.xml");
  EXPECT_EQ(0, Screen()->GetCaptionCount());
  EXPECT_EQ(cString(), Screen()->GetSlideShowFile());
  EXPECT_EQ(cString(), Screen()->GetSoundName());
  // Interrupts are allowed again, which is the default and not the "false" of the last file.
  EXPECT_TRUE(Screen()->GetAllowInterrupt());
  // Having no slide show and having one without displays are both accepted.
  if (Screen()->GetSlideShow()) {
    EXPECT_TRUE(Screen()->GetSlideShow()->GetDisplays().empty());
  }
}

TEST_F(CutSceneMenuTest, PadButtonsWaitFourHundredMillisecondsAndTheInterruptTime) {
  struct Row {
    const char* attributes;
    uint32_t waited;
    bool padEnds;
  };
  // The two limits treat their edge differently: the pad's own wait is over at exactly 400 ms,
  // while interrupt_after="1000" still holds at 1000 and gives way at 1001. The longer of the two
  // decides.
  const Row rows[] = {
      {"allow_interrupt=\"true\"", 399, false},
      {"allow_interrupt=\"true\"", 400, true},
      {"allow_interrupt=\"true\" interrupt_after=\"1000\"", 1000, false},
      {"allow_interrupt=\"true\" interrupt_after=\"1000\"", 1001, true},
      {"allow_interrupt=\"false\"", 5000, false},
  };
  GamepadManager* pads = GamepadManager::GetInstance();
  const int32_t okay = pads->MapGenericInput(0, GAMEPAD_BUTTON_OKAY);
  for (const Row& row : rows) {
    WriteCutscene("Cut.xml", std::string("duration=\"60000\" ") + row.attributes);
    Open("Cut.xml");
    m_clock.Advance(row.waited);
    // The release comes first and must leave the scene open, so that the press after it is tried
    // on the same scene at the same time.
    EXPECT_EQ(0, Screen()->OnGamepadButton(0, okay, 0)) << "a release never interrupts";
    EXPECT_TRUE(Screen()->IsOpen());
    // Unlike a key, a pad press is reported as handled only when it ends the scene.
    EXPECT_EQ(row.padEnds ? 1 : 0, Screen()->OnGamepadButton(0, okay, 1));
    EXPECT_EQ(!row.padEnds, Screen()->IsOpen()) << row.attributes << " after " << row.waited;
    Screen()->Close();
  }
}

TEST_F(CutSceneMenuTest, ASoundOverPlayingMusicLowersItUntilTheLastSceneCloses) {
  plat::InstallNullFreeSLBackend();
  ASSERT_TRUE(SoundSystem::GetInstance()->Init(64, 8, 1024, 0));
  SoundSystem* sounds = SoundSystem::GetInstance();
  // The file is 1024 filler bytes and not real audio; with the null backend that is enough for the
  // music to count as playing.
  zorntest::WriteFile("theme.ogg", std::string(1024, 'x'));
  const int theme = sounds->RegisterSound(cString(u"theme.ogg"), cString(), 0, 0, 0, false);
  sounds->PlayMusic(theme, 0, true);
  ASSERT_TRUE(sounds->IsMusicPlaying());
  sounds->SetMusicVolume(0.75f);
  Sound("snd_wind");
  Sound("mus_theme");
  WriteCutscene("Speech.xml", "duration=\"5000\" sound=\"snd_wind\"");
  WriteCutscene("Scored.xml", "duration=\"5000\" sound=\"snd_wind\" music=\"mus_theme\"");
  Open("Scored.xml");
  // The volume stays untouched here because the scene names music of its own; Speech.xml has only
  // a sound and lowers it to 0.
  EXPECT_FLOAT_EQ(0.75f, sounds->GetMusicVolume()) << "a scene with music of its own";
  Screen()->Close();
  Open("Speech.xml");
  EXPECT_FLOAT_EQ(0.0f, sounds->GetMusicVolume());
  // Opened again while it plays: the volume to give back stays the one from before.
  Open("Speech.xml");
  // Had the second opening saved the current volume, it would have stored 0 and the close would
  // give back silence.
  EXPECT_FLOAT_EQ(0.0f, sounds->GetMusicVolume());
  Screen()->Close();
  EXPECT_FLOAT_EQ(0.75f, sounds->GetMusicVolume());
  // A further Close has nothing to give back and must leave the volume alone.
  Screen()->Close();
  EXPECT_FLOAT_EQ(0.75f, sounds->GetMusicVolume());
  // The sound system is shared, so the one set up here is taken down again before another test
  // runs.
  SoundSystem::Destroy();
}

TEST_F(CutSceneMenuTest, PlacesBeyond16BitsAreHeldAndExtremeTimesPlay) {
  WriteCutscene("Cut.xml",
                "duration=\"2147483647\" sounddelay=\"-2147483648\" x=\"40000\" "
                "y=\"-2147483648\" width=\"2147483647\" height=\"70000\" textx=\"40000\" "
                "texty=\"-40000\" allow_interrupt=\"true\" interrupt_after=\"2147483647\"",
                "<Text time=\"-2147483648\">First</Text><Text time=\"2147483647\">Last</Text>");
  Open("Cut.xml");
  EXPECT_EQ(32767, Screen()->GetTextX()) << "held, not wrapped to -25536";
  EXPECT_LT(Screen()->GetTextY(), -30000) << "held, not wrapped to 25536";
  EXPECT_EQ(32767, Screen()->GetX());
  EXPECT_EQ(-32768, Screen()->GetY());
  EXPECT_EQ(32767, Screen()->GetWidth());
  EXPECT_EQ(32767, Screen()->GetHeight());
  ASSERT_EQ(2, Screen()->GetCaptionCount());
  // From -2147483648 to 2147483647 is 4294967295 ms, too much for a signed 32-bit value, so the
  // duration is held at the largest one. The last caption starts at the scene's end and gets 0.
  EXPECT_EQ(2147483647, Screen()->GetCaption(0).duration);
  EXPECT_EQ(0, Screen()->GetCaption(1).duration);
  // The steps add up to 2147484047 ms, 400 past the largest signed 32-bit value. Nothing is
  // compared here; the tick, the draw and the key only have to get through these times.
  for (uint32_t step : {1u, 400u, 0x3FFFFFFFu, 0x3FFFFFFFu}) {
    Run(step);
    Screen()->xMessage_Draw();
    Screen()->OnKey(0);
  }
}

TEST_F(CutSceneMenuTest, AnInactiveWindowOpensNothingAndTheScriptGoesOn) {
  WriteCutscene("Cut.xml", "duration=\"5000\"");
  // Set before Open, which is where the activity of the window is looked at.
  xGetPlatformFacts()->SetActive(false);
  Open("Cut.xml");
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_FALSE(Screen()->IsActive());
  // The callback is told true although nothing opened, so whoever waits for the end of the scene
  // is not left waiting.
  EXPECT_EQ(std::vector<bool>{true}, m_calls);
}

}  // namespace
