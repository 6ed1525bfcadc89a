#include "foundation/File.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

using filetest::ReadFile;
using filetest::WriteFile;
using filetest::WriteZip;

class File : public filetest::World {};

TEST_F(File, ReadingARelativeNameLooksInTheArchivesFirstWritingGoesToDisk) {
  WriteZip(Work("Assets.zip"), {{"Assets/a.txt", "from Assets.zip"}});
  WriteZip(Work("Update.zip"), {{"Assets/a.txt", "from Update.zip"}});
  WriteFile(Work("Assets/a.txt"), "loose");
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Update.zip")), false);

  cFile file;
  ASSERT_TRUE(file.Open(u"Assets\\a.txt", FILE_MODE_READ));
  EXPECT_EQ(file.GetFileName(), cString(u"Assets/a.txt"));
  char text[32] = {};
  EXPECT_EQ(file.Read(text, sizeof text), 15);
  EXPECT_STREQ(text, "from Update.zip");
  EXPECT_EQ(file.Write("x", 1), 0);  // archived files cannot be written
  file.Close();

  ASSERT_TRUE(file.Open(u"Assets/a.txt", FILE_MODE_WRITE));
  EXPECT_EQ(file.Write("new", 3), 3);
  file.Close();
  EXPECT_EQ(ReadFile(Work("Assets/a.txt")), "new");

  // An absolute name goes to the disk even for reading.
  ASSERT_TRUE(file.Open(cString(Work("Assets/a.txt")), FILE_MODE_READ));
  EXPECT_EQ(file.GetLength(), 3);
}

TEST_F(File, AnArchivedFileOutlivingTheArchiveShutdownIsDeadNotDangling) {
  WriteZip(Work("Assets.zip"), {{"a.txt", "zipped"}});
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);
  cFile file;
  ASSERT_TRUE(file.Open(u"a.txt", FILE_MODE_READ));
  cArchiveSystem::Shutdown();
  char byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), -1);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(File, ModesOnTheDisk) {
  cFile file;
  EXPECT_FALSE(file.Open(u"missing.txt", FILE_MODE_READ));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(u"x.txt", static_cast<eFileMode>(7)));

  WriteFile(Work("ten.txt"), "0123456789");
  ASSERT_TRUE(file.Open(u"ten.txt", FILE_MODE_APPEND));
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_EQ(file.Write("abc", 3), 3);
  EXPECT_EQ(file.GetLength(), 13);
  file.Close();

  ASSERT_TRUE(file.Open(u"ten.txt", FILE_MODE_READWRITE));
  EXPECT_EQ(file.Tell(), 0);
  EXPECT_EQ(file.Write("X", 1), 1);
  file.Close();
  EXPECT_EQ(ReadFile(Work("ten.txt")), "X123456789abc");

  ASSERT_TRUE(file.Open(u"ten.txt", FILE_MODE_WRITE));
  EXPECT_EQ(file.GetLength(), 0);
  file.Close();
  EXPECT_EQ(ReadFile(Work("ten.txt")), "");

  EXPECT_FALSE(file.Open(u"created/../new.txt", FILE_MODE_READWRITE));  // no folder "created"
  ASSERT_TRUE(file.Open(u"new.txt", FILE_MODE_READWRITE));
  file.Close();
  EXPECT_TRUE(filetest::Exists(Work("new.txt")));

  filetest::MakeFolders(Work("folder"));
  EXPECT_FALSE(file.Open(cString(Work("folder")), FILE_MODE_READ));
}

TEST_F(File, SeekAndTellOnDiskAndArchiveFiles) {
  WriteZip(Work("Assets.zip"), {{"zipped.bin", "0123456789"}});
  WriteFile(Work("disk.bin"), "0123456789");
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);
  for (const char16_t* name : {u"zipped.bin", u"disk.bin"}) {
    SCOPED_TRACE(cString(name).ToUTF8());
    cFile file;
    ASSERT_TRUE(file.Open(name, FILE_MODE_READ));
    EXPECT_EQ(file.Seek(0, 2), 0);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_TRUE(file.Rewind());
    EXPECT_EQ(file.Seek(3, 1), 0);
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1);
    EXPECT_EQ(byte, '3');
    EXPECT_TRUE(file.SeekToEnd());
    EXPECT_EQ(file.Read(&byte, 1), 0);
    file.Close();
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.Write(&byte, 1), 0);
  }
}

// Lengths and positions keep all 64 bits, on the disk and through the search path's
// folders alike: a file 4 GiB and 3 bytes long is not 3 bytes long.
TEST_F(File, LengthsAndPositionsBeyondFourGigabytesAreWhole) {
  const int64_t length = (int64_t(4) << 30) + 3;
  WriteFile(Work("huge.bin"), "");
  ASSERT_EQ(truncate(Work("huge.bin").c_str(), off_t(length)), 0);  // sparse
  for (const cString& name : {cString(u"huge.bin"), cString(Work("huge.bin"))}) {
    SCOPED_TRACE(name.ToUTF8());
    cFile file;
    ASSERT_TRUE(file.Open(name, FILE_MODE_READ));
    EXPECT_EQ(file.GetLength(), length);
    EXPECT_EQ(file.Seek(-1, 2), 0);
    EXPECT_EQ(file.Tell(), length - 1);
    EXPECT_EQ(file.Seek(int64_t(3) << 30, 0), 0);
    EXPECT_EQ(file.Tell(), int64_t(3) << 30);
    file.Close();
    EXPECT_EQ(xGetFileSize(name), length);
  }
}

// xFileExists tells when the search path holds a name in no letter case, and a read
// open of such a name that asks only the disk finds what a full open finds: files
// the search path does not show (a symbolic link, a name above the working folder)
// and, for a name the language folder turns into another, the search path again.
TEST_F(File, NamesTheSearchPathHoldsNowhereOpenFromTheDiskAsAFullOpenDoes) {
  WriteFile(Work("Data/Items.txt"), "items");
  WriteFile(Work("Real/target.txt"), "linked");
  ASSERT_EQ(symlink(Work("Real/target.txt").c_str(), Work("Linked.txt").c_str()), 0);
  WriteFile(m_root + "/outside.txt", "outside");
  WriteZip(Work("Words.zip"), {{"English/words.txt", "words"}});
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Words.zip")), false);
  xSetLanguageFolderSource([] { return cString(u"English"); });

  const struct {
    cString name;
    bool exists;
    bool nowhere;
    const char* content;  // what a read open finds, "" for nothing, null not asked
  } cases[] = {
      {cString(u"Data/Items.txt"), true, false, "items"},
      {cString(u"data/ITEMS.txt"), true, false, "items"},
      {cString(u"Data"), false, false, nullptr},
      {cString(u"Data/None.txt"), false, true, ""},
      {cString(u"None/Items.txt"), false, true, ""},
      {cString(u"Linked.txt"), false, true, "linked"},
      {cString(u"../outside.txt"), false, true, "outside"},
      {cString(u"Language/words.txt"), false, true, "words"},
      {cString(Work("Data/Items.txt")), true, false, "items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.ToUTF8());
    bool nowhere = !c.nowhere;
    EXPECT_EQ(xFileExists(c.name, nowhere), c.exists);
    EXPECT_EQ(nowhere, c.nowhere);
    EXPECT_EQ(xFileExists(c.name), c.exists);
    if (!c.content) continue;
    cFile full;
    cFile disk;
    const bool opened = full.Open(c.name, FILE_MODE_READ);
    ASSERT_EQ(opened, *c.content != '\0');
    if (!c.nowhere) continue;
    ASSERT_EQ(disk.OpenNotOnSearchPath(c.name), opened);
    if (!opened) continue;
    std::string text(size_t(disk.GetLength()), '\0');
    EXPECT_EQ(disk.Read(&text[0], int(text.size())), int(text.size()));
    EXPECT_EQ(text, c.content);
  }
  xSetLanguageFolderSource(nullptr);
}

TEST_F(File, LengthOfAClosedFileAsksTheStoredName) {
  WriteFile(Work("keep.txt"), "precious");
  cDebugOutputCapture capture;
  cFile reader(u"keep.txt", FILE_MODE_READ);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.GetLength(), 8);
  EXPECT_TRUE(capture.Contains("Cant currently get length of unopened file"));

  // Asking the length must not empty or create the file a writing mode names.
  cFile writer(u"keep.txt", FILE_MODE_WRITE);
  EXPECT_EQ(writer.GetLength(), 8);
  EXPECT_EQ(ReadFile(Work("keep.txt")), "precious");
  cFile absent(u"absent.txt", FILE_MODE_READWRITE);
  EXPECT_EQ(absent.GetLength(), 0);
  EXPECT_FALSE(filetest::Exists(Work("absent.txt")));

  ASSERT_TRUE(writer.Open());
  EXPECT_EQ(writer.GetLength(), 0);
}

TEST_F(File, StringsAndValuesRoundTrip) {
  cFile file;
  ASSERT_TRUE(file.Open(u"values.bin", FILE_MODE_WRITE));
  EXPECT_EQ(file.Write(cString(u"ab")), 10);
  EXPECT_EQ(file.Write(int16_t(-2)), 2);
  EXPECT_EQ(file.Write(uint32_t(0xDEADBEEF)), 4);
  EXPECT_EQ(file.Write(1.5f), 4);
  EXPECT_EQ(file.Write(cString()), 6);
  file.Close();
  const std::string bytes = ReadFile(Work("values.bin"));
  ASSERT_EQ(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x03\0\0\0a\0b\0\0\0", 10));

  ASSERT_TRUE(file.Open(u"values.bin", FILE_MODE_READ));
  cString text;
  int16_t small = 0;
  uint32_t big = 0;
  float real = 0;
  EXPECT_EQ(file.Read(text), 10);
  EXPECT_EQ(text, cString(u"ab"));
  EXPECT_EQ(file.Read(small), 2);
  EXPECT_EQ(small, -2);
  EXPECT_EQ(file.Read(big), 4);
  EXPECT_EQ(big, 0xDEADBEEFu);
  EXPECT_EQ(file.Read(real), 4);
  EXPECT_EQ(real, 1.5f);
  EXPECT_EQ(file.Read(text), 6);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(File, StringCountsBeyondTheFileReadAsEmpty) {
  const std::pair<std::string, int> cases[] = {
      {std::string("\x00\x00\x00\x00", 4), 4},  // count 0: nothing more is read
      {std::string("\xFF\xFF\xFF\x7F"
                   "a\0",
                   6),
       4},  // far beyond the file
      {std::string("\xFF\xFF\xFF\xFF"
                   "a\0",
                   6),
       4},  // negative
      {std::string("\x02\x00\x00\x00"
                   "a\0",
                   6),
       4},  // one unit short
      {std::string("\x02\x00\x00\x00"
                   "a\0b\0",
                   8),
       8},  // last unit forced to zero
      {std::string("\x03\x00\x00\x00"
                   "a\0\0\0b\0",
                   10),
       10},  // text up to the first zero
  };
  for (const auto& [bytes, answered] : cases) {
    WriteFile(Work("string.bin"), bytes);
    cFile file;
    ASSERT_TRUE(file.Open(u"string.bin", FILE_MODE_READ));
    cString text(u"old");
    EXPECT_EQ(file.Read(text), answered);
    EXPECT_EQ(text, cString(answered > 4 ? u"a" : u""));
  }
}

// An archived file read through cFile in pieces of fewer bytes than the read buffer holds,
// and of about as many: each read gives all it asked for, up to the end of a good entry
// (packs of the common zip writers: data descriptors, zip64 fields, empty entries), whose
// last piece alone is shorter; in a damaged entry, up to the read that meets the damage,
// which fails whole (-1, the cause EIO) even where the buffer held part of what it asked
// for, as every read after it does. What the reads hand over before the damage is the
// entry's own. The damaged files are opened before the damage.
TEST_F(File, AReadInPiecesGivesWholePiecesUntilTheEndOrFailsWholeAtTheDamage) {
  const int buffer = cArchiveSystem::kReadBufferBytes;
  const int sizes[] = {100, 1000, buffer - 1, buffer, buffer + 1};
  // Reads the file in pieces: the bytes read, and what the first read that did not give all
  // it asked for answered.
  const auto readPieces = [](cFile& file, int size, std::string& read) {
    std::string piece(size_t(size), '\0');
    int got = 0;
    while ((got = file.Read(&piece[0], size)) == size) read += piece;
    if (got > 0) read.append(piece, 0, size_t(got));
    return got;
  };
  filetest::ReadWrittenPacks(
      [&](const std::string& pack, const std::string& name, const std::string& content) {
        for (int size : sizes) {
          SCOPED_TRACE(pack + " " + name + ", pieces of " + std::to_string(size));
          cFile file;
          ASSERT_TRUE(file.Open(cString(name.c_str()), FILE_MODE_READ));
          std::string read;
          EXPECT_EQ(readPieces(file, size, read), int(content.size() % size));
          EXPECT_TRUE(read == content) << "the entry's bytes, " << read.size() << " of them";
          char byte = 0;
          EXPECT_EQ(file.Read(&byte, 1), 0) << "at the end";
          EXPECT_EQ(file.GetReadError(), 0);
        }
      });

  const std::string content = filetest::Letters(50000);
  const std::vector<filetest::DamagedPack> packs = filetest::DamagedPacks(content);
  for (const auto& pack : packs) {
    filetest::WriteZipEntries(Work(pack.pack), {pack.entry});
    ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work(pack.pack)), false));
  }
  std::vector<std::unique_ptr<cFile>> files;
  for (const auto& pack : packs) {
    for (size_t i = 0; i < std::size(sizes); ++i) {
      files.push_back(std::make_unique<cFile>());
      ASSERT_TRUE(files.back()->Open(cString(pack.entry.name.c_str()), FILE_MODE_READ));
    }
  }
  for (const auto& pack : packs) filetest::Damage(Work(pack.pack), pack);
  cDebugOutputCapture capture;
  auto file = files.begin();
  for (const auto& pack : packs) {
    const int64_t length = pack.Length();
    for (int size : sizes) {
      SCOPED_TRACE(std::string(pack.what) + ", pieces of " + std::to_string(size));
      cFile& reading = **file++;
      ASSERT_EQ(reading.GetLength(), length);
      std::string read;
      EXPECT_EQ(readPieces(reading, size, read), -1)
          << "a read short of the file's end after " << read.size() << " bytes";
      EXPECT_EQ(reading.GetReadError(), EIO);
      char byte = 0;
      EXPECT_EQ(reading.Read(&byte, 1), -1) << "every read after the failure fails";
      EXPECT_LT(int64_t(read.size()), length) << "the file is not taken for whole";
      const size_t own = std::min(read.size(), pack.own);
      EXPECT_EQ(read.compare(0, own, content, 0, own), 0) << "the bytes before the damage";
    }
    EXPECT_TRUE(capture.Contains(pack.Report(Work(pack.pack)))) << capture.GetText();
  }
}

// A string form whose text meets the damage of its archived file reads as no text and fails
// (-1), not as an empty text of a count that passes for part of one.
TEST_F(File, AStringFormWhoseReadFailsIsNoText) {
  const std::u16string units = u"a text of the game's data";
  std::string form(4, '\0');
  const int32_t count = int32_t(units.size() + 1);
  std::memcpy(&form[0], &count, sizeof count);
  form.append(reinterpret_cast<const char*>(units.c_str()), size_t(count) * 2);
  const filetest::DamagedPack pack = {"string form changed",
                                      "Strings.zip",
                                      {"strings.bin", form},
                                      filetest::DamagedPack::kOverwrite,
                                      10,
                                      4,
                                      filetest::kNotItsChecksum};
  filetest::WriteZipEntries(Work(pack.pack), {pack.entry});
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work(pack.pack)), false));
  filetest::Damage(Work(pack.pack), pack);
  cDebugOutputCapture capture;
  cFile file;
  ASSERT_TRUE(file.Open(u"strings.bin", FILE_MODE_READ));
  cString text(u"old");
  EXPECT_EQ(file.Read(text), -1);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(file.GetReadError(), EIO);
}

TEST_F(File, BlankInTheFileNameIsReportedButOpens) {
  WriteFile(Work("Assets/My File.xml"), "<x/>");
  WriteFile(Work("My Assets/File.xml"), "<x/>");
  WriteFile(Work("My Assets/My File.xml"), "<x/>");
  const std::pair<const char16_t*, bool> cases[] = {
      {u"Assets/My File.xml", true},
      {u"My Assets/File.xml", false},  // a blank in a folder is not the file's
      {u"My Assets\\File.xml", false},
      {u"My Assets\\My File.xml", true},
  };
  for (const auto& [name, reported] : cases) {
    SCOPED_TRACE(cString(name).ToUTF8());
    cDebugOutputCapture capture;
    cFile file;
    EXPECT_TRUE(file.Open(name, FILE_MODE_READ));
    EXPECT_EQ(capture.Contains("Illegal use of space character in filename. Use _ instead"),
              reported);
    EXPECT_EQ(capture.CountAsserts(), reported ? 1 : 0);
  }
}

TEST_F(File, OpeningAnOpenFileIsReportedAndReleasesTheFirst) {
  WriteFile(Work("one.txt"), "1");
  WriteFile(Work("two.txt"), "22");
  cDebugOutputCapture capture;
  cFile file;
  ASSERT_TRUE(file.Open(u"one.txt", FILE_MODE_APPEND));
  EXPECT_TRUE(file.Open(u"two.txt", FILE_MODE_READ));
  EXPECT_TRUE(capture.Contains("File already open"));
  EXPECT_EQ(file.GetLength(), 2);
  // The first file was closed, so it can be held again.
  cFile other;
  EXPECT_TRUE(other.Open(u"one.txt", FILE_MODE_WRITE));
  EXPECT_FALSE(file.Open(static_cast<const char16_t*>(nullptr), FILE_MODE_READ));
  EXPECT_TRUE(capture.Contains("No filename specified"));
}

TEST_F(File, WritersHoldTheirFileReadersShare) {
  WriteFile(Work("shared.txt"), "data");
  const cString name(Work("shared.txt"));
  cFile first, second;
  ASSERT_TRUE(first.Open(name, FILE_MODE_READ));
  EXPECT_TRUE(second.Open(name, FILE_MODE_READ));
  second.Close();
  EXPECT_FALSE(second.Open(name, FILE_MODE_WRITE));
  EXPECT_EQ(ReadFile(Work("shared.txt")), "data");  // the refused open emptied nothing
  first.Close();
  ASSERT_TRUE(second.Open(name, FILE_MODE_APPEND));
  EXPECT_FALSE(first.Open(name, FILE_MODE_READ));
  EXPECT_FALSE(first.Open(name, FILE_MODE_READWRITE));
}

// What every look-up of a name answers, for each kind of name a data file or a script
// gives: a read open (what it reads and the name it keeps), a read open of the name
// stored beforehand, xFileExists with its `nowhere`, xGetFileSize, xFindFileSize (the
// size where xFileExists finds a file, else -1), and for a name the search path holds
// nowhere the disk-only open. A pack (a zip archive in front of the
// search path) lies over a disk folder of the same name; the platform's "fx" variant and
// the language folder are in play.
TEST_F(File, LookupsAnswerForEveryKindOfName) {
  WriteFile(Work("Art/Title.png"), "disk title");
  WriteFile(Work("Art/DiskOnly.png"), "disk only");
  WriteFile(Work("Art/My Maps/Big Map.png"), "big map");
  WriteFile(Work("levels/Two.txt"), "disk two");
  WriteFile(Work(u8"Ångström/Öl.txt"), u8"öl");
  WriteFile(Work("Shaders/pc/Glow.fx"), "pc glow");
  WriteFile(Work("Shaders/Glow.fx"), "plain glow");
  WriteFile(Work("Shaders/Plain.fx"), "plain");
  WriteFile(m_root + "/outside.txt", "outside");
  WriteFile(Work("Art/Empty.png"), "");
  WriteZip(Work("Pack.zip"), {{"Art/Title.png", "pack title"},
                              {"Art/PackOnly.png", "pack only"},
                              {"Art/PackEmpty.png", ""},
                              {"Levels/One.txt", "pack one"},
                              {u8"Données/Crème brûlée.txt", u8"crème"},
                              {"English/words.txt", "words"}});
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Pack.zip")), false));
  xSetLanguageFolderSource([] { return cString(u"English"); });
  const std::string work = m_work;
  std::string backslashed = work + "/Art/Title.png";
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');

  const struct {
    cString name;
    const char* content;  // what a read open reads; null when it does not open
    cString opened;       // the name the open file keeps
    bool exists;
    bool nowhere;
    int64_t size;
  } cases[] = {
      // In the pack, over the disk folder of the same name, as spelt and in other cases.
      {cString(u"Art/Title.png"), "pack title", cString(u"Art/Title.png"), true, false, 10},
      {cString(u"art/TITLE.PNG"), "pack title", cString(u"art/TITLE.PNG"), true, false, 10},
      {cString(u"Art/PackOnly.png"), "pack only", cString(u"Art/PackOnly.png"), true, false, 9},
      {cString(u"ART/packonly.png"), "pack only", cString(u"ART/packonly.png"), true, false, 9},
      // Empty, in the pack and on the disk: there, of no length.
      {cString(u"Art/PackEmpty.png"), "", cString(u"Art/PackEmpty.png"), true, false, 0},
      {cString(u"art/empty.PNG"), "", cString(u"art/empty.PNG"), true, false, 0},
      {cString(work + "/Art/Empty.png"), "", cString(work + "/Art/Empty.png"), true, false, 0},
      // Only in the disk folder under the pack's.
      {cString(u"Art/DiskOnly.png"), "disk only", cString(u"Art/DiskOnly.png"), true, false, 9},
      {cString(u"aRT/diskONLY.png"), "disk only", cString(u"aRT/diskONLY.png"), true, false, 9},
      // A folder the pack and the disk spell in different cases: a part found as spelt is
      // not looked for in other cases, so each spelling finds its own folder's files only;
      // the read open then asks the disk, which finds the folder in any case.
      {cString(u"Levels/One.txt"), "pack one", cString(u"Levels/One.txt"), true, false, 8},
      {cString(u"levels/one.txt"), nullptr, cString(), false, true, 0},
      {cString(u"levels/Two.txt"), "disk two", cString(u"levels/Two.txt"), true, false, 8},
      {cString(u"Levels/Two.txt"), "disk two", cString(u"Levels/Two.txt"), false, true, 0},
      // Back slashes, dots and doubled slashes.
      {cString(u"Art\\Title.png"), "pack title", cString(u"Art/Title.png"), true, false, 10},
      {cString(u"art\\diskonly.PNG"), "disk only", cString(u"art/diskonly.PNG"), true, false, 9},
      {cString(u"./Art/Title.png"), "pack title", cString(u"./Art/Title.png"), true, false, 10},
      {cString(u"Art/../Art/Title.png"), "pack title", cString(u"Art/../Art/Title.png"), true,
       false, 10},
      {cString(u"Art//DiskOnly.png"), "disk only", cString(u"Art//DiskOnly.png"), true, false, 9},
      // Blanks and UTF-8.
      {cString(u"Art/My Maps/Big Map.png"), "big map", cString(u"Art/My Maps/Big Map.png"), true,
       false, 7},
      {cString(u"art\\my maps\\BIG MAP.png"), "big map", cString(u"art/my maps/BIG MAP.png"), true,
       false, 7},
      {cString(u"Données/Crème brûlée.txt"), u8"crème", cString(u"Données/Crème brûlée.txt"), true,
       false, 6},
      {cString(u"DONNÉES/crème BRÛLÉE.txt"), u8"crème", cString(u"DONNÉES/crème BRÛLÉE.txt"), true,
       false, 6},
      {cString(u"Ångström/Öl.txt"), u8"öl", cString(u"Ångström/Öl.txt"), true, false, 3},
      {cString(u"ångström\\öL.TXT"), u8"öl", cString(u"ångström/öL.TXT"), true, false, 3},
      // The platform's variant and the language folder (which xFileExists does not take).
      {cString(u"Shaders/Glow.fx"), "pc glow", cString(u"Shaders/pc/Glow.fx"), true, false, 10},
      {cString(u"Shaders\\Plain.fx"), "plain", cString(u"Shaders/Plain.fx"), true, false, 5},
      {cString(u"Language/words.txt"), "words", cString(u"English/words.txt"), false, true, 0},
      // Absolute names go to the disk, in any case, with back slashes or a drive.
      {cString(work + "/Art/Title.png"), "disk title", cString(work + "/Art/Title.png"), true,
       false, 10},
      {cString(work + "/ART/title.PNG"), "disk title", cString(work + "/ART/title.PNG"), true,
       false, 10},
      {cString(backslashed), "disk title", cString(work + "/Art/Title.png"), true, false, 10},
      {cString("C:" + work + "/Art/Title.png"), "disk title",
       cString("C:" + work + "/Art/Title.png"), true, false, 10},
      {cString(work + "/Art/PackOnly.png"), nullptr, cString(), false, false, 0},
      // The disk matches letters without regard to case in ASCII only.
      {cString(work + u8"/Ångström/Öl.txt"), u8"öl", cString(work + u8"/Ångström/Öl.txt"), true,
       false, 3},
      {cString(work + u8"/ÅNGSTRÖM/Öl.txt"), nullptr, cString(), false, false, 0},
      // Missing names, and names the search path cannot hold.
      {cString(u"Art/None.png"), nullptr, cString(), false, true, 0},
      {cString(u"None/Title.png"), nullptr, cString(), false, true, 0},
      {cString(u"../outside.txt"), "outside", cString(u"../outside.txt"), false, true, 0},
      {cString(), nullptr, cString(), false, false, 0},
  };
  cDebugOutputCapture capture;  // the blank in "Big Map.png" is reported
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.ToUTF8());
    cFile file;
    const bool opened = file.Open(c.name, FILE_MODE_READ);
    EXPECT_EQ(opened, c.content != nullptr);
    if (opened && c.content) {
      EXPECT_EQ(file.GetFileName(), c.opened);
      std::string text(size_t(file.GetLength()), '\0');
      EXPECT_EQ(file.Read(&text[0], int(text.size())), int(text.size()));
      EXPECT_EQ(text, c.content);
      cFile stored(c.name, FILE_MODE_READ);
      ASSERT_TRUE(stored.Open());
      EXPECT_EQ(stored.GetFileName(), c.opened);
      EXPECT_EQ(stored.GetLength(), int64_t(text.size()));
    }
    bool nowhere = !c.nowhere;
    EXPECT_EQ(xFileExists(c.name, nowhere), c.exists);
    EXPECT_EQ(nowhere, c.nowhere);
    EXPECT_EQ(xGetFileSize(c.name), c.size);
    EXPECT_EQ(xFindFileSize(c.name), c.exists ? c.size : -1);
    if (c.nowhere) {
      cFile disk;
      EXPECT_EQ(disk.OpenNotOnSearchPath(c.name), c.content != nullptr);
    }
  }
  // A folder is no file to xFileExists, but a read open of it through the search path
  // opens (and reads nothing).
  cFile folder;
  EXPECT_TRUE(folder.Open(u"Art", FILE_MODE_READ));
  char byte = 0;
  EXPECT_EQ(folder.Read(&byte, 1), -1);
  bool nowhere = true;
  EXPECT_FALSE(xFileExists(u"Art", nowhere));
  EXPECT_FALSE(nowhere);
  EXPECT_EQ(xGetFileSize(u"Art"), folder.GetLength());
  EXPECT_EQ(xFindFileSize(u"Art"), -1);
  EXPECT_FALSE(folder.Open(cString(work + "/Art"), FILE_MODE_READ));
  xSetLanguageFolderSource(nullptr);
}

// Writing and appending go to the disk whatever the search path holds, into the folder
// the name finds on the disk in any letter case.
TEST_F(File, WritesLandOnTheDiskInTheFolderFoundInAnyCase) {
  WriteFile(Work("Art/Title.png"), "disk title");
  WriteFile(Work(u8"Ångström/Öl.txt"), u8"öl");
  WriteZip(Work("Pack.zip"), {{"Art/Title.png", "pack title"}, {"Saves/Slot.sav", "packed"}});
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Pack.zip")), false));
  const struct {
    cString name;
    eFileMode mode;
    std::string written;  // the disk file that holds "new" after the write
    const char* content;  // what it holds then
  } cases[] = {
      {cString(u"ART\\title.png"), FILE_MODE_APPEND, Work("Art/Title.png"), "disk titlenew"},
      {cString(u"Art/Title.png"), FILE_MODE_WRITE, Work("Art/Title.png"), "new"},
      {cString(u"art/New File.txt"), FILE_MODE_READWRITE, Work("Art/New File.txt"), "new"},
      // The disk matches letters without regard to case in ASCII only: "öl.txt" is a new
      // file beside "Öl.txt", and "ÅNGSTRÖM" no folder.
      {cString(u"Ångström/Öl.txt"), FILE_MODE_WRITE, Work(u8"Ångström/Öl.txt"), "new"},
      {cString(u"Ångström/öl.txt"), FILE_MODE_WRITE, Work(u8"Ångström/öl.txt"), "new"},
      {cString(u"ÅNGSTRÖM/Öl.txt"), FILE_MODE_WRITE, "", nullptr},
      {cString(u"Saves/Slot.sav"), FILE_MODE_WRITE, "", nullptr},  // no folder "Saves"
      {cString(m_work + "/ART/Other.txt"), FILE_MODE_WRITE, Work("Art/Other.txt"), "new"},
  };
  cDebugOutputCapture capture;  // the blank in "New File.txt" is reported
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.ToUTF8());
    cFile file;
    ASSERT_EQ(file.Open(c.name, c.mode), c.content != nullptr);
    if (!c.content) continue;
    EXPECT_EQ(file.Write("new", 3), 3);
    file.Close();
    EXPECT_EQ(ReadFile(c.written), c.content);
  }
  EXPECT_FALSE(filetest::Exists(Work("Saves")));
}

}  // namespace
