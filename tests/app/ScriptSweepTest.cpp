// The script sweep: every function and method that the script families register, called
// with a table of extreme argument values, in the game itself on a copy of the demo data
// with its world screen open (the null window, session and device backends, and a clock
// that every frame moves on by 17 ms).
//
// What is registered comes from the one list of families (scriptapi/ScriptApiFamilies.def),
// with the game's own two (the particle library and the computer player), and from the Lua
// state: each family's registration runs on a scratch Lua state, and the
// functions it adds (globals and the functions of tables, and the methods, constructors
// and class functions of the luabind classes it binds) are that family's share. The
// sweep then finds each of them in the game's own state and calls it there
// (tests/app/script-sweep/Sweep.lua): each value of the table at each argument position
// with the others at a plausible value, then a few seeded random mixes, with a game frame
// (update and draw) after every function. A script error is the right answer to a bad
// argument; a crash, an abort or a sanitizer report ends the process and fails the test.
// Each case sweeps a slice of the families, so that ctest runs the slices side by side;
// each prints how many functions it reached (called at least once past the argument check)
// of how many its families register. Then every function that takes a Lua function is given
// one from inside a coroutine that is collected at once, and the engine is made to call
// each such function it kept (Sweep.lua's CALLBACKS: answering a screen, running the
// loader, drawing a user graphic, firing a view event, hosting a game).

#include <cxxabi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>
#include <luabind/function_introspection.hpp>
#include <luabind/luabind.hpp>

#include "app/AIScriptApi.h"
#include "app/OrinPlatform.h"
#include "app/ParticleLibraryScriptApi.h"
#include "app/VantrellApplication.h"
#include "app/WinMain.h"
#include "compat/d3d9/D3D9.h"
#include "compat/session/null/NullSessionBackend.h"
#include "compat/window/Window.h"
#include "compat/window/null/NullWindowBackend.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Timer.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/GameObjectViewHandle.h"
#include "scriptapi/ScriptApiHubs.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/DemoTour.h"
#include "tests/support/Paths.h"
#include "world/GameObjectViewManager.h"

using apptest::FakeNow;

namespace {

// The families in the one list, in registration order, then the two the game's
// application class adds after the engine's start-up; the view kinds are registered by the
// views' family and counted with it.
struct Family {
  const char* name;
  ScriptFamilyRegistration registration;
};
#define VANTRELL_ENGINE_FAMILY(registration) {#registration, &registration},
#define VANTRELL_MENU_OPENER_FAMILY(registration) {#registration, &registration},
const Family kFamilies[] = {
#include "scriptapi/ScriptApiFamilies.def"
    {"RegisterParticleLibraryScriptApi", &RegisterParticleLibraryScriptApi},
    {"RegisterAIScriptApi", &RegisterAIScriptApi},
};

constexpr int kShards = 6;

// ---------------------------------------------------------------------------
// What a Lua state holds: every function value reachable from the globals (through
// tables) and in the method and class-function tables of each luabind class, by path:
// "G:name.name" for globals, "M:Class:name" for a class's methods (its constructor is
// "__init"), "S:Class:name" for its class functions and default implementations.
using Listing = std::map<std::string, const void*>;

int Absolute(lua_State* L, int index) {
  return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

void ListTable(lua_State* L, int table, const std::string& prefix, int depth,
               std::set<const void*>& seen, Listing& out) {
  table = Absolute(L, table);
  lua_pushnil(L);
  while (lua_next(L, table)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      const std::string key = lua_tostring(L, -2);
      if (lua_isfunction(L, -1)) {
        out[prefix + key] = lua_topointer(L, -1);
      } else if (lua_istable(L, -1) && depth < 4 && seen.insert(lua_topointer(L, -1)).second) {
        ListTable(L, -1, prefix + key + ".", depth + 1, seen, out);
      }
    }
    lua_pop(L, 1);
  }
}

const std::map<luabind::type_id, luabind::detail::class_rep*>& Classes(lua_State* L) {
  return luabind::detail::class_registry::get_registry(L)->get_classes();
}

Listing List(lua_State* L) {
  Listing out;
  std::set<const void*> seen;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  seen.insert(lua_topointer(L, -1));
  ListTable(L, -1, "G:", 0, seen, out);
  lua_pop(L, 1);
  for (const auto& entry : Classes(L)) {
    luabind::detail::class_rep* crep = entry.second;
    if (!crep->name() || !*crep->name()) continue;
    std::set<const void*> none;
    crep->get_table(L);
    ListTable(L, -1, std::string("M:") + crep->name() + ":", 4, none, out);
    lua_pop(L, 1);
    crep->get_default_table(L);
    ListTable(L, -1, std::string("S:") + crep->name() + ":", 4, none, out);
    lua_pop(L, 1);
  }
  return out;
}

// One registered function: its path, the family that added it.
struct Registered {
  std::string path;
  size_t family;
};

// Each family's functions, found by running the registrations in order on a scratch state
// and listing what each adds. A function value reached by several paths (a method copied
// into a derived class's table, a global that names a table's function) counts once,
// under its first path in name order, with the family that added it first.
std::vector<Registered> RegisteredFunctions() {
  lua_State* S = luaL_newstate();
  luaL_openlibs(S);
  OpenLuabindOnState(S);
  std::set<const void*> known;
  for (const auto& entry : List(S)) known.insert(entry.second);
  std::vector<Registered> result;
  for (size_t family = 0; family < sizeof kFamilies / sizeof kFamilies[0]; ++family) {
    kFamilies[family].registration(S);
    std::map<const void*, std::string> added;
    for (const auto& entry : List(S)) {
      if (known.count(entry.second)) continue;
      auto it = added.find(entry.second);
      if (it == added.end() || entry.first < it->second) added[entry.second] = entry.first;
    }
    std::vector<std::string> paths;
    for (const auto& entry : added) {
      known.insert(entry.first);
      paths.push_back(entry.second);
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) result.push_back({path, family});
  }
  lua_close(S);
  return result;
}

// ---------------------------------------------------------------------------
// The helpers the sweep script uses, as the table "ScriptSweep" of the game's state.

luabind::detail::class_rep* FindClass(lua_State* L, const std::string& name) {
  for (const auto& entry : Classes(L))
    if (entry.second->name() && name == entry.second->name()) return entry.second;
  return nullptr;
}

// Pushes the Lua value of a class (its userdata, which luabind keeps in the registry).
bool PushClass(lua_State* L, luabind::detail::class_rep* crep) {
  lua_pushnil(L);
  while (lua_next(L, LUA_REGISTRYINDEX)) {
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_touserdata(L, -1) == crep) {
      lua_remove(L, -2);
      return true;
    }
    lua_pop(L, 1);
  }
  return false;
}

// ScriptSweep.Class(name): the class value, its method table and its class-function table
// (nil when no class has the name).
int SweepClass(lua_State* L) {
  luabind::detail::class_rep* crep = FindClass(L, luaL_checkstring(L, 1));
  if (!crep) return 0;
  if (!PushClass(L, crep)) lua_pushnil(L);
  crep->get_table(L);
  crep->get_default_table(L);
  return 3;
}

// ScriptSweep.ClassesOf(value): the names of the luabind class of an instance and of all
// its bases, the class first (an empty table for any other value).
int SweepClassesOf(lua_State* L) {
  lua_newtable(L);
  luabind::detail::object_rep* object =
      lua_type(L, 1) == LUA_TUSERDATA ? luabind::detail::get_instance(L, 1) : nullptr;
  if (!object) return 1;
  std::vector<const luabind::detail::class_rep*> queue{object->crep()};
  int index = 0;
  for (size_t at = 0; at < queue.size(); ++at) {
    if (queue[at]->name()) {
      lua_pushstring(L, queue[at]->name());
      lua_rawseti(L, -2, ++index);
    }
    for (const luabind::detail::class_rep* base : queue[at]->bases())
      if (std::find(queue.begin(), queue.end(), base) == queue.end()) queue.push_back(base);
  }
  return 1;
}

std::string Demangle(const std::string& name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && readable ? readable : name;
  std::free(readable);
  return result;
}

// ScriptSweep.Demangle(name): the C++ spelling of a type's mangled name.
int SweepDemangle(lua_State* L) {
  lua_pushstring(L, Demangle(luaL_checkstring(L, 1)).c_str());
  return 1;
}

// ScriptSweep.CppNames(): the luabind class name of each bound C++ type, by its C++ name.
int SweepCppNames(lua_State* L) {
  lua_newtable(L);
  for (const auto& entry : Classes(L)) {
    if (!entry.second->name()) continue;
    lua_pushstring(L, Demangle(entry.first.name()).c_str());
    lua_pushstring(L, entry.second->name());
    lua_rawset(L, -3);
  }
  return 1;
}

// ScriptSweep.Upvalue(function, n): the function's n-th upvalue (nil without one).
int SweepUpvalue(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  if (!lua_getupvalue(L, 1, int(luaL_checkinteger(L, 2)))) lua_pushnil(L);
  return 1;
}

// ScriptSweep.PressKey(virtualKey, character): the key pressed, typing the character (0 for
// none), and released, as the system reports it; the game reads it on its next frame.
int SweepPressKey(lua_State* L) {
  const uint32_t key = uint32_t(luaL_checkinteger(L, 1));
  const char16_t character = char16_t(luaL_optinteger(L, 2, 0));
  demotour::Key(key, true, character);
  demotour::Key(key, false);
  return 0;
}

// ScriptSweep.FireViewEvent(view, event): calls the view's callback for the event, as the
// view would with its owner and three numbers (the game itself fires no view event);
// answers whether there was one.
bool SweepFireViewEvent(const boost::shared_ptr<GameObjectView>& view, const cString& event) {
  const GameObjectView::EventCallback callback =
      view ? view->GetEventCallback(event) : GameObjectView::EventCallback();
  if (!callback) return false;
  callback(view->GetOwner(), 1.0f, 2.0f, 3.0f);
  return true;
}

// ScriptSweep.Trace(text): a line on the standard error, at once.
int SweepTrace(lua_State* L) {
  std::fprintf(stderr, "%s\n", luaL_checkstring(L, 1));
  return 0;
}

// The platform object of the run: a script's ForceExit is noted, not acted on, while the
// sweep runs, so that the sweep reaches it and goes on.
class SweepPlatform : public OrinPlatform {
 public:
  void Quit(int exitCode) override {
    if (m_holdQuit) {
      ++m_heldQuits;
      return;
    }
    OrinPlatform::Quit(exitCode);
  }
  bool m_holdQuit = false;
  int m_heldQuits = 0;
};

// The game's class with the sweep in its frame hook; it gives up after many frames.
class SweepGame : public VantrellApplication {
 public:
  void OnFrame() override {
    VantrellApplication::OnFrame();
    FakeNow() += 17;
    ++m_turns;
    if (m_onFrame && !m_inFrame) {
      m_inFrame = true;
      m_onFrame();
      m_inFrame = false;
    }
    if (m_turns > 100000 && m_platform) {
      m_platform->m_holdQuit = false;
      m_platform->Quit(99);
    }
  }
  std::function<void()> m_onFrame;
  SweepPlatform* m_platform = nullptr;
  int m_turns = 0;
  bool m_inFrame = false;
};

class ScriptSweepTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_root = apptest::EnterCopyOf(std::string(vantrelltest::SourceDir()) + "/demo",
                                  "/tmp/vantrell-sweep-XXXXXX", &m_previous);
    // A user graphic drawn by the script function kept under "SweepUser".
    std::ofstream(m_root + "/demo/Assets/SweepUser.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Assets>\n"
           "  <UserGraphic tag=\"SweepUserGraphic\" callback=\"SweepUser\" data=\"7\"/>\n"
           "</Assets>\n";
    // Everything the game writes goes below the scratch folder: documents (saves, the
    // log), settings and the runtime folder.
    setenv("VANTRELL_DOCUMENTS_DIR", (m_root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    setenv("HOME", m_root.c_str(), 1);
    setenv("VANTRELL_DEMO", "world", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    // Drawn for real (SDL's offscreen driver and the OpenGL device), so that what a call
    // leaves behind is drawn down to the font's and the batcher's arithmetic.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // What the process keeps for its whole life is read anew, as a new process would (the
    // slices run one a process under ctest, and several in one when run directly): the
    // settings and options (an option an earlier slice's script made would refuse this
    // slice's of the same name), and the pictures named by an earlier device.
    demotour::ReadOptionsAnew();
    demotour::ForgetCachedPictures();
    cArchiveSystem::Shutdown();
    cTimer::SetSystemTimeSource(&apptest::ReadFakeNow);
    plat::SetMessageClock(&apptest::ReadFakeNow);
    m_previousPlatform = OrinPlatform::ExchangeInstance(&m_platform);
  }
  void TearDown() override {
    if (m_platform.IsInitialized()) m_platform.Shutdown();
    OrinPlatform::ExchangeInstance(m_previousPlatform);
    cTimer::SetSystemTimeSource(nullptr);
    plat::SetMessageClock(nullptr);
    unsetenv("VANTRELL_DEMO");
    EXPECT_EQ(chdir(m_previous.c_str()), 0);
    const std::string remove = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(remove.c_str()), 0);
  }

  std::string Log() const {
    return apptest::ReadFile(m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }

  std::string m_root;
  std::string m_previous;
  SweepPlatform m_platform;
  OrinPlatform* m_previousPlatform = nullptr;
};

// Pushes the shard's registered functions as the Lua array ScriptSweep.entries:
// {path, family} each.
void PushEntries(lua_State* L, const std::vector<Registered>& entries) {
  lua_newtable(L);
  int index = 0;
  for (const Registered& entry : entries) {
    lua_newtable(L);
    lua_pushstring(L, entry.path.c_str());
    lua_setfield(L, -2, "path");
    lua_pushstring(L, kFamilies[entry.family].name);
    lua_setfield(L, -2, "family");
    lua_rawseti(L, -2, ++index);
  }
}

// Pushes the type names of the factory's view kinds as a Lua array, for Sweep.lua to find
// each one's row in its VIEW_KINDS.
void PushViewKinds(lua_State* L) {
  lua_newtable(L);
  int index = 0;
  for (const GameObjectViewManager::ViewKind& row : GameObjectViewManager::ViewKinds()) {
    lua_pushstring(L, cString(row.type).ToUTF8().c_str());
    lua_rawseti(L, -2, ++index);
  }
}

// Runs a Lua global function of the sweep table with no arguments; answers its first
// result as a string, or the error.
std::string CallSweep(lua_State* L, const char* name, bool& done) {
  const int top = lua_gettop(L);
  lua_getglobal(L, "ScriptSweep");
  lua_getfield(L, -1, name);
  const int status = lua_pcall(L, 0, 2, 0);
  std::string text;
  if (status != 0) {
    text = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    done = true;
  } else {
    done = lua_toboolean(L, -2) != 0;
    text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  }
  lua_settop(L, top);
  return text;
}

}  // namespace

TEST_P(ScriptSweepTest, EveryRegisteredFunctionTakesEveryValueWithoutFault) {
  const int shard = GetParam();
  bool started = false;
  bool finished = false;
  std::string report;
  int waited = 0;
  SweepGame game;
  game.m_platform = &m_platform;
  game.m_onFrame = [&] {
    lua_State* L = s_luaState;
    if (finished || !L) return;
    if (!started) {
      // The world screen open and a few frames drawn.
      lua_getglobal(L, "worldMenu");
      const bool world = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (!world || ++waited < 30) return;
      started = true;
      std::vector<Registered> entries;
      const std::vector<Registered> registered = RegisteredFunctions();
      for (size_t index = 0; index < registered.size(); ++index)
        if (int(index % kShards) == shard) entries.push_back(registered[index]);
      luabind::bind_function_introspection(L);
      static const luaL_Reg kHelpers[] = {
          {"Class", SweepClass},       {"ClassesOf", SweepClassesOf},
          {"Demangle", SweepDemangle}, {"CppNames", SweepCppNames},
          {"PressKey", SweepPressKey}, {"Trace", SweepTrace},
          {"Upvalue", SweepUpvalue},   {nullptr, nullptr}};
      luaL_register(L, "ScriptSweep", kHelpers);
      luabind::module(L, "ScriptSweep")[luabind::def("FireViewEvent", &SweepFireViewEvent)];
      PushEntries(L, entries);
      lua_setfield(L, -2, "entries");
      lua_pushinteger(L, lua_Integer(registered.size()));
      lua_setfield(L, -2, "registered");
      lua_pushinteger(L, shard);
      lua_setfield(L, -2, "shard");
      PushViewKinds(L);
      lua_setfield(L, -2, "viewKinds");
      lua_pop(L, 1);
      const std::string driver =
          std::string(vantrelltest::SourceDir()) + "/tests/app/script-sweep/Sweep.lua";
      ASSERT_EQ(luaL_dofile(L, driver.c_str()), 0) << lua_tostring(L, -1);
      m_platform.m_holdQuit = true;
      return;
    }
    m_platform.m_holdQuit = true;
    report = CallSweep(L, "Step", finished);
    if (finished) {
      m_platform.m_holdQuit = false;
      xGetPlatform()->Quit(0);
    }
  };
  const char* argv[] = {"vantrell"};
  const int code = WinMain(nullptr, 1, argv);
  std::printf("%s\n", report.c_str());
  EXPECT_TRUE(finished) << "the sweep did not finish: " << report;
  EXPECT_EQ(report.find("error:"), std::string::npos) << report;
  // Every view kind the factory makes has its row in Sweep.lua's VIEW_KINDS, and every row
  // names a kind the factory makes.
  EXPECT_EQ(report.find("VIEW KIND"), std::string::npos) << report;
  // Every function the sweep cannot reach is listed with its reason (Sweep.lua's
  // UNREACHABLE); a function newly out of reach needs values or a context of its own.
  EXPECT_EQ(report.find("NOT REACHED"), std::string::npos) << report;
  // Every function given from a collected coroutine that the engine kept was called by it
  // (or is listed with the reason the game never calls it).
  for (const char* fault : {"NOT CALLED", "NOT KEPT", "NOT COLLECTED"})
    EXPECT_EQ(report.find(fault), std::string::npos) << report;
  EXPECT_EQ(code, 0) << Log().substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Slices, ScriptSweepTest, ::testing::Range(0, kShards));
