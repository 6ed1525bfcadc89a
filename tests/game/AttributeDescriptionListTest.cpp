/*
 * Pins how AttributeDescriptionList numbers, orders and merges what is added to it. A name gets
 * the next index at its first addition; adding it again keeps that index and replaces other
 * fields, except that serialisation once on stays on. Walks over GetAttributes and GetCollections
 * come in name order, so a position in a walk is not an index. The parent and child cases fill one
 * list, copy it and add to the copy. Where a report matters, a cDebugOutputCapture is opened
 * before the call whose output is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // Positions here differ from the indices above: a has index 1 but stands first in the table.
  const auto& table = list.GetAttributes();
  ASSERT_EQ(3u, table.size());
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_TRUE(table[i - 1].first < table[i].first);
}

// Additions after a walk show in the next walk, each in its name's place, re-declared ones
// with their new fields; a copy made between them walks as its source did.
TEST(AttributeDescriptionListTest, AWalkAfterAdditionsSeesThemInNameOrder) {
  AttributeDescriptionList list;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    // Filled in the order of addition, so names[index] gives back the name declared at that index;
    // the final loop rests on this.
    names.push_back("attribute" + std::to_string(i));
    list.AddAttributeDescription(cString(names.back().c_str()), Int(i), kNoSource, false, 32, 0);
    list.AddCollectionDescription(cString(names.back().c_str()), ATTRIBUTE_INT, kNoSource, false,
                                  32, 0);
    // Walks fall at i = 0, 97, 194 and 291, so the last eight names are added after a walk and
    // must still show up in the next one.
    if (i % 97 != 0) continue;
    // A walk now and then, as objects initialised while a script still builds the list.
    ASSERT_EQ(std::size_t(i + 1), list.GetAttributes().size());
    ASSERT_EQ(std::size_t(i + 1), list.GetCollections().size());
  }
  // The row count has to stay 300 and the index 5, while the new default -5 and the serialize flag
  // have to show in both lists.
  list.AddAttributeDescription(cString("attribute5"), Int(-5), kNoSource, true, 8, 0);
  // Copied before list is walked again, so the copy has to carry the additions that no walk has
  // followed yet.
  const AttributeDescriptionList copy(list);
  const AttributeDescriptionList* lists[] = {&list, &copy};
  for (const AttributeDescriptionList* walked : lists) {
    const auto& table = walked->GetAttributes();
    const auto& collections = walked->GetCollections();
    ASSERT_EQ(names.size(), table.size());
    ASSERT_EQ(names.size(), collections.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (i > 0) {
        EXPECT_TRUE(table[i - 1].first < table[i].first);
      }
      EXPECT_EQ(table[i].first, collections[i].first);
      // Rows are in name order, so the index stored in the row, not the loop counter, leads back
      // to the expected value: index 42 expects default 42, index 5 expects -5.
      const int index = table[i].second.index;
      EXPECT_EQ(cString(names[std::size_t(index)].c_str()), table[i].first);
      EXPECT_EQ(index == 5 ? -5 : index, boost::get<std::int32_t>(table[i].second.defaultValue));
      EXPECT_EQ(index == 5, table[i].second.serialize);
    }
  }
}

TEST(AttributeDescriptionListTest, RepeatedNameKeepsItsIndexAndTakesTheNewFields) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("x"), Int(1), kNoSource, true, 8, 0);
  list.AddAttributeDescription(cString("y"), Int(1), kNoSource, false, 32, 0);
  list.AddAttributeDescription(cString("x"), Int(7), eReplicationSource(3), false, 12, 0);

  // Three additions under two names make two entries.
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

  // The copy starts with ObjectType at 0 and HostGOID at 1, so the first new name gets 2.
  AttributeDescriptionList child(parent);
  child.AddAttributeDescription(cString("HostGOID"), Int(0), kNoSource, false, 32, 0);
  child.AddAttributeDescription(cString("Extra"), Int(0), kNoSource, false, 32, 0);

  EXPECT_EQ(1, child.GetAttributeIndex(cString("HostGOID")));
  EXPECT_TRUE(child.FindAttributeDescription(cString("HostGOID"))->serialize);
  EXPECT_EQ(2, child.GetAttributeIndex(cString("Extra")));
  // The copy is independent: adding to the child leaves the parent's table as it was.
  EXPECT_FALSE(parent.HasAttribute(cString("Extra")));
}

TEST(AttributeDescriptionListTest, ChangingATypeIsReportedAndStored) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("n"), Int(1), kNoSource, false, 32, 0);
  // Opened after the first addition, so what it holds comes from the change of type.
  cDebugOutputCapture capture;
  list.AddAttributeDescription(cString("n"), AttributeValue(cString("s")), kNoSource, false, 32, 0);
  EXPECT_TRUE(capture.Contains("it->second.type == desc.type"));
  EXPECT_TRUE(capture.Contains("Cant change attribute type in child classes"));
  // The mismatch is reported but not refused: the entry keeps index 0 and now has the string type.
  const AttributeDescription* n = list.FindAttributeDescription(cString("n"));
  EXPECT_EQ(0, n->index);
  EXPECT_EQ(ATTRIBUTE_STRING, n->type);
}

TEST(AttributeDescriptionListTest, CollectionsAreNumberedApartFromAttributes) {
  AttributeDescriptionList list;
  list.AddAttributeDescription(cString("shared"), Int(0), kNoSource, false, 32, 0);
  list.AddAttributeDescription(cString("other"), Int(0), kNoSource, false, 32, 0);
  // The returned reference is read before the next addition, so the test assumes nothing about how
  // long it stays good.
  const AttributeCollectionDescription& zed =
      list.AddCollectionDescription(cString("zed"), ATTRIBUTE_BOOL, kNoSource, false, 1, 0);
  EXPECT_EQ(0, zed.index);
  list.AddCollectionDescription(cString("shared"), ATTRIBUTE_INT, kNoSource, true, 32, 0);

  // The name shared is collection 1 and attribute 0 at once, so an index means nothing without
  // knowing which of the two tables it belongs to.
  EXPECT_EQ(0, list.FindCollectionIndex(cString("zed")));
  EXPECT_EQ(1, list.FindCollectionIndex(cString("shared")));
  EXPECT_EQ(0, list.GetAttributeIndex(cString("shared")));

  // Re-declared in a child with serialisation off: index and flag stay.
  AttributeDescriptionList child(list);
  cDebugOutputCapture capture;
  const AttributeCollectionDescription& again =
      child.AddCollectionDescription(cString("shared"), ATTRIBUTE_INT, kNoSource, false, 16, 0);
  // Going from 32 to 16 bits with the same type brings no report; the change of zed from bool to
  // int below does.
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
  // Differs from the declared Name by case alone, and the lookup still fails with -1.
  EXPECT_EQ(-1, list.GetAttributeIndex(cString("name")));
  EXPECT_TRUE(capture.Contains("found"));
  EXPECT_TRUE(capture.Contains("Attribute name not found."));
  EXPECT_FALSE(list.HasAttribute(cString("name")));
}

TEST(AttributeDescriptionListTest, BitsForMaxValue) {
  const struct {
    int max;
    // The result is the number of binary digits in max: 3 is 11 and needs 2, 4 is 100 and needs 3.
    // Powers of two are where the count steps up.
    int bits;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {2147483647, 31}};
  for (const auto& c : cases) EXPECT_EQ(c.bits, BitsForMaxValue(c.max)) << c.max;
}
