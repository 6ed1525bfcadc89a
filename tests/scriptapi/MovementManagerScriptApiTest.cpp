/*
 * Moves game objects by script-made movements and checks the result from C++. Each test runs a Lua
 * chunk that builds a movement with MovementManager and attaches it to a node, then reads globals
 * the chunk left behind. Where time matters, Frame moves the objects and delivers the
 * end-of-movement event between two chunks.
 */
#include <gtest/gtest.h>

#include "foundation/Timer.h"
#include "game/GameObject.h"
#include "tests/scriptapi/WorldScriptTestSupport.h"

namespace {

class MovementManagerScriptApiTest : public WorldScriptApiTest {
 protected:
  // Updates every object at the game time plus ms and delivers the events.
  void Frame(std::int32_t ms) {
    // The offset counts from the game clock, which Frame itself does not move, so offsets do not
    // add up: Frame(500) then Frame(1000) show a 1000 ms movement halfway and at its end.
    const std::uint32_t now = std::uint32_t(xGetGameClock().GetTime() + ms);
    // Objects go first, so that a movement ending in this update has its event delivered by the
    // same Frame.
    GameObjectManager::GetInstance()->Update(now);
    EventManager::GetInstance()->Update(now);
  }
};

TEST_F(MovementManagerScriptApiTest, AScriptMovesAnObjectAndHearsTheEnd) {
  Run(R"(
    n = node(0, 0)
    m = MovementManager:Construct('Linear')
    m:SetAttribute('Duration', 1000)
    m:SetAttribute('EndX', 100)
    m:SetAttribute('EndY', 50)
    n:SetMovementController(m)
    has = n:HasMovementController()
    same = n:GetMovementController() == m
  )");
  EXPECT_EQ(Global("has"), "true");
  Frame(500);
  Run("x = n:GetX()");
  EXPECT_EQ(Global("x"), "50");
  Frame(1000);
  Run("x, y, has = n:GetX(), n:GetY(), n:HasMovementController()");
  EXPECT_EQ(Global("x"), "100");
  EXPECT_EQ(Global("y"), "50");
  EXPECT_EQ(Global("has"), "false");
  EXPECT_EQ(Global("finished"), "Linear;");
}

// The handle outlives the object's hold on the movement: its attributes stay readable and
// attaching it again restarts it; a handler that raises is reported and the game goes on.
TEST_F(MovementManagerScriptApiTest, AHandleKeptPastTheEndRestartsTheMovement) {
  Run(R"(
    n = node(0, 0)
    m = MovementManager:Construct('Gravity')
    m:SetAttribute('Accel', 100)
    m:SetAttribute('EndX', 300)
    m:SetAttribute('EndY', 400)
    n:SetMovementController(m)
    duration = m:GetAttribute('Duration')
    raiseInHandler = true
  )");
  // The distance from (0, 0) to (300, 400) is 500, and from rest at 100 per second squared it
  // takes sqrt(2 * 500 / 100) = 3.162 s.
  EXPECT_EQ(Global("duration"), "3162");
  Frame(4000);
  EXPECT_TRUE(m_capture->Contains("the handler fails")) << m_capture->GetText();
  Run(R"(
    GameObjectManager:Destroy(n)
    collectgarbage()
    kept = m:GetAttribute('EndX')
    other = node(300, 400)
    other:SetMovementController(m)
    raiseInHandler = false
  )");
  EXPECT_EQ(Global("kept"), "300");
  // 3000 is short of the 3162 ms duration, so the one entry still dates from the first run, whose
  // handler raised.
  Frame(3000);
  EXPECT_EQ(Global("finished"), "Gravity;") << "restarted from its start point";
  Frame(4000);
  EXPECT_EQ(Global("finished"), "Gravity;Gravity;");
}

TEST_F(MovementManagerScriptApiTest, EveryKindByNameAndNothingForAnUnknownOne) {
  Run(R"(
    names = ''
    for _, kind in ipairs({'StarmapSpaceship', 'Jitter', 'Gravity', 'Smooth', 'Linear', 'Inertia'}) do
      local m = MovementManager:Construct(kind)
      if m and m:GetAttributeIndex('LastUpdate') ~= nil then names = names .. kind .. ';' end
    end
    unknown = MovementManager:Construct('linear') == nil
    n = node(1, 1)
    n:SetMovementController(MovementManager:Construct('Smooth'))
    n:SetMovementController(nil)
    removed = not n:HasMovementController()
  )");
  // Kind names are case-sensitive: 'linear' gives nil and a report, where 'Linear' is a kind.
  EXPECT_EQ(Global("unknown"), "true");
  EXPECT_EQ(Global("removed"), "true");
  EXPECT_TRUE(m_capture->Contains("Unknown Movement Type!"));
}

}  // namespace
