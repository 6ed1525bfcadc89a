// The beam family from Lua, on the null device and a game clock the test moves: beams are
// made with and without callbacks, edited, drawn, expired and cleared; handles kept past a
// beam's end, and errors raised inside callbacks, are reported and end nothing.

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/ArchiveSystem.h"
#include "render2d/BeamList.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/render2d/BeamTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "tests/script/LuaTestSupport.h"

namespace {

class BeamScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    WriteFile("Assets/Shaders/Shared/beams.fx", beamtest::kBeamEffect);
    const zorntest::Bytes png = zorntest::Png(8, 8, 0xFFFFFFFFu);
    WriteFile("Beams/white.png", std::string(png.begin(), png.end()));
    cArchiveSystem::Shutdown();
    m_device.reset(new zorntest::NullDevice(1024, 768));
    zorn::resource_holder::recreate_all();
    OpenLuabindOnState(m_L);
    RegisterBeamScriptApi(m_L);
  }
  void TearDown() override {
    // The list's beams hold script functions: they go before the state.
    ClearBeamList();
    zorn::caching::clear_texture_cache();
    zorn::resource_holder::release_all();
    m_device.reset();
    cArchiveSystem::Shutdown();
    LuaHostTest::TearDown();
  }
  void Frame(uint32_t ms) {
    m_clock.Advance(ms);
    UpdateBeams(m_clock.Now());
  }

  beamtest::Screen m_screen{1024, 768, 1024, 768};
  beamtest::FakeClock m_clock;
  std::unique_ptr<zorntest::NullDevice> m_device;
};

TEST_F(BeamScriptApiTest, ABeamIsMadeEditedDrawnAndReadBack) {
  Run("b = create_beam('Beams/white.png', 1, 5000)"
      " b:begin_update()"
      " b:push_back_point(1, 2, 0.5, 0.5, 0.5, 1, 3)"
      " b:push_back_point(1, 50, 1, 1, 1, 1, 3)"
      " b:push_back_point(40, 50, 1, 1, 1, 1, 3)"
      " b:end_update()");
  EXPECT_EQ(xGetBeamList().size(), 1u);
  EXPECT_EQ(Eval("b:points_size()"), "3");
  EXPECT_EQ(Eval("table.concat({b:get_point(1)}, ' ')"), "1 2 0.5 0.5 0.5 1 3");
  m_device->ClearCalls();
  DrawBeams();
  EXPECT_EQ(m_device->Calls("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(4,0,4)"});

  // Outside 1 .. count: reported, nothing returned, nothing changed.
  EXPECT_EQ(Eval("select('#', b:get_point(0))"), "0");
  EXPECT_EQ(Eval("select('#', b:get_point(4))"), "0");
  EXPECT_EQ(Eval("select('#', b:get_point(-1))"), "0");
  Run("b:begin_update() b:set_point(4, 9, 9, 9, 9, 9, 9, 9) b:set_point(2, 7, 8, 0, 0, 0, 1, 2)"
      " b:end_update()");
  EXPECT_TRUE(m_capture->Contains("ERROR (beams): getting a point outside bounds"));
  EXPECT_TRUE(m_capture->Contains("ERROR (beams): setting a point outside bounds"));
  EXPECT_EQ(Eval("table.concat({b:get_point(2)}, ' ')"), "7 8 0 0 0 1 2");
  EXPECT_EQ(Eval("b:points_size()"), "3");

  // The list getters give empty tables; the setters change nothing.
  Run("b:set_vertices({{x = 1, y = 2}}) b:set_colors({}) b:set_colors(1, 2, 3)"
      " b:set_colors_all(4, 5, 6) b:set_widths({1, 2})");
  EXPECT_EQ(Eval("#b:get_vertices() + #b:get_colors() + #b:get_widths()"), "0");
  EXPECT_EQ(Eval("type(b:get_vertices())"), "table");
  EXPECT_EQ(Eval("b:points_size()"), "3");
  // Editing outside an update is reported and made.
  Run("b:push_back_point(0, 0, 1, 1, 1, 1, 1)");
  EXPECT_TRUE(m_capture->Contains("ERROR (beams): mutating whilst not updating"));
  EXPECT_EQ(Eval("b:points_size()"), "4");

  // The eight-argument form makes nothing and returns nothing.
  EXPECT_EQ(Eval("select('#', create_beam({}, {}, {}, 'Beams/white.png', 0, 1000, nil, 0))"), "0");
  EXPECT_EQ(xGetBeamList().size(), 1u);
}

TEST_F(BeamScriptApiTest, CallbacksRunAtTheirIntervalUntilTheBeamExpires) {
  Run("runs = {}"
      " kept = create_beam('Beams/white.png', 0, 2000, function(beam)"
      "   runs[#runs + 1] = beam:points_size()"
      "   beam:begin_update()"
      "   beam:push_back_point(#runs, 0, 1, 1, 1, 1, 2)"
      "   beam:end_update()"
      " end, 100)");
  for (int frame = 0; frame < 40; ++frame) Frame(50);
  // Every other frame of 50 ms while the 2000 ms last: at 100, 200, ..., 1900.
  EXPECT_EQ(Eval("#runs"), "19");
  EXPECT_EQ(Eval("runs[1] .. ' ' .. runs[19]"), "0 18");
  EXPECT_TRUE(xGetBeamList().empty());

  // The handle outlives the beam: an ended beam reports every call and does nothing.
  m_capture->Clear();
  EXPECT_EQ(Eval("kept:points_size()"), "0");
  EXPECT_EQ(Eval("select('#', kept:get_point(1))"), "0");
  EXPECT_EQ(Eval("#kept:get_vertices()"), "0");
  Run("kept:begin_update() kept:push_back_point(1, 1, 1, 1, 1, 1, 1) kept:end_update()"
      " kept:set_colors(1, 2, 3)");
  EXPECT_EQ(m_capture->CountAsserts(), 7) << m_capture->GetText();
  EXPECT_TRUE(m_capture->Contains("ERROR (beams): the beam has expired"));
  EXPECT_EQ(Eval("#runs"), "19");
  Run("kept = nil collectgarbage('collect')");
}

TEST_F(BeamScriptApiTest, ScriptErrorsInsideCallbacksAreReportedAndTheBeamGoesOn) {
  Run("calls = 0"
      " create_beam('Beams/white.png', 0, 1000, function(beam)"
      "   calls = calls + 1"
      "   error('boom ' .. calls)"
      " end, 0)"
      " create_beam('Beams/white.png', 0, 1000, function(beam) beam:no_such_method() end, 0)"
      " create_beam('Beams/white.png', 0, 1000, 42, 0)");
  Frame(10);
  Frame(10);
  EXPECT_EQ(Eval("calls"), "2");
  EXPECT_EQ(xGetBeamList().size(), 3u);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("boom 1"), std::string::npos) << log;
  EXPECT_NE(log.find("boom 2"), std::string::npos);
  EXPECT_NE(log.find("no_such_method"), std::string::npos);
  EXPECT_NE(log.find("Lua Error"), std::string::npos);
  Frame(1000);
  EXPECT_TRUE(xGetBeamList().empty());
  EXPECT_EQ(Eval("calls"), "2");
}

// A callback that lets go of every handle to its beam, makes beams of its own, and keeps
// its beam in a closure: the list holds the beam through the call, the new beams join the
// list, and the beam's end lets go of the callback, so nothing is left over.
TEST_F(BeamScriptApiTest, CallbacksMayDropHandlesAndMakeBeams) {
  Run("made = {}"
      " local own"
      " own = create_beam('Beams/white.png', 0, 300, function(beam)"
      "   own = nil"
      "   collectgarbage('collect')"
      "   assert(beam:points_size() == 0)"
      "   made[#made + 1] = create_beam('Beams/white.png', 0, 1000)"
      " end, 100)");
  Frame(100);
  EXPECT_EQ(xGetBeamList().size(), 2u);
  Run("collectgarbage('collect')");
  Frame(100);
  EXPECT_EQ(xGetBeamList().size(), 3u);
  EXPECT_EQ(Eval("#made"), "2");
  // Its time is up at 300 ms: the beam and its callback go, the beams it made stay.
  Frame(100);
  EXPECT_EQ(xGetBeamList().size(), 2u);
  EXPECT_EQ(Eval("#made"), "2");
  EXPECT_FALSE(m_capture->Contains("Lua Error")) << m_capture->GetText();
  ClearBeamList();
  Run("for _, beam in ipairs(made) do beam:begin_update() end");
  EXPECT_EQ(m_capture->CountAsserts(), 2);
}

// Update callbacks handed over from inside coroutines that have ended and been collected run
// at their interval (one making a beam from inside another such coroutine included), and
// a beam that outlives the Lua state lets its callback go without touching the state.
TEST_F(BeamScriptApiTest, CallbacksFromCollectedCoroutinesRunAndOutliveTheState) {
  luatest::DefineCollectedCoroutine(m_L);
  Run(R"(
    runs, inner = 0, 0
    gone = in_collected_coroutine(create_beam, 'Beams/white.png', 0, 1000, function(beam)
      runs = runs + 1
      if runs == 1 then
        in_collected_coroutine(create_beam, 'Beams/white.png', 0, 100000, function()
          inner = inner + 1
        end, 0)
      end
    end, 100)
  )");
  EXPECT_EQ("true", GlobalText("gone"));
  for (int frame = 0; frame < 10; ++frame) Frame(50);
  EXPECT_EQ("5", Eval("runs"));
  // Every update after the one that made it (at 100 ms): 8 frames.
  EXPECT_EQ("8", Eval("inner"));
  EXPECT_EQ(xGetBeamList().size(), 2u);
  EXPECT_FALSE(m_capture->Contains("Lua Error")) << m_capture->GetText();
  // The state ends first; the beams and their callbacks after it.
  LuaHost::DestroyInstance();
  Frame(50);
  ClearBeamList();
}

TEST_F(BeamScriptApiTest, WrongArgumentsAreScriptErrors) {
  for (const char* code :
       {"create_beam()", "create_beam(1, 2, 3)", "create_beam('Beams/white.png', 0)",
        "create_beam('Beams/white.png', 0, 10):push_back_point(1, 2)"}) {
    EXPECT_NE(luaL_dostring(m_L, code), 0) << code;
    lua_pop(m_L, 1);
  }
}

}  // namespace
