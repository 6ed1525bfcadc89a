/*
 * Exercises a registry-like store of named values that is kept as a text file under the user's
 * config folder. Open reads the file into memory, the setters and Remove change only that copy,
 * and Flush writes the whole store to a temporary file which then takes the old one's place. The
 * tests point the config folder at a fresh directory, and use a hook inside Flush to kill or fail
 * a write at chosen stages. Whatever goes wrong, the previous file must stay byte for byte and
 * still be readable.
 */
#include "compat/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compat/files/ConcurrentWriters.h"

namespace {

// The first part of the key does not show in the file's path; the parts after it become folders.
const std::u16string kKey = u"Software\\Morvane\\Vantrell";

// The environment and the flush hook belong to the whole process, so each test sets up its own
// folder and puts everything back afterwards.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/settings-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    const char* old = getenv("XDG_CONFIG_HOME");
    // Tells a variable that was unset from one that was set but empty, so that TearDown can
    // restore either.
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    m_home = getenv("HOME") ? getenv("HOME") : "";
  }
  void TearDown() override {
    // A test that stops at a failed assertion may leave its hook in place, and it would then break
    // the flushes of the next test.
    plat::SettingsStore::SetFlushHook(nullptr);
    if (m_hadOld)
      setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", m_home.c_str(), 1);
    std::system(("rm -rf '" + m_root + "'").c_str());
  }

  std::string StoreFile() const { return m_root + "/Morvane/Vantrell/settings"; }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Counts the store and any temporary beside it; names starting with a dot are left out, and a
  // missing folder counts as 0.
  int FilesInStoreFolder() const {
    int count = 0;
    if (DIR* dir = opendir((m_root + "/Morvane/Vantrell").c_str())) {
      while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
      closedir(dir);
    }
    return count;
  }

  // Runs `body` in a child process and returns its wait status.
  static int InChild(const std::function<void()>& body) {
    // Output still buffered would be copied by the fork and could come out twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      body();
      // Leaves without running the exit handlers and static destructors that the child inherited
      // from the test program.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  // Sets two names and leaves any others alone, so it can also be used to flush an existing store
  // again.
  void StoreFirstValues() {
    plat::SettingsStore store;
    ASSERT_TRUE(store.Open(kKey, true));
    store.SetText(u"language", u"English");
    store.SetNumber(u"resolution", 3);
    ASSERT_TRUE(store.Flush());
  }

  // Opens without creating, so a lost file fails here. The check for "music" catches a value that
  // an interrupted writer added.
  void ExpectFirstValues() {
    plat::SettingsStore store;
    ASSERT_TRUE(store.Open(kKey, false));
    ASSERT_EQ(store.ValueCount(), 2);
    ASSERT_NE(store.Find(u"language"), nullptr);
    EXPECT_EQ(store.Find(u"language")->text, u"English");
    ASSERT_NE(store.Find(u"resolution"), nullptr);
    EXPECT_EQ(store.Find(u"resolution")->number, 3u);
    EXPECT_EQ(store.Find(u"music"), nullptr);
  }

  std::string m_root;
  std::string m_old;
  std::string m_home;
  bool m_hadOld = false;
};

TEST_F(SettingsStoreTest, StoreLivesUnderTheConfigFolderPerKeyPath) {
  EXPECT_EQ(plat::SettingsStore::StoreFileFor(kKey), StoreFile());
  EXPECT_EQ(plat::SettingsStore::StoreFileFor(u"Morvane/Vantrell"), StoreFile());
  // A ".." part could lead out of the config folder, and a key with nothing after its first part
  // names no store; both give an empty path.
  EXPECT_EQ(plat::SettingsStore::StoreFileFor(u"Software\\..\\Vantrell"), "");
  EXPECT_EQ(plat::SettingsStore::StoreFileFor(u"Software"), "");
  EXPECT_EQ(plat::SettingsStore::StoreFileFor(u""), "");

  // The config variable counts only when it holds an absolute path; otherwise the folder is
  // .config under HOME.
  setenv("XDG_CONFIG_HOME", "relative/folder", 1);
  setenv("HOME", m_root.c_str(), 1);
  EXPECT_EQ(plat::SettingsStore::ConfigDirectory(), m_root + "/.config");
}

TEST_F(SettingsStoreTest, OpenCreatesOnlyWhenAsked) {
  plat::SettingsStore store;
  EXPECT_FALSE(store.Open(kKey, false));
  EXPECT_FALSE(store.IsOpen());
  // Without an open store, setting and flushing are refused by their result.
  EXPECT_FALSE(store.SetNumber(u"x", 1));
  EXPECT_FALSE(store.Flush());

  ASSERT_TRUE(store.Open(kKey, true));
  EXPECT_EQ(store.ValueCount(), 0);
  struct stat info;
  // Creating writes the file at once, before any Flush, which is why the second store can open it
  // without asking for creation.
  EXPECT_EQ(stat(StoreFile().c_str(), &info), 0);

  plat::SettingsStore again;
  EXPECT_TRUE(again.Open(kKey, false));
}

TEST_F(SettingsStoreTest, EveryKindOfValueComesBackUnitForUnit) {
  // Holds the characters that the text format itself uses, one character outside the 16-bit range,
  // and two unpaired surrogates. Those two have no valid UTF-8 form, so a plain conversion would
  // lose them.
  const std::u16string awkward =
      std::u16string(u"quote \" slash \\ line\nfeed tab\t \u20AC \U0001F600 ") + char16_t(0xD800) +
      u" end" + char16_t(0xDC00);
  {
    plat::SettingsStore store;
    ASSERT_TRUE(store.Open(kKey, true));
    store.SetText(u"awkward", awkward);
    store.SetText(u"name with \"quotes\"", u"");
    store.SetText(u"path", u"%HOME%/x", plat::SETTING_EXPAND_TEXT);
    store.SetNumber(u"big", 0xFFFFFFFFu);
    // The zero byte shows that binary data is not cut at a terminator.
    store.SetRaw(u"blob", plat::SETTING_BINARY, {0x00, 0xAB, 0xFF});
    ASSERT_TRUE(store.Flush());
  }
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(kKey, false));
  ASSERT_EQ(store.ValueCount(), 5);
  // The values come back in the order in which they were first set, so they can be checked by
  // index.
  const auto& values = store.Values();
  EXPECT_EQ(values[0].name, u"awkward");
  EXPECT_EQ(values[0].text, awkward);
  EXPECT_EQ(values[1].name, u"name with \"quotes\"");
  EXPECT_EQ(values[1].kind, uint32_t(plat::SETTING_TEXT));
  EXPECT_EQ(values[1].text, u"");
  EXPECT_EQ(values[2].kind, uint32_t(plat::SETTING_EXPAND_TEXT));
  EXPECT_EQ(values[2].text, u"%HOME%/x");
  EXPECT_EQ(values[3].kind, uint32_t(plat::SETTING_NUMBER));
  EXPECT_EQ(values[3].number, 0xFFFFFFFFu);
  EXPECT_EQ(values[4].kind, uint32_t(plat::SETTING_BINARY));
  EXPECT_EQ(values[4].bytes, (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
}

TEST_F(SettingsStoreTest, NamesIgnoreAsciiCaseAndKeepTheirFirstSpelling) {
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(kKey, true));
  store.SetNumber(u"Volume", 1);
  // Setting an existing name in another case replaces its value and even its kind, but not its
  // spelling.
  store.SetText(u"VOLUME", u"loud");
  ASSERT_EQ(store.ValueCount(), 1);
  EXPECT_EQ(store.Values()[0].name, u"Volume");
  EXPECT_EQ(store.Values()[0].kind, uint32_t(plat::SETTING_TEXT));
  EXPECT_EQ(store.Find(u"volume")->text, u"loud");
  EXPECT_TRUE(store.Remove(u"vOlUmE"));
  EXPECT_EQ(store.ValueCount(), 0);
}

// Finding, setting and removing by name keep the store's order and its first spellings
// through removals from the middle, after a reopen as before it.
TEST_F(SettingsStoreTest, RemovalsKeepEveryOtherNameInItsPlace) {
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(kKey, true));
  const std::u16string names[] = {u"Alpha", u"beta", u"Gamma", u"delta", u"Epsilon"};
  for (uint32_t i = 0; i < 5; ++i) store.SetNumber(names[i], i);
  ASSERT_TRUE(store.Flush());
  // The first pass changes the store in memory and closes it without a flush, so the second pass
  // reads the five flushed values again and must come to the same result.
  for (bool reopened : {false, true}) {
    SCOPED_TRACE(reopened);
    if (reopened) {
      ASSERT_TRUE(store.Open(kKey, false));
    }
    EXPECT_TRUE(store.Remove(u"BETA"));
    // The name is already gone, so the second removal reports that it found nothing.
    EXPECT_FALSE(store.Remove(u"beta"));
    EXPECT_TRUE(store.Remove(u"alpha"));
    ASSERT_NE(store.Find(u"EPSILON"), nullptr);
    EXPECT_EQ(store.Find(u"EPSILON")->number, 4u);
    store.SetText(u"GAMMA", u"third");
    store.SetNumber(u"Zeta", 6);
    // Once removed, "beta" is a new name: it goes to the end and takes the spelling given now.
    store.SetNumber(u"BETA", 7);
    std::vector<std::u16string> order;
    for (const plat::SettingValue& value : store.Values()) order.push_back(value.name);
    EXPECT_EQ(order,
              (std::vector<std::u16string>{u"Gamma", u"delta", u"Epsilon", u"Zeta", u"BETA"}));
    EXPECT_EQ(store.Find(u"gamma")->text, u"third");
    EXPECT_EQ(store.Find(u"Delta")->number, 3u);
    EXPECT_EQ(store.Find(u"beta")->number, 7u);
    EXPECT_EQ(store.Find(u"alpha"), nullptr);
    store.Close();
    EXPECT_EQ(store.Find(u"gamma"), nullptr) << "a closed store holds nothing";
  }
}

TEST_F(SettingsStoreTest, LinesThatCannotBeUnderstoodAreSkipped) {
  // Each line breaks one rule of the format. 4294967296 is one more than 32 bits hold, "0" is half
  // a byte in hex, C0 AF is an overlong form of a slash, ED A0 80 encodes a surrogate, and E2 82
  // lacks its third byte.
  const char* const kBadLines[] = {
      "text \"unterminated\n",
      "text \"name\" \"value\" trailing\n",
      "number \"n\" 4294967296\n",
      "number \"n\" -1\n",
      "number \"n\" 12x\n",
      "raw4 \"n\" 00\n",
      "raw3 \"n\" 0\n",
      "text \"bad escape \\q\" \"v\"\n",
      "text \"short escape \\u12\" \"v\"\n",
      "text \"overlong \xC0\xAF\" \"v\"\n",
      "text \"surrogate \xED\xA0\x80\" \"v\"\n",
      "text \"cut \xE2\x82\" \"v\"\n",
      "colour \"n\" \"v\"\n",
      "text name \"v\"\n",
  };
  for (const char* bad : kBadLines) {
    // The good lines on both sides show that just the bad one is dropped and that reading goes on
    // after it. The last line has no line feed and must be read all the same.
    std::string text = std::string("text \"good\" \"yes\"\n") + bad + "number \"after\" 7";
    auto values = plat::SettingsStore::Parse(text);
    ASSERT_EQ(values.size(), 2u) << bad;
    EXPECT_EQ(values[0].text, u"yes") << bad;
    EXPECT_EQ(values[1].number, 7u) << bad;
  }
  // A repeated name keeps its first value.
  auto values = plat::SettingsStore::Parse("number \"a\" 1\r\nnumber \"A\" 2\r\n");
  // The carriage returns must not count as trailing text, which would make these numbers invalid
  // like "12x" above.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].number, 1u);
}

TEST_F(SettingsStoreTest, ValuesSurviveTheWritingProcess) {
  // The child reports by exit code, since a failed assertion in it would not reach the parent's
  // results: 2 for the open, 3 for the flush.
  int status = InChild([&] {
    plat::SettingsStore store;
    if (!store.Open(kKey, true)) _exit(2);
    store.SetText(u"language", u"English");
    store.SetNumber(u"resolution", 3);
    _exit(store.Flush() ? 0 : 3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ExpectFirstValues();
}

TEST_F(SettingsStoreTest, AWriterKilledMidFlushLeavesThePreviousStore) {
  // Stops the writer once with the temporary half written, and once with it complete but not yet
  // renamed over the store.
  for (auto stage : {plat::SettingsStore::FlushStage::TemporaryHalfWritten,
                     plat::SettingsStore::FlushStage::BeforeRename}) {
    StoreFirstValues();
    const std::string before = ReadFile(StoreFile());
    // Static, so that the hook can read it without a capture; it is set before the fork and the
    // child gets its own copy.
    static plat::SettingsStore::FlushStage s_killAt;
    s_killAt = stage;
    int status = InChild([&] {
      plat::SettingsStore::SetFlushHook([](plat::SettingsStore::FlushStage at) {
        // SIGKILL cannot be caught, so no destructor or cleanup of the child runs, much as in a
        // sudden end of the program.
        if (at == s_killAt) raise(SIGKILL);
        return true;
      });
      plat::SettingsStore store;
      if (!store.Open(kKey, false)) _exit(2);
      store.SetText(u"language", u"Deutsch");
      store.SetNumber(u"music", 80);
      store.Flush();
      _exit(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(ReadFile(StoreFile()), before);
    ExpectFirstValues();

    // The next writer clears away what the killed one left.
    EXPECT_EQ(FilesInStoreFolder(), 2);
    StoreFirstValues();
    EXPECT_EQ(FilesInStoreFolder(), 1);
  }
}

TEST_F(SettingsStoreTest, ConcurrentWritersOfOneStoreAllSucceed) {
  StoreFirstValues();
  // Threads of this process and of another one rewrite the store at once;
  // every flush must succeed and the store must always read whole.
  constexpr int kThreads = 6;
  constexpr int kRounds = 30;
  // Each round opens the store anew, changes the same two names and flushes. It returns its count
  // of failures instead of asserting, so that the caller can compare the counts of all writers at
  // once.
  auto write = [](int writer) {
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
      plat::SettingsStore store;
      if (!store.Open(kKey, false)) {
        ++failures;
        continue;
      }
      store.SetNumber(u"writer", uint32_t(writer));
      // The text grows from 1 to 30 units, so the writers' files differ in length and a mixture of
      // two would be likely to show.
      store.SetText(u"round", std::u16string(size_t(round + 1), u'r'));
      if (!store.Flush()) ++failures;
    }
    return failures;
  };
  EXPECT_EQ(std::vector<int>(kThreads + 1, 0), concurrent::WriteAtOnce(kThreads, write));
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(kKey, false));
  // The two first values plus "writer" and "round".
  EXPECT_EQ(store.ValueCount(), 4);
  ASSERT_NE(store.Find(u"writer"), nullptr);
  // Which writer comes last is left open; its number just has to be one of those handed out, from
  // 0 to kThreads.
  EXPECT_LE(store.Find(u"writer")->number, uint32_t(kThreads));
  EXPECT_EQ(FilesInStoreFolder(), 1) << "no temporary file is left";
}

TEST_F(SettingsStoreTest, AFailedWriteIsReportedAndChangesNothing) {
  StoreFirstValues();
  const std::string before = ReadFile(StoreFile());
  for (auto stage : {plat::SettingsStore::FlushStage::TemporaryHalfWritten,
                     plat::SettingsStore::FlushStage::BeforeRename}) {
    static plat::SettingsStore::FlushStage s_failAt;
    s_failAt = stage;
    // A hook that answers false makes Flush fail at that stage. Unlike the killed writer, this one
    // goes on running and has to remove its temporary itself, so one file is left.
    plat::SettingsStore::SetFlushHook(
        [](plat::SettingsStore::FlushStage at) { return at != s_failAt; });
    plat::SettingsStore store;
    ASSERT_TRUE(store.Open(kKey, false));
    store.SetText(u"language", u"Deutsch");
    EXPECT_FALSE(store.Flush());
    EXPECT_FALSE(store.LastError().empty());
    EXPECT_EQ(ReadFile(StoreFile()), before);
    EXPECT_EQ(FilesInStoreFolder(), 1);
  }
  plat::SettingsStore::SetFlushHook(nullptr);
  ExpectFirstValues();
}

// A store keeps growing only while the next start can read it: a write that would make it
// larger than the reader takes, by one value's line, is refused whole and the previous
// store stays; once that value is removed it is written again, at the reader's bound, and
// reads back.
TEST_F(SettingsStoreTest, AStoreIsNeverWrittenLargerThanItIsRead) {
  StoreFirstValues();
  const std::string before = ReadFile(StoreFile());
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(kKey, false));
  // The store's text grows by each value's line: counted as the values go in, so the store
  // is filled to one line past the bound without writing its text out again and again.
  int64_t bytes = plat::SettingsStore::HeaderBytes();
  // The two values already stored count towards the size as well.
  for (const plat::SettingValue& value : store.Values())
    bytes += plat::SettingsStore::LineBytes(value);
  const std::u16string text(254, u'x');
  int added = 0;
  std::u16string last;
  int64_t lastBytes = 0;
  // Ends with the first line that takes the total past the bound, so taking that one value out
  // brings the store back within it.
  while (bytes <= plat::SettingsStore::kMaxFileBytes) {
    const std::string name = "value." + std::to_string(added++);
    last.assign(name.begin(), name.end());
    ASSERT_TRUE(store.SetText(last, text));
    // Measured for each value, because the line gets longer with the digits of the number in its
    // name.
    lastBytes = plat::SettingsStore::LineBytes(*store.Find(last));
    bytes += lastBytes;
  }
  // Shows that the running count equals the real text; otherwise the refusal below might be tested
  // at the wrong size.
  ASSERT_EQ(int64_t(plat::SettingsStore::Serialize(store.Values()).size()), bytes);
  EXPECT_FALSE(store.Flush());
  EXPECT_NE(store.LastError().find("larger than"), std::string::npos) << store.LastError();
  EXPECT_EQ(ReadFile(StoreFile()), before);
  EXPECT_EQ(FilesInStoreFolder(), 1);
  // The refused flush left the values in memory, so the same store can be made smaller and flushed
  // again.
  ASSERT_TRUE(store.Remove(last));
  ASSERT_TRUE(store.Flush()) << store.LastError();
  EXPECT_EQ(int64_t(ReadFile(StoreFile()).size()), bytes - lastBytes) << "written at the bound";
  plat::SettingsStore reread;
  ASSERT_TRUE(reread.Open(kKey, false)) << reread.LastError();
  // The reader must take a file of this size whole, without dropping values at its end.
  EXPECT_EQ(reread.ValueCount(), store.ValueCount());
}

}  // namespace
