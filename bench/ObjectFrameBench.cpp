// What a world frame costs the main thread for the game objects alive: N script objects
// (default 100,000) made by a script from a class derived from GameObject, then the frame's
// object update and event delivery (GameObjectManager::Update, EventManager::Update) run
// FRAMES (60) times. Prints the median and the longest frame in processor ms of the main
// thread (its own time, so other work on the machine counts little) for N objects with
// nothing to do each frame, for N / 2, and for N with 1,000 and with all of them moving.
// Nothing here is a test.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/MemoryArenas.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

double ThreadMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void* LuaAllocate(void* userData, void* block, std::size_t oldSize, std::size_t newSize,
                  const char* kind) {
  return xLuaAlloc(userData, block, oldSize, newSize, kind);
}

bool Run(lua_State* L, const std::string& code) {
  if (luaL_dostring(L, code.c_str()) == 0) return true;
  std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
  lua_pop(L, 1);
  return false;
}

const char* const kClasses = R"(
  class 'Crate' (GameObject)
  function Crate:__init(id) GameObject.__init(self, id) end
  Crate.AttributeDescriptions = AttributeDescriptionList()
  Crate.AttributeDescriptions:AddAttribute('int', 'hits', { serialize = 1, max = 255, default = 4 })
  Crate.AttributeDescriptions:AddAttribute('string', 'label', { serialize = 1, default = 'crate' })
  Crate.AttributeDescriptions:AddAttribute('bool', 'open', { serialize = 1, default = false })
  function ConstructFromClassID(id)
    if id == 'CRAT' then return Crate(id) end
    return nil
  end
  -- The script keeps the objects' GOIDs, as a game keeps most of its objects: the manager
  -- holds them.
  crates = {}
  function make(count)
    for i = 1, count do crates[#crates + 1] = GameObjectManager:Construct('CRAT'):GetGOID() end
    collectgarbage()
  end
  function move(count)
    for i = 1, count do
      local m = MovementManager:Construct('Linear')
      m:SetAttribute('Duration', 100000000)
      m:SetAttribute('EndX', 1000)
      m:SetAttribute('EndY', 1000)
      GameObjectManager:GetGameObject(crates[i]):SetMovementController(m)
    end
  end
  function clear()
    for i = 1, #crates do GameObjectManager:Destroy(GameObjectManager:GetGameObject(crates[i])) end
    crates = {}
    collectgarbage()
  end
)";

std::uint32_t g_now = 1000;

void Frames(const char* what, int frames) {
  std::vector<double> times;
  for (int frame = 0; frame < frames; ++frame) {
    g_now += 16;
    const double start = ThreadMs();
    GameObjectManager::GetInstance()->Update(g_now);
    EventManager::GetInstance()->Update(g_now);
    times.push_back(ThreadMs() - start);
  }
  std::sort(times.begin(), times.end());
  std::printf("%s: %d objects, median %.2f ms, longest %.2f ms of the main thread a frame\n", what,
              GameObjectManager::GetInstance()->GetNumObjects(), times[times.size() / 2],
              times.back());
}

int Count(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

}  // namespace

int main() {
  const int objects = Count("N", 100000);
  const int frames = Count("FRAMES", 60);
  LuaHost::SetAllocator(&LuaAllocate);
  LuaHost::GetInstance();
  lua_State* L = s_luaState;
  OpenLuabindOnState(L);
  RegisterAttributeScriptApi(L);
  RegisterGameEventScriptApi(L);
  RegisterGameObjectScriptApi(L);
  RegisterGameEventManagerScriptApi(L);
  RegisterMovementManagerScriptApi(L);
  RegisterBuiltinEvents();
  if (!Run(L, kClasses)) return 1;

  const struct {
    const char* what;
    int count;
    int moving;
  } cases[] = {
      {"objects with nothing to do", objects, 0},
      {"half as many", objects / 2, 0},
      {"objects, 1,000 of them moving", objects, std::min(1000, objects)},
      {"objects, all of them moving", objects, objects},
  };
  for (const auto& c : cases) {
    if (!Run(L, "make(" + std::to_string(c.count) + ") move(" + std::to_string(c.moving) + ")"))
      return 1;
    Frames(c.what, frames);
    if (!Run(L, "clear()")) return 1;
  }
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  CommsSystem::DestroyInstance();
  LuaHost::DestroyInstance();
  return 0;
}
