/*
 * Checks the file helpers against real files: lookup of names without regard to case, replacement
 * of a file by way of a temporary one, clean-up of leftover temporaries, removal, shared and
 * exclusive opening, and file identity. The fixture gives a test a fresh folder under /tmp and
 * deletes it afterwards, so a test can compare the folder's complete list of names and notice a
 * stray temporary. Steps that need a second process, a lowered limit or an ended process id fork a
 * child, which leaves through _exit and reports by its exit status. The parent waits for that
 * child before it looks at the files.
 */
#include "compat/files/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compat/files/ConcurrentWriters.h"

namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/compat-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
  }
  void TearDown() override {
    // With an error code given, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  std::string Path(const std::string& name) const { return m_root + "/" + name; }

  // A file that cannot be opened reads as an empty string, so a test that must tell missing from
  // empty checks Names() as well.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // text is in the file before the caller's next step.
    std::ofstream(path, std::ios::binary) << text;
  }
  // A set, because directory_iterator gives entries in no particular order.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string m_root;
};

TEST(FileSizeSignal, IsIgnoredFromStartUpOn) {
  struct sigaction current {};
  // A null new action only queries, so the test sees the handling already in force before its body
  // ran.
  ASSERT_EQ(0, sigaction(SIGXFSZ, nullptr, &current));
  EXPECT_EQ(SIG_IGN, current.sa_handler);
}

// A path is resolved part by part without regard to ASCII letter case: the part as
// spelt when it is there, else the first matching entry in name order; from the first
// part that matches nothing on, the rest is kept as given.
TEST_F(FilesTest, ResolveCaseMatchesEachPartAndKeepsTheRestOfAMissingOne) {
  fs::create_directories(Path("Data/Maps"));
  WriteFile(Path("Data/Maps/Forest.XML"), "forest");
  // Two names that differ only in case, which needs a case-sensitive file system. In byte order
  // 'B' (0x42) comes before 'b' (0x62), so data/BETA.TXT, which is neither, resolves to Beta.txt,
  // while Data/beta.txt is found as spelt.
  WriteFile(Path("Data/beta.txt"), "lower");
  WriteFile(Path("Data/Beta.txt"), "upper");
  const std::pair<const char*, const char*> cases[] = {
      {"Data/Maps/Forest.XML", "Data/Maps/Forest.XML"},
      {"data/maps/forest.xml", "Data/Maps/Forest.XML"},
      {"DATA/Maps/Forest.XML", "Data/Maps/Forest.XML"},
      {"Data/MAPS/Forest.XML", "Data/Maps/Forest.XML"},
      {"Data/Maps/forest.xml", "Data/Maps/Forest.XML"},
      {"data/maps/", "Data/Maps/"},
      {"Data/beta.txt", "Data/beta.txt"},
      {"data/BETA.TXT", "Data/Beta.txt"},
      {"None/maps/forest.xml", "None/maps/forest.xml"},
      {"data/None/forest.xml", "Data/None/forest.xml"},
      {"data/maps/none.xml", "Data/Maps/none.xml"},
      {"data/maps/forest.xml/x", "Data/Maps/Forest.XML/x"},
  };
  for (const auto& [name, resolved] : cases)
    EXPECT_EQ(plat::ResolveCase(Path(name)), Path(resolved)) << name;
}

// Names of many parts, as data and scripts may give (a megabyte of them included): each
// part is matched as above, dot parts are kept, and a path longer than the system takes
// matches nothing from there on. A long name is answered in one pass over it.
TEST_F(FilesTest, ResolveCaseOfANameOfManyParts) {
  fs::create_directories(Path("Data/Maps"));
  WriteFile(Path("Data/Maps/Forest.XML"), "forest");
  std::string upAndBack, upAndBackResolved, dots, manyMissing;
  // 100 rounds of the 8 characters "../data/" make 800, many parts but still a path the system
  // takes, so every part is resolved.
  for (int i = 0; i < 100; ++i) {
    upAndBack += "../data/";
    upAndBackResolved += "../Data/";
    dots += "./";
  }
  for (int i = 0; i < 524288; ++i) manyMissing += "x/";
  std::string manyDots;
  // 524288 times 2 characters is a megabyte of dot parts. The path is already too long when it
  // reaches "data", so that part stays in lower case although Data exists.
  for (int i = 0; i < 524288; ++i) manyDots += "./";
  const std::pair<std::string, std::string> cases[] = {
      {"data/" + upAndBack + "maps/forest.xml", "Data/" + upAndBackResolved + "Maps/Forest.XML"},
      {dots + "data/maps/forest.xml", dots + "Data/Maps/Forest.XML"},
      {"data/maps/" + manyMissing + "forest.xml", "Data/Maps/" + manyMissing + "forest.xml"},
      {"data/" + manyMissing, "Data/" + manyMissing},
      {manyDots + "data/maps/forest.xml", manyDots + "data/maps/forest.xml"},
  };
  // The label is cut to 40 characters so that a failure does not print a megabyte.
  for (const auto& [name, resolved] : cases)
    EXPECT_EQ(plat::ResolveCase(Path(name)), Path(resolved)) << name.substr(0, 40);
}

TEST_F(FilesTest, EachReplacementHasATemporaryFileOfItsOwn) {
  const std::string target = Path("store");
  WriteFile(target, "old");
  plat::ReplacementFile first(target);
  plat::ReplacementFile second(target);
  ASSERT_TRUE(first.Begin());
  ASSERT_TRUE(second.Begin());
  EXPECT_NE(first.TemporaryName(), second.TemporaryName());
  const std::string prefix = target + ".tmp." + std::to_string(getpid()) + ".";
  EXPECT_EQ(prefix, first.TemporaryName().substr(0, prefix.size()));
  ASSERT_TRUE(first.Write("first", 5));
  ASSERT_TRUE(second.Write("second", 6));
  EXPECT_EQ("old", ReadFile(target)) << "nothing changes before the rename";

  // Committed in the opposite order to Begin: the content follows the last commit, not the last
  // Begin, and the second commit works though the target was replaced meanwhile.
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ("second", ReadFile(target));
  ASSERT_TRUE(first.Commit());
  EXPECT_EQ("first", ReadFile(target));
  EXPECT_EQ((std::set<std::string>{"store"}), Names());
}

TEST_F(FilesTest, AnAbandonedReplacementLeavesNoTrace) {
  const std::string target = Path("save");
  WriteFile(target, "kept");
  {
    plat::ReplacementFile file(target);
    ASSERT_TRUE(file.Begin());
    ASSERT_TRUE(file.Write("half", 4));
    // The target and the one temporary. The inner block ends the object's life before the names
    // are checked again.
    EXPECT_EQ(2u, Names().size());
  }  // never committed
  EXPECT_EQ((std::set<std::string>{"save"}), Names());
  EXPECT_EQ("kept", ReadFile(target));

  // A folder that does not exist: the failure says which step and why.
  std::string error;
  EXPECT_FALSE(plat::ReplaceFile(Path("missing/save"), "x", 1, &error));
  EXPECT_NE(std::string::npos, error.find("No such file or directory")) << error;
}

TEST_F(FilesTest, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProcess) {
  const std::string target = Path("big");
  WriteFile(target, "small");
  // The child gets a copy of unflushed stdio buffers; emptied here, they cannot be printed a
  // second time by it.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered, and only in the child, so the parent's later tests write
    // freely. 8192 bytes against 1024 must fail; the ignored SIGXFSZ is inherited through fork,
    // which turns the signal's default ending of the process into an error from the write.
    limit.rlim_cur = 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    const std::string bytes(8192, 'b');
    std::string error;
    if (plat::ReplaceFile(target, bytes.data(), bytes.size(), &error)) _exit(11);
    // _exit keeps the child from returning into the test framework, whose teardown would delete
    // the folder the parent still checks. Codes 10, 11 and 12 tell a limit not set, a replacement
    // that wrongly succeeded and a wrong error text apart.
    _exit(error.find("File too large") != std::string::npos ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("small", ReadFile(target));
  EXPECT_EQ((std::set<std::string>{"big"}), Names()) << "the partial file is removed";
}

TEST_F(FilesTest, ConcurrentReplacementsOfOneFileAllSucceed) {
  const std::string target = Path("shared");
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  auto write = [&](int writer) {
    // Length and letter both depend on the writer: writer 3 writes 1003 times 'd', and the child,
    // writer 8, 1008 times 'i'.
    const std::string text(size_t(1000 + writer), char('a' + writer));
    int failures = 0;
    for (int round = 0; round < kRounds; ++round)
      if (!plat::ReplaceFile(target, text.data(), text.size())) ++failures;
    return failures;
  };
  EXPECT_EQ(std::vector<int>(kThreads + 1, 0), concurrent::WriteAtOnce(kThreads, write));
  const std::string text = ReadFile(target);
  ASSERT_FALSE(text.empty());
  // The first letter tells the length to expect: 'd' - 'a' is 3, so 1003 times 'd'. A mixture of
  // two writers or a cut file fails the comparison.
  EXPECT_EQ(std::string(1000 + size_t(text[0] - 'a'), text[0]), text) << "one writer's whole file";
  EXPECT_EQ((std::set<std::string>{"shared"}), Names());
}

TEST_F(FilesTest, OnlyTemporariesOfEndedWritersAreRemoved) {
  const std::string target = Path("settings");
  // A process that has ended: its id is free until the system reuses it.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  // Until it is waited for, an ended child still occupies its id and would look like an existing
  // process.
  waitpid(ended, nullptr, 0);
  const std::string own = std::to_string(getpid());
  const std::string gone = std::to_string(ended);
  // The first two carry the ended id, without and with a suffix, and must go. The others stay:
  // this process and process 1 are running, two names hold no id, and the last belongs to another
  // target although its id has ended.
  for (const std::string& name :
       std::vector<std::string>{"settings.tmp." + gone, "settings.tmp." + gone + ".Ab12Cd",
                                "settings.tmp." + own + ".Xy34Zw", "settings.tmp.1.Qq11Qq",
                                "settings.tmp.x", "settings.tmp.", "other.tmp." + gone})
    WriteFile(Path(name), "left");
  plat::RemoveAbandonedTemporaries(target);
  EXPECT_EQ((std::set<std::string>{"settings.tmp." + own + ".Xy34Zw", "settings.tmp.1.Qq11Qq",
                                   "settings.tmp.x", "settings.tmp.", "other.tmp." + gone}),
            Names());
}

TEST_F(FilesTest, RemoveFileTellsRemovedMissingAndFailed) {
  WriteFile(Path("file"), "x");
  fs::create_directory(Path("folder"));
  EXPECT_EQ(plat::RemoveResult::Removed, plat::RemoveFile(Path("file")));
  EXPECT_EQ(plat::RemoveResult::Missing, plat::RemoveFile(Path("file")));
  EXPECT_EQ(plat::RemoveResult::Missing, plat::RemoveFile(Path("folder"))) << "not a file";
  EXPECT_TRUE(fs::is_directory(Path("folder")));
}

TEST_F(FilesTest, DiskFilesShareReadersAndHoldWriters) {
  const std::string path = Path("data");
  plat::DiskFile writer;
  ASSERT_TRUE(writer.Open(path, plat::DiskFile::Mode::Write));
  ASSERT_TRUE(writer.Write("hello", 5));
  plat::DiskFile reader;
  EXPECT_FALSE(reader.Open(path, plat::DiskFile::Mode::Read)) << "a writer holds the file";
  writer.Close();

  ASSERT_TRUE(reader.Open(path, plat::DiskFile::Mode::Read));
  plat::DiskFile second;
  EXPECT_TRUE(second.Open(path, plat::DiskFile::Mode::Read));
  EXPECT_FALSE(writer.Open(path, plat::DiskFile::Mode::Write)) << "readers hold it";
  EXPECT_EQ(5, reader.Length());
  char buffer[8] = {};
  // Asks for 8 bytes and gets the 5 there are: a short read at the end of the file is a count, not
  // an error.
  EXPECT_EQ(5, reader.Read(buffer, sizeof buffer));
  EXPECT_EQ("hello", std::string(buffer, 5));
  // Origin 2 counts from the end, so -2 in a file of 5 bytes lands at 3.
  EXPECT_TRUE(reader.Seek(-2, 2));
  EXPECT_EQ(3, reader.Tell());
  EXPECT_FALSE(reader.Seek(0, 3));
  EXPECT_FALSE(reader.Open(m_root, plat::DiskFile::Mode::Read)) << "folders are not files";
  // The failed open has also let go of the file held before: from position 3 that file would still
  // have had a byte to give.
  EXPECT_EQ(-1, reader.Read(buffer, 1));
}

// An open file's identity is the one its path shows while it stays there, read or not;
// another file of the same length renamed over the path shows another, while the open
// file keeps its own. A folder or a missing file has none.
TEST_F(FilesTest, AFileRenamedOverAnotherHasAnotherIdentity) {
  const std::string path = Path("pack");
  WriteFile(path, "first");
  plat::DiskFile open;
  ASSERT_TRUE(open.Open(path, plat::DiskFile::Mode::Read));
  plat::FileIdentity held, atPath;
  ASSERT_TRUE(open.Identify(held));
  EXPECT_EQ(5, held.length);
  char buffer[8] = {};
  EXPECT_EQ(5, open.Read(buffer, sizeof buffer));
  ASSERT_TRUE(plat::IdentifyFile(path, atPath));
  EXPECT_EQ(held, atPath);

  // Also five bytes, so the length cannot be what tells the two files apart.
  WriteFile(Path("other"), "other");
  // The rename only points the name at another file; the one opened earlier lives on without a
  // name until it is closed.
  fs::rename(Path("other"), path);
  ASSERT_TRUE(plat::IdentifyFile(path, atPath));
  EXPECT_EQ(5, atPath.length);
  EXPECT_NE(held, atPath);
  plat::FileIdentity stillHeld;
  ASSERT_TRUE(open.Identify(stillHeld));
  EXPECT_EQ(held, stillHeld);

  fs::create_directory(Path("folder"));
  EXPECT_FALSE(plat::IdentifyFile(Path("folder"), atPath));
  EXPECT_FALSE(plat::IdentifyFile(Path("missing"), atPath));
  plat::DiskFile closed;
  EXPECT_FALSE(closed.Identify(atPath));
}

}  // namespace
