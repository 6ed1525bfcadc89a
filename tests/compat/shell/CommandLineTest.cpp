/*
 * Checks two ways to a list of UTF-16 arguments: widening the argv a program receives, and
 * splitting one line by the Windows quoting rules.
 */
#include "compat/shell/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::u16string>;

TEST(CommandLine, ArgumentsAreWidenedFromUtf8) {
  // The literal breaks before "ais" because a hex escape takes in every hex digit that follows,
  // and "a" is one.
  const char* argv[] = {"/usr/games/vantrell",
                        "-l=Fran\xC3\xA7"
                        "ais",
                        "\xF0\x9F\x98\x80", "bad\xFF\xC3"};
  const Arguments arguments = plat::CommandLine(4, argv);
  ASSERT_EQ(arguments.size(), 4u);
  EXPECT_EQ(arguments[0], u"/usr/games/vantrell");
  EXPECT_EQ(arguments[1], u"-l=Fran\u00e7ais");
  EXPECT_EQ(arguments[2], u"\U0001F600");
  // Bytes that form no valid UTF-8 are kept one by one as units of the same value: 0xFF starts no
  // sequence, and 0xC3 lacks its second byte.
  EXPECT_EQ(arguments[3], std::u16string(u"bad") + char16_t(0xFF) + char16_t(0xC3));
  EXPECT_TRUE(plat::CommandLine(0, nullptr).empty());
}

TEST(CommandLine, SplitFollowsTheWindowsQuotingRules) {
  // An empty pair of quotes still makes an argument, while a blank line makes none.
  const std::pair<const char16_t*, Arguments> cases[] = {
      {u"game.exe -log x.txt", {u"game.exe", u"-log", u"x.txt"}},
      {u"  \"C:\\Program Files\\game.exe\"  a\tb ", {u"C:\\Program Files\\game.exe", u"a", u"b"}},
      {u"C:\\dir\\game.exe \"two words\" \"\"", {u"C:\\dir\\game.exe", u"two words", u""}},
      {u"g a\\\\\\\"b", {u"g", u"a\\\"b"}},              // 2n + 1 back slashes: n and a quote
      {u"g \"a\\\\\" b", {u"g", u"a\\", u"b"}},          // 2n back slashes: n, the quote groups
      {u"g a\\b\\\\c", {u"g", u"a\\b\\\\c"}},            // no quote follows: literal
      {u"g \"say \"\"hi\"\"\"", {u"g", u"say \"hi\""}},  // doubled quote inside a group
      {u"g ab\"c d\"e", {u"g", u"abc de"}},
      {u"g trailing\\", {u"g", u"trailing\\"}},
      {u"", {}},
      {u"   ", {}},
  };
  int index = 0;
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(plat::SplitCommandLine(line), expected) << "case " << index++;
}

}  // namespace
