// The game application in process: WinMain runs the game's class on a small data folder
// with a start-up script of the test's own, over the null window, session and device
// backends and a fake clock that every frame moves on by 17 ms.

#include "app/OrinGameApplication.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/OrinPlatform.h"
#include "app/VantrellApplication.h"
#include "app/WinMain.h"
#include "audio/SoundSystem.h"
#include "compat/window/Window.h"
#include "foundation/SettingsRegistry.h"
#include "loading/OrinLoadingScreen.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/audio/RecordingSoundSystem.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/SingletonDouble.h"
#include "tests/support/Paths.h"
#include "world/FXContainerManager.h"
#include "zorn/texture_cache.h"

using apptest::ExpectInOrder;
using apptest::FakeNow;
using apptest::Position;

namespace {

// The game's class with a frame hook of the test's own; it gives up after many frames.
class TestGame : public VantrellApplication {
 public:
  void OnFrame() override {
    VantrellApplication::OnFrame();
    FakeNow() += 17;
    ++m_turns;
    if (m_onFrame) m_onFrame(m_turns);
    if (m_turns > 200000) xGetPlatform()->Quit(99);
  }
  int OnGameLoaded(int result, int argc, const char16_t** argv) override {
    ++m_gameLoadedCalls;
    return VantrellApplication::OnGameLoaded(result, argc, argv);
  }
  // The global SoundStarted: whether the sound system was started when a script asks; the
  // global LoseDisplay: the game's end as its display is lost. Then the test's own hook,
  // which runs before the start-up script.
  void RegisterGameBindings(lua_State* L) override {
    VantrellApplication::RegisterGameBindings(L);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &SoundStarted, 1);
    lua_setglobal(L, "SoundStarted");
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &LoseDisplay, 1);
    lua_setglobal(L, "LoseDisplay");
    if (m_onBindings) m_onBindings();
  }
  static int LoseDisplay(lua_State* L) {
    static_cast<TestGame*>(lua_touserdata(L, lua_upvalueindex(1)))->EndWithoutDisplay();
    return 0;
  }
  static int SoundStarted(lua_State* L) {
    auto* game = static_cast<TestGame*>(lua_touserdata(L, lua_upvalueindex(1)));
    const std::vector<std::string>& calls = *game->m_soundCalls;
    lua_pushboolean(L,
                    std::find(calls.begin(), calls.end(), "init 1024 32 16384 0") != calls.end());
    return 1;
  }
  std::function<void(int)> m_onFrame;
  std::function<void()> m_onBindings;
  int m_turns = 0;
  int m_gameLoadedCalls = 0;
  const std::vector<std::string>* m_soundCalls = nullptr;
};

// Closes the game's window as a player would.
void PostWindowClose() {
  plat::Message close;
  close.kind = plat::MessageKind::Close;
  close.window = xGetPlatform()->GetWindow();
  plat::PostMessage(close);
}

const char* const kScript = R"(
LOG("Startup.lua running")
local frames, ticks, draws, lastTime = 0, 0, 0, -1
function OnStart(args) LOG("OnStart " .. args[1] .. " " .. #args) end
function OnFrame(time)
  frames = frames + 1
  if time < lastTime then LOG("the game time went back") end
  lastTime = time
end
function OnTick(time) ticks = ticks + 1 end
function OnDraw(time) draws = draws + 1 end
function OnLoaded(args)
  LOG("OnLoaded " .. args[1] .. " AI_CheckRows is a " .. type(AI_CheckRows))
  ForceExit(3)
  ForceExit(5)
end
function OnEnd()
  LOG("OnEnd " .. frames .. " " .. ticks .. " " .. draws .. " " .. lastTime)
  LOG("OnEnd sees " .. tostring(GameObjectManager))
  GameObjectManager:CreateObject("anything")
end
)";

class OrinGameApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::WriteFile(m_world.data() + "/English_eu/StartupFont.xml", "<Fonts/>\n");
    apptest::WriteFile(m_world.data() + "/English_eu/Font.xml", "<Fonts/>\n");
    apptest::WriteFile(m_world.data() + "/Assets/StartupAssets.xml", "<Assets/>\n");
    apptest::WriteFile(m_world.data() + "/Assets/Screens/Loading.xml",
                       "<Menu x=\"-1\" y=\"-1\" width=\"200\" height=\"100\"/>\n");
    apptest::WriteFile(m_world.data() + "/Assets/ConvDef.xml", "<ConversationMenuDefinition/>\n");
    m_game.m_soundCalls = &m_soundCalls;
  }
  int Run(const std::string& script, std::initializer_list<const char*> extra = {}) {
    apptest::WriteFile(m_world.data() + "/Assets/Scripts/Startup.lua", script);
    std::vector<const char*> argv{"vantrell"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return WinMain(nullptr, static_cast<int>(argv.size()), argv.data());
  }
  // The script without its forced exits: the run ends otherwise.
  static std::string ScriptWithoutExits() {
    std::string script = kScript;
    script.replace(script.find("ForceExit(3)"), 12, "");
    script.replace(script.find("ForceExit(5)"), 12, "");
    return script;
  }
  // Runs the script without its forced exits, with the environment value set, so only
  // the unattended limit the value asks for ends the run.
  int RunUntilLimit(const char* name, const char* value) {
    setenv(name, value, 1);
    const int code = Run(ScriptWithoutExits());
    unsetenv(name);
    return code;
  }
  std::string Log() const { return apptest::ReadFile(m_world.logPath()); }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }

  apptest::ScratchWorld m_world;
  apptest::FreshPlatform m_platform;
  std::vector<std::string> m_soundCalls;
  testdouble::SingletonDouble<SoundSystem, RecordingSoundSystem> m_sound{&m_soundCalls};
  TestGame m_game;
};

}  // namespace

TEST_F(OrinGameApplicationTest, StartsInOrderLoadsBehindTheScreenAndEndsWithOnEnd) {
  EXPECT_EQ(Run(kScript), 3) << "the first ForceExit code wins";
  const std::string log = Log();
  ExpectInOrder(
      log, {"Vantrell started", "Startup.lua running", "Started CommsSystem", "Started SoundSystem",
            "Begin preload", "preload completed in", "OnStart vantrell 1", "Begin load",
            "loading English_eu/Font.xml took", "loading Assets.xml took",
            "loading AssetGroups.xml took", " resolving assets took", " precaching assets took",
            " loading particles took", "Loading result 0",
            "OnLoaded vantrell AI_CheckRows is a function", "OnEnd "});
  EXPECT_EQ(m_game.m_gameLoadedCalls, 1);
  EXPECT_EQ(log.find("the game time went back"), std::string::npos);
  EXPECT_EQ(log.find("Could not read Conversation Definition XML"), std::string::npos);
  // Frames, ticks and draws all ran, and the last frame saw the clock moving.
  const size_t end = Position(log, "OnEnd ");
  int frames = 0, ticks = 0, draws = 0, last = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + end, "OnEnd %d %d %d %d", &frames, &ticks, &draws, &last), 4);
  EXPECT_GT(frames, 0);
  EXPECT_GT(ticks, 0);
  EXPECT_GT(draws, 0);
  // The loading screen stays half a second; the last frame ran before the tick that
  // ended it, at most one frame's 17 ms earlier.
  EXPECT_GT(last, 500 - 17);
  // The managers are gone when OnEnd runs: their globals are nil, and a script that
  // reaches for one gets a reported error.
  Position(log, "OnEnd sees nil");
  EXPECT_GT(log.find("Lua Error", end), end);
}

TEST_F(OrinGameApplicationTest, WithoutOnStartOneFailedCallIsReported) {
  std::string script = kScript;
  script.replace(script.find("function OnStart"), 8, "local function");
  EXPECT_EQ(Run(script), 3);
  const std::string log = Log();
  const size_t load = Position(log, "Begin load");
  const size_t preload = Position(log, "preload completed in");
  const std::string startPart = log.substr(preload, load - preload);
  // One report: the error line (its assertion repeats it indented).
  EXPECT_EQ(Count(startPart, ": Lua Error: When calling function OnStart"), 1u) << startPart;
  EXPECT_EQ(Count(startPart, ": Lua Error"), 1u) << startPart;
  Position(log, "Loading result 0");
}

TEST_F(OrinGameApplicationTest, TheGameFunctionsAreMissingDuringTheStartupScript) {
  EXPECT_EQ(Run(std::string(kScript) + "AI_CheckRows({}, 1, 1, 2, 9, 22, 1, -1, nil)\n"), 3);
  const std::string log = Log();
  const size_t error = Position(log, "AI_CheckRows");
  EXPECT_LT(error, Position(log, "Started CommsSystem"));
  Position(log, "OnLoaded vantrell AI_CheckRows is a function");
}

// A game ended by a script's exit or by its window closing, then another in the same
// process, with a platform object and a game of its own: the second starts, loads and
// ends as the first did. The quit that ended the first (never pumped: the loop ends by its
// flag) is not left to end the second at its first turn.
TEST_F(OrinGameApplicationTest, ASecondGameInTheProcessStartsAndLoadsAsTheFirst) {
  struct Ending {
    const char* name;
    bool closesTheWindow;
    int exitCode;
  };
  for (const Ending& ending :
       {Ending{"a script's exit", false, 3}, Ending{"the window", true, 0}}) {
    SCOPED_TRACE(ending.name);
    {
      apptest::FreshPlatform platform;
      TestGame first;
      if (ending.closesTheWindow) {
        const std::string script = ScriptWithoutExits();
        first.m_onFrame = [this, closed = false](int) mutable {
          if (closed || Log().find("OnLoaded vantrell") == std::string::npos) return;
          closed = true;
          PostWindowClose();
        };
        EXPECT_EQ(Run(script), ending.exitCode);
      } else {
        EXPECT_EQ(Run(kScript), ending.exitCode);
      }
      Position(Log(), "OnLoaded vantrell");
    }
    apptest::FreshPlatform platform;
    TestGame second;
    EXPECT_EQ(Run(kScript), 3);
    const std::string log = Log();
    ExpectInOrder(log, {"Startup.lua running", "Begin load", "OnLoaded vantrell", "OnEnd "});
    EXPECT_EQ(second.m_gameLoadedCalls, 1);
  }
}

// The window closed as the load begins behind the loading screen.
TEST_F(OrinGameApplicationTest, ClosingDuringTheLoadRunsNeitherTheGameHookNorOnLoaded) {
  bool closed = false;
  m_game.m_onFrame = [this, &closed](int) {
    if (closed || Log().find("Begin load") == std::string::npos) return;
    closed = true;
    PostWindowClose();
  };
  EXPECT_EQ(Run(kScript), 0);
  const std::string log = Log();
  Position(log, "Begin load");
  EXPECT_EQ(log.find("OnLoaded vantrell"), std::string::npos);
  EXPECT_EQ(m_game.m_gameLoadedCalls, 0);
  Position(log, "OnEnd ");
}

// The display went away as the game plays: the end without it runs OnEnd (the managers'
// globals gone, as at a shutdown) once, and the shutdown that could still follow in a
// process that lives on runs it no more.
TEST_F(OrinGameApplicationTest, AnEndWithoutTheDisplayRunsOnEndOnce) {
  bool ended = false;
  m_game.m_onFrame = [this, &ended](int) {
    if (ended || Log().find("OnLoaded vantrell") == std::string::npos) return;
    ended = true;
    m_game.EndWithoutDisplay();
    m_game.EndWithoutDisplay();
    PostWindowClose();
  };
  EXPECT_EQ(Run(ScriptWithoutExits()), 0);
  const std::string log = Log();
  ExpectInOrder(log, {"OnLoaded vantrell", "OnEnd sees nil", "OrinWinProc() - WM_DESTROY"});
  EXPECT_EQ(Count(log, "OnEnd sees"), 1u) << log;
}

// The game ends before its start-up script has run (its display lost, or its window closed,
// as it starts) or while it runs: OnEnd is called only when the script defined it by then,
// and a missing one is not reported. Once the script has run, OnEnd is called whether or
// not it defined it, and a missing one is reported as a failed call.
TEST_F(OrinGameApplicationTest, OnEndIsCalledWhenDefinedUntilTheStartupScriptHasRun) {
  const std::string start =
      "LOG(\"Startup.lua running\")\n"
      "function OnStart(args) end\n"
      "function OnLoaded(args) ForceExit(3) end\n";
  const std::string onEnd = "function OnEnd() LOG(\"OnEnd ran\") end\n";
  enum Early { kNothing, kDisplayLost, kClosed };
  const struct {
    const char* name;
    Early early;  // before the start-up script
    std::string script;
    int exitCode;
    size_t onEndCalls;
    bool failedCall;  // OnEnd's failed call reported
  } cases[] = {
      {"the display lost before the start-up script", kDisplayLost, start + onEnd, 3, 0, false},
      {"the window closed before the start-up script", kClosed, start + onEnd, 0, 0, false},
      {"the display lost in the start-up script before it defines OnEnd", kNothing,
       start + "LoseDisplay()\n" + onEnd, 3, 0, false},
      {"the display lost in the start-up script once it defined OnEnd", kNothing,
       start + onEnd + "LoseDisplay()\n", 3, 1, false},
      {"a start-up script without OnEnd", kNothing, start, 3, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::FreshPlatform platform;
    TestGame game;
    game.m_soundCalls = &m_soundCalls;
    game.m_onBindings = [&game, &c] {
      if (c.early == kDisplayLost) game.EndWithoutDisplay();
      if (c.early == kClosed) xGetPlatform()->Quit(0);
    };
    EXPECT_EQ(Run(c.script), c.exitCode);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Startup.lua running"), c.early == kClosed ? 0u : 1u) << log;
    EXPECT_EQ(Count(log, "OnEnd ran"), c.onEndCalls) << log;
    EXPECT_EQ(Count(log, "When calling function OnEnd") > 0, c.failedCall) << log;
    EXPECT_EQ(Count(log, "attempt to call a nil value") > 0, c.failedCall) << log;
  }
}

// What the start-up script and OnStart find: the sound system started, no menu open (the
// loading screen opens after OnStart), and the files of a pack the script mounts serving
// the loading screen (its screen file, its font list and its pictures' index, which the
// preload and the screen read after the script).
TEST_F(OrinGameApplicationTest, TheStartupScriptAndOnStartRunBeforeTheLoadingScreenOpens) {
  for (const char* file :
       {"/English_eu/StartupFont.xml", "/Assets/StartupAssets.xml", "/Assets/Screens/Loading.xml"})
    ASSERT_EQ(std::remove((m_world.data() + file).c_str()), 0) << file;
  filetest::WriteZipEntries(
      m_world.data() + "/pack.zip",
      {{"English_eu/StartupFont.xml", "<Fonts/>\n"},
       {"Assets/StartupAssets.xml", "<Assets/>\n"},
       {"Assets/Screens/Loading.xml", "<Menu x=\"-1\" y=\"-1\" width=\"200\" height=\"100\"/>\n"}});
  const std::string script = R"(
    LOG("pack mounted " .. tostring(add_archive_file("pack.zip")))
    local function Facts()
      return "front menu " .. tostring(MenuSystem.GetFrontMenu()) .. ", sound " ..
             tostring(SoundStarted())
    end
    LOG("Startup.lua: " .. Facts())
    function OnStart(args) LOG("OnStart: " .. Facts()) end
    local drawn = false
    function OnDraw(time)
      if not drawn then LOG("first draw: front menu " .. tostring(MenuSystem.GetFrontMenu() ~= nil)) end
      drawn = true
    end
    function OnLoaded(args) ForceExit(3) end
  )";
  EXPECT_EQ(Run(script), 3);
  const std::string log = Log();
  ExpectInOrder(log, {"pack mounted true", "Startup.lua: front menu nil, sound true",
                      "Started CommsSystem", "Begin preload", "OnStart: front menu nil, sound true",
                      "first draw: front menu true", "Loading result 0"});
  for (const char* unread : {"Could not read file English_eu/StartupFont.xml",
                             "Could not read file Assets/StartupAssets.xml", "did not open"})
    EXPECT_EQ(log.find(unread), std::string::npos) << unread;
  EXPECT_EQ(m_game.m_gameLoadedCalls, 1);
}

// A batch of the background loader run by the start-up script at its top level waits for
// the start-up's own files (the fonts and pictures its screen shows are read after the
// script) and opens as one run from OnStart does: its screen shows its bar, and no line
// of the log repeats a frame.
TEST_F(OrinGameApplicationTest, ABatchRunAtTheStartupScriptsTopLevelShowsAsOneFromOnStart) {
  const std::string demo = std::string(vantrelltest::SourceDir()) + "/demo";
  for (const char* file :
       {"/Assets/Screens/Loading.xml", "/Assets/StartupAssets.xml", "/English_eu/StartupFont.xml",
        "/Assets/Bitmaps/DemoAtlas.png", "/Assets/Bitmaps/DemoUi.png", "/Assets/Fonts/Body.png",
        "/Assets/Fonts/Body.xml", "/English_eu/Font.xml", "/Assets/Fonts/Title.png",
        "/Assets/Fonts/Title.xml"}) {
    const std::string from = demo + file;
    if (FILE* in = std::fopen(from.c_str(), "rb")) {
      std::string bytes;
      char buffer[65536];
      for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bytes.append(buffer, got);
      std::fclose(in);
      apptest::WriteFile(m_world.data() + file, bytes);
    }
  }
  const struct {
    const char* where;
    const char* script;
  } cases[] = {
      {"the top level", R"(
        BackgroundLoader:AddParticles("Nothing.xml")
        BackgroundLoader:Run("Assets/Screens/Loading.xml", function(jobs) LOG("batch done " .. jobs) end)
        function OnStart(args)
          LOG("batch screen open " .. tostring(MenuSystem.GetFrontMenu() ~= nil))
        end
        function OnLoaded(args) ForceExit(3) end
        function OnEnd() end
      )"},
      {"OnStart", R"(
        function OnStart(args)
          BackgroundLoader:AddParticles("Nothing.xml")
          BackgroundLoader:Run("Assets/Screens/Loading.xml", function(jobs) LOG("batch done " .. jobs) end)
          LOG("batch screen open " .. tostring(MenuSystem.GetFrontMenu() ~= nil))
        end
        function OnLoaded(args) ForceExit(3) end
        function OnEnd() end
      )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    apptest::FreshPlatform platform;
    TestGame game;
    // As in a process of its own: no screen read by a game before (a display change at
    // the start of a later game reads a kept screen again before that game's preload).
    OrinLoadingScreen::DestroyInstance();
    EXPECT_EQ(Run(c.script), 3);
    const std::string log = Log();
    // Its screen is open, in OnStart, right after the preload as a top-level script's, or
    // right after Run.
    ExpectInOrder(log, {"preload completed in", "batch screen open true", "batch done 1",
                        "Loading result 0"});
    EXPECT_EQ(Count(log, "ASSERT FAILED"), 0u) << log.substr(0, 4000);
  }
}

// A script that closes the front menu while the start-up load runs (the loading screen,
// by its handle or with every menu) leaves the game to load all the same, once: the
// screen closes once and stays closed, the load runs to its end, and OnLoaded follows at
// the next tick with the load's result, nothing reported about menus left open.
class LoadingScreenClosedTest : public OrinGameApplicationTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(LoadingScreenClosedTest, AScriptClosingTheLoadingScreenLeavesTheGameToLoad) {
  const std::string script = std::string(R"(
    local loaded, closes = false, 0
    function OnDraw(time)
      if not loaded and closes < 5 and MenuSystem.GetFrontMenu() then
        closes = closes + 1
        )") + GetParam() + R"(
      end
    end
    function OnLoaded(args)
      loaded = true
      LOG("OnLoaded " .. args[1] .. " after " .. closes .. " closes, front menu " ..
          tostring(MenuSystem.GetFrontMenu()))
      ForceExit(3)
    end
  )";
  EXPECT_EQ(Run(script), 3);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "OnLoaded vantrell after 1 closes, front menu nil"), 1u) << log;
  EXPECT_EQ(Count(log, "Loading result 0"), 1u);
  EXPECT_EQ(Count(log, "still open"), 0u);
  EXPECT_EQ(m_game.m_gameLoadedCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Closes, LoadingScreenClosedTest,
                         ::testing::Values("MenuSystem.GetFrontMenu():Close()",
                                           "MenuSystem.close_all_menus()"));

TEST_F(OrinGameApplicationTest, TheFrameLimitCountsFromTheEndOfTheLoad) {
  EXPECT_EQ(RunUntilLimit("VANTRELL_FRAME_LIMIT", "5"), 0);
  EXPECT_EQ(m_game.GetFrameCount(), 6) << "closed after frame 5, on the sixth";
  const std::string log = Log();
  EXPECT_LT(Position(log, "OnLoaded vantrell"), Position(log, "Frame limit 5 reached"));
}

// An OnFrame that fails on every frame: each different error is written in full once
// (with its assertion), and its repeats are counted and reported at most once a second.
TEST_F(OrinGameApplicationTest, AnErrorRepeatedEveryFrameIsWrittenOnceAndCounted) {
  std::string script = kScript;
  const std::string body = "  frames = frames + 1\n";
  script.replace(script.find(body), body.size(),
                 body +
                     "  if frames > 3 then error(frames < 120 and 'the early fault' or "
                     "'the late fault') end\n");
  setenv("VANTRELL_TIME_LIMIT", "4000", 1);
  script.replace(script.find("ForceExit(3)"), 12, "");
  script.replace(script.find("ForceExit(5)"), 12, "");
  const auto started = FakeNow();
  EXPECT_EQ(Run(script), 0);
  const int seconds = int((FakeNow() - started) / 1000);
  unsetenv("VANTRELL_TIME_LIMIT");
  const std::string log = Log();
  EXPECT_EQ(Count(log, ": Lua Error: When calling function OnFrame"), 2u) << "early, then late";
  EXPECT_LE(Count(log, "the early fault"), 3u) << "its line and two assertions";
  // The repeats: counted, with the failing call's first line, at most once a second.
  const std::string repeated = "Lua Error: repeated ";
  int reports = 0, counted = 0;
  for (size_t at = log.find(repeated); at != std::string::npos; at = log.find(repeated, at + 1)) {
    int number = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at + repeated.size(), "%d more times", &number), 1);
    EXPECT_GT(number, 0);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(" more times: When calling function OnFrame"), std::string::npos) << line;
    counted += number;
    ++reports;
  }
  // 4 s of game time after the load, and the frames that ran while the game loaded (more
  // on a loaded machine): a report a second at most for each of the two errors over the
  // whole run's clock, and far fewer reports than repeats (17 ms a frame: about 58 a second).
  EXPECT_GE(reports, 2);
  EXPECT_LE(reports, 2 * (seconds + 1)) << "in " << seconds << " s of the clock";
  EXPECT_GT(counted, 10 * reports);
}

// The time limit closes the window at the first frame at least that far past the load
// on the game clock, however many frames that took.
TEST_F(OrinGameApplicationTest, TheTimeLimitCountsGameTimeFromTheEndOfTheLoad) {
  EXPECT_EQ(RunUntilLimit("VANTRELL_TIME_LIMIT", "120"), 0);
  const std::string log = Log();
  const size_t at = Position(log, "Time limit 120 reached at ");
  EXPECT_LT(Position(log, "OnLoaded vantrell"), at);
  const int reached = std::atoi(log.c_str() + at + std::strlen("Time limit 120 reached at "));
  EXPECT_GE(reached, 120);
  EXPECT_EQ(log.find("Time limit 120 reached", at + 1), std::string::npos) << "once";
}

// The frame hook drives the special effects before the objects and the events: an effect
// started by the game ends on the game clock and its parent hears of it.
TEST_F(OrinGameApplicationTest, TheFrameHookPlaysSpecialEffectsToTheirEnd) {
  const char* const script = R"(
class 'Holder' (GameObject)
function Holder:__init(id) GameObject.__init(self, id) end
Holder.AttributeDescriptions = AttributeDescriptionList()
function Holder:OnEventEndSpecialEffect(event)
  LOG("effect ended " .. event:GetAttribute('effect_num'))
  ForceExit(7)
end
function ConstructFromClassID(id) if id == 'HOLD' then return Holder(id) end return nil end
class 'EndSpecialEffect' (GameEvent)
function EndSpecialEffect:__init() GameEvent.__init(self, 'EndSpecialEffect') end
EndSpecialEffect.AttributeDescriptions = AttributeDescriptionList()
EndSpecialEffect.AttributeDescriptions:AddAttribute('int', 'effect_num', {})
function ConstructLuaEvent(name) if name == 'EndSpecialEffect' then return EndSpecialEffect() end return nil end
function OnLoaded(args)
  holder = GameObjectManager:Construct('HOLD')
  local fx = fxc_create_container(300, 12)
  fxc_add_image(fx, 'Nothing', 0, 0, 1, 0, 1, 0, 0)
  fxc_start(holder, fx, 5, 5)
  LOG("effect started " .. tostring(fxc_is_active(fx)) .. " " .. holder:GetNumChildren())
end
)";
  EXPECT_EQ(Run(script), 7);
  const std::string log = Log();
  EXPECT_LT(Position(log, "effect started true 1"), Position(log, "effect ended 12"));
}

// A game that ends with a special effect running on a script's object: the effect's
// container lets the object go at the game's end, while the script state stands. Kept
// past it (the manager lives as long as the process), the object's release would reach
// into the closed state: in a later game of the process, its first stop of every effect.
TEST_F(OrinGameApplicationTest, AnEffectRunningAtTheEndLetsItsScriptObjectGoWithTheGame) {
  const char* const script = R"(
class 'Holder' (GameObject)
function Holder:__init(id) GameObject.__init(self, id) end
Holder.AttributeDescriptions = AttributeDescriptionList()
function ConstructFromClassID(id) if id == 'HOLD' then return Holder(id) end return nil end
function OnLoaded(args)
  local fx = fxc_create_container(600000, 12)
  fxc_add_image(fx, 'Nothing', 0, 0, 1, 0, 1, 0, 0)
  fxc_start(GameObjectManager:Construct('HOLD'), fx, 5, 5)
  LOG("effect " .. fx .. " started " .. tostring(fxc_is_active(fx)))
  ForceExit(3)
end
)";
  EXPECT_EQ(Run(script), 3);
  const std::string log = Log();
  const size_t started = Position(log, "effect ");
  int effect = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + started, "effect %d started true", &effect), 1);
  EXPECT_FALSE(FXContainerManager::GetInstance()->IsActive(effect));
  // Nothing of the game is left to release.
  FXContainerManager::GetInstance()->StopAll();
}

// The settings file sets the texture cache's capacity in KB before anything loads (a model
// texture of 2048 x 2048 needs 16384); none keeps the default of 4096, and a value past the
// cache's 24 bits of KB is held at the largest rather than wrapped.
TEST_F(OrinGameApplicationTest, TheStoredTextureCacheSizeSetsTheTextureCachesCapacity) {
  const std::pair<int, uint32_t> cases[] = {
      {0, 4096u * 1024}, {16384, 16384u * 1024}, {0x1000000, 0xFFFFFFFFu}};
  for (const auto& [stored, bytes] : cases) {
    SCOPED_TRACE(stored);
    zorn::caching::set_texture_cache_size(4096);
    if (stored != 0) SettingsRegistry::GetInstance()->Write(cString(u"TextureCacheSize"), stored);
    EXPECT_EQ(Run(kScript), 3);
    EXPECT_EQ(zorn::caching::texture_cache_size(), bytes);
  }
  SettingsRegistry::GetInstance()->Write(cString(u"TextureCacheSize"), 0);
  zorn::caching::set_texture_cache_size(4096);
}
