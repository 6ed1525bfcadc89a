// Script family: system settings screens. The system's own screens do not
// exist here: the return_to_ functions stay in the game, and there is always
// room to save (check_nand_space answers true).
#include <luabind/luabind.hpp>

#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
struct SettingsScreenConstants {};
}  // namespace

void RegisterSettingsScreenScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  luabind::module(
      L)[def("return_to_settings", &DoNothing<int>), def("return_to_data_manager", &DoNothing<>),
         def("return_to_wii_menu", &DoNothing<>), def("check_nand_space", &AnswerTrue<>),
         class_<SettingsScreenConstants>("SettingsScreen")
             .enum_("constants")[value("OS_SETTING_CALENDAR", 1), value("OS_SETTING_DISPLAY", 2),
                                 value("OS_SETTING_SOUND", 3), value("OS_SETTING_PARENTAL", 4),
                                 value("OS_SETTING_INTERNET", 5), value("OS_SETTING_WC24", 6),
                                 value("OS_SETTING_UPDATE", 7)]];
}
