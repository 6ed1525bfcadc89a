#include "foundation/Logger.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "foundation/SystemInfo.h"
#include "tests/support/LogCut.h"

namespace {

const char kStamp[] = "\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d: ";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each test logs into a scratch documents folder under its own application name.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-logger-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_documents = pattern;
    setenv("VANTRELL_DOCUMENTS_DIR", m_documents.c_str(), 1);
    xSetApplicationSettings(nullptr, ApplicationSettings(cString(u"LogTest")));
  }
  void TearDown() override {
    xSetApplicationSettings(nullptr, ApplicationSettings(cString()));
    unsetenv("VANTRELL_DOCUMENTS_DIR");
    std::filesystem::remove_all(m_documents);
  }

  std::string LogPath(const std::string& name) const {
    return m_documents + "/LogTest/Debug Logs/" + name;
  }

  // The lines after the header (the header ends with the second separator).
  std::string Body(const std::string& name) const {
    const std::string text = ReadFile(LogPath(name));
    const std::string separator(80, '-');
    const size_t second = text.find(separator, separator.size());
    return second == std::string::npos ? std::string() : text.substr(second + separator.size() + 2);
  }

  std::string m_documents;
};

TEST_F(LoggerTest, OpenWritesTheHeaderIntoTheUsersDebugLogsFolder) {
  cLogger logger(cString(u"Vantrell.txt"), 3, true);
  EXPECT_EQ(logger.GetFileName(), cString(LogPath("Vantrell.txt")));
  const std::string text = ReadFile(LogPath("Vantrell.txt"));
  const std::string separator(80, '-');
  const std::regex header(
      separator + "\r\n" +
      "Logfile:      " + std::regex_replace(LogPath("Vantrell.txt"), std::regex("[.]"), "\\.") +
      "\r\n"
      "Created on:   \\d\\d:\\d\\d:\\d\\d  -  [A-Z][a-z]{2}, [A-Z][a-z]{2} \\d\\d, \\d{4}\r\n"
      "CPU Type:     .*\r\n"
      "CPU Speed:    .*\r\n"
      "CPU MMX:      [01]\r\n"
      "CPU Dual:     [01]\r\n"
      "Memory:       \\d+ Mb\r\n"
      "Video Memory: \\d+ Mb\r\n"
      "OS:           .*\r\n"
      "DirectX:      \r\n" +
      separator + "\r\n");
  EXPECT_TRUE(std::regex_match(text, header)) << text;
}

TEST_F(LoggerTest, HeaderFactsAreThoseOfSystemInfo) {
  cSystemInfo::SetVideoMemoryQuery([] { return uint64_t{200} << 20; });
  cLogger logger(cString(u"facts.txt"), 3, true);
  const cSystemInfo facts;
  cSystemInfo::SetVideoMemoryQuery(nullptr);

  const std::string text = ReadFile(LogPath("facts.txt"));
  auto line = [&text](const std::string& label) {
    const size_t start = text.find(label);
    return start == std::string::npos
               ? std::string("(missing)")
               : text.substr(start + label.size(), text.find("\r\n", start) - start - label.size());
  };
  EXPECT_EQ(facts.GetCPUType().ToUTF8(), line("CPU Type:     "));
  EXPECT_EQ(facts.GetCPUSpeed().ToUTF8(), line("CPU Speed:    "));
  EXPECT_EQ(facts.IsMMX() ? "1" : "0", line("CPU MMX:      "));
  EXPECT_EQ(facts.IsDual() ? "1" : "0", line("CPU Dual:     "));
  EXPECT_EQ(std::to_string(facts.GetMemoryMB()) + " Mb", line("Memory:       "));
  EXPECT_EQ("208 Mb", line("Video Memory: "));
  EXPECT_EQ(facts.GetOSName().ToUTF8(), line("OS:           "));
  EXPECT_EQ(facts.GetDirectXVersion().ToUTF8(), line("DirectX:      "));
  EXPECT_FALSE(facts.GetCPUSpeed().IsEmpty());
}

TEST_F(LoggerTest, LinesCarryATimeStampAndOneLineEnd) {
  cLogger logger(cString(u"lines.txt"), 3, true);
  logger.Print(u"x");
  logger.Print(u"x\n");
  logger.Print(u"");
  logger.Print(u"%s=%d, %hs\n", u"caf\u00E9", 5, "two\nlines");
  logger.Print(u"\u0100");
  const std::regex lines(std::string(kStamp) + "x\r\n" + kStamp + "x\r\n" + kStamp + "\r\n" +
                         kStamp + "caf\xC3\xA9=5, two\r\n\tlines\r\n" + kStamp + "\xC4\x80\r\n");
  const std::string body = Body("lines.txt");
  EXPECT_TRUE(std::regex_match(body, lines)) << body;
}

// The log is UTF-8: a setting, widget, file or player named in any script reads as it is
// named, a character outside the first 65,536 (two units) as one, and a unit that is half
// of none (a lone surrogate) as U+FFFD; what a script logs through xDebugPrintf (UTF-8)
// comes out the same.
TEST_F(LoggerTest, TextIsWrittenInUtf8) {
  cLogger logger(cString(u"utf8.txt"), 3, true);
  const struct {
    const char16_t* text;
    const char* bytes;
  } cases[] = {
      {u"\u041A\u043B\u044E\u0447 \u20AC \u9375 \u00FC",
       "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE2\x82\xAC \xE9\x8D\xB5 \xC3\xBC"},
      {u"\u03A9mega", "\xCE\xA9mega"},
      {u"\U0001F600!", "\xF0\x9F\x98\x80!"},
      {u"a\xD800"
       u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {u"plain ASCII ~", "plain ASCII ~"},
  };
  for (const auto& c : cases) logger.Print(u"%s", c.text);
  const std::string body = Body("utf8.txt");
  size_t at = 0;
  for (const auto& c : cases) {
    at = body.find(std::string(c.bytes) + "\r\n", at);
    EXPECT_NE(at, std::string::npos) << c.bytes << " in " << body;
  }
}

TEST_F(LoggerTest, TextInMessagesCannotForgeLinesOrSteerATerminal) {
  cLogger logger(cString(u"escaped.txt"), 3, true);
  // A player name that tries to add a log line of its own, to steer a terminal and to turn
  // or break the line in a reader's view.
  const char16_t name[] = u"Ann\n2026-01-01-00-00-00: host quits\r\x1B[2J\x7F\x85\u202E\u2028\tend";
  logger.Print(u"Player %s joined\n", name);
  logger.Print(u"two\n\nends\n\n");
  logger.Print(u"ASSERT FAILED: a\n\tb\n");  // a continuation that has its tab already
  const std::string body = Body("escaped.txt");
  // Every line that does not start with a blank starts with a time stamp.
  const std::string expected =
      std::string(kStamp) +
      "Player Ann\r\n\t2026-01-01-00-00-00: host "
      "quits\\\\r\\\\x1B\\[2J\\\\x7F\\\\x85\\\\u202E\\\\u2028\tend joined\r\n" +
      kStamp + "two\r\n\t\r\n\tends\r\n\t\r\n" + kStamp + "ASSERT FAILED: a\r\n\tb\r\n";
  EXPECT_TRUE(std::regex_match(body, std::regex(expected))) << body;
}

// A line longer than the log holds is cut between two characters, never inside one or
// inside an escape the log writes, and says so with the bytes left out; a line that fits
// is written whole.
TEST_F(LoggerTest, LongLinesAreCutBetweenCharactersAndSaySo) {
  cLogger logger(cString(u"long.txt"), 3, true);
  const std::u16string a4046(4046, u'a');
  const std::u16string nuls(2000, u'\0');
  const std::u16string escapes = std::u16string(1500, u'\x1B') + u"tail";
  const struct {
    const char* what;
    std::u16string text;
    std::string written;
  } cases[] = {
      {"fits exactly", std::u16string(4095, u'a'), std::string(4095, 'a')},
      {"one unit over", std::u16string(4096, u'a'),
       std::string(4047, 'a') + " [line cut: 49 more bytes]"},
      // Its own line end ends the line after the mark: it is not counted as left out.
      {"one unit over with its line end", std::u16string(4096, u'a') + u"\n",
       std::string(4047, 'a') + " [line cut: 49 more bytes]"},
      {"a pair of units at the cut", a4046 + u"\U0001F600" + std::u16string(100, u'b'),
       std::string(4046, 'a') + " [line cut: 104 more bytes]"},
      {"a two-byte character at the cut", a4046 + std::u16string(100, u'\u00E9'),
       std::string(4046, 'a') + "\xC3\xA9" + " [line cut: 198 more bytes]"},
      {"NULs written by their numbers", nuls,
       [] {
         std::string kept;
         for (int i = 0; i < 1011; ++i) kept += "\\x00";
         return kept + " [line cut: 989 more bytes]";
       }()},
      {"escapes of a steering text", escapes,
       [] {
         std::string kept;
         for (int i = 0; i < 1011; ++i) kept += "\\x1B";
         return kept + " [line cut: 493 more bytes]";
       }()},
  };
  for (const auto& c : cases) logger.PrintText(c.text);
  logger.Print(u"%s", escapes.c_str());  // the same through the formatted entry
  std::vector<std::string> written;
  for (const auto& c : cases) written.push_back(c.written);
  written.push_back(cases[std::size(cases) - 1].written);
  // Each line: its stamp, then the text as it is.
  const std::string body = Body("long.txt");
  const std::regex stamp(kStamp);
  size_t at = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i < std::size(cases) ? cases[i].what : "formatted");
    const size_t end = body.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = body.substr(at, end - at);
    ASSERT_GE(line.size(), 21u);
    EXPECT_TRUE(std::regex_match(line.substr(0, 21), stamp)) << line.substr(0, 21);
    EXPECT_EQ(line.substr(21), written[i]);
    at = end + 2;
  }
  EXPECT_EQ(at, body.size());
}

TEST_F(LoggerTest, IndentMovesByTheStepAndNeverBelowZero) {
  cLogger logger(cString(u"indent.txt"), 3, true);
  logger.Indent(cLogger::INDENT_IN);
  logger.Indent(cLogger::INDENT_IN);
  logger.Print(u"six");
  logger.Indent(cLogger::INDENT_OUT);
  logger.Indent(cLogger::INDENT_OUT);
  logger.Indent(cLogger::INDENT_OUT);
  EXPECT_EQ(logger.GetIndent(), 0);
  logger.Indent(cLogger::INDENT_SEPARATOR);
  logger.Indent(9);
  for (int i = 0; i < 200; ++i) {
    logger.Indent(cLogger::INDENT_IN);
  }
  EXPECT_EQ(logger.GetIndent(), 255);
  const std::regex lines(std::string(kStamp) + "      six\r\n" + kStamp + std::string(80, '-') +
                         "\r\n");
  const std::string body = Body("indent.txt");
  EXPECT_TRUE(std::regex_match(body, lines)) << body;
}

TEST_F(LoggerTest, AssertionReportsReachTheProcessLog) {
  cLogger& log = xGetLogger();
  log.Open(cString(u"process.txt"), 3, true);
  {
    cDebugOutputCapture capture;
    const int a = 2;
    const int b = 1;
    ASSERT(a < b, "bad");
    EXPECT_EQ(capture.GetText(), "ASSERT FAILED: a < b\n\tbad\n");
  }
  log.Disable();
  {
    cDebugOutputCapture capture;
    xDebugPrintf("quiet\n");
    EXPECT_EQ(capture.GetText(), "quiet\n");  // the debug output still receives it
  }
  log.Close();
  const std::regex lines(std::string(kStamp) + "ASSERT FAILED: a < b\r\n\tbad\r\n");
  const std::string body = Body("process.txt");
  EXPECT_TRUE(std::regex_match(body, lines)) << body;
}

// A report whose escapes outgrow the log line is cut once, by the log, between two
// escapes: the debug output receives the same part of it, as it is, with the same count.
TEST_F(LoggerTest, AReportOverALineIsCutOnceAndTheDebugOutputSaysTheSame) {
  cLogger& log = xGetLogger();
  log.Open(cString(u"once.txt"), 3, true);
  const std::string report = std::string(4000, 'a') + std::string(200, '\x1B');
  {
    cDebugOutputCapture capture;
    xDebugPrintf("%s", report.c_str());
    EXPECT_EQ(capture.GetText(),
              std::string(4000, 'a') + std::string(11, '\x1B') + " [line cut: 189 more bytes]\n");
  }
  log.Close();
  std::string line = std::string(4000, 'a');
  for (int i = 0; i < 11; ++i) line += "\\x1B";
  line += " [line cut: 189 more bytes]\r\n";
  const std::string body = Body("once.txt");
  ASSERT_GT(body.size(), 21u);
  EXPECT_TRUE(std::regex_match(body.substr(0, 21), std::regex(kStamp)));
  EXPECT_EQ(body.substr(21), line);
  log.Disable();
}

// Every path to the log hands it the whole message, so that the log's cut is the only one:
// each line keeps what fits (its message whole when it fits 4,095 units, however many
// bytes) and counts exactly what it leaves out; the debug output says the same.
TEST_F(LoggerTest, EveryPathToTheLogCutsOnceAndCountsWhatItLeavesOut) {
  using logcut::Sink;
  cLogger& log = xGetLogger();
  struct Path {
    const char* name;
    // Writes the text; answers the whole message that reaches the log.
    std::function<std::string(const std::string& text)> write;
    bool debugOutput;  // whether it reaches the debug output too
  };
  const Path paths[] = {
      {"cLogger::Print",
       [&log](const std::string& text) {
         log.Print(u"%s!", cString(text).ToWide());
         return text + "!";
       },
       false},
      {"cLogger::PrintText",
       [&log](const std::string& text) {
         log.PrintText(cString(text).ToWide() + u"\n");
         return text + "\n";
       },
       false},
      {"xDebugPrintf",
       [](const std::string& text) {
         xDebugPrintf("%s (%d)\n", text.c_str(), 7);
         return text + " (7)\n";
       },
       true},
      {"ASSERT",
       [](const std::string& text) {
         ASSERT(text.empty(), text);
         return "ASSERT FAILED: text.empty()\n\t" + text + "\n";
       },
       true},
      {"ASSERTF",
       [](const std::string& text) {
         ASSERTF(text.empty(), "%s (%d)", text.c_str(), 7);
         return "ASSERT FAILED: text.empty()\n\t" + text + " (7)\n";
       },
       true},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    const std::string file = std::string("path-") + std::to_string(&path - paths) + ".txt";
    log.Open(cString(file.c_str()), 3, true);
    std::vector<std::string> wholes;
    for (const logcut::Text& text : logcut::Texts()) {
      SCOPED_TRACE(text.what);
      cDebugOutputCapture capture;
      wholes.push_back(path.write(text.text));
      if (path.debugOutput)
        logcut::ExpectCountedCut(capture.GetText(), wholes.back(), Sink::kDebugOutput);
    }
    log.Close();
    const std::vector<std::string> entries = logcut::Entries(Body(file));
    ASSERT_EQ(entries.size(), wholes.size());
    for (size_t k = 0; k < wholes.size(); ++k) {
      SCOPED_TRACE(logcut::Texts()[k].what);
      logcut::ExpectCountedCut(entries[k], wholes[k], Sink::kLog);
    }
  }
  log.Disable();
}

TEST_F(LoggerTest, OpeningAgainClosesTheFirstFileAndStartsANewOne) {
  cLogger logger(cString(u"first.txt"), 3, true);
  logger.Print(u"one");
  logger.Open(cString(u"second.txt"), 3, true);
  logger.Print(u"two");
  EXPECT_TRUE(std::regex_match(Body("first.txt"), std::regex(std::string(kStamp) + "one\r\n")));
  EXPECT_TRUE(std::regex_match(Body("second.txt"), std::regex(std::string(kStamp) + "two\r\n")));
}

TEST_F(LoggerTest, DisabledLoggerWritesNothingUntilEnabled) {
  cLogger logger(cString(u"late.txt"), 3, false);
  EXPECT_FALSE(std::filesystem::exists(LogPath("late.txt")));
  logger.Print(u"dropped");
  logger.Enable();
  EXPECT_TRUE(logger.IsEnabled());
  logger.Print(u"kept");
  EXPECT_TRUE(std::regex_match(Body("late.txt"), std::regex(std::string(kStamp) + "kept\r\n")));
}

// A log that can not be opened is named once, with the reason, and the run goes on
// without it: its lines reach the debug output alone, not an assertion each.
TEST_F(LoggerTest, ALogThatCanNotBeOpenedIsReportedOnceAndTheRunGoesOnWithoutIt) {
  const struct {
    const char* what;
    std::string folder;
    const char* reason;
  } cases[] = {
      {"the folder is missing", m_documents + "/no such folder", "No such file or directory"},
      {"the folder is a file", m_documents + "/LogTest/Debug Logs", "Not a directory"},
  };
  std::filesystem::create_directories(m_documents + "/LogTest");
  std::ofstream(m_documents + "/LogTest/Debug Logs") << "a file where the folder goes";
  cLogger& log = xGetLogger();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.folder + "/log.txt";
    cDebugOutputCapture capture;
    log.OpenPath(cString(path), 3, true);
    log.Print(u"lost");
    xDebugPrintf("still said\n");
    EXPECT_EQ(capture.GetText(),
              "Could not open the debug log " + path + ": " + c.reason + "\nstill said\n");
  }
  {
    cDebugOutputCapture capture;
    log.Open(cString(u"Vantrell.txt"), 3, true);
    EXPECT_TRUE(capture.Contains("Could not open the debug log " + LogPath("Vantrell.txt") +
                                 ": Not a directory"))
        << capture.GetText();
  }
  log.Disable();
}

TEST_F(LoggerTest, LinesFromTwoThreadsNeverInterleave) {
  cLogger logger(cString(u"threads.txt"), 3, true);
  auto writer = [&logger](const char16_t* word) {
    for (int i = 0; i < 300; ++i) {
      logger.Print(u"%s %d", word, i);
    }
  };
  std::thread main(writer, u"main");
  std::thread worker(writer, u"worker");
  main.join();
  worker.join();
  std::istringstream body(Body("threads.txt"));
  const std::regex line(std::string(kStamp) + "(main|worker) \\d+\r");
  int count = 0;
  for (std::string text; std::getline(body, text); ++count) {
    EXPECT_TRUE(std::regex_match(text, line)) << text;
  }
  EXPECT_EQ(count, 600);
}

}  // namespace
