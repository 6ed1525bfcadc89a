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
  explicit TestHolder(AttributeDescriptionList* list) : m_list(list) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override { return m_list; }

 private:
  AttributeDescriptionList* m_list;
};

class PlainObject : public GameObject {
 public:
  PlainObject() : GameObject(ClassID("PLAN")) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList list;
    return &list;
  }
};

std::vector<std::int32_t> Ints(const AttributeHolder& holder, const char* name) {
  std::vector<std::int32_t> values;
  for (int i = 0; i < holder.NumAttributes(cString(name)); ++i)
    values.push_back(boost::get<std::int32_t>(holder.GetAttributeAt(cString(name), i)));
  return values;
}

class AttributeHolderTest : public ::testing::Test {
 protected:
  AttributeHolderTest() : holder(&list) {
    list.AddAttributeDescription(cString("b"), Int(5), kNoSource, false, 32, 0);
    list.AddAttributeDescription(cString("a"), Str("x"), kNoSource, false, 32, 0);
    list.AddAttributeDescription(cString("Speed"), Int(0), kNoSource, false, 32, 0);
    list.AddAttributeDescription(cString("target"), AttributeValue(boost::weak_ptr<GameObject>()),
                                 kNoSource, false, 32, 0);
    list.AddCollectionDescription(cString("ints"), ATTRIBUTE_INT, kNoSource, false, 32, 0);
    list.AddCollectionDescription(cString("flags"), ATTRIBUTE_BOOL, kNoSource, false, 1, 0);
    list.AddCollectionDescription(cString("objects"), ATTRIBUTE_GAMEOBJECT, kNoSource, false, 32,
                                  0);
    list.AddCollectionDescription(cString("names"), ATTRIBUTE_STRING, kNoSource, false, 32, 0);
    holder.InitAttributes();
  }

  void SetInts(std::initializer_list<int> values) {
    holder.ClearAttributeCollection(cString("ints"));
    for (int v : values) holder.PushAttribute(cString("ints"), Int(v));
  }

  AttributeDescriptionList list;
  TestHolder holder;
};
}  // namespace

TEST_F(AttributeHolderTest, InitAttributesPutsDefaultsAtTheirIndices) {
  EXPECT_EQ(5, boost::get<std::int32_t>(holder.GetAttributeByIndex(0)));
  EXPECT_EQ(cString("x"), boost::get<cString>(holder.GetAttributeByIndex(1)));
  EXPECT_EQ(ATTRIBUTE_GAMEOBJECT, holder.GetAttributeType(cString("target")));
  EXPECT_EQ(4, holder.NumCollections());
  EXPECT_EQ(0, holder.NumAttributes(cString("flags")));
  EXPECT_EQ(ATTRIBUTE_BOOL, holder.GetCollectionByIndex(1).which());
}

TEST_F(AttributeHolderTest, SecondInitAttributesKeepsValues) {
  holder.SetAttribute(cString("b"), Int(9));
  holder.PushAttribute(cString("ints"), Int(1));
  holder.InitAttributes();
  EXPECT_EQ(9, boost::get<std::int32_t>(holder.GetAttribute(cString("b"))));
  EXPECT_EQ(1, holder.NumAttributes(cString("ints")));
}

TEST_F(AttributeHolderTest, NamesAreCaseSensitive) {
  EXPECT_TRUE(holder.HasAttribute(cString("Speed")));
  EXPECT_FALSE(holder.HasAttribute(cString("speed")));
  cDebugOutputCapture capture;
  EXPECT_EQ(0, boost::get<std::int32_t>(holder.GetAttribute(cString("speed"))));
  EXPECT_TRUE(capture.Contains("Attribute speed not found."));
  holder.SetAttribute(cString("speed"), Int(4));
  EXPECT_EQ(0, boost::get<std::int32_t>(holder.GetAttribute(cString("Speed"))));
}

TEST_F(AttributeHolderTest, SetAttributeStoresAnyTypeAndTheTypeFollowsTheValue) {
  holder.SetAttribute(cString("b"), Str("now a string"));
  EXPECT_EQ(ATTRIBUTE_STRING, holder.GetAttributeType(cString("b")));
  holder.SetAttributeByIndex(0, AttributeValue(true));
  EXPECT_EQ(ATTRIBUTE_BOOL, holder.GetAttributeType(cString("b")));
}

TEST_F(AttributeHolderTest, BadAttributeIndexIsReportedAndNothingIsTouched) {
  cDebugOutputCapture capture;
  holder.SetAttributeByIndex(4, Int(1));
  EXPECT_TRUE(capture.Contains("Attribute index out of range"));
  holder.SetAttributeByIndex(-1, Int(1));
  capture.Clear();
  EXPECT_EQ(0, boost::get<std::int32_t>(holder.GetAttributeByIndex(17)));
  EXPECT_TRUE(
      capture.Contains("CONSISTENCY ERROR: no attribute at index 17. expected attribute "
                       "named no attribute"));
  EXPECT_EQ(cString("no attribute"), holder.GetAttributeNameByIndex(-3));
  EXPECT_EQ(cString("a"), holder.GetAttributeNameByIndex(1));
}

TEST_F(AttributeHolderTest, TypedAccessReportsAnotherAlternative) {
  ASSERT_NE(nullptr, holder.GetIntByIndex(0));
  EXPECT_EQ(5, *holder.GetIntByIndex(0));
  cDebugOutputCapture capture;
  EXPECT_EQ(nullptr, holder.GetStringByIndex(0));
  EXPECT_TRUE(capture.Contains("boost::get<T>(&attrib)"));
  EXPECT_NE(nullptr, holder.GetStringByIndex(1));
}

TEST_F(AttributeHolderTest, BoolListPushAndPop) {
  holder.PushAttribute(cString("flags"), AttributeValue(true));
  holder.PushAttribute(cString("flags"), AttributeValue(false));
  ASSERT_EQ(2, holder.NumAttributes(cString("flags")));
  EXPECT_TRUE(boost::get<bool>(holder.GetAttributeAt(cString("flags"), 0)));
  EXPECT_FALSE(boost::get<bool>(holder.GetAttributeAt(cString("flags"), 1)));
  holder.PopAttribute(cString("flags"));
  EXPECT_EQ(1, holder.NumAttributes(cString("flags")));
  holder.PopAttribute(cString("flags"));
  holder.PopAttribute(cString("flags"));
  EXPECT_EQ(0, holder.NumAttributes(cString("flags")));
}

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
    holder.ClearAttributeCollection(cString("ints"));
    for (int v : c.before) holder.PushAttribute(cString("ints"), Int(v));
    holder.InsertAttributeAt(cString("ints"), c.position, Int(9));
    EXPECT_EQ(std::vector<std::int32_t>(c.after.begin(), c.after.end()), Ints(holder, "ints"))
        << "position " << c.position;
  }
}

TEST_F(AttributeHolderTest, EraseRemovesTheFirstEqualElementOnly) {
  SetInts({7, 3, 7});
  holder.EraseAttribute(cString("ints"), Int(7));
  EXPECT_EQ(std::vector<std::int32_t>({3, 7}), Ints(holder, "ints"));
  holder.EraseAttribute(cString("ints"), Int(42));
  EXPECT_EQ(std::vector<std::int32_t>({3, 7}), Ints(holder, "ints"));

  holder.PushAttribute(cString("names"), Str("Abc"));
  holder.PushAttribute(cString("names"), Str("abc"));
  holder.EraseAttribute(cString("names"), Str("abc"));
  ASSERT_EQ(1, holder.NumAttributes(cString("names")));
  EXPECT_EQ(cString("Abc"), boost::get<cString>(holder.GetAttributeAt(cString("names"), 0)));
}

TEST_F(AttributeHolderTest, ErasingAnEmptyReferenceRemovesTheFirstDeadElement) {
  boost::shared_ptr<GameObject> live(new PlainObject());
  boost::shared_ptr<GameObject> dead(new PlainObject());
  holder.PushAttribute(cString("objects"), AttributeValue(boost::weak_ptr<GameObject>(live)));
  holder.PushAttribute(cString("objects"), AttributeValue(boost::weak_ptr<GameObject>(dead)));
  dead.reset();

  holder.EraseAttribute(cString("objects"), AttributeValue(boost::weak_ptr<GameObject>()));
  ASSERT_EQ(1, holder.NumAttributes(cString("objects")));
  const AttributeValue first = holder.GetAttributeAt(cString("objects"), 0);
  EXPECT_EQ(live.get(), boost::get<boost::weak_ptr<GameObject>>(first).lock().get());
}

TEST_F(AttributeHolderTest, PositionsOutsideTheListAreReported) {
  SetInts({1, 2});
  cDebugOutputCapture capture;
  holder.GetAttributeAt(cString("ints"), 2);
  EXPECT_TRUE(capture.Contains("NumAttributes(colIndex) > index"));
  capture.Clear();
  holder.GetAttributeAt(cString("ints"), -1);
  EXPECT_TRUE(capture.Contains("0 <= index"));
  EXPECT_FALSE(capture.Contains("NumAttributes(colIndex) > index"));

  capture.Clear();
  holder.SetAttributeAt(cString("ints"), 2, Int(5));
  holder.RemoveAttributeAt(cString("ints"), 7);
  holder.RemoveAttributeAt(cString("ints"), -1);
  EXPECT_EQ(3, capture.CountAsserts());
  EXPECT_EQ(std::vector<std::int32_t>({1, 2}), Ints(holder, "ints"));

  holder.SetAttributeAt(0, 1, Int(8));
  holder.RemoveAttributeAt(cString("ints"), 0);
  EXPECT_EQ(std::vector<std::int32_t>({8}), Ints(holder, "ints"));
}

TEST_F(AttributeHolderTest, ValueOfAnotherTypeLeavesTheListUnchanged) {
  SetInts({1});
  cDebugOutputCapture capture;
  holder.PushAttribute(cString("ints"), Str("two"));
  EXPECT_TRUE(capture.Contains("attribs.which() == attrib.which()"));
  EXPECT_TRUE(capture.Contains("attrib type doesnt match attrib collection"));
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: val\n"));
  EXPECT_TRUE(capture.Contains("attribute and collection are different types"));
  holder.InsertAttributeAt(cString("ints"), 0, AttributeValue(true));
  holder.SetAttributeAt(cString("ints"), 0, Str("x"));
  holder.EraseAttribute(cString("ints"), Str("x"));
  EXPECT_EQ(std::vector<std::int32_t>({1}), Ints(holder, "ints"));

  capture.Clear();
  holder.EraseAttribute(cString("objects"), Int(1));
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: val_ptr\n"));
}

TEST_F(AttributeHolderTest, UnknownCollectionIsReportedAndNothingHappens) {
  cDebugOutputCapture capture;
  EXPECT_EQ(-1, holder.GetAttributeCollectionIndex(cString("nope")));
  EXPECT_TRUE(capture.Contains("HasAttributeCollection(name)"));
  EXPECT_TRUE(capture.Contains("Attribute Collection not found"));
  holder.PushAttribute(cString("nope"), Int(1));
  holder.PushAttribute(12, Int(1));
  holder.PopAttribute(cString("nope"));
  EXPECT_EQ(0, holder.NumAttributes(cString("nope")));
  EXPECT_EQ(0, holder.NumAttributesByIndex(-4));
  EXPECT_EQ(0, AttributeCollectionOps::Size(holder.GetCollectionByIndex(99)));
}

TEST(AttributeHolderWithoutList, ReportsAndStaysEmpty) {
  TestHolder holder(nullptr);
  cDebugOutputCapture capture;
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
  EXPECT_EQ(0, MakeDefaultAttributeValue(eAttributeType(7)).which());
  EXPECT_EQ(1, capture.CountAsserts());
}
