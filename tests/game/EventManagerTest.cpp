#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "net/CommsSystem.h"

namespace {
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// An event that records its hooks under its label.
class RecordingEvent : public GameEvent {
 public:
  explicit RecordingEvent(const std::string& label, const char* name = "Recording")
      : GameEvent(cString(name)), m_label(label) {}
  ~RecordingEvent() override { Trace().push_back("delete " + m_label); }
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  void do_OnSend() override { Trace().push_back("OnSend " + m_label); }
  void do_OnReceive() override { Trace().push_back("OnReceive " + m_label); }
  void do_PostMutate() override { Trace().push_back("PostMutate " + m_label); }

 private:
  std::string m_label;
};

boost::intrusive_ptr<GameEvent> Make(const std::string& label) {
  return boost::intrusive_ptr<GameEvent>(new RecordingEvent(label));
}

// A receiver that records deliveries and can send another event from its
// handler.
class Receiver : public EventReceiver {
 public:
  explicit Receiver(const std::string& name) : m_name(name) {}
  void OnEvent(boost::intrusive_ptr<GameEvent>&) override {
    Trace().push_back("OnEvent " + m_name);
    if (!m_follow.empty()) {
      const std::string label = m_follow;
      m_follow.clear();
      EventManager::GetInstance()->Send(Make(label), m_self);
    }
  }
  std::string m_name;
  std::string m_follow;
  boost::weak_ptr<EventReceiver> m_self;
};

class EventManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Trace().clear(); }
  void TearDown() override {
    EventManager::DestroyInstance();
    CommsSystem::DestroyInstance();
  }
  EventManager* events() { return EventManager::GetInstance(); }
  std::vector<std::string> Deliveries() {
    std::vector<std::string> out;
    for (const std::string& line : Trace())
      if (line.compare(0, 7, "OnEvent") == 0 || line.compare(0, 9, "OnReceive") == 0)
        out.push_back(line);
    return out;
  }
};

TEST_F(EventManagerTest, SendRunsPostMutateTwiceThenOnSendBeforeReturning) {
  auto receiver = boost::make_shared<Receiver>("r");
  events()->Send(Make("a"), receiver);
  EXPECT_EQ((std::vector<std::string>{"PostMutate a", "PostMutate a", "OnSend a"}), Trace());
  EXPECT_EQ(1, events()->GetNumPending());
}

TEST_F(EventManagerTest, EventsSentInOneFrameArriveInOrderAtTheNextUpdate) {
  auto receiver = boost::make_shared<Receiver>("r");
  for (const char* label : {"a", "b", "c"}) events()->Send(Make(label), receiver);
  Trace().clear();
  events()->Update(0);
  EXPECT_EQ(
      (std::vector<std::string>{"OnReceive a", "OnEvent r", "delete a", "OnReceive b", "OnEvent r",
                                "delete b", "OnReceive c", "OnEvent r", "delete c"}),
      Trace());
  EXPECT_EQ(0, events()->GetNumPending());
}

TEST_F(EventManagerTest, DelayedEventsComeInDueTimeOrder) {
  events()->SendDelayed(Make("late"), boost::weak_ptr<EventReceiver>(), 500);
  events()->SendDelayed(Make("early"), boost::weak_ptr<EventReceiver>(), 400);
  Trace().clear();
  events()->Update(450);
  EXPECT_EQ(std::vector<std::string>{"OnReceive early"}, Deliveries());
  Trace().clear();
  events()->Update(499);
  EXPECT_TRUE(Deliveries().empty());
  events()->Update(500);
  EXPECT_EQ(std::vector<std::string>{"OnReceive late"}, Deliveries());
}

TEST_F(EventManagerTest, PastDueTimeIsDeliveredAtTheNextUpdate) {
  events()->Update(1000);
  events()->SendDelayed(Make("old"), boost::weak_ptr<EventReceiver>(), 10);
  Trace().clear();
  events()->Update(1001);
  EXPECT_EQ(std::vector<std::string>{"OnReceive old"}, Deliveries());
}

TEST_F(EventManagerTest, EqualDueTimesKeepQueuingOrderAcrossTheSequenceWrap) {
  events()->SetSequence(0xFFFFFFFEu);
  for (const char* label : {"a", "b", "c", "d"})
    events()->SendDelayed(Make(label), boost::weak_ptr<EventReceiver>(), 5);
  Trace().clear();
  events()->Update(5);
  // Sequences 0xFFFFFFFE, 0xFFFFFFFF, 0, 1: the two after the wrap sort first.
  EXPECT_EQ((std::vector<std::string>{"OnReceive c", "OnReceive d", "OnReceive a", "OnReceive b"}),
            Deliveries());
}

TEST_F(EventManagerTest, DestroyedReceiverGetsNothingButTheEventStillReceives) {
  auto receiver = boost::make_shared<Receiver>("gone");
  events()->Send(Make("a"), receiver);
  receiver.reset();
  Trace().clear();
  events()->Update(0);
  EXPECT_EQ(std::vector<std::string>{"OnReceive a"}, Deliveries());
}

TEST_F(EventManagerTest, HandlerSentEventIsDeliveredInTheSameUpdateAfterEarlierEntries) {
  auto receiver = boost::make_shared<Receiver>("r");
  receiver->m_self = receiver;
  receiver->m_follow = "follow";
  events()->Send(Make("first"), receiver);
  events()->Send(Make("second"), receiver);
  events()->SendDelayed(Make("later"), receiver, 100);
  Trace().clear();
  events()->Update(0);
  EXPECT_EQ((std::vector<std::string>{"OnReceive first", "OnEvent r", "OnReceive second",
                                      "OnEvent r", "OnReceive follow", "OnEvent r"}),
            Deliveries());
  EXPECT_EQ(1, events()->GetNumPending());
}

TEST_F(EventManagerTest, SinglePlayerSendsWithoutReceiverOnlyRunTheReceiveHook) {
  ASSERT_TRUE(CommsSystem::GetInstance()->IsSinglePlayerGame());
  events()->Send(Make("all"));
  events()->Send(Make("player"), 7u);
  EXPECT_EQ(0, CommsSystem::GetInstance()->GetNumOutgoing());
  Trace().clear();
  events()->Update(0);
  EXPECT_EQ((std::vector<std::string>{"OnReceive all", "OnReceive player"}), Deliveries());
}

TEST_F(EventManagerTest, DeletingTheManagerDropsPendingDeliveriesWithoutHooks) {
  events()->SendDelayed(Make("a"), boost::weak_ptr<EventReceiver>(), 10);
  Trace().clear();
  EventManager::DestroyInstance();
  EXPECT_EQ(std::vector<std::string>{"delete a"}, Trace());
}

TEST_F(EventManagerTest, ConstructionByNameInitialisesAndReportsProblems) {
  cDebugOutputCapture capture;
  events()->RegisterEvent(cString("Recording"), [] { return Make("x"); });
  boost::intrusive_ptr<GameEvent> event = events()->ConstructEvent(cString("Recording"));
  ASSERT_TRUE(event);
  EXPECT_EQ(1, event->RefCnt());
  EXPECT_TRUE(event->GetBoundDescriptionList());
  EXPECT_EQ(0, capture.CountAsserts());

  EXPECT_FALSE(events()->ConstructEvent(cString("Nobody")));
  EXPECT_TRUE(capture.Contains("Couldnt resolve GameEvent type Nobody"));

  events()->RegisterEvent(cString("Other"), [] { return Make("y"); });
  EXPECT_TRUE(events()->ConstructEvent(cString("Other")));
  EXPECT_TRUE(
      capture.Contains("Event constructor returned an event of a different type than requested."));

  events()->RegisterEvent(cString("Other"), [] {
    return boost::intrusive_ptr<GameEvent>(new RecordingEvent("z", "Other"));
  });
  EXPECT_TRUE(capture.Contains("Tried to register an Event name that was alread registered"));
  EXPECT_EQ(cString("Other"), events()->ConstructEvent(cString("Other"))->GetName());
}

TEST_F(EventManagerTest, UnknownNamesGoToTheScriptConstructor) {
  std::vector<std::string> asked;
  events()->SetScriptConstructor([&asked](const cString& name) {
    asked.push_back(name.ToUTF8());
    return name == cString("Recording") ? Make("s") : boost::intrusive_ptr<GameEvent>();
  });
  EXPECT_TRUE(events()->ConstructEvent(cString("Recording")));
  cDebugOutputCapture capture;
  EXPECT_FALSE(events()->ConstructEvent(cString("Missing")));
  EXPECT_EQ((std::vector<std::string>{"Recording", "Missing"}), asked);
}

// An event whose receipt sends `fanout` more of its kind to the receivers given (one to
// each), each of which sends on in the same way while `depth` lasts; every receipt is
// counted. Sends for now unless a due time is given.
class Spreading : public GameEvent {
 public:
  struct Plan {
    std::vector<boost::weak_ptr<EventReceiver>> receivers;
    int fanout = 1;
    long depth = 0;
    bool endless = false;
    std::uint32_t dueTime = 0;
    bool sendForNow = true;
    long receipts = 0;
  };
  Spreading(Plan* plan, long depth)
      : GameEvent(cString("Spreading")), m_plan(plan), m_depth(depth) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  void do_OnReceive() override {
    ++m_plan->receipts;
    if (!m_plan->endless && m_depth <= 0) return;
    EventManager* events = EventManager::GetInstance();
    for (int i = 0; i < m_plan->fanout; ++i) {
      const boost::weak_ptr<EventReceiver> receiver =
          m_plan->receivers.empty() ? boost::weak_ptr<EventReceiver>() : m_plan->receivers[i];
      boost::intrusive_ptr<GameEvent> next(new Spreading(m_plan, m_depth - 1));
      if (m_plan->sendForNow)
        events->Send(next, receiver);
      else
        events->SendDelayed(next, receiver, m_plan->dueTime);
    }
  }

 private:
  Plan* m_plan;
  long m_depth;
};

class CountingReceiver : public EventReceiver {
 public:
  void OnEvent(boost::intrusive_ptr<GameEvent>&) override { ++m_events; }
  int m_events = 0;
};

// Well-formed content far larger than a game sends: one receipt broadcasting to 100,000
// objects, and a chain of 10,000 events each sent by the receipt of the one before. Each
// is delivered whole within the update that delivers its first event.
TEST_F(EventManagerTest, BroadcastsAndChainsSentDuringAnUpdateComeInThatUpdate) {
  const struct {
    const char* name;
    int fanout;
    long depth;
  } cases[] = {
      {"a broadcast to 100,000 objects", 100000, 1},
      {"a chain of 10,000", 1, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventManager::DestroyInstance();
    std::vector<boost::shared_ptr<CountingReceiver>> objects;
    Spreading::Plan plan;
    plan.fanout = c.fanout;
    plan.depth = c.depth;
    for (int i = 0; i < c.fanout; ++i) {
      objects.push_back(boost::make_shared<CountingReceiver>());
      plan.receivers.push_back(objects.back());
    }
    events()->Update(40);
    events()->Send(boost::intrusive_ptr<GameEvent>(new Spreading(&plan, c.depth)));
    cDebugOutputCapture capture;
    events()->Update(56);
    EXPECT_EQ(plan.receipts, 1 + c.fanout * c.depth);
    for (const auto& object : objects) ASSERT_EQ(object->m_events, c.depth);
    EXPECT_EQ(events()->GetNumPending(), 0);
    EXPECT_FALSE(capture.Contains("the rest wait")) << capture.GetText();
  }
}

// A receipt that sends another of its kind for ever: each update delivers the bound of
// such events and holds the rest back, counted again in the next update, while every
// event due when the update began comes, even one that sorts after the held ones (the
// chain sends for a time long past). Reported once.
TEST_F(EventManagerTest, AnEndlessChainStopsAtTheBoundAndEveryEventDueAtTheStartComes) {
  const std::size_t bound = EventManager::kMaxSentDuringUpdate;
  Spreading::Plan plan;
  plan.endless = true;
  plan.sendForNow = false;
  plan.dueTime = 5;
  auto receiver = boost::make_shared<Receiver>("due");
  cDebugOutputCapture capture;
  events()->Send(boost::intrusive_ptr<GameEvent>(new Spreading(&plan, 0)));
  events()->SendDelayed(Make("due"), receiver, 100);
  Trace().clear();
  events()->Update(100);
  EXPECT_EQ(plan.receipts, long(1 + bound));
  EXPECT_EQ((std::vector<std::string>{"OnReceive due", "OnEvent due"}), Deliveries());
  EXPECT_EQ(events()->GetNumPending(), 1);
  events()->SendDelayed(Make("next"), receiver, 200);
  Trace().clear();
  events()->Update(200);
  EXPECT_EQ(plan.receipts, long(1 + 2 * bound));
  EXPECT_EQ((std::vector<std::string>{"OnReceive next", "OnEvent due"}), Deliveries());
  EXPECT_EQ(events()->GetNumPending(), 1);
  const std::string log = capture.GetText();
  const std::string report = "the rest wait for the next update";
  const std::size_t first = log.find(report);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(report, first + 1), std::string::npos) << "reported once";
  EXPECT_EQ(capture.CountAsserts(), 0) << log;
}

// Before a session's end reaches the game, what was received is delivered at once: every
// entry up to the last received message, in the queue's order (local events queued
// between them included), and nothing after it. What the deliveries send, even for a time
// long past, waits for the next update: a receipt that sends for ever cannot keep the
// call going.
TEST_F(EventManagerTest, ReceivedMessagesAreDeliveredAtOnceAndWhatTheySendWaits) {
  Spreading::Plan plan;
  plan.endless = true;
  plan.sendForNow = false;
  plan.dueTime = 5;
  events()->Update(100);
  events()->Send(Make("a"), boost::weak_ptr<EventReceiver>());
  events()->SendReceived(Make("r1"));
  events()->SendDelayed(Make("due later"), boost::weak_ptr<EventReceiver>(), 500);
  events()->Send(Make("b"), boost::weak_ptr<EventReceiver>());
  events()->SendReceived(boost::intrusive_ptr<GameEvent>(new Spreading(&plan, 0)));
  events()->Send(Make("c"), boost::weak_ptr<EventReceiver>());
  Trace().clear();
  events()->DeliverReceivedNow();
  EXPECT_EQ((std::vector<std::string>{"OnReceive a", "OnReceive r1", "OnReceive b"}), Deliveries());
  EXPECT_EQ(plan.receipts, 1);
  // "c", "due later" and the chain's next event.
  EXPECT_EQ(events()->GetNumPending(), 3);
  Trace().clear();
  events()->DeliverReceivedNow();
  EXPECT_TRUE(Deliveries().empty());
  EXPECT_EQ(plan.receipts, 1);
}

// A delivery may hear of an end itself (a script that ends the session on a message): the
// inner call delivers everything received, and the outer one then has nothing left.
class EndingEvent : public RecordingEvent {
 public:
  explicit EndingEvent(const std::string& label) : RecordingEvent(label) {}
  void do_OnReceive() override {
    RecordingEvent::do_OnReceive();
    EventManager::GetInstance()->DeliverReceivedNow();
    Trace().push_back("OnReceive inner call done");
  }
};

TEST_F(EventManagerTest, AReceiptThatHearsOfAnEndDeliversTheRestOnce) {
  events()->SendReceived(Make("r1"));
  events()->SendReceived(boost::intrusive_ptr<GameEvent>(new EndingEvent("ending")));
  events()->SendReceived(Make("r3"));
  events()->Send(Make("local"), boost::weak_ptr<EventReceiver>());
  events()->SendReceived(Make("r4"));
  Trace().clear();
  events()->DeliverReceivedNow();
  EXPECT_EQ(
      (std::vector<std::string>{"OnReceive r1", "OnReceive ending", "OnReceive r3",
                                "OnReceive local", "OnReceive r4", "OnReceive inner call done"}),
      Deliveries());
  EXPECT_EQ(events()->GetNumPending(), 0);
  // Nothing is left marked: an update afterwards delivers only what is sent anew.
  events()->Send(Make("next"), boost::weak_ptr<EventReceiver>());
  Trace().clear();
  events()->Update(0);
  EXPECT_EQ(std::vector<std::string>{"OnReceive next"}, Deliveries());
}

}  // namespace
