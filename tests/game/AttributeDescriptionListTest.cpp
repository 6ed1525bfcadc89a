#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"

namespace {
const eReplicationSource kNoSource = eReplicationSource(0);

AttributeValue Int(int value) { return AttributeValue(std::int32_t(value)); }
}  // namespace

TEST(AttributeDescriptionListTest, IndicesFollowAdditionWhileTheTableFollowsNameOrder) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("b"), Int(1), kNoSource, false, 32, 0);
  list.AddAttributeDescription(cString("a"), Int(2), kNoSource, false, 32, 0);
  list.AddAttributeDescription(cString("c"), Int(3), kNoSource, false, 32, 0);

  EXPECT_EQ(0, list.GetAttributeIndex(cString("b")));
  EXPECT_EQ(1, list.GetAttributeIndex(cString("a")));
  EXPECT_EQ(2, list.GetAttributeIndex(cString("c")));
  const auto& table = list.GetAttributes();
  ASSERT_EQ(3u, table.size());
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_TRUE(table[i - 1].first < table[i].first);
}

TEST(AttributeDescriptionListTest, RepeatedNameKeepsItsIndexAndTakesTheNewFields) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("x"), Int(1), kNoSource, true, 8, 0);
  list.AddAttributeDescription(cString("y"), Int(1), kNoSource, false, 32, 0);
  list.AddAttributeDescription(cString("x"), Int(7), eReplicationSource(3), false, 12, 0);

  ASSERT_EQ(2, list.NumAttributeDescriptions());
  const AttributeDescription* x = list.FindAttributeDescription(cString("x"));
  ASSERT_NE(nullptr, x);
  EXPECT_EQ(0, x->index);
  EXPECT_EQ(7, boost::get<std::int32_t>(x->defaultValue));
  EXPECT_EQ(12, x->bits);
  EXPECT_EQ(3, x->replicate_from);
  EXPECT_TRUE(x->serialize);  // a re-declaration cannot switch it off
}

TEST(AttributeDescriptionListTest, ChildCopyKeepsParentIndexAndSerialisation) {
  AttributeDescriptionList parent;
  parent.AddAttributeDescription(cString("ObjectType"), AttributeValue(cString("XXXX")), kNoSource,
                                 true, 32, 4);
  parent.AddAttributeDescription(cString("HostGOID"), Int(0), kNoSource, true, 32, 0);

  AttributeDescriptionList child(parent);
  child.AddAttributeDescription(cString("HostGOID"), Int(0), kNoSource, false, 32, 0);
  child.AddAttributeDescription(cString("Extra"), Int(0), kNoSource, false, 32, 0);

  EXPECT_EQ(1, child.GetAttributeIndex(cString("HostGOID")));
  EXPECT_TRUE(child.FindAttributeDescription(cString("HostGOID"))->serialize);
  EXPECT_EQ(2, child.GetAttributeIndex(cString("Extra")));
  EXPECT_FALSE(parent.HasAttribute(cString("Extra")));
}

TEST(AttributeDescriptionListTest, ChangingATypeIsReportedAndStored) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("n"), Int(1), kNoSource, false, 32, 0);
  cDebugOutputCapture capture;
  list.AddAttributeDescription(cString("n"), AttributeValue(cString("s")), kNoSource, false, 32, 0);
  EXPECT_TRUE(capture.Contains("it->second.type == desc.type"));
  EXPECT_TRUE(capture.Contains("Cant change attribute type in child classes"));
  const AttributeDescription* n = list.FindAttributeDescription(cString("n"));
  EXPECT_EQ(0, n->index);
  EXPECT_EQ(ATTRIBUTE_STRING, n->type);
}

TEST(AttributeDescriptionListTest, CollectionsAreNumberedApartFromAttributes) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("shared"), Int(0), kNoSource, false, 32, 0);
  list.AddAttributeDescription(cString("other"), Int(0), kNoSource, false, 32, 0);
  AttributeCollectionDescription& zed =
      list.AddCollectionDescription(cString("zed"), ATTRIBUTE_BOOL, kNoSource, false, 1, 0);
  EXPECT_EQ(0, zed.index);
  list.AddCollectionDescription(cString("shared"), ATTRIBUTE_INT, kNoSource, true, 32, 0);

  EXPECT_EQ(0, list.FindCollectionIndex(cString("zed")));
  EXPECT_EQ(1, list.FindCollectionIndex(cString("shared")));
  EXPECT_EQ(0, list.GetAttributeIndex(cString("shared")));

  // Re-declared in a child with serialisation off: index and flag stay.
  AttributeDescriptionList child(list);
  cDebugOutputCapture capture;
  const AttributeCollectionDescription& again =
      child.AddCollectionDescription(cString("shared"), ATTRIBUTE_INT, kNoSource, false, 16, 0);
  EXPECT_EQ(0, capture.CountAsserts());
  EXPECT_EQ(1, again.index);
  EXPECT_TRUE(again.serialize);
  EXPECT_EQ(16, again.bits);

  child.AddCollectionDescription(cString("zed"), ATTRIBUTE_INT, kNoSource, false, 32, 0);
  EXPECT_TRUE(capture.Contains("Cant change attribute type in child classes"));
}

TEST(AttributeDescriptionListTest, UnknownNameIsReportedAndGivesNoIndex) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("Name"), Int(0), kNoSource, false, 32, 0);
  cDebugOutputCapture capture;
  EXPECT_EQ(-1, list.GetAttributeIndex(cString("name")));
  EXPECT_TRUE(capture.Contains("found"));
  EXPECT_TRUE(capture.Contains("Attribute name not found."));
  EXPECT_FALSE(list.HasAttribute(cString("name")));
}

TEST(AttributeDescriptionListTest, BitsForMaxValue) {
  const struct {
    int max;
    int bits;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {2147483647, 31}};
  for (const auto& c : cases) EXPECT_EQ(c.bits, BitsForMaxValue(c.max)) << c.max;
}
