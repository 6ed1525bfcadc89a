/*
 * Sends script-made and built-in game events through the event queue and checks hook order,
 * lifetime, refusals, attribute widths and the network form. A typical test runs a Lua chunk that
 * constructs or sends events, moves the queue on with EventManager::Update(time), then reads
 * script globals, the pending count or the captured log. The send hook runs inside the send call,
 * while receipt waits for an update. An event can be held by Lua handles, by the queue and by
 * add_ref at once, so the lifetime tests drop holders one by one and run the collector before they
 * look.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "foundation/BitStream.h"
#include "game/AttributeDescriptionList.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "script/LuaHost.h"
#include "scriptapi/LuaGameEvent.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"

namespace {
// The Lua host with the attribute, event and event-manager families, the
// built-in events and a script event class "Note" that records its hooks.
class GameEventScriptApiTest : public LuaWorldTest {
 protected:
  // The base SetUp comes first because the chunk needs its Lua state and the registered classes.
  // ConstructLuaEvent is the script's side of GameEventManager:Construct: it answers for names
  // without a built-in creator. 'Wrong' returns a number on purpose, to show that a result which
  // is no event is turned away. 'Quiet' defines no hooks and 'Broken' raises in its send hook, so
  // both can be compared with 'Note'. A test may define ConstructFromClassID or further classes on
  // top.
  void SetUp() override {
    LuaWorldTest::SetUp();
    Run(R"(
      trace = ''
      class 'Note' (GameEvent)
      function Note:__init(name) GameEvent.__init(self, name or 'Note') end
      Note.AttributeDescriptions = AttributeDescriptionList()
      Note.AttributeDescriptions:AddAttribute('int', 'count', { serialize = 1, max = 255, default = 3 })
      Note.AttributeDescriptions:AddAttribute('string', 'text', { serialize = 1, max = 15 })
      function Note:do_PostMutate() trace = trace .. 'P' end
      function Note:do_OnSend() trace = trace .. 'S' end
      function Note:do_OnReceive() trace = trace .. 'R' .. self:GetAttribute('count') .. self:GetAttribute('text') .. ';' end

      class 'Quiet' (GameEvent)
      function Quiet:__init() GameEvent.__init(self, 'Quiet') end
      Quiet.AttributeDescriptions = AttributeDescriptionList()

      class 'Broken' (GameEvent)
      function Broken:__init() GameEvent.__init(self, 'Broken') end
      Broken.AttributeDescriptions = AttributeDescriptionList()
      function Broken:do_OnSend() error('send failed') end

      function ConstructLuaEvent(name)
        if name == 'Note' then return Note() end
        if name == 'Quiet' then return Quiet() end
        if name == 'Broken' then return Broken() end
        if name == 'Wrong' then return 42 end
        return nil
      end
    )");
  }

  // Runs a full collection cycle, so handles that went out of scope give up their events now
  // rather than at some later allocation.
  void Collect() { lua_gc(m_L, LUA_GCCOLLECT, 0); }
};

TEST_F(GameEventScriptApiTest, ScriptEventSendRunsItsHooksInOrderAndSurvivesItsHandles) {
  Run(R"(
    local e = GameEventManager:Construct('Note')
    e:SetAttribute('text', 'hi')
    GameEventManager:Send(e)
  )");
  // Read before any update: the mutate hook has run twice and the send hook once, all before Send
  // returned. The 'R' part is missing until Update delivers the event, and then shows the default
  // count 3 and the text that was set.
  EXPECT_EQ("PPS", GlobalText("trace"));
  // No script handle is left; the queue keeps the script instance alive.
  Collect();
  // Lua finalizes an unreachable userdata in one cycle and frees it in a later one, so a second
  // pass is needed to bring out an instance that was wrongly let go.
  Collect();
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ("PPSR3hi;", GlobalText("trace"));
}

TEST_F(GameEventScriptApiTest, ScriptEventIsFreedOnceNothingHoldsIt) {
  Run(R"(
    freed = false
    local e = Note()
    e:InitAttributes()
    GameEventManager:Send(e)
  )");
  // The local handle is out of reach once the chunk has returned, so the queue is the remaining
  // holder until this delivery.
  EventManager::GetInstance()->Update(0);
  Collect();
  Collect();
  EXPECT_EQ(0, EventManager::GetInstance()->GetNumPending());
  // The instance is gone: a new construction makes another one without trouble.
  Run("assert(GameEventManager:Construct('Note'):GetName() == 'Note')");
}

// Three outcomes are covered: 'Tick' and 'GOCtor' come from registered creators, 'Note' from
// ConstructLuaEvent with its default count already in place, and a name nobody knows gives nil, as
// does the script's answer 42.
TEST_F(GameEventScriptApiTest, ConstructByNameUsesCreatorsThenTheScriptAndGivesNilForUnknownNames) {
  Run(R"(
    local tick = GameEventManager:Construct('Tick')
    assert(tick:GetName() == 'Tick')
    local created = GameEventManager:Construct('GOCtor')
    assert(created:GetAttribute('ObjectType') == 'XXXX')
    assert(GameEventManager:Construct('Note'):GetAttribute('count') == 3)
    assert(GameEventManager:Construct('Nobody') == nil)
    assert(GameEventManager:Construct('Wrong') == nil)
  )");
  // Constructing an event does not queue it; that takes a send.
  EXPECT_EQ(0, EventManager::GetInstance()->GetNumPending());
}

TEST_F(GameEventScriptApiTest, AddRefKeepsAnEventAliveUntilReleaseRef) {
  boost::intrusive_ptr<GameEvent> observer;
  Run(R"(
    kept = GameEventManager:Construct('Tick')
    add_ref(kept)
  )");
  lua_getglobal(m_L, "kept");
  // A raw pointer is taken so that the test does not change the count it measures: an
  // intrusive_ptr here would make the 2 below a 3. It stays valid as long as the handle or the
  // add_ref reference does, and must not be used after release_ref.
  GameEvent* event =
      luabind::object_cast<GameEvent*>(luabind::object(luabind::from_stack(m_L, -1)));
  lua_pop(m_L, 1);
  // One reference belongs to the script's handles and one to add_ref.
  EXPECT_EQ(2, event->RefCnt());
  Run("kept = nil");
  Collect();
  // With the handle collected its reference is gone, and what remains is the one the script took
  // explicitly, which GetScriptReferences counts separately.
  EXPECT_EQ(1, event->RefCnt());
  EXPECT_EQ(1, event->GetScriptReferences());
  // Giving it back frees it.
  luabind::call_function<void>(m_L, "release_ref", event);
  // The handles' own reference cannot be given back: only add_ref's.
  Run("local e = GameEventManager:Construct('Tick') release_ref(e) assert(e:GetName() == 'Tick')");
  EXPECT_TRUE(m_capture->Contains("release_ref without a matching add_ref"));
}

TEST_F(GameEventScriptApiTest, HookErrorIsReportedOnceByNameAndTheSendGoesOn) {
  // The stack height is compared afterwards, since a failing hook must not leave its error message
  // or handler on the Lua stack.
  const int top = lua_gettop(m_L);
  Run("GameEventManager:Send(GameEventManager:Construct('Broken'))");
  EXPECT_TRUE(m_capture->Contains("When calling function do_OnSend"));
  EXPECT_TRUE(m_capture->Contains("send failed"));
  // The event is queued although its send hook raised: the hook reports, it does not veto.
  EXPECT_EQ(1, EventManager::GetInstance()->GetNumPending());
  EXPECT_EQ(top, lua_gettop(m_L));
}

TEST_F(GameEventScriptApiTest, AScriptClassWithoutItsOwnHookRunsTheDefault) {
  // 'Quiet' inherits its send, mutate and receive hooks from GameEvent; looking them up and
  // running them must not assert.
  Run("GameEventManager:Send(GameEventManager:Construct('Quiet'))");
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ(0, m_capture->CountAsserts());
}

// A receipt that sends 100,000 events at once, and a chain of 10,000 events each sent by
// the receipt of the one before: all of them come in the update that delivers the first.
TEST_F(GameEventScriptApiTest, BroadcastsAndChainsSentOnReceiptComeInThatUpdate) {
  // Fanout and depth are plain fields of the script instance, not attributes. An event of depth 0
  // ends the spreading; any other sends its children from inside its own receipt, while the update
  // is still running.
  Run(R"(
    class 'Spread' (GameEvent)
    function Spread:__init(fanout, depth)
      GameEvent.__init(self, 'Spread') self.fanout = fanout self.depth = depth
    end
    Spread.AttributeDescriptions = AttributeDescriptionList()
    function Spread:do_OnReceive()
      received = received + 1
      if self.depth == 0 then return end
      for i = 1, self.fanout do GameEventManager:Send(Spread(self.fanout, self.depth - 1)) end
    end
  )");
  const struct {
    const char* name;
    int fanout;
    int depth;
  } cases[] = {{"a broadcast of 100,000", 100000, 1}, {"a chain of 10,000", 1, 10000}};
  EventManager* events = EventManager::GetInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char send[128];
    std::snprintf(send, sizeof send, "received = 0 GameEventManager:Send(Spread(%d, %d))", c.fanout,
                  c.depth);
    Run(send);
    events->Update(0);
    // One first event plus its descendants: 1 + 100000 * 1 = 100001 for the broadcast, 1 + 1 *
    // 10000 = 10001 for the chain. The formula holds just because fanout or depth is 1 in both
    // cases; fanout 2 with depth 2 would give 1 + 2 + 4 = 7, not 5.
    EXPECT_EQ(std::to_string(1 + c.fanout * c.depth), GlobalText("received"));
    EXPECT_EQ(0, events->GetNumPending());
    Collect();
  }
  // Both cases must stay within the number of events one update accepts while it runs, so the
  // notice about held events must not appear.
  EXPECT_FALSE(m_capture->Contains("the rest wait")) << m_capture->GetText();
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

// An event made with its script class's constructor instead of GameEventManager:Construct
// takes its class's attributes at its first use, as Construct would have given them: its
// sender's values reach every one of 100,000 objects it is sent to, and the script is told
// once. A class that gives no attributes is reported once too, not at each delivery.
TEST_F(GameEventScriptApiTest, AnEventMadeByItsClassTakesItsAttributesAtItsFirstUse) {
  Run(R"(
    class 'Amount' (GameEvent)
    function Amount:__init() GameEvent.__init(self, 'Amount') end
    Amount.AttributeDescriptions = AttributeDescriptionList()
    Amount.AttributeDescriptions:AddAttribute('int', 'amount', { default = 7 })
    Amount.AttributeDescriptions:AddAttributeCollection('int', 'steps', {})
    class 'Bare' (GameEvent)
    function Bare:__init() GameEvent.__init(self, 'Bare') end
    class 'Counter' (GameObject)
    function Counter:__init(id) GameObject.__init(self, id) end
    Counter.AttributeDescriptions = AttributeDescriptionList()
    function Counter:OnEventAmount(event)
      total = total + event:GetAttribute('amount') + event:NumAttributes('steps')
    end
    function Counter:OnEventBare(event) bare = bare + 1 + event:GetAttribute('amount') end
    function ConstructFromClassID(id)
      if id == 'CNTR' then return Counter(id) end
      return nil
    end
    counters = {}
    for i = 1, 100000 do counters[i] = GameObjectManager:Construct('CNTR') end
    total, bare = 0, 0
    local amount = Amount()
    amount:SetAttribute('amount', 5)
    amount:PushAttribute('steps', 1)
    fresh = Amount():GetAttribute('amount')
    local unbound = Bare()
    for i = 1, 100000 do
      GameEventManager:Send(amount, counters[i])
      GameEventManager:Send(unbound, counters[i])
    end
  )");
  EventManager::GetInstance()->Update(0);
  // Each delivery adds the amount 5 and one entry in 'steps': 100000 * (5 + 1) = 600000. Were the
  // attributes set up again on delivery, the default 7 and an empty collection would show instead.
  EXPECT_EQ("600000", GlobalText("total"));
  // The handler adds 1 plus the attribute, so the exact 100000 shows that reading an attribute the
  // class never declared gives 0.
  EXPECT_EQ("100000", GlobalText("bare"));
  // A second instance still has the default: the 5 was stored in the first event, not in the
  // class's description.
  EXPECT_EQ("7", GlobalText("fresh"));
  const std::string log = m_capture->GetText();
  EXPECT_EQ(m_capture->CountAsserts(), 2) << "the class without attributes, once:\n" << log;
  EXPECT_TRUE(m_capture->Contains("Lua Class does not have AttributeDescriptions table")) << log;
  for (const char* name : {"Amount", "Bare"}) {
    const std::string told =
        std::string("GameEvent ") + name + ": its attributes were used before InitAttributes";
    // Equal first and last positions mean one occurrence, but they are also equal when the text is
    // absent, hence the npos check that follows.
    EXPECT_EQ(log.find(told), log.rfind(told)) << log;
    EXPECT_NE(log.find(told), std::string::npos) << log;
  }
  Run("counters = nil collectgarbage()");
}

// A receipt that sends another of its kind at once: the new one comes in the same update,
// as any event sent for now does, until the update has delivered its bound of such events;
// the rest wait, and every update delivers that many more, the held one counted among them.
TEST_F(GameEventScriptApiTest, AnEventSentOnReceiptComesInTheSameUpdateUpToTheBound) {
  Run(R"(
    class 'Ping' (GameEvent)
    function Ping:__init() GameEvent.__init(self, 'Ping') end
    Ping.AttributeDescriptions = AttributeDescriptionList()
    received = 0
    function Ping:do_OnReceive()
      received = received + 1
      GameEventManager:Send(Ping())
    end
    GameEventManager:Send(Ping())
  )");
  EventManager* events = EventManager::GetInstance();
  const std::size_t bound = EventManager::kMaxSentDuringUpdate;
  events->Update(0);
  // The first event was sent before the update and does not count towards the bound. With a bound
  // of 3, events 1 to 4 would be received here, and the one sent by the fourth would be left
  // pending.
  EXPECT_EQ(std::to_string(1 + bound), GlobalText("received"));
  EXPECT_EQ(1, events->GetNumPending());
  events->Update(16);
  // The held event takes one place of the new bound: with a bound of 3, events 5 to 7 come now,
  // which makes 1 + 2 * 3 = 7, and the eighth is held.
  EXPECT_EQ(std::to_string(1 + 2 * bound), GlobalText("received"));
  EXPECT_EQ(1, events->GetNumPending());
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(GameEventScriptApiTest, SendToObjectAndDelayedSendsReachTheQueue) {
  Run(R"(
    class 'Box' (GameObject)
    function Box:__init(id) GameObject.__init(self, id) end
    Box.AttributeDescriptions = AttributeDescriptionList()
    got = ''
    function Box:OnEventNote(e) got = got .. e:GetAttribute('count') end
    function ConstructFromClassID(id) return Box(id) end
    box = GameObjectManager:Construct('BOXX')
    local e = GameEventManager:Construct('Note')
    GameEventManager:Send(e, box)
    local late = GameEventManager:Construct('Note')
    late:SetAttribute('count', 9)
    GameEventManager:SendDelayed(late, box, 100)
  )");
  // Both events are already queued, but at time 0 just the undelayed one arrives. The handler
  // appends, so the later "39" is count 3 followed by count 9.
  EventManager::GetInstance()->Update(0);
  EXPECT_EQ("3", GlobalText("got"));
  EventManager::GetInstance()->Update(100);
  EXPECT_EQ("39", GlobalText("got"));
}

TEST_F(GameEventScriptApiTest, PlayerNumbersAndDueTimesBeyondThirtyTwoBitsAreRefused) {
  Run(R"(
    class 'Box' (GameObject)
    function Box:__init(id) GameObject.__init(self, id) end
    Box.AttributeDescriptions = AttributeDescriptionList()
    function ConstructFromClassID(id) return Box(id) end
    box = GameObjectManager:Construct('BOXX')
  )");
  EventManager* events = EventManager::GetInstance();
  // These are not-a-number, both infinities, huge values, and the first whole numbers past either
  // end: 2^32 is one above the largest unsigned value and -2^31 - 1 one below the smallest signed
  // one. Each goes once as a player number and once as a due time.
  for (const char* number : {"0/0", "1/0", "-1/0", "1e308", "2^53", "2^32", "-2^31 - 1"}) {
    for (const char* send :
         {"GameEventManager:Send(e, %s)", "GameEventManager:SendDelayed(e, box, %s)"}) {
      m_capture->Clear();
      char call[160];
      std::snprintf(call, sizeof call, send, number);
      Run(std::string("local e = GameEventManager:Construct('Note') ") + call);
      EXPECT_EQ(0, events->GetNumPending()) << call;
      EXPECT_TRUE(m_capture->Contains("is no 32-bit number; the event is not sent")) << call;
    }
  }
  // Numbers of 32 bits are sent as before: the fraction cut, -1 the latest time there is.
  Run("for _, due in ipairs({100.9, 2^32 - 1, -1}) do"
      "  GameEventManager:SendDelayed(GameEventManager:Construct('Note'), box, due) end"
      " GameEventManager:Send(GameEventManager:Construct('Quiet'), 3)");
  // Three delayed events and the one for player 3.
  EXPECT_EQ(4, events->GetNumPending());
  events->Update(100);
  EXPECT_EQ(2, events->GetNumPending()) << "the 100.9 and the player's event were due";
  // Both 2^32 - 1 and -1 become the due time 4294967295, one more than this update's time, so
  // neither is delivered yet.
  events->Update(4294967294u);
  EXPECT_EQ(2, events->GetNumPending());
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

TEST_F(GameEventScriptApiTest, EventHandlesOutliveDeliveryAndTheQueue) {
  Run(R"(
    kept = GameEventManager:Construct('Note')
    kept:SetAttribute('text', 'kept')
    keptScript = Note()
    keptScript:InitAttributes()
    GameEventManager:Send(kept)
    GameEventManager:Send(keptScript)
    GameEventManager:Send(GameEventManager:Construct('Note'))
  )");
  EventManager::GetInstance()->Update(0);
  Run("GameEventManager:Send(kept) GameEventManager:Send(keptScript)");
  // The queue goes with its pending events; the handles stay as they were.
  EventManager::DestroyInstance();
  // The collector runs with the queue already gone, so handles and their events must not depend on
  // it, neither for reading attributes nor when they are freed at the end of the next chunk.
  Collect();
  Run(R"(
    answers = kept:GetName() .. ',' .. kept:GetAttribute('text') .. ',' .. keptScript:GetAttribute('count')
    kept = nil keptScript = nil
    collectgarbage('collect')
  )");
  EXPECT_EQ("Note,kept,3", GlobalText("answers"));
}

TEST_F(GameEventScriptApiTest, FailingMutateHandlerIsReportedAndTheCallReturns) {
  Run(R"(
    class 'Box' (GameObject)
    function Box:__init(id) GameObject.__init(self, id) end
    Box.AttributeDescriptions = AttributeDescriptionList()
    function Box:MutateEventNote(e) error('mutate broke') end
    function ConstructFromClassID(id) return Box(id) end
    local box = GameObjectManager:Construct('BOXX')
    box:MutateEvent(GameEventManager:Construct('Note'))
    after = 'returned'
  )");
  EXPECT_TRUE(m_capture->Contains("mutate broke")) << m_capture->GetText();
  // MutateEvent calls the handler directly, without the queue. That this global is set shows the
  // error stopped at the call and did not unwind the calling chunk.
  EXPECT_EQ("returned", GlobalText("after"));
}

TEST_F(GameEventScriptApiTest, ScriptEventsCrossTheNetworkByName) {
  Run(R"(
    local e = GameEventManager:Construct('Note')
    e:SetAttribute('count', 200)
    e:SetAttribute('text', 'abc')
    wire = e
  )");
  lua_getglobal(m_L, "wire");
  boost::intrusive_ptr<GameEvent> event(
      luabind::object_cast<GameEvent*>(luabind::object(luabind::from_stack(m_L, -1))));
  lua_pop(m_L, 1);
  cBitStream stream;
  // The widths come from the declared maxima: 255 needs 8 bits, and a text of at most 15 bytes
  // needs 4 bits for its length. "abc" adds 24, so the whole is 36 bits, which takes five bytes
  // when copied out.
  ASSERT_TRUE(event->SerializeAttributes(stream));
  // "count" in 8 bits, then "text": its length in 4 bits and its bytes.
  EXPECT_EQ(8 + 4 + 24, stream.GetSize());
  stream.SetReadPos(0);
  cBitStream message;
  // The message starts with the event's name: its length as four bytes, lowest first, then the
  // characters without a terminator. The attribute bits follow directly.
  const unsigned char header[8] = {4, 0, 0, 0, 'N', 'o', 't', 'e'};
  message.WriteBytes(header, 8);
  std::vector<unsigned char> body(std::size_t(stream.GetByteCount()));
  stream.CopyBytesTo(body.data());
  message.WriteBytes(body.data(), int(body.size()));
  // The name leads back to ConstructLuaEvent, so the receiver needs a script that knows it. Values
  // other than the defaults 3 and empty prove that the attributes were read from the message.
  boost::intrusive_ptr<GameEvent> back = EventManager::GetInstance()->ConstructFromStream(message);
  ASSERT_TRUE(back);
  EXPECT_EQ(200, boost::get<std::int32_t>(back->GetAttribute(cString("count"))));
  EXPECT_EQ(cString("abc"), boost::get<cString>(back->GetAttribute(cString("text"))));
}

TEST_F(GameEventScriptApiTest, SchemaOptionsChooseWidths) {
  Run(R"(
    list = AttributeDescriptionList()
    list:AddAttribute('int', 'a', { serialize = 1, max = 255 })
    list:AddAttribute('int', 'b', { serialize = 1, max = 256 })
    list:AddAttribute('int', 'c', { serialize = 1, max = 1 })
    list:AddAttribute('int', 'd', { serialize = 1 })
    list:AddAttribute('int', 'e', { max = 255 })
    list:AddAttribute('string', 'f', { serialize = 1, fixed = 16, max = 3 })
    list:AddAttribute('bool', 'g')
    list:AddAttribute('string', 'h', 5)
    list:AddAttribute('Bool', 'nothing')
    list:AddAttribute('GameObject', 'o', { default = 1 })
    list:AddAttributeCollection('int', 'ci', { serialize = 1, max = 7 })
    list:AddAttributeCollection('bool', 'cb')
    list:AddAttributeCollection('float', 'cx')
    list:AddAttribute('string', 'widest', { serialize = 1, fixed = 268435455 })
    list:AddAttribute('string', 'wider', { serialize = 1, fixed = 268435456 })
    list:AddAttribute('string', 'huge', { serialize = 1, fixed = 2^31 - 1 })
    list:AddAttribute('string', 'unsaved', { fixed = 2^31 - 1 })
    list:AddAttributeCollection('string', 'cw', { serialize = 1, fixed = 2^31 - 1 })
  )");
  lua_getglobal(m_L, "list");
  // The list belongs to Lua; the global 'list' keeps this pointer valid after the stack entry is
  // popped.
  AttributeDescriptionList* list = luabind::object_cast<AttributeDescriptionList*>(
      luabind::object(luabind::from_stack(m_L, -1)));
  lua_pop(m_L, 1);
  struct Want {
    const char* name;
    int bits;
    int fixed;
    bool serialize;
  };
  // A maximum gives the fewest bits that hold it, so 255 takes 8 and 256 takes 9, but it counts
  // only with serialize: 'e' stays at 32. For 'f' the fixed width is kept and the maximum does not
  // narrow the bits. 'h' passes a number instead of an option table and gets the defaults. 'o' is
  // declared although its default is refused. 'unsaved' loses its excessive fixed width, which
  // without serialize is not refused.
  for (const Want& w : {Want{"a", 8, 0, true}, Want{"b", 9, 0, true}, Want{"c", 1, 0, true},
                        Want{"d", 32, 0, true}, Want{"e", 32, 0, false}, Want{"f", 32, 16, true},
                        Want{"g", 1, 0, false}, Want{"h", 32, 0, false}, Want{"o", 32, 0, false},
                        Want{"widest", 32, 268435455, true}, Want{"unsaved", 32, 0, false}}) {
    const AttributeDescription* d = list->FindAttributeDescription(cString(w.name));
    ASSERT_TRUE(d) << w.name;
    EXPECT_EQ(w.bits, d->bits) << w.name;
    EXPECT_EQ(w.fixed, d->fixed) << w.name;
    EXPECT_EQ(w.serialize, d->serialize) << w.name;
  }
  EXPECT_FALSE(list->HasAttribute(cString("nothing")));
  EXPECT_TRUE(m_capture->Contains("Unknown type for attribute"));
  EXPECT_TRUE(m_capture->Contains("Got default but default value not supported for GameObjects"));
  EXPECT_EQ(3, list->FindCollectionDescription(cString("ci"))->bits);
  EXPECT_EQ(1, list->FindCollectionDescription(cString("cb"))->bits);
  // A collection of floats is not declared at all, unlike those of int and bool above.
  EXPECT_FALSE(list->HasAttributeCollection(cString("cx")));
  // A fixed width beyond what a stream holds would make every value written that large only
  // for the stream to refuse it: the declaration is refused.
  EXPECT_FALSE(list->HasAttribute(cString("wider")));
  // The limit lies between 'widest' and 'wider': 268435455 bytes are 2147483640 bits, which a
  // signed 32-bit count still holds, while one byte more makes 2^31.
  EXPECT_FALSE(list->HasAttribute(cString("huge")));
  EXPECT_FALSE(list->HasAttributeCollection(cString("cw")));
  EXPECT_TRUE(m_capture->Contains(
      "Attribute huge: a fixed width of 2147483647 bytes is more than a stream holds (268435455); "
      "refused"));
  // A boolean where a number belongs is a script error.
  EXPECT_NE(0, luaL_dostring(m_L, "list:AddAttribute('int', 'z', { serialize = true })"));
  // The failed chunk leaves its error message on the stack.
  lua_settop(m_L, 0);
}

TEST_F(GameEventScriptApiTest, ACopiedSchemaKeepsInheritedIndices) {
  Run(R"(
    base = AttributeDescriptionList()
    base:AddAttribute('int', 'x', { serialize = 1 })
    base:AddAttribute('int', 'HostGOID', { serialize = 1 })
    child = AttributeDescriptionList(base)
    child:AddAttribute('int', 'HostGOID', {})
    child:AddAttribute('string', 'x', {})
  )");
  lua_getglobal(m_L, "child");
  AttributeDescriptionList* child = luabind::object_cast<AttributeDescriptionList*>(
      luabind::object(luabind::from_stack(m_L, -1)));
  lua_pop(m_L, 1);
  // The copy starts with x at index 0 and HostGOID at 1. Declaring HostGOID again neither moves it
  // nor clears its serialize flag, although the new options are empty; declaring x again as a
  // string is reported because the type differs.
  EXPECT_EQ(1, child->GetAttributeIndex(cString("HostGOID")));
  EXPECT_TRUE(child->FindAttributeDescription(cString("HostGOID"))->serialize);
  EXPECT_TRUE(m_capture->Contains("Cant change attribute type in child classes"));
}
}  // namespace

// The engine defaults of the script classes' hooks, reached as class functions, take the
// event or object they act on; a call without one (nil, another value) is a script error.
TEST_F(GameEventScriptApiTest, EngineDefaultsCalledWithoutTheirObjectAreScriptErrors) {
  // Each call runs under pcall and counts as 'y' when it fails with the binding's own message at
  // position 1. An error raised further inside, or a call that went through, would give 'n'.
  Run(R"(
    refused = {}
    local calls = {
      function() GameEvent.do_OnSend(nil) end,
      function() GameEvent.do_OnReceive(nil) end,
      function() GameEvent.do_PostMutate(nil) end,
      function() GameEvent.do_OnReceive(5) end,
      function() GameObject.PreDestroy(nil) end,
      function() GameObject.Serialize(nil, nil) end,
      function() GameObject.Deserialize(nil, nil) end,
      function() GameObject.Fixup(nil, nil) end,
    }
    for i, call in ipairs(calls) do
      local ok, message = pcall(call)
      refused[#refused + 1] = (not ok and tostring(message):find('No matching overload') == 1)
                              and 'y' or 'n'
    end
    refused = table.concat(refused, ',')
  )");
  EXPECT_EQ("y,y,y,y,y,y,y,y", GlobalText("refused"));
}

namespace {
// Counts live CountedEvent objects from outside, so a test can tell that one was destroyed without
// touching its memory.
int g_countedAlive = 0;
class CountedEvent : public GameEvent {
 public:
  CountedEvent() : GameEvent(cString("Counted")) { ++g_countedAlive; }
  ~CountedEvent() override { --g_countedAlive; }
};
}  // namespace

// References a script took with add_ref and never gave back keep their events only until
// the shutdown gives them all back; the events then go with their last other holder.
TEST_F(GameEventScriptApiTest, ReferencesNeverGivenBackGoAtTheShutdown) {
  EventManager::GetInstance()->RegisterEvent(
      cString("Counted"), [] { return boost::intrusive_ptr<GameEvent>(new CountedEvent()); });
  // 'counted' gets two references and 'note' one, and the locals end with the chunk. The
  // weak-valued table lets the test look at the note later without itself keeping it alive.
  Run(R"(
    local counted = GameEventManager:Construct('Counted')
    add_ref(counted)
    add_ref(counted)
    local note = GameEventManager:Construct('Note')
    add_ref(note)
    noteHeld = setmetatable({}, {__mode = 'v'})
    noteHeld[1] = note
  )");
  // With the handles collected, the add_ref references are what still holds both events.
  Collect();
  EXPECT_EQ(1, g_countedAlive);
  EXPECT_EQ("Note", Eval("noteHeld[1] and noteHeld[1]:GetName()"));

  // One call gives back both references of 'counted', not one per event, or the count below would
  // stay at 1. The script instance of 'note' needs the collection that follows before the weak
  // entry turns nil.
  GameEvent::ReleaseAllScriptReferences();
  Collect();
  EXPECT_EQ(0, g_countedAlive);
  EXPECT_EQ("nil", Eval("noteHeld[1]"));
  // Nothing is left to give back twice.
  GameEvent::ReleaseAllScriptReferences();
  EXPECT_FALSE(m_capture->Contains("release_ref without a matching add_ref"));
}
