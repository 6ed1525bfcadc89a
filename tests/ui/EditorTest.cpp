/*
 * Checks an edit box widget by sending keys, mouse presses and gamepad buttons through
 * OrinInterface, and by calling the widget directly where the setup needs it. Typed input reaches
 * the box while it holds the key focus, so the typing tests call Activate() first. Results are
 * read back as the box's text and state, the focus, the "editor 3 ..." event lines and the
 * recorded draws. Reading the events, draws or glyph quads also empties their record, so each
 * expectation covers what happened since the previous read.
 */
#include "ui/Editor.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "ui/WidgetSupport.h"

namespace {

using uitest::CallList;
using uitest::RecordingWidget;
using widgettest::Lines;

// An edit box of 200 x 40 at (10, 20) in the test font (letters 10 wide, 20 high).
class EditorTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The menu owns the box once it is added, so the fixture keeps a plain pointer and does not
    // delete it.
    m_editor = Add(new cEditor(10, 20, 200, 40, m_font));
    m_editor->SetId(3);
  }
  // Types each character as the window layer delivers typed text.
  void Type(const char16_t* text) {
    // Goes through the key routing rather than to m_editor, and drops the answer. Tests that care
    // whether a key was taken call OnKey themselves.
    for (const char16_t* c = text; *c; ++c) OrinInterface::OnKey(xMakeTypedCharacter(*c));
  }
  std::string Text() const { return m_editor->GetText().ToUTF8(); }

  cEditor* m_editor = nullptr;
};

TEST_F(EditorTest, TheGeometryFollowsTheHeightAndTheFont) {
  EXPECT_EQ(m_editor->GetLeftMargin(), 10);
  // Integer division: 20 / 3 gives 6. The draw test builds on it, with an inset box starting at y
  // 20 + 6 = 26 and 40 - 2 * 6 = 28 high.
  EXPECT_EQ(m_editor->GetTextInset(), (40 - 20) / 3);
  EXPECT_EQ(m_editor->GetMaxTextWidth(), 200 - 20 - 20 - 1);
  EXPECT_EQ(cEditor(0, 0, 200, 40, nullptr).GetTextInset(), 2) << "no font";
  EXPECT_EQ(m_editor->GetMaxCharacters(), 255);
  EXPECT_FALSE(m_editor->IsGamepadSelectable());
}

TEST_F(EditorTest, TypingStopsAtTheMaximumNumberOfCharacters) {
  m_editor->SetMaxCharacters(3);
  m_editor->Activate();
  for (char16_t c : std::u16string(u"abc"))
    EXPECT_TRUE(OrinInterface::OnKey(xMakeTypedCharacter(c)));
  // A character over the count limit is still answered as handled, so it does not travel on to
  // other widgets. It changes no text and sends no event, yet it is remembered as the last key.
  EXPECT_TRUE(OrinInterface::OnKey(xMakeTypedCharacter(u'd'))) << "taken, silently";
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Events(), (Lines{"editor 3 a", "editor 3 ab", "editor 3 abc"}));
  EXPECT_EQ(m_editor->GetLastKey(), 'd');
}

TEST_F(EditorTest, TypingStopsAtTheMaximumWidthButReportsTheKey) {
  // Three letters of 10 fill the 30 units exactly and are accepted; a fourth would need 40. Unlike
  // the count limit, this refusal sends an event with the unchanged text.
  m_editor->SetMaxTextWidth(30);
  m_editor->Activate();
  Type(u"abcd");
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Events(), (Lines{"editor 3 a", "editor 3 ab", "editor 3 abc", "editor 3 abc"}));
}

TEST_F(EditorTest, EditingKeysByTheirKind) {
  RecordingWidget* behind = nullptr;
  CallList calls;
  // Sits in the same menu to record the keys the edit box leaves unhandled.
  behind = Add(new RecordingWidget("behind", &calls));
  m_editor->SetText(cString(u"start"));
  m_editor->Activate();
  struct Step {
    uint32_t key;
    bool handled;
    const char* text;
    Lines events;
    int16_t state;
  };
  // The steps run on one box, each starting from the text the previous one left, so their order
  // matters. State 2 is editing and 0 is normal. Typed 8 deletes the last character, KEY_HOME
  // empties the whole text, and both tab forms are taken with an event but no change.
  const Step steps[] = {
      // A typed character the font can draw, also beyond ASCII.
      {xMakeTypedCharacter(u'x'), true, "startx", {"editor 3 startx"}, 2},
      {xMakeTypedCharacter(u'Ł'), true, "startxŁ", {"editor 3 startxŁ"}, 2},
      {xMakeTypedCharacter(0xAC00), true, "startxŁ가", {"editor 3 startxŁ가"}, 2},
      {xMakeTypedCharacter(8), true, "startxŁ", {"editor 3 startxŁ"}, 2},
      {xMakeTypedCharacter(9), true, "startxŁ", {"editor 3 startxŁ"}, 2},
      {KEY_TAB, true, "startxŁ", {"editor 3 startxŁ"}, 2},
      // A typed "Ĵ" (308) without a glyph is neither text nor Home: it goes on.
      {xMakeTypedCharacter(308), false, "startxŁ", {}, 2},
      {KEY_LEFT, false, "startxŁ", {}, 2},
      {KEY_HOME, true, "", {"editor 3 "}, 2},
      {xMakeTypedCharacter(8), true, "", {}, 2},  // nothing to delete: no event
      {xMakeTypedCharacter(u'q'), true, "q", {"editor 3 q"}, 2},
      // Escape: editing ends with the text it began with.
      {xMakeTypedCharacter(27), true, "start", {"editor 3 start"}, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(OrinInterface::OnKey(step.key), step.handled) << std::hex << step.key;
    EXPECT_EQ(Text(), step.text) << std::hex << step.key;
    EXPECT_EQ(Events(), step.events) << std::hex << step.key;
    EXPECT_EQ(m_editor->GetState(), step.state) << std::hex << step.key;
  }
  // The keys the edit box left went on to the menu's other widgets.
  EXPECT_EQ(calls, (CallList{"behind: char 308", "behind: key 302"}));
  EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
  EXPECT_FALSE(OrinInterface::OnKey(xMakeTypedCharacter(u'z'))) << "no longer editing";
  EXPECT_EQ(behind->GetState(), 0);
  m_menu->DeleteChildren();  // the recording widget goes before its list of calls
}

TEST_F(EditorTest, EnterEndsEditingAndKeepsTheText) {
  // Enter arrives in two forms, as typed character 13 and as key 514, and both must end editing.
  for (uint32_t enter : {xMakeTypedCharacter(13), uint32_t(514)}) {
    m_editor->Activate();
    Type(u"ok");
    EXPECT_TRUE(OrinInterface::OnKey(enter));
    EXPECT_EQ(m_editor->GetState(), 0);
    EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
    // The first pass leaves "ok" in the box and Activate() keeps it, so the second pass appends
    // and ends with "okok".
    EXPECT_EQ(Events().back(), "editor 3 ok" + std::string(enter == 514 ? "ok" : ""));
  }
  EXPECT_EQ(m_editor->GetLastKey(), 514);
}

TEST_F(EditorTest, EscapeRestoresALongTextWhole) {
  m_editor->SetMaxCharacters(10);
  // 400 characters exceed both the limit of 10 set here and the default of 255, so a saved copy
  // cut to either would fail the last check.
  const std::u16string longText(400, u'w');
  {
    cDebugOutputCapture capture;
    m_editor->SetText(cString(longText.c_str()));
    EXPECT_TRUE(capture.Contains("Text exceeds max characters"));
  }
  EXPECT_EQ(m_editor->GetText().GetLength(), 400) << "kept after the report";
  m_editor->Activate();
  // Deleting works while the text is over the limit, and makes it differ from the saved text
  // before Escape.
  OrinInterface::OnKey(xMakeTypedCharacter(8));
  EXPECT_EQ(m_editor->GetText().GetLength(), 399);
  cDebugOutputCapture capture;
  OrinInterface::OnKey(xMakeTypedCharacter(27));
  EXPECT_EQ(m_editor->GetText(), cString(longText.c_str()));
}

TEST_F(EditorTest, AClickStartsEditingAndAnotherFocusEndsIt) {
  OrinInterface::SetIsGamepadActive(true);
  EXPECT_TRUE(OrinInterface::OnMouseLeftDown(20, 30));
  EXPECT_EQ(OrinInterface::GetGamepadWidget(), m_editor);
  // Editing begins on the release, not on the press, which is why the press released outside below
  // starts nothing.
  EXPECT_TRUE(OrinInterface::OnMouseLeftUp(20, 30));
  EXPECT_TRUE(m_editor->IsEditing());
  EXPECT_EQ(OrinInterface::GetKeyFocus(), m_editor);
  // A press released outside starts nothing.
  m_editor->Deactivate();
  EXPECT_EQ(OrinInterface::GetKeyFocus(), nullptr);
  OrinInterface::OnMouseLeftDown(20, 30);
  // The box spans x 10 to 210, so 500 lies outside it.
  OrinInterface::OnMouseLeftUp(500, 30);
  EXPECT_FALSE(m_editor->IsEditing());
  // Another window taking the key focus puts the edit box back to normal.
  m_editor->Activate();
  cEditor* other = Add(new cEditor(10, 100, 200, 40, m_font));
  // Taking the focus is enough to end the first box's editing; nothing calls Deactivate() on it.
  other->Activate();
  EXPECT_EQ(m_editor->GetState(), 0);
  EXPECT_TRUE(other->IsEditing());
}

TEST_F(EditorTest, ItsGamepadButtonStartsEditingExceptInAsianLanguages) {
  OrinInterface::SetIsGamepadActive(true);
  m_editor->SetGamepadButton(GAMEPAD_BUTTON_CROSS_TOP);
  m_editor->SetText(cString(u"name"));
  EXPECT_FALSE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_OKAY, 1));
  // The same button with a last argument of 0 is not taken; it needs 1.
  EXPECT_FALSE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CROSS_TOP, 0));
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CROSS_TOP, 1));
  EXPECT_TRUE(m_editor->IsEditing());
  EXPECT_EQ(OrinInterface::GetKeyFocus(), m_editor);
  // The text is saved as editing starts; Escape goes back to this copy.
  EXPECT_EQ(m_editor->GetSavedText(), cString(u"name"));
  m_editor->Deactivate();

  TextLibrary* library = TextLibrary::GetInstance();
  // The library is shared by the whole process, so the language is put back below for the tests
  // that follow.
  const int previous = library->GetLanguage();
  zorntest::WriteFile("japanese/GameText.xml", std::string("<TextLibrary></TextLibrary>"));
  library->SetLanguage(LANGUAGE_JAPANESE);
  ASSERT_EQ(library->GetLanguage(), LANGUAGE_JAPANESE);
  // The button is still taken, but it sends an event with the current text instead of starting to
  // edit.
  EXPECT_TRUE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CROSS_TOP, 1));
  EXPECT_FALSE(m_editor->IsEditing()) << "the script takes the text entry over";
  // This is the test's first read of the events, so it also shows that SetText() and the earlier
  // start and end of editing sent none.
  EXPECT_EQ(Events(), (Lines{"editor 3 name"}));
  // A language once set can not be unset: a fresh library has none.
  if (previous == LANGUAGE_NONE) {
    TextLibrary::DestroyInstance();
  } else {
    library->SetLanguage(previous);
  }
  // Fetches the instance again because `library` dangles if the branch above destroyed it.
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), previous);
  // Grayed: nothing.
  m_editor->SetState(3);
  EXPECT_FALSE(OrinInterface::OnGamepadButton(0, GAMEPAD_BUTTON_CROSS_TOP, 1));
}

TEST_F(EditorTest, DrawsTheBackgroundTheTextTheCaretAndThePrompt) {
  m_editor->SetBackgroundGraphic(Graphic("field"));
  m_editor->SetCaret(Graphic("caret"), 2, 16);
  m_editor->SetGamepadGraphic(Graphic("prompt"));
  m_editor->SetGamepadGraphicPosition(-20, 4);
  m_editor->SetGamepadGraphicWidth(16);
  m_editor->SetGamepadGraphicHeight(16);
  m_editor->SetText(cString(u"abc"));
  m_editor->xMessage_Draw();
  // The caret and prompt are already set up, but the box is not being edited and has no gamepad
  // button yet, so just the background appears.
  EXPECT_EQ(Draws(), (Lines{"field 10,20 200x40 a255"}));
  const std::vector<widgettest::Quad> glyphs = Quads();
  ASSERT_EQ(glyphs.size(), 3u);
  // Left margin 10; vertically centred in the inset box (26 + (28 - 20) / 2).
  EXPECT_EQ(glyphs[0].x, 20);
  EXPECT_EQ(glyphs[0].y, 30);

  // Caret x is 10 + margin 10 + text 30 + 1 = 51, and y is 20 + (40 - 16) / 2 = 32. The prompt is
  // offset from the box's corner: 10 - 20 = -10 and 20 + 4 = 24.
  m_editor->Activate();
  m_editor->SetGamepadButton(GAMEPAD_BUTTON_CROSS_TOP);
  OrinInterface::SetIsGamepadActive(true);
  m_editor->xMessage_Draw();
  // The caret after the text's 30 units, centred on the height.
  EXPECT_EQ(Draws(), (Lines{"field 10,20 200x40 a255", "caret 51,32 2x16 a255",
                            "prompt -10,24 16x16 a255"}));
  // Discards the glyphs of the second draw; otherwise the empty check below would find them.
  Quads();
  // Its own alpha below 0.001: nothing, whatever the menu's.
  m_editor->SetAlpha(0.0005f);
  m_editor->xMessage_Draw();
  EXPECT_TRUE(Draws().empty());
  EXPECT_TRUE(Quads().empty());
  EXPECT_TRUE(m_editor->UsesAsset(m_font.get()));
  EXPECT_TRUE(m_editor->UsesAsset(xFindGraphicAsset(cString(u"caret")).get()));
  // The prompt graphic is not counted among the box's assets, although the box draws it.
  EXPECT_FALSE(m_editor->UsesAsset(xFindGraphicAsset(cString(u"prompt")).get()));
}

TEST_F(EditorTest, WithoutAFontNothingIsTypedOrDrawnAndNothingFails) {
  m_editor->SetFont(nullptr);
  m_editor->SetBackgroundGraphic(Graphic("field"));
  m_editor->SetCaret(Graphic("caret"), 2, 16);
  m_editor->Activate();
  // With no font there is no glyph for the letter, so the key is left unhandled, while KEY_HOME
  // needs none and is still taken.
  EXPECT_FALSE(OrinInterface::OnKey(xMakeTypedCharacter(u'a')));
  EXPECT_TRUE(OrinInterface::OnKey(KEY_HOME));
  m_editor->xMessage_Draw();
  // The text width counts as 0 here, which puts the caret at 10 + 10 + 1 = 21.
  EXPECT_EQ(Draws(), (Lines{"field 10,20 200x40 a255", "caret 21,32 2x16 a255"}));
  EXPECT_TRUE(Quads().empty());
}

}  // namespace
