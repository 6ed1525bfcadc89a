// The reader of zip archives on the archive search path: entries read the same whole,
// in pieces and after seeks; lengths the stored data can not give are refused by name
// before a buffer is made; archives it can not index, and archives of other kinds, are
// not mounted.

#include "foundation/ZipArchiver.h"

#include <physfs.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

using filetest::ZipEntry;

// Bytes that do not compress: every byte of a simple generator's sequence.
std::string Noise(size_t bytes) {
  std::string out(bytes, '\0');
  uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1103515245u + 12345u;
    c = char(state >> 24);
  }
  return out;
}

std::string Words(size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += "line " + std::to_string(i) + " of the text\n";
  out.resize(bytes);
  return out;
}

class ZipArchiver : public filetest::World {
 protected:
  bool Mount(const std::string& zip, const std::vector<ZipEntry>& entries) {
    filetest::WriteZipEntries(Work(zip), entries);
    return cArchiveSystem::GetInstance()->AddSearchPath(cString(Work(zip)), false);
  }
  // The whole file read through cFile, or "<unopened>".
  static std::string ReadWhole(const char16_t* name, int piece = 0) {
    cFile file;
    if (!file.Open(name, FILE_MODE_READ)) return "<unopened>";
    std::string text(size_t(file.GetLength()), '\0');
    if (piece == 0) {
      if (file.Read(&text[0], int(text.size())) != int(text.size())) return "<short>";
      return text;
    }
    for (size_t at = 0; at < text.size(); at += size_t(piece)) {
      const int count = int(std::min(text.size() - at, size_t(piece)));
      if (file.Read(&text[at], count) != count) return "<short>";
    }
    return text;
  }
};

TEST_F(ZipArchiver, EntriesReadTheSameWholeInPiecesAndAfterSeeks) {
  const std::string noise = Noise(100000), words = Words(300000);
  ASSERT_TRUE(Mount("Pack.zip", {{"a/stored.bin", noise},
                                 {"a/deflated.txt", words, true},
                                 {"a/empty.txt", "", true},
                                 {"a/nothing.txt", ""}}));
  for (const char16_t* name : {u"a/stored.bin", u"a/deflated.txt"}) {
    SCOPED_TRACE(cString(name).ToUTF8());
    const std::string& expected = name[2] == u's' ? noise : words;
    EXPECT_EQ(ReadWhole(name), expected);
    EXPECT_EQ(ReadWhole(name, 999), expected);
    cFile file;
    ASSERT_TRUE(file.Open(name, FILE_MODE_READ));
    EXPECT_EQ(file.GetLength(), int64_t(expected.size()));
    char piece[100];
    for (int64_t at : {int64_t(70000), int64_t(10), int64_t(99900), int64_t(0)}) {
      ASSERT_EQ(file.Seek(at, 0), 0) << at;
      ASSERT_EQ(file.Read(piece, 100), 100) << at;
      EXPECT_EQ(std::string(piece, 100), expected.substr(size_t(at), 100)) << at;
      EXPECT_EQ(file.Tell(), at + 100);
    }
    EXPECT_EQ(file.Seek(int64_t(expected.size()) + 1, 0), -1) << "past the end";
    EXPECT_EQ(file.Tell(), int64_t(expected.size()));
  }
  EXPECT_EQ(ReadWhole(u"a/empty.txt"), "");
  EXPECT_EQ(ReadWhole(u"a/nothing.txt"), "");
  // PhysicsFS asks the reader about names and folders too.
  PHYSFS_Stat stat;
  ASSERT_TRUE(PHYSFS_stat("a/deflated.txt", &stat));
  EXPECT_EQ(stat.filetype, PHYSFS_FILETYPE_REGULAR);
  EXPECT_EQ(stat.filesize, int64_t(words.size()));
  ASSERT_TRUE(PHYSFS_stat("a", &stat));
  EXPECT_EQ(stat.filetype, PHYSFS_FILETYPE_DIRECTORY);
  EXPECT_FALSE(PHYSFS_stat("a/missing.txt", &stat));
  EXPECT_FALSE(PHYSFS_stat("a/stored.bin/inside", &stat));
  char** listed = PHYSFS_enumerateFiles("a");
  std::vector<std::string> names;
  for (char** name = listed; name && *name; ++name) names.push_back(*name);
  PHYSFS_freeList(listed);
  EXPECT_EQ(names,
            (std::vector<std::string>{"deflated.txt", "empty.txt", "nothing.txt", "stored.bin"}));
}

// A seek in a deflated entry costs at most the bytes from a nearby point before it, whatever
// the way an entry is walked: looked through backwards a piece at a time from its end (as
// the Ogg reader finds a stream's last page), read a line at a time with a step back after
// each (as the script library reads lines), jumped about in, or read through again from
// the start (as a stream that loops is). Each reads what a whole read gives, and inflates
// each part of the entry a bounded number of times, where inflating again from the start at
// each step back took time in the square of the entry's length.
TEST_F(ZipArchiver, ASeekInADeflatedEntryCostsAtMostItsDistanceFromANearbyPoint) {
  const std::string words = Words(4 << 20);
  const int64_t length = int64_t(words.size()), spacing = 256 * 1024, piece = 64 * 1024;
  ASSERT_TRUE(Mount("Long.zip", {{"long.txt", words, true}}));
  struct Step {
    int64_t offset;  // from the start
    int64_t count;   // bytes read there
  };
  std::vector<Step> backwards{{length, 0}};
  for (int64_t end = length; end > 0; end -= piece)
    backwards.push_back({std::max<int64_t>(end - piece, 0), std::min(piece, end)});
  std::vector<Step> lines;
  for (int64_t at = 0; at + 512 <= length; at += 212) lines.push_back({at, 512});
  std::vector<Step> jumps;
  for (int64_t eighth : {4, 2, 6, 1, 7, 0, 3, 5}) jumps.push_back({length * eighth / 8, 4096});
  jumps.push_back({length - 100, 100});
  // Read through twice, as a stream that loops is.
  const std::vector<Step> twice{{0, length}, {0, length}};
  const struct {
    const char* what;
    const std::vector<Step>& steps;
    int64_t most;  // bytes inflated
  } cases[] = {
      {"backwards a piece at a time", backwards, 2 * length + 2 * spacing},
      {"a line at a time, stepping back", lines, length + spacing},
      {"jumps", jumps, length + int64_t(jumps.size()) * (spacing + piece)},
      {"through, back to the start and through again", twice, 2 * length},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cFile file;
    ASSERT_TRUE(file.Open(u"long.txt", FILE_MODE_READ));
    const uint64_t before = xZipInflatedBytes();
    std::string got;
    for (const Step& step : c.steps) {
      ASSERT_EQ(file.Seek(step.offset, 0), 0) << step.offset;
      got.resize(size_t(step.count));
      ASSERT_EQ(file.Read(&got[0], int(step.count)), int(step.count)) << step.offset;
      ASSERT_EQ(got, words.substr(size_t(step.offset), size_t(step.count))) << step.offset;
    }
    EXPECT_LE(int64_t(xZipInflatedBytes() - before), c.most);
  }
}

// What a reader keeps for seeks follows what it has inflated, never the length its entry
// claims: an entry that claims more than its data gives, up to the most its stored bytes
// could give (a thousand times them), keeps no more, walked the same way, than one that
// claims its true length; and it all goes when the file is closed. (Sized by the claim, a
// lying entry's first seek made and zero-filled a buffer of a 256th of it: a pack of
// 500 MB could claim 500 GB and cost 2 GB.)
TEST_F(ZipArchiver, WhatAReaderKeepsForSeeksFollowsWhatItInflatedNotWhatItsEntryClaims) {
  const std::string words = Words(1 << 20);
  const int64_t length = int64_t(words.size());
  const int64_t most = int64_t(filetest::Deflate(words).size()) * 1032;
  ASSERT_TRUE(Mount("Claims.zip", {{"true.txt", words, true},
                                   {"twice.txt", words, true, 2 * length},
                                   {"most.txt", words, true, most}}));
  struct Step {
    int64_t offset, count;
  };
  // Clear of the end by more than a piece: what the data lacks of a claim fails the read
  // that reaches for it.
  const std::vector<Step> walk{{length / 2, 4096}, {0, 4096},     {length - 70000, 4096},
                               {length / 4, 100},  {300000, 512}, {299000, 512}};
  // What the reader of the entry holds once the walk is done, while it is open.
  const auto held = [&](const char16_t* name) -> int64_t {
    const uint64_t before = xZipReaderBytes();
    {
      cFile file;
      if (!file.Open(name, FILE_MODE_READ)) return -1;
      std::string got;
      for (const Step& step : walk) {
        EXPECT_EQ(file.Seek(step.offset, 0), 0) << step.offset;
        got.resize(size_t(step.count));
        EXPECT_EQ(file.Read(&got[0], int(step.count)), int(step.count)) << step.offset;
        EXPECT_EQ(got, words.substr(size_t(step.offset), size_t(step.count))) << step.offset;
      }
      const int64_t kept = int64_t(xZipReaderBytes() - before);
      file.Close();
      EXPECT_EQ(xZipReaderBytes(), before) << "closed, the reader holds nothing";
      return kept;
    }
  };
  const int64_t honest = held(u"true.txt");
  EXPECT_GT(honest, 0);
  for (const char16_t* name : {u"twice.txt", u"most.txt"}) {
    SCOPED_TRACE(cString(name).ToUTF8());
    EXPECT_LE(held(name), honest);
  }
}

// A long entry, walked backwards a piece at a time and jumped about in, reads what was
// stored, while the spacing of its checkpoints grows with what the reader inflated (256
// checkpoints of 256 KB cover 64 MB); each part is inflated about once on the way back.
TEST_F(ZipArchiver, ALongEntryReadsTheSameBackwardsAsItsSpacingGrows) {
  // Zeros marked with their offset every 4 KB: 160 MB deflate to about 1 MB.
  std::string marked(size_t(160) << 20, '\0');
  for (size_t at = 0; at < marked.size(); at += 4096) {
    const std::string mark = std::to_string(at);
    marked.replace(at, mark.size(), mark);
  }
  const int64_t length = int64_t(marked.size()), piece = int64_t(1) << 20;
  ASSERT_TRUE(Mount("Marked.zip", {{"marked.bin", marked, true}}));
  cFile file;
  ASSERT_TRUE(file.Open(u"marked.bin", FILE_MODE_READ));
  const uint64_t before = xZipInflatedBytes();
  std::string got(size_t(piece), '\0');
  for (int64_t end = length; end > 0; end -= piece) {
    ASSERT_EQ(file.Seek(end - piece, 0), 0) << end;
    ASSERT_EQ(file.Read(&got[0], int(piece)), int(piece)) << end;
    ASSERT_EQ(got, marked.substr(size_t(end - piece), size_t(piece))) << end;
  }
  // At 160 MB the spacing is 1 MB: back from the end, each spacing is inflated once more.
  EXPECT_LE(int64_t(xZipInflatedBytes() - before), 2 * length + 2 * piece);
  for (int64_t at : {length / 3, length - 5, int64_t(70) << 20, int64_t(64) << 20, int64_t(1)}) {
    const int64_t count = std::min<int64_t>(4096, length - at);
    ASSERT_EQ(file.Seek(at, 0), 0) << at;
    ASSERT_EQ(file.Read(&got[0], int(count)), int(count)) << at;
    ASSERT_EQ(got.substr(0, size_t(count)), marked.substr(size_t(at), size_t(count))) << at;
  }
}

// A length the directory claims is checked against what the stored data can give before
// anyone makes a buffer of it: the open fails with one line naming the file (nothing is
// read), and the file's size is 0. A claim the data could give but does not is found by
// the read.
TEST_F(ZipArchiver, LengthsTheStoredDataCanNotGiveAreRefusedByNameBeforeAnyBuffer) {
  const std::string zeros(5000, '\0');
  const std::string deflatedZeros = filetest::Deflate(zeros);
  ASSERT_TRUE(Mount("Lies.zip", {{"big.wav", zeros, true, 2000000000},
                                 {"long.txt", "abc", false, 4},
                                 {"most.wav", zeros, true, int64_t(deflatedZeros.size() * 1032)},
                                 {"short.txt", "hello", false, 3},
                                 {"cut.txt", "hello", true, 100}}));
  const std::string archive = Work("Lies.zip");
  const struct {
    const char16_t* name;
    std::string report;  // empty: opened
    int64_t length;
  } cases[] = {
      {u"big.wav",
       "Archived file big.wav in " + archive + " claims 2000000000 bytes, more than its " +
           std::to_string(deflatedZeros.size()) + " stored bytes can give; refused",
       0},
      {u"long.txt",
       "Archived file long.txt in " + archive +
           " claims 4 bytes, more than its 3 stored bytes can give; refused",
       0},
      {u"most.wav", "", int64_t(deflatedZeros.size() * 1032)},
      {u"short.txt", "", 3},
      {u"cut.txt", "", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cString(c.name).ToUTF8());
    cDebugOutputCapture capture;
    cFile file;
    EXPECT_EQ(file.Open(c.name, FILE_MODE_READ), c.report.empty());
    EXPECT_EQ(xGetFileSize(c.name), c.length);
    // No size to plan by for what the reader refuses: the file is none to the size query.
    EXPECT_EQ(xFindFileSize(c.name), c.report.empty() ? c.length : -1);
    if (c.report.empty()) {
      EXPECT_EQ(capture.GetText(), "");
      continue;
    }
    EXPECT_TRUE(capture.Contains(c.report)) << capture.GetText();
    EXPECT_EQ(capture.GetText().find(c.report), capture.GetText().rfind(c.report)) << "named once";
  }
  // A claim short of the data the directory's checksum is of: the bytes claimed are not
  // the entry's, and the read that ends them fails.
  EXPECT_EQ(ReadWhole(u"short.txt"), "<short>");
  EXPECT_EQ(ReadWhole(u"cut.txt"), "<short>") << "the data ends before the length claimed";
  EXPECT_EQ(ReadWhole(u"most.wav"), "<short>");
}

// An entry's bytes read in order to its end are checked against the CRC-32 its directory
// record gives: read whole, in pieces, or again after a step back (as a line reader does),
// an entry whose checksum is not that of its bytes fails the read that ends it, once named;
// one that matches reads as it is. A read that skips part of the entry checks nothing.
TEST_F(ZipArchiver, AnEntryWhoseBytesAreNotThoseOfItsChecksumFailsTheReadThatEndsThem) {
  const std::string words = Words(300000);
  const std::vector<ZipEntry> entries = {{"stored.txt", words, false},
                                         {"deflated.txt", words, true},
                                         {"bad-stored.txt", words, false},
                                         {"bad-deflated.txt", words, true}};
  filetest::WriteZipEntries(Work("Sums.zip"), entries);
  // The last two records' checksums changed: their data is intact, and not what the
  // checksum is of.
  std::string bytes = filetest::ReadFile(Work("Sums.zip"));
  const size_t central = bytes.find("PK\x01\x02");
  for (const char* name : {"bad-stored.txt", "bad-deflated.txt"})
    bytes[bytes.find(name, central) - 46 + 16] ^= 1;
  filetest::WriteFile(Work("Sums.zip"), bytes);
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Sums.zip")), false));
  // Reads the file as a line reader does: a piece, then a step back to just past its first
  // line end.
  const auto readLines = [](const char16_t* name) {
    cFile file;
    if (!file.Open(name, FILE_MODE_READ)) return std::string("<unopened>");
    std::string text, piece(1000, '\0');
    for (;;) {
      const int got = file.Read(&piece[0], int(piece.size()));
      if (got < 0) return std::string("<failed>");
      if (got == 0) return text;
      const size_t line = piece.find('\n');
      const size_t keep = line < size_t(got) ? line + 1 : size_t(got);
      text.append(piece, 0, keep);
      if (keep < size_t(got)) file.Seek(int64_t(keep) - got, 1);
    }
  };
  // Reads the file skipping its first tenth: nothing is checked.
  const auto readSkipping = [&words](const char16_t* name) {
    cFile file;
    if (!file.Open(name, FILE_MODE_READ)) return std::string("<unopened>");
    std::string text(words.size() - words.size() / 10, '\0');
    file.Seek(int64_t(words.size() / 10), 0);
    return file.Read(&text[0], int(text.size())) == int(text.size()) ? text : "<failed>";
  };
  const std::string tail = words.substr(words.size() / 10);
  const struct {
    const char16_t* name;
    const char* how;
    std::function<std::string()> read;
    std::string expected;
  } cases[] = {
      {u"stored.txt", "whole", [] { return ReadWhole(u"stored.txt"); }, words},
      {u"stored.txt", "in pieces", [] { return ReadWhole(u"stored.txt", 4096); }, words},
      {u"stored.txt", "by lines", [&] { return readLines(u"stored.txt"); }, words},
      {u"deflated.txt", "whole", [] { return ReadWhole(u"deflated.txt"); }, words},
      {u"deflated.txt", "by lines", [&] { return readLines(u"deflated.txt"); }, words},
      {u"bad-stored.txt", "whole", [] { return ReadWhole(u"bad-stored.txt"); }, "<short>"},
      {u"bad-stored.txt", "in pieces", [] { return ReadWhole(u"bad-stored.txt", 4096); },
       "<short>"},
      {u"bad-deflated.txt", "by lines", [&] { return readLines(u"bad-deflated.txt"); }, "<failed>"},
      {u"bad-deflated.txt", "in pieces", [] { return ReadWhole(u"bad-deflated.txt", 999); },
       "<short>"},
      {u"bad-deflated.txt", "skipping its start", [&] { return readSkipping(u"bad-deflated.txt"); },
       tail},
  };
  cDebugOutputCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(cString(c.name).ToUTF8() + " " + c.how);
    EXPECT_EQ(c.read(), c.expected);
  }
  for (const char* name : {"bad-stored.txt", "bad-deflated.txt"}) {
    const std::string line = std::string("Archived file ") + name + " in " + Work("Sums.zip") +
                             " is damaged (its data does not match its checksum); the read fails\n";
    EXPECT_NE(capture.GetText().find(line), std::string::npos) << capture.GetText();
    EXPECT_EQ(capture.GetText().find(line), capture.GetText().rfind(line)) << "named once";
  }
  const std::string text = capture.GetText();
  size_t lines = 0;
  for (size_t at = text.find("Archived file "); at != std::string::npos;
       at = text.find("Archived file ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << "the intact entries are not named\n" << text;
}

// Names twice, or a name through a file: PhysicsFS would not mount such an archive, nor
// does this reader, and the archive is named in the log (an Update.zip so made was left
// out without a word). A folder's own entry may come twice.
TEST_F(ZipArchiver, ArchivesThatNameAFileTwiceAreNotMounted) {
  cDebugOutputCapture capture;
  EXPECT_FALSE(Mount("Twice.zip", {{"a.txt", "first"}, {"a.txt", "second"}}));
  EXPECT_FALSE(Mount("Through.zip", {{"d", "file"}, {"d/x.txt", "x"}}));
  EXPECT_FALSE(Mount("Under.zip", {{"d/x.txt", "x"}, {"d", "file"}}));
  for (const char* zip : {"Twice.zip", "Through.zip", "Under.zip"})
    EXPECT_TRUE(capture.Contains("Archive " + Work(zip) + " could not be mounted ("))
        << zip << "\n"
        << capture.GetText();
  ASSERT_TRUE(Mount("Folders.zip", {{"d/", ""}, {"d/x.txt", "x"}, {"d/", ""}}));
  EXPECT_EQ(ReadWhole(u"d/x.txt"), "x");
  EXPECT_EQ(cArchiveSystem::GetInstance()->GetSearchPath().size(), 2u);
}

// The names of a folder need not follow each other in the directory: each name lands in
// its own folder, for the reader's index and for the search path's listing (which finds a
// name in other letter case) alike.
TEST_F(ZipArchiver, NamesOfOneFolderScatteredThroughTheDirectoryEachFindTheirFolder) {
  ASSERT_TRUE(Mount("Scattered.zip", {{"a/x.txt", "ax"},
                                      {"b/y.txt", "by"},
                                      {"a/z.txt", "az"},
                                      {"a/b/c.txt", "abc"},
                                      {"a/w.txt", "aw"},
                                      {"b/a/q.txt", "baq"},
                                      {"top.txt", "t"},
                                      {"a/Mixed.TXT", "m"}}));
  const struct {
    const char16_t* name;
    const char* text;
  } reads[] = {{u"a/x.txt", "ax"},    {u"b/y.txt", "by"},    {u"a/z.txt", "az"},
               {u"a/b/c.txt", "abc"}, {u"a/w.txt", "aw"},    {u"b/a/q.txt", "baq"},
               {u"top.txt", "t"},     {u"A/MIXED.txt", "m"}, {u"B/A/Q.TXT", "baq"}};
  for (const auto& read : reads) EXPECT_EQ(ReadWhole(read.name), read.text);
  EXPECT_EQ(xEnumerateFilesWildcard("a", "*", true),
            (std::vector<std::string>{"Mixed.TXT", "b", "w.txt", "x.txt", "z.txt"}));
  EXPECT_EQ(xEnumerateFilesWildcard("b", "*", true), (std::vector<std::string>{"a", "y.txt"}));
}

// The names the search path's listing read are handed to the reader's mount that follows,
// which takes them instead of reading the directory again: only names read from the file
// mounted (not one of another length, nor another put in its place), and only until they
// are withdrawn.
TEST_F(ZipArchiver, TheMountTakesTheNamesJustReadFromTheSameFile) {
  cArchiveSystem::GetInstance();  // PhysicsFS started, with this reader installed
  const std::string path = Work("Handed.zip");
  const std::string other = Work("Other.zip");
  cZipEntryName handed;
  handed.name = "handed.txt";
  handed.method = 0;
  const struct {
    const char* what;
    int64_t lengthChange;  // of the length of the file the names were read from
    bool withdrawn;
    bool replaced;     // another file of the same length renamed over it after the offer
    const char* seen;  // the name the mount shows
  } cases[] = {{"the file's length", 0, false, false, "handed.txt"},
               {"another length", 1, false, false, "real.txt"},
               {"withdrawn", 0, true, false, "real.txt"},
               {"another file of the same length put in its place", 0, false, true, "fake.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    filetest::WriteZipEntries(path, {{"real.txt", "real"}});
    const uint64_t length = uint64_t(std::filesystem::file_size(path));
    plat::FileIdentity read;
    ASSERT_TRUE(plat::IdentifyFile(path, read));
    read.length += c.lengthChange;
    xOfferZipEntries(path, read, {handed});
    if (c.withdrawn) xWithdrawZipEntries(path);
    if (c.replaced) {
      filetest::WriteZipEntries(other, {{"fake.txt", "fake"}});
      ASSERT_EQ(std::filesystem::file_size(other), length);
      std::filesystem::rename(other, path);
    }
    ASSERT_NE(PHYSFS_mount(path.c_str(), "handed", 1), 0);
    for (const char* name : {"handed.txt", "real.txt", "fake.txt"}) {
      EXPECT_EQ(PHYSFS_exists((std::string("handed/") + name).c_str()) != 0,
                std::string(name) == c.seen)
          << name;
    }
    ASSERT_NE(PHYSFS_unmount(path.c_str()), 0);
    // Taken or not, nothing is left for a later mount.
    ASSERT_NE(PHYSFS_mount(path.c_str(), "handed", 1), 0);
    EXPECT_EQ(PHYSFS_exists("handed/handed.txt"), 0);
    ASSERT_NE(PHYSFS_unmount(path.c_str()), 0);
  }
}

// Links, encrypted entries and methods other than stored and deflated do not open.
TEST_F(ZipArchiver, LinksEncryptedEntriesAndOtherMethodsDoNotOpen) {
  filetest::WriteZipEntries(Work("Kinds.zip"), {{"plain.txt", "plain"},
                                                {"link.txt", "plain.txt"},
                                                {"secret.txt", "secret"},
                                                {"other.txt", "other"}});
  std::string bytes = filetest::ReadFile(Work("Kinds.zip"));
  // The central directory's records of the last three: made by a Unix host as a link, flag
  // bit 0 set, method 12.
  auto record = [&bytes](const std::string& name) {
    const size_t central = bytes.find("PK\x01\x02");
    return bytes.find(name, central) - 46;
  };
  const size_t link = record("link.txt");
  bytes[link + 5] = 3;
  bytes[link + 41] = char(0xA0);  // the type 0120000 in the high half
  bytes[record("secret.txt") + 8] = 1;
  bytes[record("other.txt") + 10] = 12;
  filetest::WriteFile(Work("Kinds.zip"), bytes);
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Kinds.zip")), false));
  EXPECT_EQ(ReadWhole(u"plain.txt"), "plain");
  EXPECT_EQ(xFindFileSize(u"plain.txt"), 5);
  for (const char16_t* name : {u"link.txt", u"secret.txt", u"other.txt"}) {
    EXPECT_EQ(ReadWhole(name), "<unopened>") << cString(name).ToUTF8();
    EXPECT_EQ(xFindFileSize(name), -1) << cString(name).ToUTF8();
  }
}

// The search path holds folders and zip archives only: PhysicsFS knows no other kind.
TEST_F(ZipArchiver, ZipIsTheOneArchiveKind) {
  cArchiveSystem::GetInstance();
  std::vector<std::string> kinds;
  for (const PHYSFS_ArchiveInfo** kind = PHYSFS_supportedArchiveTypes(); kind && *kind; ++kind)
    kinds.push_back((*kind)->extension);
  EXPECT_EQ(kinds, std::vector<std::string>{"ZIP"});
  EXPECT_TRUE(xInstallZipArchiver()) << "installed again, it stays";
  // A group file of the kind PhysicsFS reads: "KenSilverman", a count, names and sizes.
  std::string group = "KenSilverman";
  group += std::string("\x01\0\0\0", 4);
  group += std::string("A.TXT\0\0\0\0\0\0\0", 12);
  group += std::string("\x05\0\0\0", 4);
  group += "hello";
  filetest::WriteFile(Work("Group.grp"), group);
  EXPECT_FALSE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Group.grp")), false));
}

TEST(ZipArchiverBounds, TheMostAnEntryCanGiveFollowsItsMethod) {
  const struct {
    uint16_t method;
    uint64_t compressed;
    uint64_t most;
  } cases[] = {
      {0, 5000, 5000},
      {8, 5000, 5000 * kMostDeflateRatio},
      {8, UINT64_MAX / 2, UINT64_MAX},
      {12, 5000, 0},
  };
  for (const auto& c : cases) {
    cZipEntryName entry;
    entry.method = c.method;
    entry.compressed = c.compressed;
    EXPECT_EQ(xMostZipEntryBytes(entry), c.most) << c.method << " " << c.compressed;
  }
}

}  // namespace
