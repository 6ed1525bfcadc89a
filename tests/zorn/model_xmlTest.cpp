/*
 * Checks the reader that turns a model's XML description into a tree of nodes, and the conversion
 * of attributes to numbers. Most tests write a file into a scratch folder, load it and walk the
 * tree by child name. Parents own their children, while the link back to the parent is weak, so a
 * test must hold the top node for as long as it looks at parents. Bad numbers do not fail a load;
 * they show up when an attribute is read.
 */
#include "zorn/model_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/Debug.h"
#include "tests/support/HostileFloats.h"
#include "tests/zorn/ZornTestSupport.h"

namespace {

using zorn::detail::xml::node;

TEST(ModelXmlTest, TheTreeMirrorsTheElementsWithTheirTextsAndAttributes) {
  zorntest::ScratchFolder folder;
  zorntest::WriteFile("m.xml",
                      "<?xml version=\"1.0\"?>\n"
                      "<Model version=\"2\" Name=\"Upper\">\n"
                      "  <material name=\"a\"><diffuse r=\"0.5\" g=\"x\"/></material>\n"
                      "  <note>some text</note>\n"
                      "  <material name=\"b\"/>\n"
                      "</Model>\n");
  const boost::shared_ptr<node> top = zorn::detail::xml::load(u"m.xml");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->name(), cString(u"Model"));
  EXPECT_TRUE(top->parent().expired()) << "the top node went with the load";
  EXPECT_EQ(top->attribute(u"version"), cString(u"2"));
  // The file has "Name", not "name", and a missing attribute reads as an empty string.
  EXPECT_EQ(top->attribute(u"name"), cString()) << "attribute names keep their letter case";
  EXPECT_EQ(top->attribute(u"Name"), cString(u"Upper"));
  ASSERT_EQ(top->children().size(), 3u);
  // Two children are called material; child() returns the first in document order, the one named
  // "a". The second is reached through children().back().
  const boost::shared_ptr<node> first = top->child(u"material");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->attribute(u"name"), cString(u"a"));
  EXPECT_EQ(first->parent().lock(), top);
  const boost::shared_ptr<node> diffuse = first->child(u"diffuse");
  ASSERT_TRUE(diffuse);
  EXPECT_EQ(diffuse->float_attribute(u"r"), 0.5f);
  EXPECT_EQ(diffuse->float_attribute(u"g"), 0.0f) << "not a number";
  EXPECT_EQ(diffuse->float_attribute(u"b"), 0.0f) << "missing";
  EXPECT_EQ(top->child(u"note")->text(), cString(u"some text"));
  EXPECT_EQ(top->children().back()->attribute(u"name"), cString(u"b"));
  EXPECT_FALSE(top->child(u"Material"));
}

// Covers a file that does not exist, one whose closing tags are cut off and one holding only
// spaces. Each gives an empty pointer, so callers need to test the result before using it.
TEST(ModelXmlTest, MissingUnreadableAndEmptyFilesGiveNoTree) {
  zorntest::ScratchFolder folder;
  zorntest::WriteFile("broken.xml", "<Model version=\"2\"><material></Model");
  zorntest::WriteFile("empty.xml", "   ");
  EXPECT_FALSE(zorn::detail::xml::load(u"missing.xml"));
  EXPECT_FALSE(zorn::detail::xml::load(u"broken.xml"));
  EXPECT_FALSE(zorn::detail::xml::load(u"empty.xml"));
}

TEST(ModelXmlTest, DeeplyNestedElementsAreCopiedWithoutRecursion) {
  zorntest::ScratchFolder folder;
  std::string text;
  // Every level has a name of its own: an open element is closed by the next start tag
  // of its name.
  for (int i = 0; i < 200; ++i) text += "<e" + std::to_string(i) + ">";
  for (int i = 199; i >= 0; --i) text += "</e" + std::to_string(i) + ">";
  zorntest::WriteFile("deep.xml", text);
  boost::shared_ptr<node> at = zorn::detail::xml::load(u"deep.xml");
  int depth = 0;
  while (at) {
    ++depth;
    // The walk starts at e0 with depth 0, so after the increment depth is the number of the next
    // level. At e199 depth becomes 200, there is no child e200, and the empty pointer ends the
    // loop.
    at = at->child(cString(("e" + std::to_string(depth)).c_str()));
  }
  EXPECT_EQ(depth, 200);
}

TEST(ModelXmlTest, NumbersAreReadWholeOrAsTheirLeadingPart) {
  struct Case {
    const char* text;
    bool whole;
    double value;
    int32_t integer;
  };
  // An integer read drops the fraction towards zero, so -7.9 gives -7, and stops at the int32
  // limits, so 1e12 gives 2147483647. Surrounding spaces still count as a whole number; trailing
  // letters do not, though "2x" still reads as 2. The smallest int32 is written as a subtraction
  // because 2147483648 does not fit an int before the minus is applied.
  const Case cases[] = {{"2", true, 2.0, 2},
                        {"2.0", true, 2.0, 2},
                        {" 2 ", true, 2.0, 2},
                        {"2x", false, 2.0, 2},
                        {"x", false, 0.0, 0},
                        {"", false, 0.0, 0},
                        {"-7.9", true, -7.9, -7},
                        {"1e12", true, 1e12, 2147483647},
                        {"-1e12", true, -1e12, -2147483647 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 0.0;
    EXPECT_EQ(zorn::detail::xml::read_number(cString(c.text), value), c.whole);
    // A node made by hand is enough here, since reading an attribute needs no file or parent.
    boost::shared_ptr<node> element(new node(u"e", cString()));
    element->set_attribute(u"n", cString(c.text));
    EXPECT_EQ(element->int_attribute(u"n"), c.integer);
    // Floats are held inside the range of positions (and the rest reported).
    cDebugOutputCapture quiet;
    EXPECT_FLOAT_EQ(element->float_attribute(u"n"),
                    float(std::clamp(c.value, -checked::kFloatLimit, checked::kFloatLimit)));
  }
}

TEST(ModelXmlTest, HostileFloatsAreHeldWhereTheDescriptionIsReadAndReported) {
  zorntest::ScratchFolder folder;
  for (const hostile::Float& value : hostile::Floats()) {
    // The same text goes into r and g, so one load shows that each attribute is held and reported
    // by itself.
    zorntest::WriteFile("m.xml", std::string("<Model version=\"2\"><material name=\"a\">"
                                             "<diffuse r=\"") +
                                     value.text + "\" g=\"" + value.text +
                                     "\"/></material></Model>");
    const boost::shared_ptr<node> top = zorn::detail::xml::load(u"m.xml");
    ASSERT_TRUE(top);
    const boost::shared_ptr<node> diffuse = top->child(u"material")->child(u"diffuse");
    ASSERT_TRUE(diffuse);
    // Made anew for each value and only after the load, so it holds just the reports from the two
    // reads below.
    cDebugOutputCapture capture;
    EXPECT_TRUE(hostile::Sound(diffuse->float_attribute(u"r"))) << value.text;
    EXPECT_TRUE(hostile::Sound(diffuse->float_attribute(u"g"))) << value.text;
    // Comparing with Refused() checks both directions: a refused value must be reported and an
    // acceptable one must stay silent. The expected text also names the file, so a node has to
    // know which file it came from.
    EXPECT_EQ(capture.Contains("Data file m.xml: r of <diffuse>"), hostile::Refused(value.value))
        << value.text << ": " << capture.GetText();
    EXPECT_EQ(capture.Contains("g of <diffuse>"), hostile::Refused(value.value)) << value.text;
  }
}

}  // namespace
