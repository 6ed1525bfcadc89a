// Conversation files, their actions and the layout file: what loads, what is left out,
// the talk variants by hero kind, and the layout's sections and extension.
#include "menus/Conversation.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "menus/ConversationAction.h"
#include "tests/menus/ConversationTestSupport.h"

namespace {

using convtest::ConversationFixture;

// Writes small XML files, loads them through a local Conversation or the shared
// ConversationMenuDefinition, and compares the resulting actions, characters, backdrops and
// strings with what the elements say. The base fixture reads a full layout before a test and
// destroys the definition afterwards, so layout changes made here do not reach the next test. The
// text library is shared as well, and a string file stays in it while the Conversation that loaded
// it lives. Where a message matters, the debug capture is created before the call expected to
// report.
class ConversationTest : public ConversationFixture {};

// A variant is dropped only when it contradicts the hero kind. Kind "old" settles the age but not
// the sex, so it keeps male, female, old, oldmale and oldfemale, which reads yyynynyn. Kinds match
// whole and by case, so "Male", "oldmal" and "oldmalex" filter nothing, just like the empty kind.
TEST_F(ConversationTest, TalkVariantsFollowTheHeroKind) {
  const char* variants[] = {"talk_male",    "talk_female",    "talk_old",       "talk_young",
                            "talk_oldmale", "talk_youngmale", "talk_oldfemale", "talk_youngfemale"};
  struct Case {
    const char* kind;
    const char* kept;  // one letter per variant above: y kept, n dropped
  } cases[] = {
      {"oldmale", "ynynynnn"},   {"female", "nyyynnyy"},
      {"old", "yyynynyn"},       {"", "yyyyyyyy"},
      {"Male", "yyyyyyyy"},      {"male", "ynyyyynn"},
      {"young", "yynynyny"},     {"youngmale", "ynnynynn"},
      {"oldfemale", "nyynnnyn"}, {"youngfemale", "nynynnny"},
      {"oldmal", "yyyyyyyy"},    {"oldmalex", "yyyyyyyy"},
  };
  for (const Case& c : cases) {
    std::string body = "<Actions>";
    for (const char* variant : variants)
      body += std::string("<Action type=\"") + variant + "\" text=\"" + variant + "\"/>";
    body += "</Actions>";
    WriteConversation("Conv.xml", body);
    Conversation conversation;
    // The kind has to be set before Load, because the variants that do not fit are left out while
    // the file is read.
    conversation.m_heroKind = cString(c.kind);
    ASSERT_TRUE(conversation.Load(cString(u"Conv.xml")));
    std::string kept;
    int next = 0;
    // Walks the variants and the loaded actions side by side, moving on in the actions only after
    // a match. For "male", talk_female meets the action of talk_old, gives n and leaves next at 1,
    // where talk_old then matches. Once the kept actions run out, GetAction is asked for an index
    // past the end and must not yield a talk action.
    for (int i = 0; i < 8; ++i) {
      auto* talk = dynamic_cast<ConversationActionTalk*>(conversation.GetAction(next));
      const bool present = talk && talk->m_text == cString(variants[i]);
      kept += present ? 'y' : 'n';
      if (present) ++next;
    }
    EXPECT_EQ(c.kept, kept) << c.kind;
    // Having matched up to the count proves that no duplicate or unexpected action follows the
    // kept ones.
    EXPECT_EQ(next, conversation.GetActionCount()) << c.kind;
  }
}

// The conversation of a dialogue-heavy game: thousands of lines, each with its own text,
// load as thousands of talk actions in the file's order.
TEST_F(ConversationTest, AConversationOfThousandsOfLinesLoadsEveryLine) {
  const int lines = 6000;
  std::string body = "<Actions>";
  for (int i = 0; i < lines; ++i)
    body += "<Action type=\"talk\" text=\"line." + std::to_string(i) + "\"/>";
  body += "</Actions>";
  WriteConversation("Conv.xml", body);
  Conversation conversation;
  ASSERT_TRUE(conversation.Load(cString(u"Conv.xml")));
  ASSERT_EQ(lines, conversation.GetActionCount());
  for (int i = 0; i < lines; ++i) {
    auto* talk = dynamic_cast<ConversationActionTalk*>(conversation.GetAction(i));
    // The ASSERT forms end the test at the first wrong line instead of printing thousands of
    // failures.
    ASSERT_NE(talk, nullptr) << i;
    ASSERT_EQ(cString(("line." + std::to_string(i)).c_str()), talk->m_text);
  }
}

// Type names must match exactly: "Talk", "talk_Male", "fadeou", "bubble_notes", "talk " with its
// trailing space, an empty type and a missing one load nothing, and neither does a Note element.
// That leaves talk, two fades, backdrop, removechar, addchar and four bubbles, ten actions in file
// order, and the indices below rely on that order.
TEST_F(ConversationTest, EveryKnownTypeLoadsWithItsAttributesAndOthersAreLeftOut) {
  WriteConversation("Conv.xml", R"(
  <Text file="English\Conversations\Demo.xml"/>
  <Character index="0" type="player" portrait="[x]" name="[NAME]"/>
  <Character index="1" type="npc" portrait="[bmp_sage]" portraitindex="3" name="[SAGE]"/>
  <Character index="2" type="npc" portrait="[bmp_other]"/>
  <Actions>
    <Action type="talk" character="1" text="[HELLO]"/>
    <Action type="Talk" text="capital"/>
    <Action type="fadeout" time="250" fade_black="true"/>
    <Action type="fadein" time="90" fade_black="True"/>
    <Action type="backdrop" file="img_two"/>
    <Action type="removechar" character="1" time="30"/>
    <Action type="addchar" character="1" time="40" file="PLAYER"/>
    <Note type="talk"/>
    <Action type="bubble_speech"/><Action type="bubble_anger"/>
    <Action type="bubble_thought"/><Action type="bubble_note"/>
    <Action type="jump"/>
    <Action type="talk_Male" text="case"/><Action type="fadeou"/><Action type="bubble_notes"/>
    <Action type="" text="empty"/><Action text="none"/><Action type="talk "/>
  </Actions>)");
  Conversation conversation;
  {
    cDebugOutputCapture capture;
    ASSERT_TRUE(conversation.Load(cString(u"Conv.xml")));
    // Only slots 0 and 1 are checked as loaded; index 2 is reported, yet Load still succeeds.
    EXPECT_NE(std::string::npos, capture.GetText().find("Character slot 2"));
  }
  // The leading language folder is cut off and the backslashes become slashes, so the name is
  // relative to the language folder.
  EXPECT_EQ(cString(u"Conversations/Demo.xml"), conversation.GetTextFile());
  EXPECT_TRUE(conversation.m_characters[0].present);
  EXPECT_EQ(0, conversation.m_characters[0].kind);
  // A character of type player keeps neither the portrait nor the name written in the file.
  EXPECT_EQ(cString(), conversation.m_characters[0].portrait);
  EXPECT_EQ(cString(), conversation.m_characters[0].name);
  EXPECT_EQ(1, conversation.m_characters[1].kind);
  EXPECT_EQ(cString(u"[bmp_sage]"), conversation.m_characters[1].portrait);
  EXPECT_EQ(3, conversation.m_characters[1].portraitIndex);
  EXPECT_EQ(cString(u"[SAGE]"), conversation.m_characters[1].name);  // no string file

  ASSERT_EQ(10, conversation.GetActionCount());
  auto* talk = dynamic_cast<ConversationActionTalk*>(conversation.GetAction(0));
  ASSERT_TRUE(talk);
  EXPECT_EQ(1, talk->m_character);
  auto* out = dynamic_cast<ConversationActionFade*>(conversation.GetAction(1));
  auto* in = dynamic_cast<ConversationActionFade*>(conversation.GetAction(2));
  ASSERT_TRUE(out && in);
  EXPECT_TRUE(out->m_fadeOut && out->m_fadeBlack);
  EXPECT_EQ(250, out->m_time);
  // The attribute is "True" with a capital, which does not count as true, so a fadein with it is
  // not black.
  EXPECT_FALSE(in->m_fadeOut || in->m_fadeBlack);
  EXPECT_EQ(cString(u"img_two"),
            dynamic_cast<ConversationActionBackdrop*>(conversation.GetAction(3))->m_file);
  EXPECT_EQ(30, dynamic_cast<ConversationActionRemoveChar*>(conversation.GetAction(4))->m_time);
  auto* add = dynamic_cast<ConversationActionAddChar*>(conversation.GetAction(5));
  ASSERT_TRUE(add);
  EXPECT_EQ(40, add->m_time);
  EXPECT_EQ(cString(u"PLAYER"), add->m_file);
  for (int i = 0; i < 4; ++i) {
    // The bubbles follow the six actions before them, and their numbers run 0 to 3 for speech,
    // anger, thought and note.
    auto* bubble = dynamic_cast<ConversationActionChangeBubble*>(conversation.GetAction(6 + i));
    ASSERT_TRUE(bubble);
    EXPECT_EQ(i, bubble->m_bubble);
  }
}

TEST_F(ConversationTest, BackdropsTakeTheirAltCompanionAndUnreadableFilesStayEmpty) {
  Image("img_hall", 64, 64);
  Image("img_hall_alt", 64, 64);
  Image("img_cave", 64, 64);
  WriteConversation("Conv.xml", R"(<Backdrop index="0" file="img_hall"/>
    <Backdrop index="5" file="img_cave"/><Backdrop index="0" file="img_none"/>)");
  Conversation conversation;
  ASSERT_TRUE(conversation.Load(cString(u"Conv.xml")));
  EXPECT_FALSE(conversation.HasBackdrop(0));  // the later element wins, unregistered
  // The companion img_hall_alt went into slot 1 with the first element, and the later img_none for
  // index 0 does not take it away.
  EXPECT_EQ(AssetSystem::GetInstance()->FindAsset(cString(u"img_hall_alt")),
            conversation.GetBackdrop(1).get());
  // With no actions there is nothing to step to, so the conversation is at its end from the start.
  EXPECT_FALSE(conversation.Step());
  EXPECT_TRUE(conversation.AtEnd());

  zorntest::WriteFile("Broken.xml", "<Other/>");
  // One name has no file and the other a file with a different root element; both must fail and
  // leave an empty conversation that can still be stepped.
  for (const char16_t* name : {u"Missing.xml", u"Broken.xml"}) {
    Conversation empty;
    EXPECT_FALSE(empty.Load(cString(name)));
    EXPECT_EQ(0, empty.GetActionCount());
    EXPECT_FALSE(empty.Step());
  }
}

TEST_F(ConversationTest, TheStringFileTranslatesNamesAndIsUnloadedByClear) {
  TextLibrary* texts = TextLibrary::GetInstance();
  // The string file goes under the name of the language in use, while the conversation names it
  // with a leading English folder that is cut off on loading.
  const std::string folder = texts->GetLanguageName().ToUTF8();
  zorntest::WriteFile(folder + "/Conversations/Demo.xml",
                      "<TextLibrary><Text tag=\"[SAGE]\">Ilda</Text></TextLibrary>");
  WriteConversation("Conv.xml", R"(<Text file="English/Conversations/Demo.xml"/>
    <Character index="1" type="npc" name="[SAGE]"/>)");
  {
    Conversation conversation;
    ASSERT_TRUE(conversation.Load(cString(u"Conv.xml")));
    EXPECT_EQ(cString(u"Ilda"), conversation.m_characters[1].name);
    EXPECT_EQ(cString(u"Ilda"), texts->GetText(cString(u"[SAGE]")));
  }
  // The end of the block destroyed the conversation and took its strings along, so the tag comes
  // back untranslated.
  EXPECT_EQ(cString(u"[SAGE]"), texts->GetText(cString(u"[SAGE]")));
}

TEST_F(ConversationTest, TextFilesOutsideTheLanguageFolderAreRefused) {
  // A string file one folder above the language folder, where a climbing name reaches.
  zorntest::WriteFile("Secret.xml",
                      "<TextLibrary><Text tag=\"[SAGE]\">Leaked</Text></TextLibrary>");
  // The names climb directly, climb after a folder, or are absolute. Secret.xml really exists and
  // holds the tag, so a file read by mistake would show up as "Leaked".
  for (const char* file : {"../Secret.xml", "English/../../Secret.xml", "Sub/../../Secret.xml",
                           "../../../../../../../../../etc/passwd", "/etc/passwd"}) {
    SCOPED_TRACE(file);
    WriteConversation("Conv.xml", std::string("<Text file=\"") + file + R"("/>
      <Character index="1" type="npc" name="[SAGE]"/>)");
    cDebugOutputCapture capture;
    Conversation conversation;
    // A refused string file does not fail the load; the conversation merely goes without
    // translations and keeps the raw tag as the name.
    ASSERT_TRUE(conversation.Load(cString(u"Conv.xml")));
    EXPECT_EQ(cString(u"[SAGE]"), conversation.m_characters[1].name);
    EXPECT_TRUE(capture.Contains("lies outside the language folder; refused"));
  }
}

TEST_F(ConversationTest, TheLayoutReadsItsSectionsAndTheExtension) {
  struct Case {
    const char* extension;
    const char* expected;
  } cases[] = {{".bmp", "bmp"}, {"png", "ng"}, {".jpeg", "jpe"}, {"", "png"}};
  for (const Case& c : cases) {
    // A fresh definition keeps the extension of the previous case from passing for the result of
    // this one.
    ConversationMenuDefinition::DestroyInstance();
    ASSERT_TRUE(convtest::ReadLayout(
        std::string("<ConversationMenuDefinition imgfileextension=\"") + c.extension + "\"/>"));
    EXPECT_EQ(cString(c.expected),
              cString(ConversationMenuDefinition::GetInstance()->GetImageExtension()));
  }
  ConversationMenuDefinition* layout = ConversationMenuDefinition::GetInstance();
  ASSERT_TRUE(convtest::ReadLayout(convtest::kLayout));
  // A text height of 40 with a line spacing of 20 gives 40 / 20 = 2 lines.
  EXPECT_EQ(2, layout->GetLinesPerPage());
  EXPECT_EQ(380, layout->GetDialogDW());
  // A section read again sets what it lacks to 0; names of another case or length are
  // no section.
  ASSERT_TRUE(convtest::ReadLayout(
      "<ConversationMenuDefinition><SpeechDialog dw=\"5\"/><speechdialog dw=\"7\"/>"
      "<SpeechDialogs dw=\"8\"/><SpeechDialo dw=\"9\"/></ConversationMenuDefinition>"));
  EXPECT_EQ(5, layout->GetDialogDW());
  EXPECT_EQ(0, layout->GetZoomW());
  // The bubble section is absent from this second layout, so its values stay as the first layout
  // set them.
  EXPECT_EQ(100, layout->GetTextWidth());
  EXPECT_FALSE(convtest::ReadLayout("<Other/>"));
  EXPECT_FALSE(layout->Load(cString(u"Missing.xml")));
  // No line fits: one line per page instead of a division by zero, reported once.
  for (const char* bubbles :
       {"texth=\"40\" text_spacing_y=\"0\"", "texth=\"10\" text_spacing_y=\"20\""}) {
    ASSERT_TRUE(convtest::ReadLayout(std::string("<ConversationMenuDefinition><SpeechBubbles ") +
                                     bubbles + "/></ConversationMenuDefinition>"));
    cDebugOutputCapture capture;
    EXPECT_EQ(1, layout->GetLinesPerPage());
    // The second call must give the same answer without a second message. Reading a layout arms
    // the message again, since both cases expect one.
    EXPECT_EQ(1, layout->GetLinesPerPage());
    const std::string text = capture.GetText();
    EXPECT_NE(std::string::npos, text.find("one line per page")) << bubbles;
    // The first and the last occurrence coincide only when the text appears exactly once.
    EXPECT_EQ(text.find("one line per page"), text.rfind("one line per page")) << bubbles;
  }
}

}  // namespace
