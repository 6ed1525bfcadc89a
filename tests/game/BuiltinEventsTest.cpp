/*
 * Checks the events that RegisterBuiltinEvents puts under fixed names: that each can be
 * constructed by name, which attributes it starts with, and what receiving it does. Every test
 * constructs through the EventManager. The object tests then set ObjectType and HostGOID, call
 * OnReceive directly in place of a network delivery, and look at the GameObjectManager for the
 * result. A host GOID is the sender's number for an object and is mapped to a local GOID.
 */
#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "tests/game/NetworkPeers.h"
#include "tests/game/TestObjects.h"

namespace {
class BuiltinEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBuiltinEvents(); }
  void TearDown() override {
    // The singletons outlive a test unless destroyed. With the event manager left in place, the
    // next SetUp would register the same names again, which RegisteringTwiceReportsEveryName shows
    // to be reported.
    EventManager::DestroyInstance();
    GameObjectManager::DestroyInstance();
    CommsSystem::DestroyInstance();
  }
  static boost::intrusive_ptr<GameEvent> Construct(const char* name) {
    return EventManager::GetInstance()->ConstructEvent(cString(name));
  }
};

TEST_F(BuiltinEventsTest, EveryRegisteredNameConstructsItsEventWithDefaults) {
  cDebugOutputCapture capture;
  for (const char* name : {"CursorAction", "CursorEntered", "CursorExited", "AnimationFinished",
                           "MovementFinished", "Draw", "Tick", "GOCtor", "GODtor"}) {
    boost::intrusive_ptr<GameEvent> event = Construct(name);
    // Stops the test on a null event, which the GetName call below would dereference.
    ASSERT_TRUE(event) << name;
    EXPECT_EQ(cString(name), event->GetName());
  }
  EXPECT_EQ(0, capture.CountAsserts());
  EXPECT_TRUE(test::SameValue(Construct("GOCtor")->GetAttribute(cString("ObjectType")),
                              AttributeValue(cString("XXXX"))));
  EXPECT_TRUE(test::SameValue(Construct("GOCtor")->GetAttribute(cString("HostGOID")),
                              AttributeValue(std::int32_t(0))));
  EXPECT_TRUE(test::SameValue(Construct("MovementFinished")->GetAttribute(cString("type")),
                              AttributeValue(cString())));
  EXPECT_EQ(cString("GOCtor"), HostCreatedObjectEvent::GetEventName());
}

TEST_F(BuiltinEventsTest, CursorSchemas) {
  boost::intrusive_ptr<GameEvent> action = Construct("CursorAction");
  const char* names[] = {"x", "y", "object", "up"};
  // The position in names is the expected index, so reordering the declarations of CursorAction
  // fails here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(i, action->GetAttributeIndex(cString(names[i])));
  boost::intrusive_ptr<GameEvent> entered = Construct("CursorEntered");
  boost::intrusive_ptr<GameEvent> exited = Construct("CursorExited");
  // Compares pointers: the two events share one list object, while CursorAction has its own.
  EXPECT_EQ(entered->GetAttributeDescriptionList(), exited->GetAttributeDescriptionList());
  EXPECT_EQ(3, entered->GetAttributeDescriptionList()->NumAttributeDescriptions());
  EXPECT_NE(action->GetAttributeDescriptionList(), entered->GetAttributeDescriptionList());
}

TEST_F(BuiltinEventsTest, RegisteringTwiceReportsEveryName) {
  cDebugOutputCapture capture;
  RegisterBuiltinEvents();
  // SetUp has already registered once, before the capture opened, so these are nine reports from
  // the second round, one per name.
  EXPECT_EQ(9, capture.CountAsserts());
}

TEST_F(BuiltinEventsTest, ReceivedCreationMakesAndMapsTheObjectAndDestructionRemovesIt) {
  GameObjectManager* objects = GameObjectManager::GetInstance();
  // The factory has to be registered before the event is received, because the class code in
  // ObjectType selects it.
  objects->RegisterClass(ClassID("ABCD"), [] {
    return boost::intrusive_ptr<GameObject>(new test::NamedObject("abcd", ClassID("ABCD")));
  });
  boost::intrusive_ptr<GameEvent> created = Construct("GOCtor");
  created->SetAttribute(cString("ObjectType"), AttributeValue(cString("ABCD")));
  created->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(17)));
  created->OnReceive();
  const GOID local = objects->FindHostGOID(17);
  ASSERT_NE(GameObjectManager::INVALID_GOID, local);
  ASSERT_TRUE(objects->GetGameObject(local));

  // A second creation for the same host GOID makes no second object.
  created->OnReceive();
  EXPECT_EQ(local, objects->FindHostGOID(17));
  // Looks at the next GOID, where a second object would be expected.
  EXPECT_FALSE(objects->GetGameObject(local + 1));

  boost::intrusive_ptr<GameEvent> destroyed = Construct("GODtor");
  destroyed->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(17)));
  destroyed->OnReceive();
  EXPECT_FALSE(objects->GetGameObject(local));
  // Destruction removes the object but not the mapping: 17 still leads to the old local GOID, so a
  // found GOID does not prove that the object exists.
  EXPECT_EQ(local, objects->FindHostGOID(17));
  // Again, or for an unknown host GOID: nothing happens.
  destroyed->OnReceive();
  destroyed->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(99)));
  destroyed->OnReceive();
}

TEST_F(BuiltinEventsTest, CreationOfAnUnknownClassMapsNothing) {
  // The capture is not queried: the test settles that host GOID 4 stays unmapped, not what is
  // reported.
  cDebugOutputCapture capture;
  boost::intrusive_ptr<GameEvent> created = Construct("GOCtor");
  created->SetAttribute(cString("ObjectType"), AttributeValue(cString("ZZZZ")));
  created->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(4)));
  created->OnReceive();
  EXPECT_EQ(GameObjectManager::INVALID_GOID, GameObjectManager::GetInstance()->FindHostGOID(4));
}
}  // namespace
