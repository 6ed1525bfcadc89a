// Script family: error dialog: the table "MsgDialogUtility". The system error
// dialog does not exist here: DisplayError shows nothing and answers true.
#include <luabind/luabind.hpp>

#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterMsgDialogUtilityScriptApi(lua_State* L) {
  luabind::module(
      L)[luabind::namespace_("MsgDialogUtility")[luabind::def("DisplayError", &AnswerTrue<int>)]];
}
