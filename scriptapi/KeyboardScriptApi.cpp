// Script family: on-screen keyboard: the table "Keyboard". There is no system
// keyboard to show: Display accepts every request, the keyboard is never
// shown, and the result is one fixed sentence.
#include <luabind/luabind.hpp>

#include "foundation/String.h"
#include "script/LuaConverters.h"
#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

cString GetResult() { return cString(u"No text was entered on the on-screen keyboard."); }

}  // namespace

void RegisterKeyboardScriptApi(lua_State* L) {
  using luabind::def;
  luabind::module(L)[luabind::namespace_(
      "Keyboard")[def("GetResult", &GetResult), def("IsShown", &AnswerFalse<>),
                  def("Display", &AnswerTrue<const cString&, int>),
                  def("Display", &AnswerTrue<const cString&, const cString&>),
                  def("Display", &AnswerTrue<const cString&, const cString&, int>)]];
}
