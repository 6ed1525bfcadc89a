#include "options/OptionParser.h"

#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"

using apptest::Arguments;

namespace {

const OptionDef kTable[] = {
    {1, u"-t", OptionParser::kNoArgument},     {1, u"-tilde", OptionParser::kNoArgument},
    {2, u"-log", OptionParser::kOneArgument},  {3, u"-l", OptionParser::kNoArgument},
    {4, u"-list", OptionParser::kList},        {5, u"-platform", OptionParser::kOneArgument},
    {6, u"-plain", OptionParser::kNoArgument}, {-1, nullptr, 0},
};

struct Found {
  int id;
  int error;
  std::u16string argument;
};

std::vector<Found> Walk(Arguments& arguments, const OptionDef* table = kTable) {
  OptionParser parser;
  EXPECT_TRUE(parser.Init(table, arguments.argc(), arguments.argv(), 0));
  std::vector<Found> found;
  while (parser.Next())
    found.push_back({parser.GetOptionId(), parser.GetError(), parser.GetArgument()});
  return found;
}

}  // namespace

TEST(OptionParserTest, LookupByExactNameUniquePrefixAndSlash) {
  struct Case {
    const char16_t* element;
    int id;
    int error;
  } cases[] = {
      {u"-tilde", 1, OptionParser::kOk},
      {u"/tilde", 1, OptionParser::kOk},
      {u"-til", 1, OptionParser::kOk},
      {u"-TILDE", -1, OptionParser::kUnknownOption},
      {u"-l", 3, OptionParser::kOk},
      {u"-lo", 2, OptionParser::kOk},
      {u"-li", 4, OptionParser::kOk},
      {u"-pla", -1, OptionParser::kAmbiguous},
      {u"--tilde", -1, OptionParser::kUnknownOption},
      {u"-plain=x", 6, OptionParser::kUnexpectedArgument},
  };
  for (const Case& c : cases) {
    Arguments arguments{u"game", c.element, u"value"};
    std::vector<Found> found = Walk(arguments);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].id, c.id) << std::string(
        c.element, c.element + std::char_traits<char16_t>::length(c.element));
    EXPECT_EQ(found[0].error, c.error);
  }
}

TEST(OptionParserTest, ArgumentsAttachedOrFollowing) {
  Arguments attached{u"game", u"-log=run.txt"};
  EXPECT_EQ(Walk(attached)[0].argument, u"run.txt");
  Arguments following{u"game", u"-log", u"run.txt"};
  std::vector<Found> found = Walk(following);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].argument, u"run.txt");
  Arguments missing{u"game", u"-log"};
  EXPECT_EQ(Walk(missing)[0].error, OptionParser::kMissingArgument);
  Arguments optionLike{u"game", u"-log", u"/tilde"};
  found = Walk(optionLike);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].error, OptionParser::kArgumentLooksLikeOption);
  EXPECT_EQ(found[1].id, 1);  // not consumed
  Arguments list{u"game", u"-list", u"a", u"b"};
  found = Walk(list);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].argument.empty());
}

TEST(OptionParserTest, NonOptionsMoveBehindOptionsInTheirOrder) {
  Arguments arguments{u"game", u"a", u"-t", u"b", u"c", u"-l", u"d"};
  Walk(arguments);
  EXPECT_EQ(arguments.Order(),
            (std::vector<std::u16string>{u"game", u"-t", u"-l", u"a", u"b", u"c", u"d"}));
}

TEST(OptionParserTest, LanguageAfterEngineTableSeesShowFpsAsItsArgument) {
  // The engine table takes "-l" without an argument and so moves "French" behind
  // "-showfps"; the language table then finds "-showfps" where its argument should be.
  const OptionDef engine[] = {{3, u"-l", OptionParser::kNoArgument}, {-1, nullptr, 0}};
  const OptionDef language[] = {{0, u"-l", OptionParser::kOneArgument},
                                {0, u"-language", OptionParser::kOneArgument},
                                {-1, nullptr, 0}};
  Arguments arguments{u"game", u"-l", u"French", u"-showfps"};
  Walk(arguments, engine);
  EXPECT_EQ(arguments.Order(),
            (std::vector<std::u16string>{u"game", u"-l", u"-showfps", u"French"}));
  std::vector<Found> found = Walk(arguments, language);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].error, OptionParser::kArgumentLooksLikeOption);
}

TEST(OptionParserTest, ManyArgumentsAreWalked) {
  std::vector<std::u16string> storage{u"game"};
  for (int i = 0; i < 60; ++i) storage.push_back(i % 2 ? u"-t" : u"x");
  std::vector<const char16_t*> argv;
  for (const std::u16string& s : storage) argv.push_back(s.c_str());
  OptionParser parser;
  ASSERT_TRUE(parser.Init(kTable, static_cast<int>(argv.size()), argv.data(), 0));
  int options = 0;
  while (parser.Next()) ++options;
  EXPECT_EQ(options, 30);
  EXPECT_EQ(std::u16string(argv[30]), u"-t");
  EXPECT_EQ(std::u16string(argv[31]), u"x");
}
