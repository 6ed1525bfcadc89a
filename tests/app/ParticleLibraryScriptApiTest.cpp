/*
 * Drives the particle library's script functions with Lua chunks and checks their effect from C++.
 * Most tests follow one path: a script builds a table or reads one with FindDescription,
 * UpdateDescription writes it into the description registered under a file name, and the test
 * looks at that same object through the fixture's pointer. Tests that go further create a particle
 * system from the written description, advance its clock by hand and remove it again. A table must
 * carry its boolean flags, so scripts that start from a partial table pass it through the Lua
 * helper booleans first.
 */
#include "app/ParticleLibraryScriptApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "render2d/ParticleSystem.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/render2d/ParticleTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "zorn/camera.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

// A Lua state with the module and the particle script family, whose system handles the
// module takes, over "Particles/spark.xml" with every field set.
class ParticleLibraryTest : public particletest::ParticleWorld {
 protected:
  // The order matters: the file has to be on disk before the renderer loads it, and loaded before
  // its description can be looked up. The Lua libraries are opened before the helper chunk runs,
  // as the helpers call pairs, ipairs and type.
  void SetUp() override {
    ParticleWorld::SetUp();
    particletest::WriteParticleFile("spark.xml", particletest::kEveryElement,
                                    particletest::kEveryRootAttribute);
    ASSERT_TRUE(Renderer()->LoadParticleFile(u"Particles/spark.xml"));
    // The lookup takes the bare file name, while the load above takes the path with its folder.
    m_description = Renderer()->GetDescription(u"spark.xml");
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    luabind::open(m_L);
    RegisterParticleScriptApi(m_L);
    RegisterParticleLibraryScriptApi(m_L);
    // Helpers for the test scripts. count walks with pairs because the # operator does not count
    // named keys. same compares nested tables by the keys of the first and then by size: {x = 1}
    // against {x = 1, y = 2} passes the loop and fails on 1 against 2. booleans sets 17 flags to
    // false and leaves followVelocity as the caller gave it, since that flag may be absent.
    Run(R"(
      function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
      function same(a, b)
        if type(a) ~= "table" or type(b) ~= "table" then return a == b end
        for k, v in pairs(a) do if not same(v, b[k]) then return false end end
        return count(a) == count(b)
      end
      function booleans(t)
        for _, key in ipairs({"perimeterPosition", "positionPlanar", "positionPlanarX",
            "positionPlanarY", "positionPlanarZ", "velocityPlanar", "velocityPlanarX",
            "velocityPlanarY", "velocityPlanarZ", "additiveBlend", "animateColor", "animateSize",
            "animatePosition", "spiral", "circle", "wind", "resistance"}) do
          t[key] = false
        end
        return t
      end
    )");
  }
  // Closing the state collects the handles the scripts still hold, so it comes while the base
  // fixture's world is still up.
  void TearDown() override {
    lua_close(m_L);
    ParticleWorld::TearDown();
  }

  void Run(const std::string& code) { luatest::Run(m_L, code); }
  // Runs code that must fail; its error text.
  std::string Fail(const std::string& code) { return luatest::Fail(m_L, code); }
  // Evaluates a Lua expression by assigning it to a global and reading that back. Lua's own truth
  // rule applies, so nil and false both answer false, and 0 answers true. The pop keeps the stack
  // level over repeated calls.
  bool True(const std::string& expression) {
    Run("value__ = " + expression);
    lua_getglobal(m_L, "value__");
    const bool value = lua_toboolean(m_L, -1) != 0;
    lua_pop(m_L, 1);
    return value;
  }

  // The very object the renderer holds, not a copy, so a script's update shows here without a new
  // lookup.
  boost::shared_ptr<ParticleDescription> m_description;
  lua_State* m_L = nullptr;
};

TEST_F(ParticleLibraryTest, ATableRoundTripsEveryField) {
  // The script table is a snapshot: emptying the description later leaves it as it was, which is
  // what lets it serve as the source of the write.
  Run("before = ParticleLibrary.FindDescription('spark.xml')");
  // 52 fields, the emitter position twice, the follow-velocity flag.
  EXPECT_TRUE(True("count(before) == 54"));
  EXPECT_TRUE(True("same(before.position, {x = 1, y = 2, z = 3})"));
  // Two keys for one field: reading gives the emitter position under both names.
  EXPECT_TRUE(True("same(before.offset, before.position)"));
  EXPECT_TRUE(True("before.followVelocity == true and before.circle == true"));
  EXPECT_TRUE(True("same(before.colour, {red = 1, green = 0.5, blue = 0.25, alpha = 0.75})"));
  EXPECT_TRUE(True("before.name == 'spark.xml' and before.texture == 'Particles/spark.png'"));
  EXPECT_TRUE(True("before.steps == 3 and before.gridRadius == 7 and before.lifetimeMS == 5000"));

  // Everything overwritten with the table, the description emptied first.
  const ParticleDescription original = *m_description;
  *m_description = ParticleDescription();
  Run("ParticleLibrary.UpdateDescription('spark.xml', before)");
  Run("after = ParticleLibrary.FindDescription('spark.xml')");
  // Comparing two script tables would miss a field that is read and written wrongly in the same
  // way, so the checks after this one compare the C++ fields with the copy taken before.
  EXPECT_TRUE(True("same(before, after)"));
  EXPECT_EQ(m_description->position, original.position);
  EXPECT_TRUE(m_description->followVelocity);
  EXPECT_EQ(m_description->rgbaTargetColor, original.rgbaTargetColor);
  EXPECT_EQ(m_description->animatedPosition, original.animatedPosition);
  EXPECT_EQ(m_description->steps, original.steps);
  EXPECT_EQ(m_description->spiralEndRadius, original.spiralEndRadius);
  EXPECT_FALSE(m_description->additiveBlend);
  // What the table does not carry keeps its value.
  EXPECT_EQ(m_description->numFrames, 1);

  EXPECT_TRUE(True("ParticleLibrary.FindDescription('unknown.xml') == nil"));
}

TEST_F(ParticleLibraryTest, MissingValuesTakeTheirDefaults) {
  // Set to true first, because a flag that was already false could not show whether an absent key
  // keeps the value or clears it.
  m_description->followVelocity = true;
  Run("ParticleLibrary.UpdateDescription('spark.xml', booleans({name = 'renamed'}))");
  // A reference to the held object, so the later updates in this test are seen through it as well.
  const ParticleDescription& d = *m_description;
  EXPECT_EQ(d.name, cString(u"renamed"));
  EXPECT_TRUE(d.filename.IsEmpty());
  EXPECT_TRUE(d.texture.IsEmpty());
  EXPECT_EQ(d.maxParticles, 0);
  EXPECT_EQ(d.numToRelease, 0);
  EXPECT_EQ(d.lifetimeMS, 0);
  EXPECT_EQ(d.steps, 0);
  EXPECT_EQ(d.size, 0.0f);
  // An absent colour becomes opaque white, unlike the vectors and numbers, which become zero.
  EXPECT_EQ(d.colour, vector4f(1, 1, 1, 1));
  EXPECT_EQ(d.rgbaTargetColor, vector4f(1, 1, 1, 1));
  EXPECT_EQ(d.position, vector3f(0, 0, 0));
  EXPECT_EQ(d.gravity, vector3f(0, 0, 0));
  EXPECT_FALSE(d.circle);
  EXPECT_TRUE(d.followVelocity);  // absent: as it was
  // The renderer keeps it under the name it was registered with.
  EXPECT_EQ(Renderer()->GetDescription(u"spark.xml"), m_description);

  // The emitter position comes from "position", else from "offset".
  Run("ParticleLibrary.UpdateDescription('spark.xml', booleans({offset = {x = 4, y = 5, z = 6}}))");
  EXPECT_EQ(d.position, vector3f(4, 5, 6));
  // Both keys are given with different values, so the result tells which one wins.
  Run("ParticleLibrary.UpdateDescription('spark.xml', booleans({position = {x = 1, y = 1, z = 1},"
      " offset = {x = 4, y = 5, z = 6}, followVelocity = false}))");
  EXPECT_EQ(d.position, vector3f(1, 1, 1));
  EXPECT_FALSE(d.followVelocity);
  // Numbers outside a field's range are held at its ends.
  Run("ParticleLibrary.UpdateDescription('spark.xml', booleans({maxParticles = 1e12,"
      " lifeCycle = -1e12, steps = 70000, totalParticles = 0/0}))");
  // 1e12 is past the largest 32-bit integer and stops there; -1e12 stops at the lowest, written as
  // a subtraction because 2147483648 does not fit an int. steps has a 16-bit range, so 70000
  // becomes 32767. Not-a-number has no nearer end and becomes 0.
  EXPECT_EQ(d.maxParticles, 2147483647);
  EXPECT_EQ(d.lifeCycle, -2147483647 - 1);
  EXPECT_EQ(d.steps, 32767);
  EXPECT_EQ(d.totalParticles, 0);
}

// Fields are written one after another and an error does not undo them, so a failed update leaves
// the description partly changed. Each case pairs a wrong value with a look at a field written
// before it.
TEST_F(ParticleLibraryTest, AWrongValueIsAScriptErrorAfterTheFieldsBeforeIt) {
  struct Case {
    const char* table;
    // A part of the expected error text, searched for anywhere in the message.
    const char* error;
    std::function<bool()> writtenBefore;
  } cases[] = {
      {"booleans({size = 2, colour = {red = 1, green = 1, blue = 1}})", "colour",
       [&] { return m_description->size == 2.0f; }},
      {"{maxParticles = 9}", "a boolean is wanted at \"perimeterPosition\"",
       [&] { return m_description->maxParticles == 9; }},
      {"booleans({name = 12})", "a string is wanted at \"name\"", [] { return true; }},
      {"booleans({lifeCycle = 'long', maxParticles = 8})", "a number is wanted at \"lifeCycle\"",
       [&] { return m_description->maxParticles == 8; }},
      {"booleans({followVelocity = 1})", "followVelocity", [&] { return !m_description->circle; }},
  };
  // The cases share one description, so what one writes is still there for the next. The two that
  // look at maxParticles use 9 and 8, so a leftover of the first cannot pass for a write of the
  // second.
  for (const Case& c : cases) {
    const std::string error =
        Fail(std::string("ParticleLibrary.UpdateDescription('spark.xml', ") + c.table + ")");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(c.writtenBefore()) << c.table;
  }
  // A name no file registered: an error, and nothing written anywhere.
  const std::string error =
      Fail("ParticleLibrary.UpdateDescription('other.xml', booleans({maxParticles = 3}))");
  EXPECT_NE(error.find("other.xml"), std::string::npos) << error;
  EXPECT_FALSE(Renderer()->GetDescription(u"other.xml"));
  // No case above gives maxParticles the value 3, so finding it here would mean the update went to
  // the wrong description.
  EXPECT_NE(m_description->maxParticles, 3);
  EXPECT_NE(Fail("ParticleLibrary.UpdateDescription('spark.xml', 5)").find("table"),
            std::string::npos);
}

// Floats from a script reach the descriptions the particle files fill, so they are
// checked as the files' floats are: held inside the range of positions, and not-a-number
// or an infinity refused with a script error. A system of the held description runs.
TEST_F(ParticleLibraryTest, HostileFloatsAreHeldOrRefusedAsTheFilesFloatsAre) {
  // The numbers are Lua expressions, evaluated as doubles. 1e300 would turn into infinity once
  // narrowed to a float, yet it must be held while 1/0 is refused, so the two have to be told
  // apart before narrowing. 1e-45 is a denormal float and must come through without being flushed
  // to zero.
  const struct Case {
    const char* number;
    bool refused;
    // Read only when the number is not refused.
    float held;
  } cases[] = {
      {"1/0", true, 0},
      {"-1/0", true, 0},
      {"0/0", true, 0},
      {"1e38", false, float(checked::kFloatLimit)},
      {"-1e38", false, -float(checked::kFloatLimit)},
      {"1e300", false, float(checked::kFloatLimit)},
      {"4194305", false, float(checked::kFloatLimit)},
      {"-2^31", false, -float(checked::kFloatLimit)},
      {"2^63", false, float(checked::kFloatLimit)},
      {"1e-45", false, 1e-45f},
      {"-2.5", false, -2.5f},
  };
  for (const Case& c : cases) {
    // One pattern for each shape a float comes in: a plain field, a component of a colour and a
    // component of a vector.
    for (const char* field : {"size = %s", "colour = {red = %s, green = 1, blue = 1, alpha = 1}",
                              "gravity = {x = 0, y = %s, z = 0}"}) {
      char entry[160];
      std::snprintf(entry, sizeof entry, field, c.number);
      const std::string code = std::string(
                                   "ParticleLibrary.UpdateDescription('spark.xml', "
                                   "booleans({maxParticles = 10, numToRelease = 2, "
                                   "lifeCycle = 500, spiral = true, ") +
                               entry + "}))";
      if (c.refused) {
        const std::string error = Fail(code);
        EXPECT_NE(error.find("a finite number is wanted at"), std::string::npos)
            << entry << ": " << error;
        continue;
      }
      Run(code);
      const ParticleDescription& d = *m_description;
      // rfind with position 0 matches only at the start of the string, so the pattern's first word
      // picks the field to read; red is the colour's x.
      const float read = std::string(field).rfind("size", 0) == 0     ? d.size
                         : std::string(field).rfind("colour", 0) == 0 ? d.colour.x
                                                                      : d.gravity.y;
      EXPECT_EQ(read, c.held) << entry;
    }
    // A system of what the table left runs.
    Run("system = ParticleRenderer:CreateParticleSystem('spark.xml')");
    ASSERT_FALSE(Renderer()->GetParticleSystems().empty());
    const boost::shared_ptr<ParticleSystem> system = Renderer()->GetParticleSystems().back();
    // Ten updates, from the start time to 900 ms after it.
    for (uint32_t t = 0; t < 1000; t += 100) {
      system->Update(system->startTime + t);
      for (const Particle* p = system->GetActiveList(); p; p = p->next)
        EXPECT_TRUE(std::isfinite(p->size)) << c.number;
    }
    // The renderer's entry and the script's handle both go, so the next number starts with no
    // system left over.
    Renderer()->RemoveParticleSystem(system);
    Run("system = nil collectgarbage()");
  }
}

TEST_F(ParticleLibraryTest, TablesAreReadWithoutRunningTheirMetamethods) {
  // Every key but the flags is missing from the outer table, so an ordinary index would call
  // __index and raise the error. The update succeeds only if it reads raw, in the nested colour
  // table too.
  Run(R"(
    guarded = setmetatable(booleans({}), {__index = function() error("metamethod ran") end})
    guarded.colour = setmetatable({red = 0, green = 0, blue = 0, alpha = 0},
                                  {__index = function() error("metamethod ran") end})
    ParticleLibrary.UpdateDescription('spark.xml', guarded)
  )");
  // All zeros differ from the default of all ones, which shows the colour was taken from the
  // table.
  EXPECT_EQ(m_description->colour, vector4f(0, 0, 0, 0));
}

TEST_F(ParticleLibraryTest, RestartRebuildsALiveSystemFromItsChangedDescription) {
  Run("system = ParticleRenderer:CreateParticleSystem('spark.xml')");
  ASSERT_EQ(Renderer()->GetParticleSystems().size(), 1u);
  // The weak pointer outlives the system and tells at the end whether it is gone; the strong one
  // is for looking inside it meanwhile.
  boost::weak_ptr<ParticleSystem> weak = Renderer()->GetParticleSystems()[0];
  boost::shared_ptr<ParticleSystem> system = weak.lock();
  ASSERT_TRUE(system && !system->finished);
  system->Update(system->startTime + 1);
  ASSERT_GT(system->liveCount, 0u);
  // Kept to show that the 200 found after the restart is a new pool size and not the one it
  // already had.
  const uint32_t pool = system->GetAllocatedPoolSize();
  Run(R"(
    local t = ParticleLibrary.FindDescription('spark.xml')
    t.maxParticles = 200
    t.releaseInterval = 0
    t.totalParticles = 0
    ParticleLibrary.UpdateDescription('spark.xml', t)
    ParticleLibrary.RestartParticleSystem(system)
  )");
  EXPECT_EQ(system->liveCount, 0u);
  EXPECT_EQ(system->emittedCount, 0u);
  EXPECT_NE(system->GetAllocatedPoolSize(), pool);
  EXPECT_EQ(system->GetAllocatedPoolSize(), 200u);
  EXPECT_TRUE(True("ParticleLibrary.GetParticleDescription(system) == nil"));
  EXPECT_TRUE(True("ParticleLibrary.GetParticleDescription(nil) == nil"));
  EXPECT_TRUE(True("ParticleLibrary.GetParticleDescription(7) == nil"));

  // A handle kept by the script past the system's removal does nothing; nil is no system.
  Renderer()->RemoveParticleSystem(weak);
  // Drops the test's own reference, so that the script's handle is used after the renderer and the
  // test have let go.
  system.reset();
  Run("ParticleLibrary.RestartParticleSystem(system)");
  Run("system = nil collectgarbage()");
  EXPECT_TRUE(weak.expired());
  Run("ParticleLibrary.RestartParticleSystem(nil)");
  EXPECT_NE(Fail("ParticleLibrary.RestartParticleSystem(5)"), "");
}

// A script sets each number of a description (each component of a colour or a vector) to
// each extreme value, the rest as the file gave them, and starts a system of it and
// restarts it: the system runs for a minute of game time, with jumps of the clock, and draws, frame
// after frame, without overflow and within the pool's bound.
TEST_F(ParticleLibraryTest, EveryNumberOfADescriptionAtEachExtremeRunsAndDraws) {
  // The keys are sorted because pairs gives no fixed order, so a key number in a failure trace
  // means the same field on each run. set copies the nested tables as well, which keeps the
  // original unchanged between calls, and puts the extreme into all components of a colour or
  // vector at once. A refused update still goes on to create and restart a system, from the partly
  // written description.
  Run(R"(
    original = ParticleLibrary.FindDescription('spark.xml')
    extremes = {-1, 2^31 - 1, -2^31, 2^32, 2^53, -2^63, 1e308, -1e308, 0/0, math.huge,
                -math.huge, 4.9406564584124654e-324}
    keys = {}
    for key, value in pairs(original) do
      if type(value) == 'number' or type(value) == 'table' then keys[#keys + 1] = key end
    end
    table.sort(keys)
    function set(k, e)
      local t = {}
      for key, value in pairs(original) do
        if type(value) == 'table' then
          local copy = {}
          for field, number in pairs(value) do copy[field] = number end
          value = copy
        end
        t[key] = value
      end
      local value = extremes[e]
      if type(t[keys[k]]) == 'table' then
        for field in pairs(t[keys[k]]) do t[keys[k]][field] = value end
      else
        t[keys[k]] = value
      end
      -- Not-a-number and the infinities are refused in a float field (the fields before it
      -- are written); integer fields hold them.
      local ok, message = pcall(ParticleLibrary.UpdateDescription, 'spark.xml', t)
      if not ok then assert(string.find(message, 'a finite number is wanted at'), message) end
      system = ParticleRenderer:CreateParticleSystem('spark.xml')
      ParticleLibrary.RestartParticleSystem(system)
    end
  )");
  lua_getglobal(m_L, "keys");
  const int keys = int(lua_objlen(m_L, -1));
  lua_pop(m_L, 1);
  ASSERT_EQ(keys, 33) << "the numbers, colours and vectors, and the position's other name";
  const boost::shared_ptr<zorn::camera> camera = zorn::create_camera(
      vector3f(0, 0, -100), vector3f(0, 0, 0), vector3f(0, 1, 0), 1.0f, 1000.0f, true);
  cDebugOutputCapture quiet;
  for (int k = 1; k <= keys; ++k) {
    // The bound is the length of the Lua list extremes, 12, and has to change with it. 33 keys by
    // 12 values make 396 systems.
    for (int e = 1; e <= 12; ++e) {
      SCOPED_TRACE("key " + std::to_string(k) + ", extreme " + std::to_string(e));
      Run("set(" + std::to_string(k) + ", " + std::to_string(e) + ")");
      ASSERT_FALSE(Renderer()->GetParticleSystems().empty());
      const boost::shared_ptr<ParticleSystem> system = Renderer()->GetParticleSystems().back();
      const std::vector<boost::weak_ptr<ParticleSystem>> systems{system};
      uint32_t now = system->startTime;
      // The clock is unsigned and wraps. The two large steps add up to 2^32 - 1, one less than a
      // full turn, so after the second one the clock stands at 61047 ms past the start, having
      // been more than 2^31 ms past it just before.
      for (uint32_t step : {0u, 16u, 16u, 1000u, 60000u, 0x7FFFFFFFu, 16u, 0x80000000u, 16u}) {
        now += step;
        Renderer()->BeginFrame();  // each update a frame of its own, with the frame's bounds
        Renderer()->UpdateSystems(systems, now);
        EXPECT_LE(system->liveCount, system->GetAllocatedPoolSize());
      }
      Renderer()->Render(systems, camera);
      // The pool stays under its cap even when maxParticles asks for 2^31 - 1.
      EXPECT_LE(system->GetAllocatedPoolSize(), uint32_t(kMaxParticlePool));
      // Keeps the list from growing, so the next round's last entry is the system it has just
      // made.
      Renderer()->RemoveParticleSystem(system);
    }
  }
}

}  // namespace
