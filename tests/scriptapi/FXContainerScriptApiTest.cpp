#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "tests/scriptapi/WorldScriptTestSupport.h"
#include "tests/support/Paths.h"
#include "world/FXContainerManager.h"

namespace {

class FXContainerScriptApiTest : public WorldScriptApiTest {
 protected:
  void SetUp() override {
    WorldScriptApiTest::SetUp();
    FXContainerManager::CueOutputs outputs;
    outputs.playSound = [this](const cString& name) { m_sounds.push_back(name.ToUTF8()); };
    FXContainerManager::GetInstance()->SetCueOutputs(outputs);
    Run(R"(
      class 'EndSpecialEffect' (GameEvent)
      function EndSpecialEffect:__init() GameEvent.__init(self, 'EndSpecialEffect') end
      EndSpecialEffect.AttributeDescriptions = AttributeDescriptionList()
      EndSpecialEffect.AttributeDescriptions:AddAttribute('int', 'effect_num', {})
      function ConstructLuaEvent(name)
        if name == 'EndSpecialEffect' then return EndSpecialEffect() end
        return nil
      end
      ended = ''
      function Node:OnEventEndSpecialEffect(event)
        ended = ended .. event:GetAttribute('effect_num') .. ';'
        if raiseAtEnd then error('the end handler fails') end
      end
    )");
  }
  void TearDown() override {
    FXContainerManager::DestroyInstance();
    WorldScriptApiTest::TearDown();
  }
  // The manager's update and the event delivery at the game time plus ms.
  void Frame(std::int32_t ms) {
    const std::int32_t now = xGetGameClock().GetTime() + ms;
    FXContainerManager::GetInstance()->Update(now);
    EventManager::GetInstance()->Update(std::uint32_t(now));
  }
  std::vector<std::string> m_sounds;
};

TEST_F(FXContainerScriptApiTest, ScriptsBuildContainersAndGetTheFamilysResults) {
  Run(R"(
    a = fxc_create_container(1000, 0)
    b = fxc_create_container(500, 3)
    c = fxc_duplicate_container(b)
    text = fxc_add_text(a, 'Font', 'Hello', 1, 2, 1, 0, 1, 5, 0)
    ring = fxc_add_distortion(a, 100, 50, 2)
    ring2 = fxc_add_ring_distortion(a, 100, 50, 2, 10, 10, 0.2, 0.5, 1)
    fxc_add_key(a, text, 500, 9, 10, 20, 2, 0.5, 0.5, 1)
    fxc_add_integer_key(a, text, 500, 3, 7, 1)
    fxc_add_float_key(a, text, 500, 7, 0.25, 1)
    fxc_add_key_vis(a, text, 600, 0)
    fxc_add_key_color(a, text, 700, 1, 0, 0)
    left = fxc_remove_keys(a, text)
    none = fxc_remove_keys(a, 99)
    fxc_add_sound(a, 0, 'One')
    fxc_add_sound(a, 10, 'Two')
    fxc_add_user_sound(1, 2, 3, 4)
    fxc_add_rumble(a, 10, 0, 0.5, 100)
    fxc_add_particles(a, text, 10, 'Smoke', 70000, -1)
    changed = fxc_change_sounds(a, 1, 'Three', 20)
    past = fxc_change_sounds(a, 2, 'Four', 20)
    particlesPast = fxc_change_particles(a, 5, 'Fire', 0, 0, 0, text)
    particles = fxc_change_particles(a, 0, 'Fire', 0, 0, 0, text)
    distortion = fxc_change_distortion(a, ring)
    noDistortion = fxc_change_distortion(a, 77)
    missing = fxc_add_image(99, 'x', 0, 0, 1, 0, 1, 0, 0)
    fxc_change_text(a, text, 'Bye')
    fxc_change_font(a, text, 'Other')
  )");
  EXPECT_EQ(Global("a"), "1");
  EXPECT_EQ(Global("c"), "3");
  EXPECT_EQ(Global("left"), "1");
  EXPECT_EQ(Global("none"), "0");
  EXPECT_EQ(Global("changed"), "1");
  EXPECT_EQ(Global("past"), "2") << "a position equal to the count gives the count";
  EXPECT_EQ(Global("particlesPast"), "1");
  EXPECT_EQ(Global("particles"), "0");
  EXPECT_EQ(Global("distortion"), "1");
  EXPECT_EQ(Global("noDistortion"), "0");
  EXPECT_EQ(Global("missing"), "0");
  EXPECT_TRUE(m_capture->Contains("Wrong key_type for key_value type"));
  // A missing container is logged once by each function, results included.
  for (const char* call :
       {"fxc_change_sounds(42, 0, 'a', 0)", "fxc_remove_keys(42, 1)",
        "fxc_change_particles(42, 0, 'a', 0, 0, 0, 1)", "fxc_change_distortion(42, 1)"}) {
    m_capture->Clear();
    Run(std::string("result = ") + call);
    EXPECT_EQ(Global("result"), "0") << call;
    const std::string log = m_capture->GetText();
    const std::string line = "couldn't find container with id (42)";
    EXPECT_EQ(log.find(line), log.rfind(line)) << call;
    EXPECT_NE(log.find(line), std::string::npos) << call;
  }
  FXContainerData* a = FXContainerManager::GetInstance()->GetContainer(1);
  ASSERT_TRUE(a);
  FXContainerElement* text = FXContainerManager::FindElement(*a, 1);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, cString("Bye"));
  EXPECT_EQ(text->fontName, cString("Other"));
  EXPECT_EQ(a->soundCues[1].name, cString("Three"));
  EXPECT_EQ(a->particleCues[0].name, cString("Fire"));
  const FXContainerElement* ring = FXContainerManager::FindElement(*a, 2);
  const FXContainerElement* ring2 = FXContainerManager::FindElement(*a, 3);
  ASSERT_TRUE(ring && ring2);
  ASSERT_EQ(ring->keyframes.size(), ring2->keyframes.size());
  for (std::size_t i = 0; i < ring->keyframes.size(); ++i) {
    EXPECT_EQ(ring->keyframes[i].keyType, ring2->keyframes[i].keyType);
    EXPECT_EQ(ring->keyframes[i].x, ring2->keyframes[i].x);
    EXPECT_EQ(ring->keyframes[i].ringWidth, ring2->keyframes[i].ringWidth);
    EXPECT_EQ(ring->keyframes[i].centerRadius, ring2->keyframes[i].centerRadius);
  }
}

// A container started on a script object plays, and its end reaches the script's handler
// with "effect_num"; a handler that raises is reported and the game goes on.
TEST_F(FXContainerScriptApiTest, TheEndReachesALuaDefinedParent) {
  Run(R"(
    parent = node(0, 0)
    fx = fxc_create_container(300, 17)
    fxc_add_text(fx, 'Font', 'Pow', 5, 5, 1, 0, 1, 0, 0)
    fxc_add_sound(fx, 0, 'Bang')
    replay = fxc_duplicate_container(fx)
    fxc_start(parent, fx, 10, 20)
    active = fxc_is_active(fx)
    children = parent:GetNumChildren()
    child = parent:GetChild(0)
    raiseAtEnd = true
  )");
  EXPECT_EQ(Global("active"), "true");
  EXPECT_EQ(Global("children"), "1");
  Frame(0);
  EXPECT_EQ(m_sounds, std::vector<std::string>{"Bang"});
  Frame(300);
  EXPECT_EQ(Global("ended"), "17;");
  EXPECT_TRUE(m_capture->Contains("the end handler fails"));
  Run(R"(
    raiseAtEnd = false
    childGOID = child:GetGOID()
    gone = fxc_is_active(fx)
    fxc_start(parent, fx, 0, 0)
    fxc_start(parent, replay, 0, 0)
    fxc_stop(replay, false)
    fxc_start(nil, fxc_duplicate_container(replay), 0, 0)
  )");
  EXPECT_EQ(Global("childGOID"), "-1") << "the handle outlives the element's object";
  EXPECT_EQ(Global("gone"), "false");
  EXPECT_TRUE(m_capture->Contains("couldn't find container with id (1)"));
  Frame(400);
  EXPECT_EQ(Global("ended"), "17;") << "no event after fxc_stop without notice or without parent";
}

// Positions and key values at the ends of the integer range, under every curve: the
// effect plays to its end without overflowing, and the text stays at a finite place.
TEST_F(FXContainerScriptApiTest, ExtremePositionsAndKeysPlayToTheirEnd) {
  Run(R"(
    parent = node(0, 0)
    extremes = {2^31 - 1, -2^31, 0}
    effects = {}
    for _, v in ipairs(extremes) do
      for curve = 0, 5 do
        local fx = fxc_create_container(1000, 9)
        local text = fxc_add_text(fx, 'MenuTitle', 'x', v, 0, 1, 0, 1, 0, 0)
        fxc_add_key(fx, text, 400, 2, -v - 1, v, 1, 0, 1, curve)
        fxc_add_integer_key(fx, text, 800, 0, v, curve)
        fxc_add_integer_key(fx, text, 900, 1, -v - 1, curve)
        fxc_start(parent, fx, v, v)
        effects[#effects + 1] = fx
      end
    end
    child = parent:GetChild(0)
  )");
  for (int ms : {0, 1, 150, 350, 399, 600, 799, 850, 999}) Frame(ms);
  Run("local p = child:GetPos() x = p.x");
  EXPECT_NE(Global("x"), "nan");
  Frame(1000);
  Run("running = 0 for _, fx in ipairs(effects) do if fxc_is_active(fx) then running = running + 1 "
      "end end");
  EXPECT_EQ(Global("running"), "0");
  // Beyond the integer range the call is a script error: nothing is added.
  EXPECT_FALSE(
      Error("fxc_add_text(fxc_create_container(100, 0), 'MenuTitle', 'x', 2^31, 0, 1, 0, 1, 0, 0)")
          .empty());
  EXPECT_FALSE(Error("fxc_start(nil, fxc_create_container(100, 0), 0/0, 0)").empty());
}

// The parent destroyed while its effect runs: the effect's objects go with it, the
// container skips them, and the end finds a parent with no receiver.
TEST_F(FXContainerScriptApiTest, AParentDestroyedWhileItsEffectRuns) {
  Run(R"(
    local parent = node(0, 0)
    fx = fxc_create_container(300, 5)
    fxc_add_text(fx, 'Font', 'Pow', 5, 5, 1, 0, 1, 0, 0)
    fxc_start(parent, fx, 10, 20)
    GameObjectManager:Destroy(parent)
    parent = nil
    collectgarbage()
  )");
  Frame(100);
  Frame(300);
  Run("collectgarbage() active = fxc_is_active(fx)");
  EXPECT_EQ(Global("active"), "false");
  EXPECT_EQ(Global("ended"), "");
  EXPECT_FALSE(Error("fxc_start('no', fx, 0, 0)").empty()) << "wrong types are a script error";
  Run("fxc_stop_all() fxc_stop_all()");
}

// An element's object is destroyed when its container stops; a script object hung under
// it runs its PreDestroy then, and that may stop every container, stop this one again,
// destroy the next element's object or destroy the container's parent. Stopping by
// fxc_stop and by the natural end both go on, and the end is sent once.
TEST_F(FXContainerScriptApiTest, APreDestroyUnderAnElementMayStopEveryContainer) {
  Run(R"(
    class 'Stopper' (Node)
    function Stopper:__init(id) Node.__init(self, id) end
    function Stopper:PreDestroy()
      stops = stops + 1
      if self.action == 'all' then fxc_stop_all()
      elseif self.action == 'self' then fxc_stop(self.fx, true)
      elseif self.action == 'next' and self.next then GameObjectManager:Destroy(self.next)
      elseif self.action == 'parent' then GameObjectManager:Destroy(self.parent) end
      self.next, self.parent = nil, nil
      collectgarbage()
    end
    function ConstructFromClassID(id)
      if id == 'NODE' then return Node(id) end
      if id == 'STOP' then return Stopper(id) end
      return nil
    end
    function effect(parent, action, effectNumber, duration)
      local fx = fxc_create_container(duration, effectNumber)
      for i = 1, 3 do fxc_add_text(fx, 'Font', 'Pow', i, i, 1, 0, 1, 0, 0) end
      fxc_start(parent, fx, 10, 20)
      local count = parent:GetNumChildren()
      for i = 0, count - 1 do
        local s = GameObjectManager:Construct('STOP')
        s.action, s.fx, s.parent = action, fx, parent
        if i + 1 < count then s.next = parent:GetChild(i + 1) end
        parent:GetChild(i):AddChild(s)
      end
      return fx
    end
  )");
  for (const char* action : {"all", "self", "next", "parent"}) {
    for (bool naturalEnd : {false, true}) {
      SCOPED_TRACE(std::string(action) + (naturalEnd ? " at the end" : " by fxc_stop"));
      Run(std::string("stops = 0 ended = '' local parent = node(0, 0) other = node(0, 0)"
                      " fx = effect(parent, '") +
          action + "', 7, 300) bystander = effect(other, 'none', 8, 1000)");
      if (naturalEnd)
        Frame(300);
      else
        Run("fxc_stop(fx, true)");
      Frame(0);
      Run("collectgarbage() active = fxc_is_active(fx) bystanderActive = fxc_is_active(bystander)");
      EXPECT_EQ(Global("active"), "false");
      EXPECT_NE(Global("stops"), "0");
      EXPECT_EQ(Global("bystanderActive"), std::string(action) == "all" ? "false" : "true");
      EXPECT_EQ(Global("ended"), std::string(action) == "parent" ? "" : "7;")
          << "the end is sent once, to a parent still in the game";
      Run("fxc_stop_all() GameObjectManager:Destroy(other) other = nil collectgarbage()");
    }
  }
}

// Two containers end in one update and the first one's PreDestroy stops every container:
// the second is stopped by that, without an end of its own, and not looked for again.
TEST_F(FXContainerScriptApiTest, AStopOfAllWhileSeveralEndEndsEachOnce) {
  Run(R"(
    class 'AllStopper' (Node)
    function AllStopper:__init(id) Node.__init(self, id) end
    function AllStopper:PreDestroy() fxc_stop_all() end
    function ConstructFromClassID(id)
      if id == 'NODE' then return Node(id) end
      if id == 'ALLS' then return AllStopper(id) end
      return nil
    end
    parent = node(0, 0)
    first = fxc_create_container(300, 7)
    second = fxc_create_container(300, 8)
    for _, fx in ipairs({first, second}) do
      fxc_add_text(fx, 'Font', 'Pow', 0, 0, 1, 0, 1, 0, 0)
      fxc_start(parent, fx, 0, 0)
    end
    parent:GetChild(0):AddChild(GameObjectManager:Construct('ALLS'))
  )");
  m_capture->Clear();
  Frame(300);
  Frame(0);
  Run("active = fxc_is_active(first) or fxc_is_active(second) children = parent:GetNumChildren()");
  EXPECT_EQ(Global("active"), "false");
  EXPECT_EQ(Global("children"), "0");
  EXPECT_EQ(Global("ended"), "7;");
  EXPECT_FALSE(m_capture->Contains("couldn't find container")) << m_capture->GetText();
  Run("GameObjectManager:Destroy(parent) parent = nil collectgarbage()");
}

// Containers that PreDestroy scripts start while every container is being stopped: each
// is stopped by that stop or left running and reachable by its id, and once those are
// stopped too the world holds what it held before. The scripts also stop every container
// themselves, or the container being stopped, after their start.
TEST_F(FXContainerScriptApiTest, ContainersStartedWhileAllAreStoppedAreStoppedOrLeftReachable) {
  Run(R"(
    class 'Starter' (Node)
    function Starter:__init(id) Node.__init(self, id) end
    function Starter:PreDestroy()
      local fx = fxc_create_container(100000, 0)
      fxc_add_text(fx, 'Font', 'One', 1, 1, 1, 0, 1, 0, 0)
      fxc_add_text(fx, 'Font', 'Two', 2, 2, 1, 0, 1, 0, 0)
      fxc_start(home, fx, 0, 0)
      started[#started + 1] = fx
      if action == 'stop all' then fxc_stop_all()
      elseif action == 'stop the stopped' then fxc_stop(self.fx, false) end
    end
    function ConstructFromClassID(id)
      if id == 'NODE' then return Node(id) end
      if id == 'STRT' then return Starter(id) end
      return nil
    end
  )");
  const auto objects = [] { return GameObjectManager::GetInstance()->GetNumObjects(); };
  for (const char* action : {"start", "stop all", "stop the stopped"}) {
    SCOPED_TRACE(action);
    Run(std::string("action = '") + action +
        "' started = {} home = node(0, 0) parent = node(0, 0)");
    const int before = objects();
    Run(R"(
      fx = fxc_create_container(100000, 0)
      for i = 1, 10 do fxc_add_text(fx, 'Font', 'Pow', i, i, 1, 0, 1, 0, 0) end
      fxc_start(parent, fx, 0, 0)
      for i = 0, parent:GetNumChildren() - 1 do
        local s = GameObjectManager:Construct('STRT')
        s.fx = fx
        parent:GetChild(i):AddChild(s)
      end
      fxc_stop_all()
      collectgarbage()
      running = 0
      for _, id in ipairs(started) do
        if fxc_is_active(id) then running = running + 1 end
      end
      count, children, outerActive = #started, home:GetNumChildren(), fxc_is_active(fx)
    )");
    EXPECT_EQ(Global("count"), "10");
    EXPECT_EQ(Global("outerActive"), "false");
    const int running = std::stoi(Global("running"));
    if (std::string(action) == "stop all")
      EXPECT_EQ(running, 0) << "each start is stopped by the next script's stop";
    else
      EXPECT_EQ(running, 10) << "left running";
    // Every object the starts made is a running container's, reachable by its id.
    EXPECT_EQ(objects(), before + 2 * running);
    EXPECT_EQ(std::stoi(Global("children")), 2 * running);
    Run("for _, id in ipairs(started) do fxc_stop(id, false) end collectgarbage()"
        " left = home:GetNumChildren()");
    EXPECT_EQ(objects(), before);
    EXPECT_EQ(Global("left"), "0");
    Run("fxc_stop_all() GameObjectManager:Destroy(home) GameObjectManager:Destroy(parent)"
        " home, parent = nil, nil collectgarbage()");
  }
}

}  // namespace

namespace {

// The demo's effect script, run from the source tree: its template plays through
// duplicates, and each play ends with "EndSpecialEffect" 1 at the parent.
TEST_F(WorldScriptApiTest, TheDemoBurstPlaysTwiceFromItsTemplate) {
  Run(std::string("dofile('") + vantrelltest::SourceDir() +
      "/demo/Assets/Scripts/Effects/DemoBurst.lua')");
  Run(R"(
    ended = ''
    function Node:OnEventEndSpecialEffect(event) ended = ended .. event:GetAttribute('effect_num') .. ';' end
    parent = node(0, 0)
    first = PlayDemoBurst(parent, 100, 100)
    second = PlayDemoBurst(parent, 200, 100)
    children = parent:GetNumChildren()
  )");
  EXPECT_EQ(Global("children"), "6");
  const std::int32_t now = xGetGameClock().GetTime();
  for (std::int32_t t : {0, 600, 1200}) {
    FXContainerManager::GetInstance()->Update(now + t);
    EventManager::GetInstance()->Update(std::uint32_t(now + t));
  }
  EXPECT_EQ(Global("ended"), "1;1;");
  FXContainerManager::DestroyInstance();
}

}  // namespace
