#include "foundation/Debug.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/String.h"

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(DebugTest, FailedAssertionReportsConditionAndMessageThenContinues) {
  cDebugOutputCapture capture;
  int a = 2;
  int b = 1;
  bool continued = false;
  ASSERT(a < b, "bad");
  continued = true;
  EXPECT_TRUE(continued);
  EXPECT_EQ(capture.GetText(), "ASSERT FAILED: a < b\n\tbad\n");
}

TEST(DebugTest, PassingAssertionPrintsNothingAndEvaluatesOnce) {
  cDebugOutputCapture capture;
  int evaluations = 0;
  ASSERT(++evaluations == 1, "never shown");
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(capture.GetText(), "");
}

TEST(DebugTest, MessagesMayBeEmptyFormattedOrEngineText) {
  cDebugOutputCapture capture;
  ASSERT(false, "");
  ASSERTF(1 == 2, "Maximum %u registered arena names allowed.", 8u);
  ASSERT(0, cString(u"caf\u00E9"));
  EXPECT_EQ(capture.GetText(),
            "ASSERT FAILED: false\n\t\n"
            "ASSERT FAILED: 1 == 2\n\tMaximum 8 registered arena names allowed.\n"
            "ASSERT FAILED: 0\n\tcaf\xC3\xA9\n");
  EXPECT_EQ(capture.CountAsserts(), 3);
}

// A message given with its length (engine text, a standard string) is reported whole and,
// engine text, in UTF-8: letters past U+FFFF and U+00FF, tabs and a NUL inside it are
// there, as the log line of the same text holds them.
TEST(DebugTest, MessagesWithALengthAreReportedWholeAndEngineTextInUtf8) {
  const char16_t units[] = u"grin \U0001F600 costs \u20AC\tand\0after";
  const char bytes[] = "grin \xF0\x9F\x98\x80 costs \xE2\x82\xAC\tand\0after";
  const std::string utf8(bytes, sizeof bytes - 1);
  cDebugOutputCapture capture;
  ASSERT(false, cString(units, int(sizeof units / sizeof units[0]) - 1));
  ASSERT(false, utf8);
  const std::string report = "ASSERT FAILED: false\n\t" + utf8 + "\n";
  EXPECT_EQ(capture.GetText(), report + report);
}

TEST(DebugTest, PrintfTextIsDecodedAsNarrowInput) {
  cDebugOutputCapture capture;
  xDebugPrintf("%s and %d\n", "Caf\xE9", 5);  // cp-1252 byte: widened, then sent as UTF-8
  EXPECT_EQ(capture.GetText(), "Caf\xC3\xA9 and 5\n");
}

TEST(DebugTest, PrintfTextReachesTheOutputAsUtf8WhateverItsBytes) {
  const struct {
    const char* format;
    int unit;
    std::string expected;
  } cases[] = {
      {"plain %d\n", 7, "plain 7\n"},
      {"caf\xC3\xA9 %d", 1, "caf\xC3\xA9 1"},  // UTF-8 stays as it is
      {"caf\xE9 %d", 1, "caf\xC3\xA9 1"},      // a lone cp-1252 byte is widened
      {"a%cb", 0, std::string("a\0b", 3)},     // an inner NUL is kept
      {"%cab", 0, ""},                         // a leading NUL empties the text
      {"tab\t%c\x7F", 'x', "tab\tx\x7F"},
  };
  for (const auto& each : cases) {
    cDebugOutputCapture capture;
    xDebugPrintf(each.format, each.unit);
    EXPECT_EQ(capture.GetText(), each.expected) << each.format;
  }
}

// A text longer than a log line is cut, by the log's rule, between two characters, with
// room kept for the mark that says so and counts the bytes left out: the debug output
// receives what the log's line keeps. The bound is in UTF-16 units, not bytes.
TEST(DebugTest, LongMessagesAreCutOnACharacterBoundaryAndSaySo) {
  const struct {
    const char* what;
    std::string text;
    std::string output;
  } cases[] = {
      {"fits", std::string(4095, 'a'), std::string(4095, 'a')},
      {"plain text over", std::string(5000, 'a'),
       std::string(4047, 'a') + " [line cut: 953 more bytes]\n"},
      // Its own line end ends the line after the mark: it is not counted as left out.
      {"a line over with its line end", std::string(5000, 'a') + "\n",
       std::string(4047, 'a') + " [line cut: 953 more bytes]\n"},
      // 4,106 bytes, 4,076 units: whole.
      {"two-byte letters past 4,095 bytes", std::string(4046, 'a') + Repeat("\xC3\xA9", 30),
       std::string(4046, 'a') + Repeat("\xC3\xA9", 30)},
      {"a four-byte letter that fits before the mark",
       std::string(4045, 'a') + "\xF0\x9F\x98\x80" + std::string(60, 'b'),
       std::string(4045, 'a') + "\xF0\x9F\x98\x80" + " [line cut: 60 more bytes]\n"},
      {"the cut inside a four-byte letter's pair",
       std::string(4046, 'a') + "\xF0\x9F\x98\x80" + std::string(60, 'b'),
       std::string(4046, 'a') + " [line cut: 64 more bytes]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cDebugOutputCapture capture;
    xDebugPrintf("%s", c.text.c_str());
    EXPECT_EQ(capture.GetText(), c.output);
  }
}

TEST(DebugTest, CapturesNestAndSinksReceiveTheRest) {
  std::string sunk;
  xSetDebugOutputSink([&sunk](const std::string& text) { sunk += text; });
  xDebugPrintf("one\n");
  {
    cDebugOutputCapture outer;
    {
      cDebugOutputCapture inner;
      xDebugPrintf("two\n");
      EXPECT_EQ(inner.GetText(), "two\n");
    }
    xDebugPrintf("three\n");
    EXPECT_EQ(outer.GetText(), "three\n");
  }
  xSetDebugOutputSink(nullptr);
  EXPECT_EQ(sunk, "one\n");
}

TEST(DebugTest, TraceCallsPrintNothing) {
  cDebugOutputCapture capture;
  xDebugTrace("FindWindow %s\n", "Succeeded");
  xDebugTraceN(1, u"BackgroundLoader::AssetLoadFunc - loading... (%s)\n", u"x");
  EXPECT_EQ(capture.GetText(), "");
}

}  // namespace

TEST(DebugQuietTest, QuietScopesSilenceReportsUntilTheLastEnds) {
  cDebugOutputCapture capture;
  {
    cDebugQuiet quiet;
    xDebugPrintf("hidden %d\n", 1);
    {
      cDebugQuiet inner;
      ASSERT(false, "hidden too");
    }
    xDebugPrintf("still hidden\n");
  }
  xDebugPrintf("shown\n");
  EXPECT_EQ("shown\n", capture.GetText());
}
