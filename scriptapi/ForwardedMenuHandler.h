// VANTRELL_FORWARDED_MENU_HANDLER: one forwarded handler of a row of ui/MenuHandlers.def,
// the script member of its name with the row's values while there is a script to call,
// else the engine menu's handler. For the script menu classes' own rows
// (scriptapi/LuaMenuHandlers.h, scriptapi/LuaMenu.h): an includer undefines it after
// them, so no other source receives it. No include guard: each includer takes it anew.

#define VANTRELL_FORWARDED_MENU_HANDLER(result, name, parameters, arguments, toScript)     \
  result name parameters override {                                                        \
    if (!HasScript()) return EngineMenu::name arguments;                                   \
    auto script = [this](auto... values) { return CallScript<result>(#name, values...); }; \
    return script toScript;                                                                \
  }
