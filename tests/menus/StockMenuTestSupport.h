#pragma once
// The stock dialogs' stage: the widget stage (a font whose characters are 10 wide) with
// "font_system" and "font_heading", the message, short-message and yes/no screen files,
// the "[YES]"/"[NO]" texts and a Lua state on which the tests register the openers.

#include <string>

#include "foundation/TextLibrary.h"
#include "menus/CutSceneMenu.h"
#include "menus/MessageMenu.h"
#include "menus/NISMenu.h"
#include "menus/ShortMessageMenu.h"
#include "menus/YesNoMenu.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "tests/scriptapi/StageLuaSupport.h"
#include "tests/ui/WidgetTestSupport.h"

namespace stocktest {

// The message screen of that width: one-line and wrapping widgets for both texts and the
// buttons 0 (key Enter) and 2 (key "x").
inline std::string MessageScreen(int width) {
  return "<Menu x=\"0\" y=\"0\" width=\"" + std::to_string(width) +
         "\" height=\"200\">\n"
         "  <String name=\"str_heading\" font=\"font\" x=\"0\" y=\"0\" width=\"600\" "
         "height=\"20\"/>\n"
         "  <String name=\"str_heading2\" font=\"font\" x=\"0\" y=\"20\" width=\"300\" "
         "height=\"60\"/>\n"
         "  <String name=\"str_message\" font=\"font\" x=\"0\" y=\"80\" width=\"600\" "
         "height=\"20\"/>\n"
         "  <String name=\"str_message2\" font=\"font\" x=\"0\" y=\"100\" width=\"300\" "
         "height=\"60\"/>\n"
         "  <Button name=\"butt_ok\" id=\"0\" key=\"13\"/>\n"
         "  <Button name=\"butt_other\" id=\"2\" key=\"120\"/>\n"
         "</Menu>\n";
}

inline const char* kYesNoScreen = R"(<Menu x="0" y="0" width="400" height="200">
  <String name="str_heading" font="font" x="0" y="0" width="400" height="20"/>
  <String name="str_message" font="font" x="0" y="20" width="400" height="20"/>
  <TextButton name="butt_yes" id="0" key="121" font="font"/>
  <TextButton name="butt_no" id="1" key="27" font="font"/>
  <Button name="butt_other" id="3"/>
</Menu>
)";

inline const char* kShortMessageScreen = R"(<Menu x="0" y="0" width="400" height="50">
  <String name="str_message" font="font" x="0" y="0" width="400" height="20"/>
  <Button name="butt_any" id="0"/>
</Menu>
)";

// Closes and destroys the cut-scene and scene screens without telling their callbacks
// (which may belong to a script state about to go).
inline void DropSceneScreens() {
  if (CutSceneMenu::HasInstance()) {
    CutSceneMenu::GetInstance()->Cancel();
    CutSceneMenu::DestroyInstance();
  }
  if (NISMenu::HasInstance()) {
    NISMenu::GetInstance()->SetCallback(NISMenu::Callback());
    NISMenu::GetInstance()->Close();
    NISMenu::DestroyInstance();
  }
}

class StockMenuTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Font("font_system", 0);
    Font("font_heading", 0);
    zorntest::WriteFile("Assets/Screens/MessageMenu.xml", MessageScreen(612));
    zorntest::WriteFile("Assets/Screens/YesNoMenu.xml", kYesNoScreen);
    zorntest::WriteFile("Assets/Screens/ShortMessageMenu.xml", kShortMessageScreen);
    TextLibrary::GetInstance()->AddString(cString(u"[YES]"), cString(u"Yes"));
    TextLibrary::GetInstance()->AddString(cString(u"[NO]"), cString(u"No"));
    TextLibrary::GetInstance()->AddString(cString(u"[HEAD]"), cString(u"Heading"));
    TextLibrary::GetInstance()->AddString(cString(u"[BODY]"), cString(u"Body"));
    m_L = stagelua::OpenHost();
    ASSERT_TRUE(m_L);
  }
  void TearDown() override {
    // The screens hold the script's callbacks: they go before the state.
    Drop<cMessageMenu>();
    Drop<YesNoMenu>();
    Drop<cShortMessageMenu>();
    LuaHost::DestroyInstance();
    TextLibrary::DestroyInstance();
    m_L = nullptr;
    WidgetTest::TearDown();
  }
  template <class Screen>
  static void Drop() {
    if (!Screen::HasInstance()) return;
    Screen::GetInstance()->Close();
    Screen::DestroyInstance();
  }
  // Runs a chunk; the error text, or empty.
  std::string Run(const std::string& code) { return stagelua::Run(m_L, code); }
  // The expression's value through tostring; a failing chunk gives its error text.
  std::string Eval(const std::string& expression) { return stagelua::Eval(m_L, expression); }
  // The text of the menu's widget of that name ("<none>" when it has none).
  static std::string Text(Menu* menu, const char* name) {
    cWindow* window = menu->FindChild(cString(name));
    return window ? window->GetText().ToUTF8() : "<none>";
  }

  lua_State* m_L = nullptr;
};

}  // namespace stocktest
