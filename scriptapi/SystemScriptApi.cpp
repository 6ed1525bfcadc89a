// Script family: system functions, 31 globals (ForceExit in two forms): the virtual
// screen's size, the game and system clocks, quitting, the web browser, the debug
// overlays, the input-routing switches of the input service, the loading of asset
// files, menu-skin files, archives and asset groups, and the memory-debugging calls of
// other platforms, which do nothing here.
#include <luabind/luabind.hpp>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/AssetSystem.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/OrinInterface.h"
#include "zorn/PlatformFacts.h"

namespace {

OrinPlatformFacts* Platform() { return xGetPlatformFacts(); }

int GetScreenWidth() { return Platform()->GetVirtualWidth(); }
int GetScreenHeight() { return Platform()->GetVirtualHeight(); }
int GetGameTime() { return xGetGameClock().GetTime(); }
int GetSystemTime() { return static_cast<int>(cTimer::GetSystemTime()); }
cString GetSystemName() { return cString(u"unknown name"); }

// The platform acts on the first request only, so the first code wins.
void ForceExitWith(int code) { Platform()->Quit(code); }
void ForceExit() { Platform()->Quit(0); }
void OpenURL(const cString& address) { Platform()->OpenURL(address); }

bool GetFPSShown() { return Platform()->IsFPSShown(); }
void SetFPSShown(bool shown) { Platform()->SetFPSShown(shown); }
bool GetCursorPosShown() { return Platform()->IsCursorPosShown(); }
void SetCursorPosShown(bool shown) { Platform()->SetCursorPosShown(shown); }
bool GetSafeAreaShown() { return Platform()->IsSafeAreaShown(); }
void SetSafeAreaShown(bool shown) { Platform()->SetSafeAreaShown(shown); }

bool AddAssetFile(const cString& file) {
  const bool added = xAddAssetFile(file);
  if (!added) xDebugPrintf("Asset file could not be added. Lib -> %s\n", file.ToUTF8().c_str());
  return added;
}

bool AddAssetGroupFileLogged(const cString& file) {
  const bool added = ::AddAssetGroupFile(file);
  if (!added)
    xDebugPrintf("Assetgroup file could not be added. Lib -> %s\n", file.ToUTF8().c_str());
  return added;
}

// In front of the search path: the new archive or folder is searched first.
bool AddArchiveFile(const cString& file) {
  const bool added = cArchiveSystem::GetInstance()->AddSearchPath(file, false);
  if (!added) xDebugPrintf("Archive file could not be added. Lib -> %s\n", file.ToUTF8().c_str());
  return added;
}

bool LoadAssetGroup(const cString& group) {
  return AssetSystem::GetInstance()->LoadAssetGroup(group);
}

bool UnloadAssetGroup(const cString& group) {
  return AssetSystem::GetInstance()->UnloadAssetGroup(group);
}

void DoNothing() {}
void DoNothingWithName(const cString&) {}

}  // namespace

void RegisterSystemScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[def("GetScreenWidth", &GetScreenWidth), def("GetScreenHeight", &GetScreenHeight),
         def("GetGameTime", &GetGameTime), def("GetSystemTime", &GetSystemTime),
         def("GetSystemName", &GetSystemName), def("ForceExit", &ForceExitWith),
         def("ForceExit", &ForceExit), def("OpenURL", &OpenURL),
         def("IsGamepadActive", &OrinInterface::IsGamepadActive),
         def("SetIsGamepadActive", &OrinInterface::SetIsGamepadActive),
         def("IsMouseActive", &OrinInterface::IsMouseActive),
         def("SetIsMouseActive", &OrinInterface::SetIsMouseActive),
         def("IsMenuModeActive", &OrinInterface::IsMenuModeActive),
         def("SetIsMenuModeActive", &OrinInterface::SetIsMenuModeActive),
         def("get_fps_shown", &GetFPSShown), def("set_fps_shown", &SetFPSShown),
         def("get_cursorpos_shown", &GetCursorPosShown),
         def("set_cursorpos_shown", &SetCursorPosShown),
         def("get_safearea_shown", &GetSafeAreaShown), def("set_safearea_shown", &SetSafeAreaShown),
         def("add_asset_file", &AddAssetFile), def("add_assetgroup_file", &AddAssetGroupFileLogged),
         def("add_archive_file", &AddArchiveFile), def("LoadAssetGroup", &LoadAssetGroup),
         def("UnloadAssetGroup", &UnloadAssetGroup), def("init_mem_leak_detection", &DoNothing),
         def("close_mem_leak_detection", &DoNothing), def("MemDebugger_Begin", &DoNothing),
         def("MemDebugger_End", &DoNothing), def("MemDebugger_AddUnit", &DoNothingWithName),
         def("MemDebugger_BeginUnit", &DoNothingWithName),
         def("MemDebugger_EndUnit", &DoNothingWithName)];
}
