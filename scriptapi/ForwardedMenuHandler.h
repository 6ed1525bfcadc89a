// The forwarded handlers of a script menu class (scriptapi/LuaMenuHandlers.h,
// scriptapi/LuaMenu.h): the rows of ui/MenuHandlers.def as the includer's
// VANTRELL_MENU_HANDLER picks them. A row it hands to VANTRELL_FORWARDED_MENU_HANDLER
// becomes the handler that calls the script member of its name with the row's values
// while there is a script to call, else the engine menu's handler. The macro is defined
// and undefined here, so no includer receives it. No include guard: each includer takes
// its rows anew.

#define VANTRELL_FORWARDED_MENU_HANDLER(result, name, parameters, arguments, toScript)     \
  result name parameters override {                                                        \
    if (!HasScript()) return EngineMenu::name arguments;                                   \
    auto script = [this](auto... values) { return CallScript<result>(#name, values...); }; \
    return script toScript;                                                                \
  }
#include "ui/MenuHandlers.def"
#undef VANTRELL_FORWARDED_MENU_HANDLER
