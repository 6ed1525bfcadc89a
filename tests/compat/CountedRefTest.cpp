#include "tests/compat/CountedRef.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using testing_compat::CountedRef;

// Counts its references as the layers' objects do; a test reads what is left.
struct Counted {
  unsigned long AddRef() { return ++references; }
  unsigned long Release() { return --references; }
  unsigned long references = 1;
};

TEST(CountedRefTest, ReleasesTheAdoptedReferenceOnceWhenDestroyed) {
  Counted object;
  {
    CountedRef<Counted> held(&object);
    EXPECT_EQ(held.get(), &object);
    EXPECT_TRUE(held);
    EXPECT_EQ(object.references, 1u);
  }
  EXPECT_EQ(object.references, 0u);
  // An empty holder has nothing to release.
  CountedRef<Counted> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.get(), nullptr);
}

TEST(CountedRefTest, OutReleasesWhatWasHeldAndOwnsWhatIsWritten) {
  Counted first, second;
  {
    CountedRef<Counted> held(&first);
    Counted** slot = held.out();
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(*slot, nullptr);
    *slot = &second;  // as a creation call fills its out-parameter
    EXPECT_EQ(held->references, 1u);
  }
  EXPECT_EQ(second.references, 0u);
  EXPECT_EQ(first.references, 0u);
}

TEST(CountedRefTest, ResetAndDetachHandReferencesOver) {
  Counted first, second;
  CountedRef<Counted> held(&first);
  held.reset(&second);
  EXPECT_EQ(first.references, 0u);
  EXPECT_EQ(second.references, 1u);
  // Detached, the reference is the caller's: the holder releases nothing more.
  Counted* detached = held.detach();
  EXPECT_EQ(detached, &second);
  EXPECT_FALSE(held);
  held.reset();
  EXPECT_EQ(second.references, 1u);
  EXPECT_EQ(detached->Release(), 0u);
}

TEST(CountedRefTest, MovingPassesTheOneReferenceOn) {
  Counted first, second;
  CountedRef<Counted> source(&first);
  CountedRef<Counted> moved(std::move(source));
  EXPECT_EQ(source.get(), nullptr);
  EXPECT_EQ(moved.get(), &first);
  EXPECT_EQ(first.references, 1u);

  CountedRef<Counted> target(&second);
  target = std::move(moved);  // the target's own reference goes
  EXPECT_EQ(second.references, 0u);
  EXPECT_EQ(moved.get(), nullptr);
  EXPECT_EQ(first.references, 1u);
  target.reset();
  EXPECT_EQ(first.references, 0u);
}

}  // namespace
