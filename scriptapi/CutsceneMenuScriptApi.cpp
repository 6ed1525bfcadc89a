// Script family: the cut-scene screen: cancel_cutscene_menu, close_cutscene_menu and
// open_cutscene_menu.
//
// The screen is the engine's: scripts never hold it. The callback is called once with true
// when the cut scene ends for any reason but cancel_cutscene_menu; an opening replaces an
// earlier, uncalled callback. Closing or cancelling when no cut scene plays does nothing.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/TextLibrary.h"
#include "menus/CutSceneMenu.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "scriptapi/ScriptedSceneCallback.h"

namespace {

CutSceneMenu* Screen() { return CutSceneMenu::GetInstance(); }

void CancelMenu() {
  if (Screen()->IsActive()) Screen()->Cancel();
}

void CloseMenu() {
  if (Screen()->IsActive()) Screen()->Close();
}

void OpenMenu(const cString& file, const luabind::object& function) {
  CutSceneMenu::Callback callback = MakeSceneCallback(function, "open_cutscene_menu");
  CutSceneMenu* screen = Screen();
  xDebugPrintf("CUTSCENEMENU: opening %s\n", file.ToUTF8().c_str());
  if (file.IsEmpty()) return;
  const cString name = xFileExists(file)
                           ? file
                           : TextLibrary::GetInstance()->GetLanguageName() + cString(u"/") + file;
  screen->OpenCutscene(name, callback);
}

}  // namespace

void RegisterCutsceneMenuScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[def("cancel_cutscene_menu", &CancelMenu), def("close_cutscene_menu", &CloseMenu),
            def("open_cutscene_menu", &OpenMenu)];
}
