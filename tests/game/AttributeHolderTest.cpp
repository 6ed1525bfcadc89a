/*
 * Exercises AttributeHolder, which keeps one value per described attribute and one typed list per
 * described collection. The fixture fills a description list, hands it to a TestHolder and calls
 * InitAttributes, after which values are reached by name or by index. Single attributes accept a
 * value of another type, while collections refuse one. Bad names, indices and positions are
 * reported through debug output and leave the stored data alone, so many tests pair a
 * cDebugOutputCapture with a check that nothing changed.
 */
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include "foundation/Debug.h"
#include "game/AttributeHolder.h"
#include "game/GameObject.h"

namespace {
const eReplicationSource kNoSource = eReplicationSource(0);

AttributeValue Int(int value) { return AttributeValue(std::int32_t(value)); }
AttributeValue Str(const char* text) { return AttributeValue(cString(text)); }

class TestHolder : public AttributeHolder {
 public:
  // The list may be null: AttributeHolderWithoutList passes nullptr to get a holder with no
  // descriptions.
  explicit TestHolder(AttributeDescriptionListPtr list) : m_list(std::move(list)) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override { return m_list; }

 private:
  AttributeDescriptionListPtr m_list;
};

class PlainObject : public GameObject {
 public:
  PlainObject() : GameObject(ClassID("PLAN")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    // One empty list serves every instance; the objects are used here just as targets for weak
    // pointers.
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

// Copies a collection out for comparison as a whole. boost::get throws on an element of another
// type, so the named collection must hold ints; an empty one gives an empty vector.
std::vector<std::int32_t> Ints(const AttributeHolder& holder, const char* name) {
  std::vector<std::int32_t> values;
  for (int i = 0; i < holder.NumAttributes(cString(name)); ++i)
    values.push_back(boost::get<std::int32_t>(holder.GetAttributeAt(cString(name), i)));
  return values;
}

class AttributeHolderTest : public ::testing::Test {
 protected:
  // The holder shares the list, so descriptions added in this body reach it through the same
  // pointer. The order of additions sets the indices used below: b 0, a 1, Speed 2, target 3 for
  // attributes, and ints 0, flags 1, objects 2, names 3 for collections.
  AttributeHolderTest() : m_holder(m_list) {
    m_list->AddAttributeDescription(cString("b"), Int(5), kNoSource, false, 32, 0);
    m_list->AddAttributeDescription(cString("a"), Str("x"), kNoSource, false, 32, 0);
    m_list->AddAttributeDescription(cString("Speed"), Int(0), kNoSource, false, 32, 0);
    m_list->AddAttributeDescription(
        cString("target"), AttributeValue(boost::weak_ptr<GameObject>()), kNoSource, false, 32, 0);
    m_list->AddCollectionDescription(cString("ints"), ATTRIBUTE_INT, kNoSource, false, 32, 0);
    m_list->AddCollectionDescription(cString("flags"), ATTRIBUTE_BOOL, kNoSource, false, 1, 0);
    m_list->AddCollectionDescription(cString("objects"), ATTRIBUTE_GAMEOBJECT, kNoSource, false, 32,
                                     0);
    m_list->AddCollectionDescription(cString("names"), ATTRIBUTE_STRING, kNoSource, false, 32, 0);
    // Comes after the additions because it sets up the values from the descriptions, and in this
    // body rather than in a base constructor, where the override that returns the list could not
    // yet be reached.
    m_holder.InitAttributes();
  }

  // Clears first, so the collection ends up with exactly these values in this order, whatever it
  // held before.
  void SetInts(std::initializer_list<int> values) {
    m_holder.ClearAttributeCollection(cString("ints"));
    for (int v : values) m_holder.PushAttribute(cString("ints"), Int(v));
  }

  // Must stay declared before m_holder: members are built in declaration order, and the
  // constructor passes this pointer to the holder.
  AttributeDescriptionListPtr m_list = boost::make_shared<AttributeDescriptionList>();
  TestHolder m_holder;
};
}  // namespace

TEST_F(AttributeHolderTest, InitAttributesPutsDefaultsAtTheirIndices) {
  EXPECT_EQ(5, boost::get<std::int32_t>(m_holder.GetAttributeByIndex(0)));
  EXPECT_EQ(cString("x"), boost::get<cString>(m_holder.GetAttributeByIndex(1)));
  EXPECT_EQ(ATTRIBUTE_GAMEOBJECT, m_holder.GetAttributeType(cString("target")));
  EXPECT_EQ(4, m_holder.NumCollections());
  EXPECT_EQ(0, m_holder.NumAttributes(cString("flags")));
  // An empty collection still knows its element type, which lets a later push be checked against
  // it.
  EXPECT_EQ(ATTRIBUTE_BOOL, m_holder.GetCollectionByIndex(1).which());
}

TEST_F(AttributeHolderTest, SecondInitAttributesKeepsValues) {
  m_holder.SetAttribute(cString("b"), Int(9));
  m_holder.PushAttribute(cString("ints"), Int(1));
  // A repeated call must not bring back the default 5 or empty the list.
  m_holder.InitAttributes();
  EXPECT_EQ(9, boost::get<std::int32_t>(m_holder.GetAttribute(cString("b"))));
  EXPECT_EQ(1, m_holder.NumAttributes(cString("ints")));
}

TEST_F(AttributeHolderTest, NamesAreCaseSensitive) {
  EXPECT_TRUE(m_holder.HasAttribute(cString("Speed")));
  EXPECT_FALSE(m_holder.HasAttribute(cString("speed")));
  cDebugOutputCapture capture;
  // An unknown name yields an int 0 as well as a report, so the value alone does not tell a caller
  // that the lookup failed.
  EXPECT_EQ(0, boost::get<std::int32_t>(m_holder.GetAttribute(cString("speed"))));
  EXPECT_TRUE(capture.Contains("Attribute speed not found."));
  // The value 4 is dropped: no attribute is created for speed, and Speed keeps its 0.
  m_holder.SetAttribute(cString("speed"), Int(4));
  EXPECT_EQ(0, boost::get<std::int32_t>(m_holder.GetAttribute(cString("Speed"))));
}

TEST_F(AttributeHolderTest, SetAttributeStoresAnyTypeAndTheTypeFollowsTheValue) {
  // The description of b says int, but GetAttributeType answers from the value held now, first
  // string and then bool.
  m_holder.SetAttribute(cString("b"), Str("now a string"));
  EXPECT_EQ(ATTRIBUTE_STRING, m_holder.GetAttributeType(cString("b")));
  m_holder.SetAttributeByIndex(0, AttributeValue(true));
  EXPECT_EQ(ATTRIBUTE_BOOL, m_holder.GetAttributeType(cString("b")));
}

TEST_F(AttributeHolderTest, BadAttributeIndexIsReportedAndNothingIsTouched) {
  cDebugOutputCapture capture;
  // Four attributes make 0 to 3 the valid range, so 4 is the first index past the end.
  m_holder.SetAttributeByIndex(4, Int(1));
  EXPECT_TRUE(capture.Contains("Attribute index out of range"));
  m_holder.SetAttributeByIndex(-1, Int(1));
  // Drops the setter's reports so that the check below sees what the getter wrote.
  capture.Clear();
  EXPECT_EQ(0, boost::get<std::int32_t>(m_holder.GetAttributeByIndex(17)));
  EXPECT_TRUE(
      capture.Contains("CONSISTENCY ERROR: no attribute at index 17. expected attribute "
                       "named no attribute"));
  EXPECT_EQ(cString("no attribute"), m_holder.GetAttributeNameByIndex(-3));
  EXPECT_EQ(cString("a"), m_holder.GetAttributeNameByIndex(1));
}

TEST_F(AttributeHolderTest, TypedAccessReportsAnotherAlternative) {
  ASSERT_NE(nullptr, m_holder.GetIntByIndex(0));
  EXPECT_EQ(5, *m_holder.GetIntByIndex(0));
  cDebugOutputCapture capture;
  // Index 0 holds an int, so asking for a string gives a null pointer and a report instead of a
  // converted value. Callers have to test the pointer before using it.
  EXPECT_EQ(nullptr, m_holder.GetStringByIndex(0));
  EXPECT_TRUE(capture.Contains("boost::get<T>(&attrib)"));
  EXPECT_NE(nullptr, m_holder.GetStringByIndex(1));
}

TEST_F(AttributeHolderTest, BoolListPushAndPop) {
  m_holder.PushAttribute(cString("flags"), AttributeValue(true));
  m_holder.PushAttribute(cString("flags"), AttributeValue(false));
  ASSERT_EQ(2, m_holder.NumAttributes(cString("flags")));
  EXPECT_TRUE(boost::get<bool>(m_holder.GetAttributeAt(cString("flags"), 0)));
  EXPECT_FALSE(boost::get<bool>(m_holder.GetAttributeAt(cString("flags"), 1)));
  m_holder.PopAttribute(cString("flags"));
  EXPECT_EQ(1, m_holder.NumAttributes(cString("flags")));
  m_holder.PopAttribute(cString("flags"));
  // One pop more than there are elements: the list is already empty and the count stays at 0.
  m_holder.PopAttribute(cString("flags"));
  EXPECT_EQ(0, m_holder.NumAttributes(cString("flags")));
}

// A position equal to or past the size drops the value, and a negative one counts as the front.
// With {1, 2}, position 1 gives {1, 9, 2}, position 2 changes nothing and -1 gives {9, 1, 2}. An
// empty list therefore cannot grow by inserting, even at 0; PushAttribute is the way to add at the
// end.
TEST_F(AttributeHolderTest, InsertNeverAppends) {
  const struct {
    std::vector<int> before;
    int position;
    std::vector<int> after;
  } cases[] = {
      {{1, 2}, 1, {1, 9, 2}},  {{1, 2}, 2, {1, 2}},    {{1, 2}, 5, {1, 2}},
      {{1, 2}, -1, {9, 1, 2}}, {{1, 2}, 0, {9, 1, 2}}, {{}, 0, {}},
  };
  for (const auto& c : cases) {
    m_holder.ClearAttributeCollection(cString("ints"));
    for (int v : c.before) m_holder.PushAttribute(cString("ints"), Int(v));
    m_holder.InsertAttributeAt(cString("ints"), c.position, Int(9));
    EXPECT_EQ(std::vector<std::int32_t>(c.after.begin(), c.after.end()), Ints(m_holder, "ints"))
        << "position " << c.position;
  }
}

TEST_F(AttributeHolderTest, EraseRemovesTheFirstEqualElementOnly) {
  // With 7 at both ends, the result {3, 7} shows that the search runs from the front and stops at
  // the first match.
  SetInts({7, 3, 7});
  m_holder.EraseAttribute(cString("ints"), Int(7));
  EXPECT_EQ(std::vector<std::int32_t>({3, 7}), Ints(m_holder, "ints"));
  m_holder.EraseAttribute(cString("ints"), Int(42));
  EXPECT_EQ(std::vector<std::int32_t>({3, 7}), Ints(m_holder, "ints"));

  m_holder.PushAttribute(cString("names"), Str("Abc"));
  m_holder.PushAttribute(cString("names"), Str("abc"));
  // String elements are compared with regard to case, so the earlier Abc is passed over.
  m_holder.EraseAttribute(cString("names"), Str("abc"));
  ASSERT_EQ(1, m_holder.NumAttributes(cString("names")));
  EXPECT_EQ(cString("Abc"), boost::get<cString>(m_holder.GetAttributeAt(cString("names"), 0)));
}

TEST_F(AttributeHolderTest, ErasingAnEmptyReferenceRemovesTheFirstDeadElement) {
  boost::shared_ptr<GameObject> live(new PlainObject());
  boost::shared_ptr<GameObject> dead(new PlainObject());
  m_holder.PushAttribute(cString("objects"), AttributeValue(boost::weak_ptr<GameObject>(live)));
  m_holder.PushAttribute(cString("objects"), AttributeValue(boost::weak_ptr<GameObject>(dead)));
  // Destroys the object, as this was its one owner: the collection holds weak pointers, so its
  // second element stays in the list but is now expired.
  dead.reset();

  // An empty weak pointer and an expired one both lock to null, so they match, while the live
  // element in front does not.
  m_holder.EraseAttribute(cString("objects"), AttributeValue(boost::weak_ptr<GameObject>()));
  ASSERT_EQ(1, m_holder.NumAttributes(cString("objects")));
  const AttributeValue first = m_holder.GetAttributeAt(cString("objects"), 0);
  EXPECT_EQ(live.get(), boost::get<boost::weak_ptr<GameObject>>(first).lock().get());
}

TEST_F(AttributeHolderTest, PositionsOutsideTheListAreReported) {
  SetInts({1, 2});
  cDebugOutputCapture capture;
  // The size is 2, so position 2 is just past the end and trips the upper bound; -1 below trips
  // the lower bound alone.
  m_holder.GetAttributeAt(cString("ints"), 2);
  EXPECT_TRUE(capture.Contains("NumAttributes(colIndex) > index"));
  capture.Clear();
  m_holder.GetAttributeAt(cString("ints"), -1);
  EXPECT_TRUE(capture.Contains("0 <= index"));
  EXPECT_FALSE(capture.Contains("NumAttributes(colIndex) > index"));

  capture.Clear();
  m_holder.SetAttributeAt(cString("ints"), 2, Int(5));
  m_holder.RemoveAttributeAt(cString("ints"), 7);
  m_holder.RemoveAttributeAt(cString("ints"), -1);
  // One report for each of the three calls, with the list left as it was.
  EXPECT_EQ(3, capture.CountAsserts());
  EXPECT_EQ(std::vector<std::int32_t>({1, 2}), Ints(m_holder, "ints"));

  // Collection 0 is ints, here reached by index: {1, 2} becomes {1, 8}, and removing position 0
  // leaves {8}.
  m_holder.SetAttributeAt(0, 1, Int(8));
  m_holder.RemoveAttributeAt(cString("ints"), 0);
  EXPECT_EQ(std::vector<std::int32_t>({8}), Ints(m_holder, "ints"));
}

TEST_F(AttributeHolderTest, ValueOfAnotherTypeLeavesTheListUnchanged) {
  SetInts({1});
  cDebugOutputCapture capture;
  m_holder.PushAttribute(cString("ints"), Str("two"));
  EXPECT_TRUE(capture.Contains("attribs.which() == attrib.which()"));
  EXPECT_TRUE(capture.Contains("attrib type doesnt match attrib collection"));
  // The newline closes the match, so the longer val_ptr text checked further down cannot satisfy
  // it.
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: val\n"));
  EXPECT_TRUE(capture.Contains("attribute and collection are different types"));
  m_holder.InsertAttributeAt(cString("ints"), 0, AttributeValue(true));
  m_holder.SetAttributeAt(cString("ints"), 0, Str("x"));
  m_holder.EraseAttribute(cString("ints"), Str("x"));
  EXPECT_EQ(std::vector<std::int32_t>({1}), Ints(m_holder, "ints"));

  capture.Clear();
  // The objects collection is empty here, so the report comes from the type check and not from
  // comparing elements.
  m_holder.EraseAttribute(cString("objects"), Int(1));
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: val_ptr\n"));
}

TEST_F(AttributeHolderTest, UnknownCollectionIsReportedAndNothingHappens) {
  cDebugOutputCapture capture;
  EXPECT_EQ(-1, m_holder.GetAttributeCollectionIndex(cString("nope")));
  EXPECT_TRUE(capture.Contains("HasAttributeCollection(name)"));
  EXPECT_TRUE(capture.Contains("Attribute Collection not found"));
  m_holder.PushAttribute(cString("nope"), Int(1));
  // Just four collections exist, so 12 is out of range; an index is checked like a name and the
  // push is dropped.
  m_holder.PushAttribute(12, Int(1));
  m_holder.PopAttribute(cString("nope"));
  EXPECT_EQ(0, m_holder.NumAttributes(cString("nope")));
  EXPECT_EQ(0, m_holder.NumAttributesByIndex(-4));
  // A bad index still returns a collection that can be passed on, and its size is 0.
  EXPECT_EQ(0, AttributeCollectionOps::Size(m_holder.GetCollectionByIndex(99)));
}

TEST(AttributeHolderWithoutList, ReportsAndStaysEmpty) {
  TestHolder holder(nullptr);
  cDebugOutputCapture capture;
  // With no list there is nothing to set up, so the holder ends with no values and no collections;
  // the calls further down must cope with that.
  holder.InitAttributes();
  EXPECT_TRUE(capture.Contains("Class didnt set any attributes"));
  capture.Clear();
  EXPECT_FALSE(holder.HasAttribute(cString("a")));
  EXPECT_TRUE(
      capture.Contains("Object doesnt have an AttributeDescriptionList. Perhaps its "
                       "still being constructed?"));
  holder.SetAttribute(cString("a"), Int(1));
  holder.PushAttribute(cString("a"), Int(1));
  holder.GetAttributeAt(0, 0);
  EXPECT_EQ(0, holder.NumAttributeValues());
  EXPECT_EQ(0, holder.NumCollections());
}

TEST(MakeDefaultAttributeValueTest, GivesTheZeroOfEachType) {
  EXPECT_EQ(0, boost::get<std::int32_t>(MakeDefaultAttributeValue(ATTRIBUTE_INT)));
  EXPECT_TRUE(boost::get<cString>(MakeDefaultAttributeValue(ATTRIBUTE_STRING)).IsEmpty());
  EXPECT_TRUE(
      boost::get<boost::weak_ptr<GameObject>>(MakeDefaultAttributeValue(ATTRIBUTE_GAMEOBJECT))
          .expired());
  EXPECT_FALSE(boost::get<bool>(MakeDefaultAttributeValue(ATTRIBUTE_BOOL)));
  cDebugOutputCapture capture;
  // A value outside the handled types falls back to the first alternative of the variant, with one
  // report.
  EXPECT_EQ(0, MakeDefaultAttributeValue(eAttributeType(7)).which());
  EXPECT_EQ(1, capture.CountAsserts());
}
