/*
 * Checks how movements are built from a type name and what happens to an object when its movement
 * is replaced or removed. The fixture's Make asks the manager for a movement, Set and
 * SetMovementController prepare it, and Wait followed by Frame moves the clock and lets the object
 * update and deliver its events.
 */
#include "world/MovementManager.h"

#include <gtest/gtest.h>

#include "tests/game/TestObjects.h"
#include "tests/world/MovementTestSupport.h"

namespace {

class MovementManagerTest : public worldtest::MovementFixture {};

TEST_F(MovementManagerTest, EachTypeNameMakesItsKindWithEveryAttributeAtZero) {
  struct Case {
    const char* type;
    int attributes;
    const char* last;
  };
  for (const Case& c : {Case{"Linear", 7, "EndY"}, Case{"Smooth", 6, "EndY"},
                        Case{"Gravity", 7, "Duration"}, Case{"Jitter", 4, "Strength"},
                        Case{"Inertia", 9, "EndY"}, Case{"StarmapSpaceship", 11, "EndY"}}) {
    SCOPED_TRACE(c.type);
    auto first = Make(c.type);
    auto second = Make(c.type);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetName(), cString(c.type));
    ASSERT_EQ(first->NumAttributeValues(), c.attributes);
    EXPECT_EQ(first->GetAttributeNameByIndex(c.attributes - 1), cString(c.last));
    // Writing 9 into one movement and then reading zeros from the other shows that two movements
    // of the same type share no attribute storage.
    Set(*first, c.last, 9);
    for (int i = 0; i < c.attributes; ++i) EXPECT_EQ(movement::ReadInt(*second, i), 0);
  }
}

TEST_F(MovementManagerTest, AnUnknownOrMiscasedNameIsReportedAndGivesNothing) {
  cDebugOutputCapture capture;
  EXPECT_FALSE(Make("linear"));
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: false\n\tUnknown Movement Type!"));
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
  object->SetMovementController(boost::make_shared<test::StepMovement>(5));
  object->SetMovementController(Make("nothing"));
  EXPECT_FALSE(object->HasMovementController()) << "the empty result removes the movement";
}

TEST_F(MovementManagerTest, AReplacedMovementRaisesNothing) {
  boost::intrusive_ptr<worldtest::Owner> object = worldtest::MakeOwner(0, 0);
  auto first = Make("Linear");
  Set(*first, "Duration", 1000);
  object->SetMovementController(first);
  // After 10 of its 1000 ms the first movement is still running, so it is dropped unfinished; the
  // second has Duration 0 and ends in the next frame.
  Wait(10);
  Frame(*object);
  object->SetMovementController(Make("Linear"));
  Frame(*object);
  EXPECT_EQ(object->m_events, std::vector<std::string>{"MovementFinished Linear"})
      << "only the second, which ends at once, raised its event";
}

}  // namespace
