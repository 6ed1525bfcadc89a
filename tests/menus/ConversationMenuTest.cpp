// The conversation screen on the test's game clock: the opening zoom, the bubble, typing
// and paging, every action's step, the ways it closes and what the callback hears, runs
// of instantaneous actions of any length, callbacks that open the next conversation, and
// portraits that data may not take from outside the archives.
#include "menus/ConversationMenu.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Debug.h"
#include "render2d/AudioAssets.h"
#include "tests/menus/ConversationTestSupport.h"
#include "tests/support/HostileFloats.h"
#include "ui/GamepadManager.h"

namespace {

using convtest::ConversationFixture;

// A sound asset of the kind the screen plays by name, noting "play <name>" in the stage's
// list instead of reaching the sound system.
class NotedSound : public AssetSound {
 public:
  explicit NotedSound(widgettest::Lines* plays) : m_plays(plays) {}
  int32_t Play() override {
    m_plays->push_back("play " + GetName().ToUTF8());
    return 0;
  }

 private:
  widgettest::Lines* m_plays;
};

class ConversationMenuTest : public ConversationFixture {
 protected:
  void NotedSoundAsset(const char* name) {
    auto* sound = new NotedSound(&m_plays);
    sound->Asset::Init(cString(name), Asset::ASSET_SOUND);
    AssetSystem::GetInstance()->AddAsset(sound);
  }
  // "Abcdefghi " x count: ten characters, one wrapped line each.
  static std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "Abcdefghi ";
    return text;
  }
};

TEST_F(ConversationMenuTest, ALineOpensTypesAndPagesOnTheClock) {
  Image("img_hall", 64, 64);
  WriteConversation("Conv.xml",
                    "<Character index=\"0\" type=\"player\"/><Backdrop index=\"0\" "
                    "file=\"img_hall\"/><Actions><Action type=\"talk\" text=\"" +
                        Lines(3) + "\"/></Actions>");
  Open("Conv.xml");
  ConversationMenu* screen = Screen();
  ASSERT_TRUE(screen->IsOpen());
  EXPECT_FALSE(screen->IsMini());
  EXPECT_EQ(0, screen->GetState());
  EXPECT_EQ(2, screen->GetLinesPerPage());
  // The zoom grows from (0 - 20 - 20, 0 - 10 - 30, 40, 20) to (10, 20, 380, 300).
  Run(200);
  EXPECT_EQ(0, screen->GetState());
  EXPECT_EQ((_xRECT{-15, -10, 210, 160}), screen->GetPanelRect());
  screen->Advance();  // clicks do nothing during the zoom
  EXPECT_EQ(0, screen->GetState());
  Run(200);
  EXPECT_EQ(1, screen->GetState());  // the talk started at the zoom's end
  EXPECT_EQ((_xRECT{10, 20, 380, 300}), screen->GetPanelRect());
  EXPECT_EQ(3u, screen->GetLines().size());
  EXPECT_EQ(2, screen->GetPageCount());
  Run(50);
  EXPECT_EQ(100, screen->GetBubbleAlpha());
  EXPECT_EQ(325, screen->GetBubbleY());
  Run(50);
  EXPECT_EQ(2, screen->GetState());
  EXPECT_EQ(200, screen->GetBubbleAlpha());
  // One character per 10 ms.
  for (int i = 0; i < 5; ++i) Run(10);
  EXPECT_EQ(5, screen->GetRevealCursor());
  screen->Advance();  // completes the page; more follow
  EXPECT_EQ(4, screen->GetState());
  EXPECT_EQ(1, screen->GetLine());
  screen->Advance();  // the next page
  EXPECT_EQ(2, screen->GetState());
  EXPECT_EQ(1, screen->GetPage());
  EXPECT_EQ(1, screen->GetLinesOnPage());
  for (int i = 0; i < 10; ++i) Run(10);
  EXPECT_EQ(3, screen->GetState());  // typed to the end of the last page
  EXPECT_TRUE(m_calls.empty());
  screen->Advance();
  EXPECT_FALSE(screen->IsOpen());
  EXPECT_EQ(std::vector<bool>{true}, m_calls);
}

TEST_F(ConversationMenuTest, ALineWrappedPastItsBoundKeepsItsFirstLinesAndTellsTheCutOnce) {
  struct Case {
    int lines;
    size_t kept;
    bool told;
  };
  for (const Case c : {Case{32, 32, false}, Case{40, 32, true}}) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines");
    cDebugOutputCapture log;
    const std::string file = "Long" + std::to_string(c.lines) + ".xml";
    WriteConversation(file,
                      "<Character index=\"0\" type=\"player\"/><Actions>"
                      "<Action type=\"talk\" text=\"" +
                          Lines(c.lines) + "\"/><Action type=\"talk\" text=\"" + Lines(c.lines) +
                          "\"/></Actions>");
    Open(file);
    ConversationMenu* screen = Screen();
    ASSERT_TRUE(screen->IsOpen());
    Run(400);
    EXPECT_EQ(c.kept, screen->GetLines().size());
    EXPECT_EQ(int((c.kept - 1) / 2 + 1), screen->GetPageCount());
    // The second line of the same conversation is cut the same way and not told again.
    for (int i = 0; i < 400 && screen->IsOpen(); ++i) {
      screen->Advance();
      Run(10);
    }
    EXPECT_FALSE(screen->IsOpen());
    const std::string told =
        "cFont: a line of conversation '" + file +
        "' wraps into more than 32 lines; the rest is not shown (later cuts there are "
        "counted, and told at the end)\n";
    const std::string all = log.GetText();
    EXPECT_EQ(c.told, all.find(told) != std::string::npos) << all;
    EXPECT_EQ(all.find(told), all.rfind(told)) << all;
  }
}

TEST_F(ConversationMenuTest, EachActionTypeEndsItsStepAsItShould) {
  Image("img_hall", 64, 64);
  Image("img_cave", 64, 64);
  Image("img_cave_alt", 64, 64);
  Image("img_reserved_for_convfade", 8, 8);
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
    <Character index="1" type="npc" portrait="[img_hall]"/>
    <Backdrop index="0" file="img_hall"/>
    <Actions>
      <Action type="fadeout" time="100"/>
      <Action type="fadein" time="100"/>
      <Action type="removechar" character="1" time="100"/>
      <Action type="addchar" character="1" time="100"/>
      <Action type="backdrop" file="img_cave"/>
      <Action type="bubble_note"/>
      <Action type="removechar" character="0" time="0"/>
      <Action type="addchar" character="0" time="0"/>
      <Action type="talk" character="7" text="ignored"/>
      <Action type="talk" character="1" text="x"/>
    </Actions>)");
  Open("Conv.xml");
  ConversationMenu* screen = Screen();
  Conversation* conversation = screen->GetConversation();
  ASSERT_TRUE(conversation);
  Run(400);
  EXPECT_EQ(5, screen->GetState());  // fade out runs its time
  Run(100);
  EXPECT_EQ(6, screen->GetState());  // then the fade in, shortened by a click
  screen->Advance();
  EXPECT_EQ(7, screen->GetState());  // removal: clicks do not shorten it
  screen->Advance();
  Run(50);
  EXPECT_EQ(7, screen->GetState());
  EXPECT_TRUE(conversation->m_characters[1].present);
  Run(50);
  EXPECT_EQ(8, screen->GetState());  // the removal ended; the addition runs
  EXPECT_TRUE(conversation->m_characters[1].present);
  // A click ends the addition; the backdrop, the bubble, the instantaneous removal and
  // addition and the talk to slot 7 run in one go up to the last talk.
  screen->Advance();
  EXPECT_EQ(1, screen->GetState());
  EXPECT_EQ(1, screen->GetSpeaker());
  EXPECT_EQ(AssetSystem::GetInstance()->FindAsset(cString(u"img_cave")),
            screen->GetBackdrop(0).get());
  EXPECT_EQ(AssetSystem::GetInstance()->FindAsset(cString(u"img_cave_alt")),
            screen->GetBackdrop(1).get());
  EXPECT_TRUE(conversation->m_characters[0].present);
  EXPECT_EQ(conversation->GetActionCount(), conversation->GetNextAction());
  Run(100);
  Run(10);
  EXPECT_EQ(3, screen->GetState());  // a one-character line is done at once
  screen->Advance();
  EXPECT_EQ(std::vector<bool>{true}, m_calls);
}

TEST_F(ConversationMenuTest, TheOpeningPlaysItsSoundAndEveryClickItsOwn) {
  NotedSoundAsset("snd_questconv");
  NotedSoundAsset("snd_questconvclick");
  Image("img_hall", 64, 64);
  WriteConversation("Conv.xml",
                    "<Character index=\"0\" type=\"player\"/><Backdrop index=\"0\" "
                    "file=\"img_hall\"/><Actions><Action type=\"talk\" text=\"Ab\"/>"
                    "<Action type=\"bubble_anger\"/><Action type=\"talk\" text=\"Cd\"/>"
                    "</Actions>");
  Open("Conv.xml");
  ConversationMenu* screen = Screen();
  EXPECT_EQ(widgettest::Lines{"play snd_questconv"}, Plays());
  const widgettest::Lines click{"play snd_questconvclick"};
  screen->Advance();  // during the zoom: nothing moves on, the click still sounds
  EXPECT_EQ(0, screen->GetState());
  EXPECT_EQ(click, Plays());
  Run(400);
  Run(100);
  EXPECT_EQ(2, screen->GetState());
  EXPECT_TRUE(Plays().empty()) << "the clock alone plays nothing";
  screen->Advance();  // completes the line
  EXPECT_EQ(3, screen->GetState());
  EXPECT_EQ(click, Plays());
  screen->Advance();  // the change of bubble, then the next line: a click for each step
  EXPECT_EQ(1, screen->GetState());
  EXPECT_EQ((widgettest::Lines{click[0], click[0]}), Plays());
  Run(100);
  screen->Advance();
  EXPECT_EQ(click, Plays());
  screen->Advance();  // the end: the screen closes and the click sounds after it
  EXPECT_FALSE(screen->IsOpen());
  EXPECT_EQ(click, Plays());
}

TEST_F(ConversationMenuTest, ARunOfInstantaneousActionsOfAnyLengthPlaysWithoutNesting) {
  std::string body = "<Actions>";
  for (int i = 0; i < 100000; ++i) body += "<Action type=\"bubble_speech\"/>";
  body += "</Actions>";
  WriteConversation("Long.xml", body);
  // Mini mode: the first action starts at the opening and the last one closes the screen.
  Open("Long.xml");
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ(std::vector<bool>{true}, m_calls);
  EXPECT_FALSE(Screen()->IsMini());
}

TEST_F(ConversationMenuTest, EveryWayOfClosingCallsTheCallbackOnceWithTrueButCancel) {
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
    <Actions><Action type="talk" text="Hello"/></Actions>)");
  const std::vector<std::function<void()>> closers = {
      [] { Screen()->OnButton(10, 0, 0); },
      [] {
        Screen()->OnGamepadButton(
            0, GamepadManager::GetInstance()->MapGenericInput(0, GAMEPAD_BUTTON_CANCEL), 1);
      },
      [] { Screen()->Close(); },
      [this] {
        Run(200);
        Screen()->Advance();
        Screen()->Advance();
      },
      // Typed keys through the input service advance it like clicks.
      [this] {
        Run(200);
        EXPECT_TRUE(widgettest::TypeKey(u'a'));
        EXPECT_TRUE(widgettest::TypeKey(u' '));
      },
  };
  for (size_t i = 0; i < closers.size(); ++i) {
    m_calls.clear();
    Open("Conv.xml");
    ASSERT_TRUE(Screen()->IsOpen()) << i;
    EXPECT_TRUE(Screen()->IsMini());
    closers[i]();
    EXPECT_FALSE(Screen()->IsOpen()) << i;
    EXPECT_EQ(std::vector<bool>{true}, m_calls) << i;
    EXPECT_FALSE(Screen()->IsMini());
  }
  m_calls.clear();
  Open("Conv.xml");
  Screen()->Cancel();
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_TRUE(m_calls.empty());
  Screen()->Close();  // closed already: nothing
  EXPECT_TRUE(m_calls.empty());
}

TEST_F(ConversationMenuTest, ACallbackThatOpensTheNextConversationPlaysIt) {
  WriteConversation("First.xml", R"(<Character index="0" type="player"/>
    <Actions><Action type="talk" text="One"/></Actions>)");
  WriteConversation("Second.xml", R"(<Character index="0" type="player"/>
    <Actions><Action type="talk" text="Two"/><Action type="bubble_note"/></Actions>)");
  std::vector<std::string> heard;
  Open("First.xml", "", [&](bool value) {
    heard.push_back(std::string("first ") + (value ? "true" : "false"));
    Open("Second.xml", "", [&](bool second) {
      heard.push_back(std::string("second ") + (second ? "true" : "false"));
    });
  });
  Run(200);
  Screen()->Advance();
  Screen()->Advance();
  ASSERT_EQ(std::vector<std::string>{"first true"}, heard);
  ASSERT_TRUE(Screen()->IsOpen());
  ASSERT_TRUE(Screen()->GetConversation());
  EXPECT_EQ(cString(u"Two"), Screen()->GetText());
  Run(200);
  Screen()->Advance();
  Screen()->Advance();  // the bubble change continues at once and ends the conversation
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ((std::vector<std::string>{"first true", "second true"}), heard);
}

TEST_F(ConversationMenuTest, OpeningWhileOpenReplacesTheCallbackAndKeepsThePaging) {
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
    <Actions><Action type="talk" text="Hello"/></Actions>)");
  std::vector<std::string> heard;
  Open("Conv.xml", "", [&](bool) { heard.push_back("first"); });
  {
    cDebugOutputCapture capture;
    Open("Other.xml", "", [&](bool) { heard.push_back("second"); });
  }
  EXPECT_EQ(2, Screen()->GetLinesPerPage());
  Screen()->Close();
  EXPECT_EQ(std::vector<std::string>{"second"}, heard);
}

TEST_F(ConversationMenuTest, MiniOffsetsFollowTheScreenWidth) {
  spritetest::ScreenFacts facts{1280, 720};
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>)");
  Open("Conv.xml");
  ASSERT_TRUE(Screen()->IsMini());
  EXPECT_EQ(-128, Screen()->GetMiniOffsetX(0));
  EXPECT_EQ(128, Screen()->GetMiniOffsetY(0));
  EXPECT_EQ(128, Screen()->GetMiniOffsetX(1));
  EXPECT_EQ(128, Screen()->GetMiniOffsetY(1));
}

TEST_F(ConversationMenuTest, PortraitsComeFromAssetsOrFilesInsideTheArchivesOnly) {
  Image("bmp_sage", 200, 64);
  zorntest::WriteFile("Assets/Portraits/Ward.png", zorntest::Png(32, 32));
  RegisterConversationOffset(cString(u"sage"), 5, 6);
  RegisterConversationOffset(cString(u"sage"), 7, 8);
  struct Case {
    const char* portrait;
    bool loaded;
    bool fromAssets;
  } cases[] = {
      {"[bmp_sage]", true, true},
      {"Assets/Portraits/Ward.bmp", true, false},
      {"/etc/passwd", false, false},
      {"../../Secret/Ward.png", false, false},
      {"C:\\Windows\\Ward.png", false, false},
      {"[]", false, true},
  };
  for (const Case& c : cases) {
    WriteConversation("Conv.xml", std::string("<Character index=\"1\" type=\"npc\" portrait=\"") +
                                      c.portrait + "\"/>");
    cDebugOutputCapture capture;
    Open("Conv.xml");
    EXPECT_EQ(c.loaded, bool(Screen()->GetPortrait(1))) << c.portrait;
    EXPECT_EQ(c.fromAssets, Screen()->IsPortraitFromAssets(1)) << c.portrait;
    if (std::string(c.portrait) == "[bmp_sage]") {
      EXPECT_TRUE(Screen()->IsPortraitBig(1));
      EXPECT_EQ(7, Screen()->GetPortraitOffsetX(1));
      EXPECT_EQ(8, Screen()->GetPortraitOffsetY(1));
    }
    Screen()->Cancel();
  }
}

}  // namespace

namespace {

// Offsets are found by the exact text of the name among thousands registered: names that
// differ in case, and two whose hashes are the same, are entries of their own; a second
// registration replaces the values; a value is read back cut to 16 bits.
TEST(ConversationOffsetsTest, ANameFindsItsOwnOffsetAmongThousands) {
  ASSERT_EQ(cString(u"p2039599").GetHash(), cString(u"p2222382").GetHash());
  for (int i = 0; i < 5000; ++i)
    RegisterConversationOffset(cString(("offsets_" + std::to_string(i)).c_str()), i, -i);
  RegisterConversationOffset(cString(u"p2039599"), 11, 12);
  RegisterConversationOffset(cString(u"p2222382"), 21, 22);
  RegisterConversationOffset(cString(u"Offsets_7"), 31, 32);
  RegisterConversationOffset(cString(u"offsets_9"), 41, 42);
  RegisterConversationOffset(cString(u"offsets_wide"), 70000, -70000);
  struct Case {
    const char16_t* name;
    int16_t x, y;
  } cases[] = {
      {u"offsets_0", 0, 0},           {u"offsets_4999", 4999, -4999}, {u"offsets_7", 7, -7},
      {u"Offsets_7", 31, 32},         {u"offsets_9", 41, 42},         {u"p2039599", 11, 12},
      {u"p2222382", 21, 22},          {u"offsets_5000", 0, 0},        {u"OFFSETS_1", 0, 0},
      {u"offsets_wide", 4464, -4464},
  };
  for (const Case& c : cases) {
    int16_t x = -1;
    int16_t y = -1;
    GetConversationOffset(cString(c.name), x, y);
    EXPECT_EQ(x, c.x) << cString(c.name).ToUTF8();
    EXPECT_EQ(y, c.y) << cString(c.name).ToUTF8();
  }
}

TEST_F(ConversationMenuTest, AHostileNotificationVolumeIsHeldWhereTheLayoutIsRead) {
  for (const hostile::Float& value : hostile::Floats()) {
    cDebugOutputCapture capture;
    ASSERT_TRUE(convtest::ReadLayout(
        std::string("<ConversationMenuDefinition><SpeechNotification sound=\"s\" volume=\"") +
        value.text + "\"/></ConversationMenuDefinition>"));
    EXPECT_TRUE(hostile::Sound(ConversationMenuDefinition::GetInstance()->GetNotificationVolume()))
        << value.text;
    EXPECT_EQ(capture.Contains("volume of <SpeechNotification>"), hostile::Refused(value.value))
        << value.text;
  }
}

TEST_F(ConversationMenuTest, TimesAndPlacesOfAnySizeStayInsideTheClock) {
  ASSERT_TRUE(convtest::ReadLayout(
      "<ConversationMenuDefinition time=\"2147483647\"><SpeechBubbles time=\"2147483647\" "
      "alphamin=\"-2147483648\" alphamax=\"2147483647\" x0=\"2147483647\" ymin=\"-2147483648\" "
      "ymax=\"2147483647\" textw=\"2147483647\" texth=\"2147483647\" text_spacing_y=\"1\"/>"
      "</ConversationMenuDefinition>"));
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
    <Actions><Action type="talk" text="Hello there"/>
      <Action type="fadeout" time="2147483647"/><Action type="removechar" time="-5"/>
      <Action type="addchar" time="2147483647"/></Actions>)");
  Open("Conv.xml");
  for (int i = 0; i < 5; ++i) {
    Run(1000);
    Screen()->xMessage_Draw();
  }
  EXPECT_EQ(1, Screen()->GetState());  // the bubble's opening is long but finite
  Screen()->SetState(2);
  Screen()->Advance();
  EXPECT_EQ(3, Screen()->GetState());
  Screen()->Advance();
  EXPECT_EQ(5, Screen()->GetState());
  Run(1000);
  EXPECT_EQ(5, Screen()->GetState());
  Screen()->Advance();  // a negative removal time ends at the next update
  EXPECT_EQ(7, Screen()->GetState());
  Run(1);
  EXPECT_EQ(8, Screen()->GetState());
  Screen()->Advance();
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ(std::vector<bool>{true}, m_calls);
}

// A fade drawn every frame without the fade image draws nothing and says so once for
// the menu.
TEST_F(ConversationMenuTest, AFadeWithoutItsImageIsToldOnce) {
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
    <Actions><Action type="fadeout" time="100000"/></Actions>)");
  Open("Conv.xml");
  cDebugOutputCapture capture;
  for (int frame = 0; frame < 100; ++frame) {
    Run(17);
    Screen()->xMessage_Draw();
  }
  EXPECT_EQ(5, Screen()->GetState());
  const std::string told = "img_reserved_for_convfade";
  const std::string text = capture.GetText();
  EXPECT_NE(text.find(told), std::string::npos) << text;
  EXPECT_EQ(text.find(told), text.rfind(told)) << text;
}

}  // namespace
