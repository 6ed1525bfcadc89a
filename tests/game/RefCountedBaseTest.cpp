/*
 * Checks the owner count that boost::intrusive_ptr drives inside a RefCountedBase object: it
 * starts at zero, follows the pointers up and down, deletes the object on the last release and is
 * not carried over by assignment.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "game/RefCountedBase.h"

namespace {
class Counted : public RefCountedBase {
 public:
  // The flag must outlive the object, because the destructor writes through the stored pointer.
  explicit Counted(bool& deleted) : m_deleted(&deleted) {}
  ~Counted() override { *m_deleted = true; }

 private:
  bool* m_deleted;
};
}  // namespace

TEST(RefCountedBaseTest, ReleasingTheOnlyPointerDeletesTheObject) {
  bool deleted = false;
  Counted* object = new Counted(deleted);
  EXPECT_EQ(0, object->RefCnt());
  {
    boost::intrusive_ptr<Counted> first(object);
    boost::intrusive_ptr<Counted> second = first;
    EXPECT_EQ(2, object->RefCnt());
    second.reset();
    EXPECT_EQ(1, object->RefCnt());
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
}

TEST(RefCountedBaseTest, AnObjectNoPointerTookIsNeverDeleted) {
  bool deleted = false;
  Counted object(deleted);
  intrusive_ptr_add_ref(nullptr);
  intrusive_ptr_release(nullptr);
  EXPECT_EQ(0, object.RefCnt());
  EXPECT_FALSE(deleted);
}

TEST(RefCountedBaseTest, ACopyStartsWithoutOwners) {
  bool deletedA = false;
  bool deletedB = false;
  boost::intrusive_ptr<Counted> a(new Counted(deletedA));
  Counted b(deletedB);
  // Besides leaving both counts alone, this copies m_deleted, so from here on b's destructor sets
  // deletedA rather than deletedB.
  b = *a;
  EXPECT_EQ(1, a->RefCnt());
  EXPECT_EQ(0, b.RefCnt());
  EXPECT_FALSE(deletedA);
}
