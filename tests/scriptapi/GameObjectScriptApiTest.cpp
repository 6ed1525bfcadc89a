/*
 * Checks game objects whose class is written in Lua, from both sides of the boundary. C++ asks the
 * manager for a class code, the script's ConstructFromClassID builds the instance, and events
 * queued for the object run the Lua method named after them on the next Update. The tests follow
 * who owns an object: handles keep its memory, while the manager or a parent keeps its script
 * instance alive. A second fixture adds an attribute list to the script class and checks how
 * values convert on their way in and out. Results are mostly left in Lua globals and read back,
 * and m_capture holds the reports.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>
#include <luabind/shared_ptr_converter.hpp>

#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectMovement.h"
#include "net/CommsSystem.h"
#include "net/MPAddress.h"
#include "script/LuaHost.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/LuaGameObject.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/game/NetworkPeers.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"
#include "tests/support/HeapInUse.h"

namespace {
// An event with nothing but its name, which is what selects OnEventPoke and MutateEventPoke on the
// receiving object.
class PokeEvent : public GameEvent {
 public:
  PokeEvent() : GameEvent(cString("Poke")) {}
};

// The Lua host with the game-object bindings, a script class "Crate" derived
// from GameObject and the script constructor that knows it.
class GameObjectScriptApiTest : public LuaWorldTest {
 public:
  using LuaHostTest::Run;

  void SetUp() override {
    LuaWorldTest::SetUp();
    EventManager::GetInstance()->RegisterEvent(
        cString("Poke"), [] { return boost::intrusive_ptr<GameEvent>(new PokeEvent()); });
    // The four outcomes of ConstructFromClassID are used by different tests: a full class, a class
    // without attribute descriptions, an error, and nil for an unknown code. OnEventPoke and
    // PreDestroy log the GOID, so the globals "events" and "destroyed" show which object ran and
    // in what order.
    Run(R"(
      class 'Crate' (GameObject)
      function Crate:__init(id) GameObject.__init(self, id) end
      Crate.AttributeDescriptions = AttributeDescriptionList()
      function Crate:OnEventPoke(event) events = (events or '') .. event:GetName() .. self:GetGOID() .. ';' end
      function Crate:PreDestroy() destroyed = (destroyed or '') .. self:GetGOID() .. ';' end

      class 'Bare' (GameObject)
      function Bare:__init(id) GameObject.__init(self, id) end

      function ConstructFromClassID(id)
        if id == 'CRAT' then return Crate(id) end
        if id == 'BARE' then return Bare(id) end
        if id == 'FAIL' then error('no such class') end
        return nil
      end
    )");
  }

  // Only queues the event. The handler runs at the next EventManager Update, so a test must call
  // that before it looks at "events".
  void Poke(const boost::intrusive_ptr<GameObject>& object) {
    SendEventToObject(EventManager::GetInstance()->ConstructEvent(cString("Poke")), object);
  }

  GameObjectManager& Manager() { return *GameObjectManager::GetInstance(); }
};

TEST_F(GameObjectScriptApiTest, ScriptClassIsConstructedHandlesEventsAndRunsPreDestroy) {
  boost::intrusive_ptr<GameObject> crate = Manager().ConstructObject(ClassID("CRAT"));
  ASSERT_TRUE(crate);
  EXPECT_EQ(0, crate->GetGOID());
  EXPECT_EQ(ClassID("CRAT"), crate->GetClassID());
  EXPECT_EQ(3, crate->RefCnt());  // the manager, this test and the script instance
  EXPECT_NE(nullptr, dynamic_cast<LuaGameObject*>(crate.get()));

  Poke(crate);
  Poke(crate);
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ("Poke0;Poke0;", GlobalText("events"));

  lua_gc(m_L, LUA_GCCOLLECT, 0);  // the object keeps its script instance alive
  Manager().DestroyObject(crate);
  EXPECT_EQ("0;", GlobalText("destroyed"));
  // The test's own pointer still keeps the memory valid after the destruction, so the object can
  // be asked and answers -1.
  EXPECT_EQ(-1, crate->GetGOID());
  Poke(crate);  // no receiver any more
  EventManager::GetInstance()->Update(1);
  EXPECT_EQ("Poke0;Poke0;", GlobalText("events"));
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

// A script replaces its class's attribute list after objects and events of the class were
// made, and the old list is collected: those keep the attributes they were made with,
// while what the class makes afterwards has the new list's.
TEST_F(GameObjectScriptApiTest, ObjectsAndEventsKeepTheListTheyWereMadeWith) {
  // replaceAndRead makes ten objects or events under a list with 'a' and 'b', then swaps in a list
  // with only 'z'. The collections free the first list if nothing holds it, and the 200 new lists
  // are there to reuse such memory, so a stale pointer would read wrong data. An attribute's
  // default is its own name, so an untouched 'z' reads as "z".
  Run(R"(
    class 'Listed' (GameObject)
    function Listed:__init(id) GameObject.__init(self, id) end
    class 'ListedEvent' (GameEvent)
    function ListedEvent:__init() GameEvent.__init(self, 'ListedEvent') self:InitAttributes() end
    function ListedEvent:do_OnReceive() received = self:GetAttribute('a') .. self:GetAttribute('b') end
    function ListedEvent:do_PostMutate() error('mutate hook broke') end
    function listWith(names)
      local list = AttributeDescriptionList()
      for _, name in ipairs(names) do list:AddAttribute('string', name, { default = name }) end
      return list
    end
    makers = {
      object = { class = Listed, make = function() return GameObjectManager:ConstructLocal('LIST') end },
      event = { class = ListedEvent, make = function() return ListedEvent() end },
    }
    function ConstructFromClassID(id) return Listed(id) end
    function replaceAndRead(kind)
      local maker = makers[kind]
      maker.class.AttributeDescriptions = listWith({ 'a', 'b' })
      local old = {}
      for i = 1, 10 do old[i] = maker.make() old[i]:SetAttribute('a', 'kept' .. i) end
      maker.class.AttributeDescriptions = listWith({ 'z' })
      for _ = 1, 4 do collectgarbage('collect') end
      local junk = {}
      for i = 1, 200 do junk[i] = listWith({ 'j' .. i }) end
      old[1]:SetAttribute('b', 'after')
      local fresh = maker.make()
      return old[1]:GetAttribute('a') .. ' ' .. old[1]:GetAttribute('b') .. ' ' ..
             old[10]:GetAttribute('a') .. ' ' .. tostring(fresh:HasAttribute('a')) .. ' ' ..
             fresh:GetAttribute('z'), old[1]
    end
  )");
  // The expected text reads in order: 'a' of the first item, its 'b' set after the swap, 'a' of
  // the tenth, the fresh item's lack of 'a', and the fresh item's default for 'z'.
  for (const char* kind : {"object", "event"}) {
    SCOPED_TRACE(kind);
    Run(std::string("seen, kept = replaceAndRead('") + kind + "')");
    EXPECT_EQ(GlobalText("seen"), "kept1 after kept10 false z");
  }
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  // The kept event is delivered with the values of its own list, past a hook that fails.
  m_capture->Clear();
  // The script drops its reference and collects right after sending, so the queue alone must keep
  // the event and its list alive until Update. do_PostMutate raises an error, and do_OnReceive
  // still runs and joins "kept1" and "after".
  Run("GameEventManager:Send(kept) kept = nil collectgarbage('collect')");
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ(GlobalText("received"), "kept1after");
  EXPECT_TRUE(m_capture->Contains("mutate hook broke"));
}

TEST_F(GameObjectScriptApiTest, ScriptsConstructFindAndDestroyObjects) {
  // Destroy(nil) is part of the check: it must pass without an error, or the lines after it would
  // not run and "gone" would stay unset.
  Run(R"(
    local crate = GameObjectManager:Construct('CRAT')
    goid = crate:GetGOID()
    same = GameObjectManager:GetGameObject(goid) == crate
    classText = ClassIDToString(crate:GetClassID())
    GameObjectManager:Destroy(crate)
    GameObjectManager:Destroy(nil)
    gone = GameObjectManager:GetGameObject(goid) == nil
  )");
  EXPECT_EQ("0", GlobalText("goid"));
  lua_getglobal(m_L, "same");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_getglobal(m_L, "gone");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 2);
  EXPECT_EQ("CRAT", GlobalText("classText"));
  EXPECT_EQ("0;", GlobalText("destroyed"));
  EXPECT_EQ(0, Manager().GetNumObjects());
}

TEST_F(GameObjectScriptApiTest, ConstructorWithoutAnObjectIsReportedAndNothingCrashes) {
  // 'NONE' makes the script return nil and 'FAIL' makes it raise an error. Both end in a null
  // object and the same two reports, while the script's own message appears only for 'FAIL'.
  for (const char* id : {"NONE", "FAIL"}) {
    m_capture->Clear();
    EXPECT_FALSE(Manager().ConstructObject(ClassID(id))) << id;
    EXPECT_TRUE(m_capture->Contains("ConstructFromClassID")) << m_capture->GetText();
    EXPECT_TRUE(m_capture->Contains(std::string("Couldnt resolve GameObject type for id ") + id));
  }
  // The capture is cleared at the start of each round, so this looks at the reports of 'FAIL', the
  // last one.
  EXPECT_TRUE(m_capture->Contains("no such class")) << m_capture->GetText();
  Run("nothing = GameObjectManager:ConstructLocal('NONE')");
  EXPECT_EQ("nil", GlobalText("nothing"));
  EXPECT_EQ(0, Manager().GetNumObjects());
}

TEST_F(GameObjectScriptApiTest, ClassWithoutAttributeDescriptionsIsReported) {
  // The missing table is reported but does not stop the construction: the object exists and can be
  // sent events.
  boost::intrusive_ptr<GameObject> bare = Manager().ConstructObject(ClassID("BARE"));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(m_capture->Contains("Lua Class does not have AttributeDescriptions table"));
  EXPECT_TRUE(m_capture->Contains("Class didnt set any attributes"));
  Poke(bare);  // no handler: dropped without a report
  m_capture->Clear();
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ(0, m_capture->CountAsserts());
}

TEST_F(GameObjectScriptApiTest, FailingHandlerIsReportedAndTheNextEventArrives) {
  // The counter makes only the first call fail, so a count of 2 proves that the second event was
  // still delivered. The number stored in MutateEventPoke stands where a function would be looked
  // up.
  Run(R"(
    function Crate:OnEventPoke(event)
      calls = (calls or 0) + 1
      if calls == 1 then error('handler broke') end
    end
    Crate.MutateEventPoke = 12
  )");
  boost::intrusive_ptr<GameObject> crate = Manager().ConstructObject(ClassID("CRAT"));
  Poke(crate);
  Poke(crate);
  EventManager::GetInstance()->Update(0);
  EXPECT_TRUE(m_capture->Contains("handler broke"));
  // A failing event handler is reported without this phrase, unlike a failing PreDestroy, whose
  // report does contain it.
  EXPECT_FALSE(m_capture->Contains("When calling function")) << m_capture->GetText();
  EXPECT_EQ("2", GlobalText("calls"));

  boost::intrusive_ptr<GameEvent> event =
      EventManager::GetInstance()->ConstructEvent(cString("Poke"));
  m_capture->Clear();
  crate->MutateEvent(event);  // a field that is not a function is ignored
  EXPECT_EQ(0, m_capture->CountAsserts());
}

// Events reach the method named after them, whatever the name (long, past ASCII) and
// whether a handler fails; and events of as many new names as a script or a peer makes
// leave nothing of those names behind once delivered.
TEST_F(GameObjectScriptApiTest, EventsOfAnyNameReachTheirHandlersAndLeaveNothingBehind) {
  // "long" is 'Long' 250 times, 1000 bytes. deliver calls MutateEvent at once for each name but
  // only queues the event itself, so the mutate handlers run before Update and the OnEvent
  // handlers during it.
  Run(R"(
    class 'Named' (GameEvent)
    function Named:__init(name) GameEvent.__init(self, name) self:InitAttributes() end
    Named.AttributeDescriptions = AttributeDescriptionList()
    long = string.rep('Long', 250)
    seen = ''
    local function note(text) return function(self, event) seen = seen .. text .. ';' end end
    Crate['OnEventTick'] = note('tick')
    Crate['MutateEventTick'] = note('mutate tick')
    Crate['OnEventSchön'] = note('schön')
    Crate['OnEvent' .. long] = note('long')
    Crate['OnEventBoom'] = function() error('boom handler broke') end
    crate = GameObjectManager:Construct('CRAT')
    function deliver(names)
      for _, name in ipairs(names) do
        local event = Named(name)
        crate:MutateEvent(event)
        GameEventManager:Send(event, crate)
      end
    end
  )");
  // (the events sent, in order, and the handlers they reach)
  const struct {
    // A Lua table of event names, pasted into the call of deliver.
    const char* names;
    // The notes left by the handlers, in order. The second case expects none: names are matched
    // with their case, and a name that already starts with OnEvent gets the prefix again and so
    // does not reach the handler for 'Tick'.
    const char* seen;
  } cases[] = {
      {"{'Tick'}", "mutate tick;tick;"},
      {"{'Tock', 'tick', 'OnEventTick'}", ""},
      {"{'Schön', long}", "schön;long;"},
      {"{'Boom', 'Tick'}", "mutate tick;tick;"},
  };
  // In the last case the handler for 'Boom' raises an error and leaves no note, and 'Tick' after
  // it is still delivered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    Run(std::string("seen = '' deliver(") + c.names + ")");
    EventManager::GetInstance()->Update(0);
    EXPECT_EQ(GlobalText("seen"), c.seen);
  }
  EXPECT_TRUE(m_capture->Contains("boom handler broke"));

  // 200 names of 64 KB each, none with a handler: kept, they would hold about 25 MB.
  const auto deliverNewNames = [this](int first) {
    // The number at the end makes each name unique. The second round starts at 1000 and so shares
    // no name with the first, which used 0 to 199.
    Run("local names = {} for i = " + std::to_string(first) + ", " + std::to_string(first + 199) +
        " do names[#names + 1] = string.rep('n', 65536) .. i end deliver(names)");
    EventManager::GetInstance()->Update(0);
    // Collects the script's own strings, so that what still counts as in use was kept by the
    // delivery.
    lua_gc(m_L, LUA_GCCOLLECT, 0);
  };
  deliverNewNames(0);  // the first round sizes the queues and tables it uses
  const std::size_t before = HeapBytesInUse();
  deliverNewNames(1000);
  const std::size_t after = HeapBytesInUse();
  // The allowance is 2 MB, the size of 32 such names, so keeping even a single copy of each of the
  // 200 would go far beyond it.
  EXPECT_LT(after, before + (2u << 20)) << "bytes in use grew from " << before << " to " << after;
}

TEST_F(GameObjectScriptApiTest, ClientMayNotCreateOrDestroyHostObjects) {
  // A searching peer is in network mode and not the host.
  test::InProcessNetwork network;
  ASSERT_EQ(0, CommsSystem::GetInstance()->FindGames(
                   ConnectionType::TCPIP, cString(),
                   [](const cString&, std::int16_t, std::int16_t, boost::weak_ptr<MPAddress>) {}));
  ASSERT_FALSE(CommsSystem::GetInstance()->IsSinglePlayerGame());
  ASSERT_FALSE(CommsSystem::GetInstance()->IsHost());
  // Construction from C++ is open to a client, unlike the script's Construct. The entry for host
  // GOID 7 then marks the object as the host's, which is what makes the script's Destroy refuse
  // it.
  boost::intrusive_ptr<GameObject> replica = Manager().ConstructObject(ClassID("CRAT"));
  Manager().AddHostGOID(7, replica->GetGOID());
  luabind::globals(m_L)["replica"] = replica.get();

  Run(R"(
    made = GameObjectManager:Construct('CRAT') == nil
    GameObjectManager:Destroy(replica)
  )");
  EXPECT_TRUE(m_capture->Contains("Attempted to create an object in LUA as client!"));
  EXPECT_TRUE(m_capture->Contains("Attempted to destroy a non-local object in LUA as client!"));
  lua_getglobal(m_L, "made");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 1);
  // One object is left, the replica: the refused Construct added nothing and the refused Destroy
  // removed nothing.
  EXPECT_EQ(1, Manager().GetNumObjects());
  EXPECT_EQ(0, replica->GetGOID());

  // A client's own local object is its own to destroy.
  m_capture->Clear();
  // This object has no host GOID entry, so the client may destroy it and nothing is reported.
  Run("GameObjectManager:Destroy(GameObjectManager:ConstructLocal('CRAT'))");
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  EXPECT_EQ(1, Manager().GetNumObjects());
}

TEST_F(GameObjectScriptApiTest, HostAnnouncesWhatItCreatesAndDestroys) {
  test::InProcessNetwork network;
  // Starts at 1 so that the 0 checked below can only have come from the callback of CreateGame.
  std::int16_t hosted = 1;
  CommsSystem::GetInstance()->CreateGame([&hosted](std::int16_t r) { hosted = r; },
                                         ConnectionType::TCPIP, cString("Crates"), cString("h"),
                                         cString(), 4);
  ASSERT_EQ(0, hosted);
  Run("crate = GameObjectManager:Construct('CRAT')");
  // On the host, Construct also enters the new object in the table of host GOIDs, here 0 for 0.
  // The lookups from the script rely on that entry, and Destroy removes it again.
  EXPECT_EQ(0, Manager().FindHostGOID(0));
  Run(R"(
    host = get_hostID_from_objectID(crate:GetGOID())
    found = get_object_from_hostID(0) == crate
    missing = get_object_from_hostID(-1) == nil and get_object_from_hostID(5) == nil
    GameObjectManager:Destroy(crate)
  )");
  EXPECT_EQ("0", GlobalText("host"));
  lua_getglobal(m_L, "found");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_getglobal(m_L, "missing");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 2);
  EXPECT_EQ(-1, Manager().FindHostGOID(0));
}

TEST_F(GameObjectScriptApiTest, ClassCodesFromNumbersAndStrings) {
  // A code holds its first character in the lowest byte: 'P', 'Q', 'R', 'S' are 0x50 to 0x53,
  // giving 0x53525150, which is 1397903696. The constructor of Crate takes the number as well as
  // the text.
  Run(R"(
    a = GetClassID('PQRS')
    b = GetClassID(1397903696)
    text = ClassIDToString(GetClassID('FFXT'))
    local crate = Crate(1397903696)
    crateText = ClassIDToString(crate:GetClassID())
  )");
  EXPECT_EQ("1397903696", GlobalText("a"));
  EXPECT_EQ("1397903696", GlobalText("b"));
  EXPECT_EQ("FFXT", GlobalText("text"));
  EXPECT_EQ("PQRS", GlobalText("crateText"));
  m_capture->Clear();
  // A table is neither a number nor a string: it is reported and yields code 0, without a script
  // error.
  Run("bad = GetClassID({})");
  EXPECT_TRUE(m_capture->Contains("bad ClassID"));
  EXPECT_EQ("0", GlobalText("bad"));
}

TEST_F(GameObjectScriptApiTest, ObjectMethodsFromScripts) {
  // ConstructFromClassID returns nil for 'FFXT', so that child is made by the engine. GetChild
  // counts from 0, so with two children index 2 is the first one out of range and gives nil along
  // with a report. SetPos takes a pair by position as well as by the keys x and y.
  Run(R"(
    local parent = GameObjectManager:Construct('CRAT')
    local child = GameObjectManager:Construct('CRAT')
    local fx = GameObjectManager:Construct('FFXT')
    parent:AddChild(child)
    parent:AddChild(fx)
    count = parent:GetNumChildren()
    childIsChild = parent:GetChild(0) == child
    fxCursor = tostring(parent:GetChild(1):CanCursorInteract())
    badChild = parent:GetChild(2) == nil
    parentOk = child:GetParent() == parent
    child:SetPos({3, 4})
    local p = child:GetPos()
    pos = p.x .. ',' .. p.y
    child:SetPos({x = 5, y = 6})
    pos2 = child:GetX() .. ',' .. child:GetY()
    equal = (child == child) and not (child == parent)
    parent:RemoveChild(child)
    count2 = parent:GetNumChildren()
  )");
  EXPECT_EQ("2", GlobalText("count"));
  EXPECT_EQ("false", GlobalText("fxCursor"));
  EXPECT_EQ("3,4", GlobalText("pos"));
  EXPECT_EQ("5,6", GlobalText("pos2"));
  EXPECT_EQ("1", GlobalText("count2"));
  for (const char* name : {"childIsChild", "badChild", "parentOk", "equal"}) {
    lua_getglobal(m_L, name);
    EXPECT_TRUE(lua_toboolean(m_L, -1)) << name;
    lua_pop(m_L, 1);
  }
  EXPECT_TRUE(m_capture->Contains("child index out of range"));
}
// ---------------------------------------------------------------------------
// The ownership rule at the script boundary: a script handle keeps the
// object's memory; destruction ends its life in the game only.

// A destroyed object answers as one: GOID -1, no parent, no children, out of
// the manager; and a later object never shows through an old handle.
void ExpectDestroyedHandle(lua_State* L, const std::string& name) {
  // Builds a chunk around the global called "name". The first half of "answers" asks the handle
  // itself; the second asks again after a collection and a new object, which would show up here if
  // it had taken the old one's memory or identity. The new object is destroyed at the end, so the
  // object count is as before.
  const std::string check = "local o = " + name + R"(
    answers = tostring(o:GetGOID()) .. ',' .. tostring(o:GetParent()) .. ',' .. o:GetNumChildren()
    collectgarbage('collect')
    local newer = GameObjectManager:ConstructLocal('CRAT')
    answers = answers .. ';' .. o:GetGOID() .. ',' .. tostring(o == newer)
    GameObjectManager:Destroy(newer)
  )";
  // The assertion ends only this helper, not the calling test, when the chunk fails.
  ASSERT_EQ(0, luaL_dostring(L, check.c_str())) << lua_tostring(L, -1);
  lua_getglobal(L, "answers");
  EXPECT_STREQ("-1,nil,0;-1,false", lua_tostring(L, -1)) << name;
  lua_pop(L, 1);
}

TEST_F(GameObjectScriptApiTest, HandlesOutliveEveryDestruction) {
  // Script-made and engine-made ("FFXT") objects, each with a child, and
  // destroyed by a script, by the host's "GODtor", by DestroyHostObjects and
  // by the manager's shutdown (last: the script global keeps the manager).
  const struct {
    // Shown by the trace when a case fails.
    const char* name;
    // A script line that must leave the object in the global "keep". The shared steps below then
    // give it a child.
    const char* make;
    // Ends the object's life in one of the ways under test. It gets the fixture and the GOID of
    // "keep"; the cases that act through the host's numbering need that GOID to add a host entry.
    std::function<void(GameObjectScriptApiTest&, GOID)> destroy;
  } cases[] = {
      {"script Destroy", "keep = GameObjectManager:Construct('CRAT')",
       [](GameObjectScriptApiTest& t, GOID) { t.Run("GameObjectManager:Destroy(keep)"); }},
      {"script Destroy of FFXT", "keep = GameObjectManager:Construct('FFXT')",
       [](GameObjectScriptApiTest& t, GOID) { t.Run("GameObjectManager:Destroy(keep)"); }},
      {"GODtor", "keep = GameObjectManager:ConstructLocal('CRAT')",
       [](GameObjectScriptApiTest& t, GOID goid) {
         // Maps host GOID 40 to the object, as a client would hold it, then has the event resolve
         // 40 back to it. OnReceive is called directly, so the effect does not wait for the queue.
         t.Manager().AddHostGOID(40, goid);
         boost::intrusive_ptr<GameEvent> event =
             EventManager::GetInstance()->ConstructEvent(cString("GODtor"));
         event->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(40)));
         event->OnReceive();
       }},
      {"DestroyHostObjects", "keep = GameObjectManager:ConstructLocal('FFXT')",
       [](GameObjectScriptApiTest& t, GOID goid) {
         // Only the parent is given a host entry. The child has none and must go because its
         // parent goes, as the object count of 0 below confirms.
         t.Manager().AddHostGOID(41, goid);
         t.Manager().DestroyHostObjects();
       }},
      {"manager shutdown", "keep = GameObjectManager:Construct('CRAT')",
       [](GameObjectScriptApiTest&, GOID) { GameObjectManager::DestroyInstance(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.make);
    // The child is also kept in a global, so its handle is checked after the parent's destruction
    // just like the parent's own.
    Run("keep:AddChild(GameObjectManager:ConstructLocal('CRAT')) child = keep:GetChild(0)");
    lua_getglobal(m_L, "keep");
    // Read through the C++ pointer behind the handle while the object is still alive, since
    // afterwards the GOID is -1.
    const GOID goid =
        luabind::object_cast<GameObject*>(luabind::object(luabind::from_stack(m_L, -1)))->GetGOID();
    lua_pop(m_L, 1);
    ASSERT_NE(-1, goid);
    c.destroy(*this, goid);
    // Asks HasInstance first, because calling Manager() after the shutdown would bring a new
    // manager into being.
    EXPECT_EQ(0, GameObjectManager::HasInstance() ? Manager().GetNumObjects() : 0);
    if (GameObjectManager::HasInstance()) {
      ExpectDestroyedHandle(m_L, "keep");
      ExpectDestroyedHandle(m_L, "child");
    } else {
      // ExpectDestroyedHandle constructs a new object and so needs a live manager. After the
      // shutdown only the GOIDs of the two handles are read.
      Run("collectgarbage('collect') goid = keep:GetGOID() .. ',' .. child:GetGOID()");
      EXPECT_EQ("-1,-1", GlobalText("goid"));
    }
    // Lets go of both handles, so that the next case starts with no object of this one.
    Run("keep = nil child = nil collectgarbage('collect')");
  }
}

TEST_F(GameObjectScriptApiTest, KeptHandlesSurviveTheStateClosingAfterTheManager) {
  // Odd entries are engine-made and even ones script-made. Entry 3 is destroyed alone and entry 4
  // takes its child 5 with it, which leaves 1, its child 2, and 6 for the manager's shutdown.
  // Entry 7 comes straight from the script constructor and was never in the manager.
  Run(R"(
    kept = {}
    for i = 1, 6 do kept[i] = GameObjectManager:Construct(i % 2 == 0 and 'CRAT' or 'FFXT') end
    kept[7] = Crate('CRAT')
    kept[1]:AddChild(kept[2])
    kept[4]:AddChild(kept[5])
    GameObjectManager:Destroy(kept[3])
    GameObjectManager:Destroy(kept[4])
    collectgarbage('collect')
  )");
  GameObjectManager::DestroyInstance();
  // Every handle, whether its object was destroyed before the manager or by its shutdown,
  // answers as a destroyed object.
  Run(R"(
    answers = ''
    for i = 1, 7 do
      local o = kept[i]
      answers = answers .. o:GetGOID() .. ',' .. tostring(o:GetParent()) .. ',' .. o:GetNumChildren() .. ';'
    end
  )");
  std::string destroyed;
  for (int i = 0; i < 7; ++i) destroyed += "-1,nil,0;";
  EXPECT_EQ(destroyed, GlobalText("answers"));
  // The state closes with every handle still in "kept": each releases its object once.
  LuaHost::DestroyInstance();
  m_L = nullptr;
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(GameObjectScriptApiTest, ObjectsMadeByScriptConstructorsAreSharedWithTheEngine) {
  // The field "tag" lives only in the Lua instance. The script drops its reference and collects,
  // so reading 'kept' back through GetChild proves that the parent keeps that same instance, not
  // just the C++ object.
  Run(R"(
    GameObjectManager:Destroy(Crate('CRAT'))

    parent = GameObjectManager:Construct('CRAT')
    local c = Crate('CRAT')
    c.tag = 'kept'
    parent:AddChild(c)
    c = nil
    collectgarbage('collect')
    tag = parent:GetChild(0).tag
    childParent = parent:GetChild(0):GetParent() == parent

    local poke = GameEventManager:Construct('Poke')
    GameEventManager:Send(poke, Crate('CRAT'))
    GameEventManager:Send(poke, parent:GetChild(0))
    collectgarbage('collect')
  )");
  // Delivers both sends. OnEventPoke would have set "events", and it is still nil afterwards, so
  // the handler ran on neither target, the child included.
  EventManager::GetInstance()->Update(0);
  Run("collectgarbage('collect')");
  EXPECT_EQ("kept", GlobalText("tag"));
  lua_getglobal(m_L, "childParent");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 1);
  // Only the object that is in the manager's hands receives the event; the
  // other was never added, so it has no receiver.
  EXPECT_EQ("nil", GlobalText("events"));
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(GameObjectScriptApiTest, ScriptInstanceLivesWhileTheEngineHoldsTheObjectAndNoLonger) {
  // The table holds its values weakly and so does not keep the instances alive. "loose" has no
  // other holder and is gone after the first collection, while the manager keeps "managed", which
  // in turn keeps "child". Destroying the parent frees both, and the second collection picks up
  // what the first one's finalizers released.
  Run(R"(
    weak = setmetatable({}, {__mode = 'v'})
    weak.managed = GameObjectManager:Construct('CRAT')
    weak.child = Crate('CRAT')
    weak.managed:AddChild(weak.child)
    weak.loose = Crate('CRAT')
    collectgarbage('collect')
    held = tostring(weak.managed ~= nil) .. tostring(weak.child ~= nil) .. tostring(weak.loose ~= nil)
    GameObjectManager:Destroy(weak.managed)
    collectgarbage('collect')
    collectgarbage('collect')
    freed = tostring(weak.managed == nil) .. tostring(weak.child == nil)
  )");
  // Held by the manager and by a parent: kept; held by nobody: collected.
  EXPECT_EQ("truetruefalse", GlobalText("held"));
  // Destroyed and no longer held: the instance and the object go together.
  EXPECT_EQ("truetrue", GlobalText("freed"));
}

TEST_F(GameObjectScriptApiTest, ManagerHandlesKeptPastShutdownReachTheLiveManagers) {
  Run(R"(
    keptObjects = GameObjectManager
    keptEvents = GameEventManager
    crate = GameObjectManager:Construct('CRAT')
  )");
  // The shutdown's order: the event manager, then the object manager.
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  // Event classes are registered with an instance; the engine registers them anew.
  EventManager::GetInstance()->RegisterEvent(
      cString("Poke"), [] { return boost::intrusive_ptr<GameEvent>(new PokeEvent()); });
  // The kept handles lead to whichever manager is live now. The new object manager counts from 0
  // again, so "fresh" has GOID 0, while the old crate stays at -1 and is not confused with it.
  Run(R"(
    local fresh = keptObjects:ConstructLocal('CRAT')
    answers = fresh:GetGOID() .. ',' .. crate:GetGOID() .. ',' ..
              tostring(keptObjects:GetGameObject(0) == fresh)
    keptEvents:Send(keptEvents:Construct('Poke'), fresh)
  )");
  EXPECT_EQ("0,-1,true", GlobalText("answers"));
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ("Poke0;", GlobalText("events"));
}

TEST_F(GameObjectScriptApiTest, FailingPreDestroyIsReportedAndDestructionCompletes) {
  // The GOID is logged before anything else, which also shows that it is still valid inside
  // PreDestroy. The flags select the behaviour per object: "broken" gets GOID 0, its child 1 and
  // "again" 2.
  Run(R"(
    function Crate:PreDestroy()
      destroyed = (destroyed or '') .. self:GetGOID() .. ';'
      if self.again then GameObjectManager:Destroy(self) end
      if self.broken then error('PreDestroy broke') end
    end
    broken = GameObjectManager:Construct('CRAT')
    broken.broken = true
    broken:AddChild(GameObjectManager:Construct('CRAT'))
    again = GameObjectManager:Construct('CRAT')
    again.again = true
  )");
  Run("GameObjectManager:Destroy(broken)");
  EXPECT_TRUE(m_capture->Contains("When calling function PreDestroy")) << m_capture->GetText();
  EXPECT_TRUE(m_capture->Contains("PreDestroy broke"));
  EXPECT_TRUE(m_capture->Contains("stack traceback")) << m_capture->GetText();
  // The error in the parent's PreDestroy does not stop the destruction: the child's PreDestroy
  // runs as well. Only "again" remains in the manager.
  EXPECT_EQ("0;1;", GlobalText("destroyed"));
  EXPECT_EQ(1, Manager().GetNumObjects());

  // Destroying itself again from its PreDestroy does nothing the second time.
  m_capture->Clear();
  // PreDestroy calls Destroy on its own object, and the script calls it once more afterwards. GOID
  // 2 still appears only once in the log, so neither repeat ran PreDestroy again.
  Run("GameObjectManager:Destroy(again) GameObjectManager:Destroy(again)");
  EXPECT_EQ("0;1;2;", GlobalText("destroyed"));
  EXPECT_EQ(0, Manager().GetNumObjects());
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  ExpectDestroyedHandle(m_L, "broken");
}

// A movement that hands each of its object's updates to the script's global Step with the
// object's GOID.
class ScriptStepMovement : public GameObjectMovement {
 public:
  ScriptStepMovement() : GameObjectMovement(cString("ScriptStep")) {}
  // One empty list, made at the first call, is shared by all movements of this class, which have
  // no attributes of their own.
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  void Start() override {}
  // The protected call stops a script error here, so it cannot unwind through the manager's walk
  // over the objects; it becomes a test failure and its message is popped. The answer is true each
  // time, and the cases expect the step to come again in the next frame.
  bool Update(GameObject* object, std::uint32_t) override {
    lua_State* L = s_luaState;
    lua_getglobal(L, "Step");
    lua_pushinteger(L, object->GetGOID());
    if (lua_pcall(L, 1, 0, 0) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    return true;
  }
};

// Gives the object a movement and thereby work in each frame. A GOID with no object behind it is
// ignored.
void AttachStep(int goid) {
  if (auto object = GameObjectManager::GetInstance()->GetGameObject(goid))
    object->SetMovementController(boost::make_shared<ScriptStepMovement>());
}

// Setting an empty controller takes the object's work away again. The object itself stays in the
// manager.
void DetachStep(int goid) {
  if (auto object = GameObjectManager::GetInstance()->GetGameObject(goid))
    object->SetMovementController(boost::shared_ptr<GameObjectMovement>());
}

// Lets a script start a frame update from inside the one that is running.
void RunFrame() { GameObjectManager::GetInstance()->Update(1); }

// The frame's walk while the updates' scripts create, destroy, busy and idle objects (the
// one updated too): objects 0 to 5 call the script's Step each frame, object 6 has nothing
// to do. Each case is two frames: the one in which the script acts and the next.
TEST_F(GameObjectScriptApiTest, FrameUpdatesHoldWhileScriptsChangeTheObjects) {
  // These functions take GOIDs instead of handles, so the scripts in the cases can name objects by
  // number, even ones that are already destroyed.
  luabind::module(m_L)[luabind::def("attach", &AttachStep), luabind::def("detach", &DetachStep),
                       luabind::def("frame", &RunFrame)];
  // Step logs first and removes its action before running it. Without that removal, the action
  // that calls frame() could be run again by the nested update, and the actions would repeat in
  // the second frame. destroy checks for a missing object, so the cases and the cleanup may pass
  // GOIDs that are not in use.
  Run(R"(
    function Step(goid)
      log = log .. goid .. ';'
      local action = todo[goid]
      todo[goid] = nil
      if action then action() end
    end
    function destroy(goid)
      local object = GameObjectManager:GetGameObject(goid)
      if object then GameObjectManager:Destroy(object) end
    end
  )");
  const struct {
    const char* what;
    // Maps the GOID of the acting object to its action, which runs once, during that object's step
    // in the first frame.
    const char* todo;
    // The GOIDs stepped in the frame where the script acts. Objects made during that frame do not
    // appear, while an existing later one that is given work does: object 0 attaching 6 gives
    // "0;1;2;3;4;5;6;".
    const char* first;
    // The GOIDs stepped in the next frame, where the objects made in the first one join at the
    // end. Seven objects use 0 to 6, so the new ones start at 7.
    const char* second;
  } cases[] = {
      {"destroys itself and the next", "todo[1] = function() destroy(1) destroy(2) end",
       "0;1;3;4;5;", "0;3;4;5;"},
      {"creates busy objects",
       "todo[0] = function() for i = 1, 3 do attach(GameObjectManager:Construct('CRAT'):GetGOID()) "
       "end end",
       "0;1;2;3;4;5;", "0;1;2;3;4;5;7;8;9;"},
      {"gives work to a later idle object", "todo[0] = function() attach(6) end", "0;1;2;3;4;5;6;",
       "0;1;2;3;4;5;6;"},
      {"takes the work of a later object", "todo[0] = function() detach(3) end", "0;1;2;4;5;",
       "0;1;2;4;5;"},
      {"takes its own work and gives it back later",
       "todo[2] = function() detach(2) end todo[4] = function() attach(2) end", "0;1;2;3;4;5;",
       "0;1;2;3;4;5;"},
      {"destroys every object", "todo[2] = function() for g = 0, 6 do destroy(g) end end", "0;1;2;",
       ""},
      {"destroys itself and makes a busy object",
       "todo[3] = function() destroy(3) attach(GameObjectManager:Construct('CRAT'):GetGOID()) end",
       "0;1;2;3;4;5;", "0;1;2;4;5;7;"},
      {"runs the frame's update again", "todo[0] = function() frame() end", "0;1;2;3;4;5;",
       "0;1;2;3;4;5;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts the numbering over, since the actions and the expected logs name objects by the GOIDs
    // 0 to 6.
    Manager().SetNextGOID(0);
    Run(R"(
      log, todo = '', {}
      for i = 0, 6 do
        local object = GameObjectManager:Construct('CRAT')
        if i < 6 then attach(object:GetGOID()) end
      end
    )");
    Run(c.todo);
    Manager().Update(1);
    EXPECT_EQ(c.first, GlobalText("log"));
    Run("log = ''");
    Manager().Update(2);
    EXPECT_EQ(c.second, GlobalText("log"));
    // Up to 9, because the case that creates three objects reaches GOID 9. The counts after it
    // show that neither objects nor entries for frame updates carry over into the next case.
    Run("for g = 0, 9 do destroy(g) end collectgarbage()");
    EXPECT_EQ(0, Manager().GetNumObjects());
    EXPECT_EQ(0, Manager().GetNumFrameUpdates());
  }
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

// Attribute values crossing into and out of scripts.
class AttributeValueConverterTest : public GameObjectScriptApiTest {
 protected:
  // The list must be complete and set on Crate before the object is constructed, because an object
  // keeps the list it was made with. The crate is the first object, so it is found under GOID 0.
  void SetUp() override {
    GameObjectScriptApiTest::SetUp();
    const eReplicationSource none = eReplicationSource(0);
    m_list->AddAttributeDescription(cString("n"), AttributeValue(std::int32_t(1)), none, false, 32,
                                    0);
    m_list->AddAttributeDescription(
        cString("target"), AttributeValue(boost::weak_ptr<GameObject>()), none, false, 32, 0);
    m_list->AddCollectionDescription(cString("ints"), ATTRIBUTE_INT, none, false, 32, 0);
    luabind::globals(m_L)["attributes"] = m_list;
    Run(R"(
      Crate.AttributeDescriptions = attributes
      crate = GameObjectManager:Construct('CRAT')
    )");
    m_crate = Manager().GetGameObject(0);
  }

  // Script objects must not outlive the Lua state.
  void TearDown() override {
    m_crate.reset();
    GameObjectScriptApiTest::TearDown();
  }

  AttributeDescriptionListPtr m_list = boost::make_shared<AttributeDescriptionList>();
  // The same object as the script's global "crate", held here so the stored value and its type can
  // be read without passing through Lua.
  boost::intrusive_ptr<GameObject> m_crate;
};

TEST_F(AttributeValueConverterTest, NumbersBecomeIntsTruncatedTowardZero) {
  // Fractions are cut off, so -3.9 becomes -3 and not -4. Values beyond the range are held at its
  // ends, and 0/0, which is not a number, becomes 0. The value 2147483648, one past the largest
  // int, is held at 2147483647 without a report, whereas 3000000000 is reported.
  const struct {
    const char* value;
    int stored;
    bool reported;
  } cases[] = {
      {"3.9", 3, false},
      {"-3.9", -3, false},
      {"2147483648", 2147483647, false},
      {"3000000000", 2147483647, true},
      {"-3000000000", -2147483647 - 1, true},
      {"0/0", 0, true},
  };
  for (const auto& c : cases) {
    m_capture->Clear();
    Run(std::string("crate:SetAttribute('n', ") + c.value + ")");
    // Checked first because boost::get throws when the value holds another type.
    ASSERT_EQ(ATTRIBUTE_INT, m_crate->GetAttribute(cString("n")).which()) << c.value;
    EXPECT_EQ(c.stored, boost::get<std::int32_t>(m_crate->GetAttribute(cString("n")))) << c.value;
    EXPECT_EQ(c.reported,
              m_capture->Contains("Tried to pass an int attribute an out of range value"))
        << c.value;
  }
}

TEST_F(AttributeValueConverterTest, OtherValuesKeepTheirType) {
  // The type given in the description does not bind the attribute: "n" was described as an int and
  // takes a string, a boolean and nil in turn. A nil is stored as an empty object reference and
  // reads back as nil.
  Run("crate:SetAttribute('n', '12')");
  EXPECT_EQ(cString("12"), boost::get<cString>(m_crate->GetAttribute(cString("n"))));
  Run("crate:SetAttribute('n', true) flag = crate:GetAttribute('n') == true");
  lua_getglobal(m_L, "flag");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 1);
  EXPECT_TRUE(boost::get<bool>(m_crate->GetAttribute(cString("n"))));
  Run("crate:SetAttribute('n', nil) none = crate:GetAttribute('n')");
  EXPECT_EQ(ATTRIBUTE_GAMEOBJECT, m_crate->GetAttribute(cString("n")).which());
  EXPECT_EQ("nil", GlobalText("none"));

  // A table matches no overload: a script error, and the value stays.
  EXPECT_NE(0, luaL_dostring(m_L, "crate:SetAttribute('n', {})"));
  // Removes the error message that the failed chunk left on the stack.
  lua_pop(m_L, 1);
  EXPECT_EQ(ATTRIBUTE_GAMEOBJECT, m_crate->GetAttribute(cString("n")).which());
}

// Holds the last value that TakeOption received, so the test can see which type the conversion
// chose.
OptionValue g_lastOption;
void TakeOption(const OptionValue& value) { g_lastOption = value; }
// Returns the int 7 for 0 and a string for other numbers, to cover both types on the way to Lua.
OptionValue GiveOption(int which) {
  return which == 0 ? OptionValue(7) : OptionValue(cString("seven"));
}

TEST_F(AttributeValueConverterTest, OptionValuesTakeNumeralsAsInts) {
  luabind::module(
      m_L)[luabind::def("TakeOption", &TakeOption), luabind::def("GiveOption", &GiveOption)];
  // A string that is a numeral arrives as an int, other text stays a string, and 4.7 is cut to 4.
  // A boolean matches no overload and is a script error.
  Run("TakeOption('12')");
  ASSERT_EQ(0, g_lastOption.which());
  EXPECT_EQ(12, boost::get<int>(g_lastOption));
  Run("TakeOption('twelve')");
  EXPECT_EQ(cString("twelve"), boost::get<cString>(g_lastOption));
  Run("TakeOption(4.7)");
  EXPECT_EQ(4, boost::get<int>(g_lastOption));
  EXPECT_NE(0, luaL_dostring(m_L, "TakeOption(true)"));
  lua_pop(m_L, 1);
  // Adding 1 and getting "8" shows that the int reached Lua as a usable number.
  Run("a = GiveOption(0) + 1 b = GiveOption(1)");
  EXPECT_EQ("8", GlobalText("a"));
  EXPECT_EQ("seven", GlobalText("b"));

  // The same numeral as an attribute value stays a string.
  Run("crate:SetAttribute('n', '12')");
  EXPECT_EQ(ATTRIBUTE_STRING, m_crate->GetAttribute(cString("n")).which());
}

TEST_F(AttributeValueConverterTest, ObjectReferencesExpireWithTheManagersEntry) {
  // Positions count from 1, and inserting moves the later values up: 7, 9 with 5 put in at
  // position 1 becomes 5, 7, 9. The first value is then 5 and the count 3.
  Run(R"(
    other = GameObjectManager:Construct('CRAT')
    crate:SetAttribute('target', other)
    same = crate:GetAttribute('target') == other
    crate:PushAttribute('ints', 7)
    crate:PushAttribute('ints', 9)
    crate:InsertAttributeAt('ints', 1, 5)
    first = crate:GetAttributeAt('ints', 1)
    count = crate:NumAttributes('ints')
  )");
  lua_getglobal(m_L, "same");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 1);
  EXPECT_EQ("5", GlobalText("first"));
  EXPECT_EQ("3", GlobalText("count"));

  // The global "other" still holds the object's memory here, and the attribute reads nil all the
  // same. The reference ends with the destruction, not with the last handle.
  Run("GameObjectManager:Destroy(other) gone = crate:GetAttribute('target')");
  EXPECT_EQ("nil", GlobalText("gone"));
}
}  // namespace

namespace {
// Collection positions at the ends of the int range: the one below the first is refused
// like 0 is, the last is out of range; nothing overflows on the way from 1-based to
// 0-based, by name and by index.
TEST_F(AttributeValueConverterTest, CollectionPositionsAtTheIntLimitsAreRefused) {
  // Position -2147483648 minus 1 would not fit an int, so it must be refused before the step to
  // counting from 0. Each of the three positions is read by name and by index, then written to and
  // removed.
  Run(R"(
    crate:PushAttribute('ints', 7)
    crate:PushAttribute('ints', 9)
    ints = crate:GetAttributeCollectionIndex('ints')
    results = {}
    for _, position in ipairs({-2147483648, 2147483647, 0}) do
      results[#results + 1] = crate:GetAttributeAt('ints', position)
      results[#results + 1] = crate:GetAttributeAtByIndex(ints, position)
      crate:SetAttributeAt('ints', position, 1)
      crate:SetAttributeAtByIndex(ints, position, 1)
      crate:RemoveAttributeAt('ints', position)
    end
    crate:InsertAttributeAt('ints', 2147483647, 1)
    results = table.concat(results, ',')
    contents = crate:GetAttributeAt('ints', 1) .. ',' .. crate:GetAttributeAt('ints', 2)
    count = crate:NumAttributes('ints')
  )");
  // Three positions with two reads each give six values, so a refused read answers 0 and not nil,
  // which would not have lengthened the table. The contents and the count show that the refused
  // writes, removals and the insertion changed nothing.
  EXPECT_EQ("0,0,0,0,0,0", GlobalText("results"));
  EXPECT_EQ("7,9", GlobalText("contents"));
  EXPECT_EQ("2", GlobalText("count"));
  EXPECT_TRUE(m_capture->Contains("Attribute Index out of range"));
}
}  // namespace
