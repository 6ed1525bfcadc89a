// net_peer: one player of a network game, on the engine's libraries without a window,
// for the tests that run several processes. It runs a Lua script with the game-object,
// event and multiplayer script families, then loops every 5 ms: the game clock, the
// network tick, the object and event updates and the script's global OnFrame.
//
//   net_peer APPLICATION SCRIPT [ROLE]
//
// The script sees ROLE (the third argument) and SCENARIO (the environment variable
// NET_PEER_SCENARIO), writes lines with say(text) ("peer: text" on standard output),
// reads the time with now_ms() and ends the program with peer_exit(code). Without an
// exit the program ends with code 3 when VANTRELL_TEST_DEADLINE_MS (30 s by default)
// has passed. NET_PEER_FRAME_MS sets the loop's period instead (a slow machine's few
// frames a second).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/ApplicationSettings.h"
#include "foundation/MemoryArenas.h"
#include "foundation/Timer.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

int g_exitCode = -1;
const auto g_start = std::chrono::steady_clock::now();

int Say(lua_State* L) {
  std::printf("peer: %s\n", luaL_checkstring(L, 1));
  std::fflush(stdout);
  return 0;
}

int PeerExit(lua_State* L) {
  g_exitCode = int(luaL_optinteger(L, 1, 0));
  return 0;
}

int NowMs(lua_State* L) {
  lua_pushnumber(L, lua_Number(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - g_start)
                                   .count()));
  return 1;
}

void* Allocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize,
               const char* kind) {
  return xLuaAlloc(userData, block, oldSize, newSize, kind);
}

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: net_peer APPLICATION SCRIPT [ROLE]\n");
    return 2;
  }
  xSetApplicationSettings(nullptr, ApplicationSettings(cString(argv[1])));
  std::ifstream file(argv[2]);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) {
    std::fprintf(stderr, "net_peer: cannot read %s\n", argv[2]);
    return 2;
  }
  xGetGameClock().Start();
  LuaHost::SetAllocator(&Allocate);
  LuaHost::GetInstance();
  lua_State* L = s_luaState;
  OpenLuabindOnState(L);
  RegisterAttributeScriptApi(L);
  RegisterGameEventScriptApi(L);
  RegisterGameObjectScriptApi(L);
  RegisterGameEventManagerScriptApi(L);
  RegisterMultiplayerScriptApi(L);
  RegisterBuiltinEvents();
  CommsSystem::GetInstance()->SetStepFunction([] { CommsSystem::GetInstance()->Tick(false); });
  lua_register(L, "say", Say);
  lua_register(L, "peer_exit", PeerExit);
  lua_register(L, "now_ms", NowMs);
  lua_pushstring(L, argc > 3 ? argv[3] : "");
  lua_setglobal(L, "ROLE");
  const char* scenario = std::getenv("NET_PEER_SCENARIO");
  lua_pushstring(L, scenario ? scenario : "");
  lua_setglobal(L, "SCENARIO");
  const std::string chunk = text.str();
  RunLuaBuffer(argv[2], L, chunk.c_str(), chunk.size());

  const auto deadline =
      g_start + std::chrono::milliseconds(EnvironmentNumber("VANTRELL_TEST_DEADLINE_MS", 30000));
  const auto frame = std::chrono::milliseconds(
      std::max(1, std::min(EnvironmentNumber("NET_PEER_FRAME_MS", 5), 2000)));
  while (g_exitCode < 0) {
    const auto frameStart = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() > deadline) {
      std::printf("peer: deadline passed\n");
      g_exitCode = 3;
      break;
    }
    xGetGameClock().Update();
    const std::uint32_t now = std::uint32_t(xGetGameClock().GetTime());
    CommsSystem::GetInstance()->Tick(true);
    GameObjectManager::GetInstance()->Update(now);
    EventManager::GetInstance()->Update(now);
    lua_getglobal(L, "OnFrame");
    const bool hasFrame = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (hasFrame) CallLuaGlobalVoid(L, "OnFrame");
    std::this_thread::sleep_until(frameStart + frame);
  }
  std::fflush(stdout);
  CommsSystem::DestroyInstance();
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  LuaHost::DestroyInstance();
  return g_exitCode;
}
