#include "foundation/ArchiveSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/ZipArchiver.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

using filetest::WriteFile;
using filetest::WriteZip;

class ArchiveSystem : public filetest::World {
 protected:
  static std::string ReadThrough(const cString& name) {
    cArchiveSystem* archives = cArchiveSystem::GetInstance();
    cArchiveFile* file = archives->Open(name);
    if (!file) return "<missing>";
    std::string text(size_t(archives->GetLength(file)), '\0');
    archives->Read(file, &text[0], int(text.size()));
    archives->Close(file);
    return text;
  }
};

TEST_F(ArchiveSystem, NamesArePreparedForPhysicsFs) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"Assets\\Maps\\one.xml", "Assets/Maps/one.xml"},
      {u"./Assets/./x.xml", "Assets/x.xml"},
      {u"Assets//Maps/../x.xml", "Assets/x.xml"},
      {u"Assets/", "Assets"},
      {u"", ""},
  };
  for (const auto& [name, prepared] : cases) {
    std::string physicsName;
    ASSERT_TRUE(cArchiveSystem::ToPhysicsName(name, physicsName)) << cString(name);
    EXPECT_EQ(physicsName, prepared);
  }
  cDebugOutputCapture capture;
  std::string physicsName;
  EXPECT_FALSE(cArchiveSystem::ToPhysicsName(u"../outside.txt", physicsName));
  EXPECT_FALSE(cArchiveSystem::ToPhysicsName(u"Assets/../../outside.txt", physicsName));
  EXPECT_EQ(capture.CountAsserts(), 0);
  EXPECT_FALSE(cArchiveSystem::ToPhysicsName(u"/etc/passwd", physicsName));
  EXPECT_TRUE(capture.Contains("Archive system does not support absolute paths"));
}

TEST_F(ArchiveSystem, WorkingFolderIsTheBaseEntry) {
  WriteFile(Work("Assets/Assets.xml"), "<assets/>");
  const std::vector<cString> path = cArchiveSystem::GetInstance()->GetSearchPath();
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(ReadThrough(u"Assets\\Assets.xml"), "<assets/>");
  EXPECT_TRUE(xFileExists(u"Assets/Assets.xml"));
  EXPECT_FALSE(xFileExists(u"Assets"));  // a folder is not a file
  EXPECT_TRUE(cArchiveSystem::GetInstance()->Exists(u"Assets"));
  EXPECT_FALSE(cArchiveSystem::GetInstance()->Exists(cString()));
}

TEST_F(ArchiveSystem, EarlierEntriesHideLaterOnes) {
  WriteFile(Work("Assets/shared.txt"), "loose");
  WriteFile(Work("Assets/loose-only.txt"), "only loose");
  WriteZip(Work("Assets.zip"),
           {{"Assets/shared.txt", "main archive"}, {"Assets/main-only.txt", "m"}});
  WriteZip(Work("Update.zip"), {{"Assets/shared.txt", "update"}});
  cArchiveSystem* archives = cArchiveSystem::GetInstance();

  EXPECT_EQ(ReadThrough(u"Assets/shared.txt"), "loose");
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Assets.zip")), false));
  EXPECT_EQ(ReadThrough(u"Assets/shared.txt"), "main archive");
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Update.zip")), false));
  EXPECT_EQ(ReadThrough(u"Assets/shared.txt"), "update");
  EXPECT_EQ(ReadThrough(u"Assets/main-only.txt"), "m");
  EXPECT_EQ(ReadThrough(u"Assets/loose-only.txt"), "only loose");

  ASSERT_TRUE(archives->RemoveSearchPath(cString(Work("Update.zip"))));
  EXPECT_EQ(ReadThrough(u"Assets/shared.txt"), "main archive");
  EXPECT_FALSE(archives->AddSearchPath(cString(Work("Missing.zip")), false));
  EXPECT_EQ(archives->GetSearchPath().size(), 2u);
}

// A pack damaged after it was mounted (overwritten, cut short, its data broken) gives the
// entry up: the archive and the entry are named once a mount, however often the entry is
// loaded, and a pack behind it gives the file where it can.
TEST_F(ArchiveSystem, AnArchiveDamagedAfterItWasMountedIsNamedOncePerEntry) {
  const std::string content(2000, 'u');
  const struct {
    const char* what;
    bool deflated;
    std::function<void(const std::string& path, size_t dataAt)> damage;
    const char* read;  // what the load gives
    const char* line;
  } cases[] = {
      {"overwritten with junk", false,
       [](const std::string& path, size_t) {
         const auto length = std::filesystem::file_size(path);
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file << std::string(size_t(length), '#');
       },
       "main archive", "is damaged (its local header is missing or broken); passed over"},
      {"cut short in its data", false,
       [](const std::string& path, size_t dataAt) {
         std::filesystem::resize_file(path, dataAt + 100);
       },
       "main archive", "is damaged (its data runs past the archive's end); passed over"},
      {"cut short in its header", false,
       [](const std::string& path, size_t) { std::filesystem::resize_file(path, 10); },
       "main archive", "is damaged (its local header is missing or broken); passed over"},
      {"its deflated data broken", true,
       [](const std::string& path, size_t dataAt) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(std::streamoff(dataAt));
         file << std::string(8, '\xFF');
       },
       "<unreadable>",
       "is damaged (its stored data gives out or does not inflate); the read fails"},
  };
  WriteZip(Work("Main.zip"), {{"Assets/shared.txt", "main archive"}});
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Main.zip")), false));
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pack = Work("Update" + std::to_string(++index) + ".zip");
    // Unmounted, mended and mounted again, the pack is named again when damaged again.
    for (int mount = 0; mount < 2; ++mount) {
      SCOPED_TRACE(mount == 0 ? "first mount" : "mounted again");
      filetest::ZipEntry entry{"Assets/shared.txt", content};
      entry.deflated = c.deflated;
      filetest::WriteZipEntries(pack, {entry});
      ASSERT_TRUE(archives->AddSearchPath(cString(pack), false));
      EXPECT_EQ(ReadThrough(u"Assets/shared.txt"), content);
      c.damage(pack, 30 + entry.name.size());
      cDebugOutputCapture capture;
      for (int load = 0; load < 3; ++load) {
        cArchiveFile* file = archives->Open(u"Assets/shared.txt");
        std::string text = "<missing>";
        if (file) {
          text.assign(size_t(archives->GetLength(file)), '\0');
          if (archives->Read(file, &text[0], int(text.size())) != int(text.size()))
            text = "<unreadable>";
          archives->Close(file);
        }
        EXPECT_EQ(text, c.read);
      }
      const std::string line = "Archived file Assets/shared.txt in " + pack + " " + c.line + "\n";
      EXPECT_EQ(capture.GetText(), line);
      ASSERT_TRUE(archives->RemoveSearchPath(cString(pack)));
    }
  }
}

TEST_F(ArchiveSystem, NamesMatchWithoutRegardToCaseWhenTheExactOneIsMissing) {
  WriteZip(Work("Assets.zip"), {{"Assets/Maps/Forest.XML", "forest"}});
  WriteFile(Work("Loose/Data/Items.txt"), "items");
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("ASSETS.ZIP")), false);  // on disk too

  EXPECT_EQ(ReadThrough(u"assets/maps/forest.xml"), "forest");
  EXPECT_EQ(ReadThrough(u"LOOSE\\DATA\\ITEMS.TXT"), "items");
  EXPECT_TRUE(xFileExists(u"assets/MAPS/forest.xml"));
  EXPECT_EQ(xGetFileSize(u"loose/data/items.txt"), 5);
  EXPECT_EQ(ReadThrough(u"assets/maps/desert.xml"), "<missing>");
}

// Every look-up (open, Exists, IsDirectory, IsFile, xFileExists) answers for the
// same entry: the name as spelt when it is there, else the first entry in byte
// order that matches each part without regard to case, in archives and folders
// alike; a part missing in every case (first, middle or last) finds nothing.
TEST_F(ArchiveSystem, EveryLookupFindsTheSameEntryInAnyLetterCase) {
  WriteFile(Work("Loose/Data/Items.txt"), "items");
  WriteFile(Work("Twins/beta.txt"), "lower");
  WriteFile(Work("Twins/Beta.txt"), "upper");
  WriteFile(Work("Mixed/name.txt"), "disk");
  WriteZip(Work("Assets.zip"), {{"Assets/Maps/Forest.XML", "forest"}, {"Mixed/Name.txt", "zip"}});
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Assets.zip")), false));

  enum Kind { kMissing, kFile, kFolder };
  const struct {
    const char16_t* name;
    Kind kind;
    const char* content;  // for files
  } cases[] = {
      {u"Loose/Data/Items.txt", kFile, "items"},
      {u"LOOSE/data/items.TXT", kFile, "items"},
      {u"loose/Data/Items.txt", kFile, "items"},
      {u"Loose/DATA/Items.txt", kFile, "items"},
      {u"Loose/Data/ITEMS.txt", kFile, "items"},
      {u"Nowhere/Data/Items.txt", kMissing, nullptr},
      {u"Loose/Nowhere/Items.txt", kMissing, nullptr},
      {u"Loose/Data/None.txt", kMissing, nullptr},
      {u"loose/Data/None.txt", kMissing, nullptr},
      {u"None.txt", kMissing, nullptr},
      {u"loose/data", kFolder, nullptr},
      {u"Loose", kFolder, nullptr},
      {u"Assets/Maps/Forest.XML", kFile, "forest"},
      {u"assets/maps/forest.xml", kFile, "forest"},
      {u"ASSETS/MAPS", kFolder, nullptr},
      {u"assets/maps/desert.xml", kMissing, nullptr},
      {u"Twins/beta.txt", kFile, "lower"},
      {u"Twins/Beta.txt", kFile, "upper"},
      {u"twins/BETA.TXT", kFile, "upper"},
      {u"Mixed/name.txt", kFile, "disk"},
      {u"Mixed/Name.txt", kFile, "zip"},
      {u"mixed/NAME.TXT", kFile, "zip"},
      {u"mixed/NAME.dds", kMissing, nullptr},
      {u"Loose/Data/items.dds", kMissing, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cString(c.name).ToUTF8());
    EXPECT_EQ(archives->Exists(c.name), c.kind != kMissing);
    EXPECT_EQ(archives->IsDirectory(c.name), c.kind == kFolder);
    EXPECT_EQ(archives->IsFile(c.name), c.kind == kFile);
    EXPECT_EQ(xFileExists(c.name), c.kind == kFile);
    if (c.kind != kFolder) {
      EXPECT_EQ(ReadThrough(c.name), c.content ? c.content : "<missing>");
    }
    if (c.kind == kFile) {
      EXPECT_EQ(xGetFileSize(c.name), int(std::string(c.content).size()));
    }
  }
  // Two names asked at once (one listing for a folder both are missing from) are
  // answered as each alone.
  for (const auto& a : cases) {
    for (const auto& b : cases) {
      SCOPED_TRACE(cString(a.name).ToUTF8() + " with " + cString(b.name).ToUTF8());
      bool files[2] = {};
      bool nowhere[2] = {};
      xFilesExist(a.name, b.name, files, nowhere);
      EXPECT_EQ(files[0], a.kind == kFile);
      EXPECT_EQ(files[1], b.kind == kFile);
      bool alone = false;
      archives->IsFile(a.name, &alone);
      EXPECT_EQ(nowhere[0], alone);
      archives->IsFile(b.name, &alone);
      EXPECT_EQ(nowhere[1], alone);
    }
  }
}

// An archived file is opened unbuffered and buffered once it is read in small
// pieces: what a read, seek or tell sees is the same at every step.
TEST_F(ArchiveSystem, ReadsInPiecesAndWholeSeeTheSameBytes) {
  std::string content;
  for (int i = 0; content.size() < 10000; ++i) content += std::to_string(i) + ",";
  WriteZip(Work("Assets.zip"), {{"zipped.txt", content}});
  WriteFile(Work("loose.txt"), content);
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);
  const int length = int(content.size());
  for (const char16_t* name : {u"zipped.txt", u"loose.txt"}) {
    SCOPED_TRACE(cString(name).ToUTF8());
    cFile file;
    ASSERT_TRUE(file.Open(name, FILE_MODE_READ));
    ASSERT_EQ(file.GetLength(), length);
    // Small reads, a seek back into and past what a buffer would hold, a read of
    // the rest in one call, and a read at the end.
    const struct {
      int seek;  // -1: read on from where the file is
      int count;
    } steps[] = {{-1, 3},    {-1, 2}, {-1, 1},    {1, 7},       {6000, 10},
                 {-1, 4090}, {5, 1},  {-1, 5000}, {-1, length}, {length - 3, 10}};
    int position = 0;
    for (const auto& step : steps) {
      if (step.seek >= 0) {
        ASSERT_EQ(file.Seek(step.seek, 0), 0);
        position = step.seek;
      }
      std::string bytes(size_t(step.count), '\0');
      const int expected = std::min(step.count, length - position);
      ASSERT_EQ(file.Read(&bytes[0], step.count), expected) << position;
      EXPECT_EQ(bytes.substr(0, size_t(expected)),
                content.substr(size_t(position), size_t(expected)));
      position += expected;
      EXPECT_EQ(file.Tell(), position);
    }
  }
}

TEST_F(ArchiveSystem, SeekClampsBeforeTheStartAndRefusesPastTheEnd) {
  WriteZip(Work("Assets.zip"), {{"zipped.txt", "0123456789"}});
  WriteFile(Work("loose.txt"), "0123456789");
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  archives->AddSearchPath(cString(Work("Assets.zip")), false);

  for (const char16_t* name : {u"zipped.txt", u"loose.txt"}) {
    SCOPED_TRACE(cString(name).ToUTF8());
    cArchiveFile* file = archives->Open(name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(archives->Seek(file, 4, 0), 0);
    EXPECT_EQ(archives->Seek(file, -100, 1), 0);
    EXPECT_EQ(archives->Tell(file), 0);
    EXPECT_EQ(archives->Seek(file, -3, 2), 0);
    EXPECT_EQ(archives->Tell(file), 7);
    EXPECT_EQ(archives->Seek(file, 0, 2), 0);
    EXPECT_EQ(archives->Tell(file), 10);
    EXPECT_EQ(archives->Seek(file, 5, 2), -1);
    EXPECT_EQ(archives->Tell(file), 10);
    EXPECT_EQ(archives->Seek(file, -4, 0), 0);
    EXPECT_EQ(archives->Tell(file), 0);
    {
      cDebugOutputCapture capture;
      EXPECT_EQ(archives->Seek(file, 3, 7), 0);
      EXPECT_TRUE(capture.Contains("invalid argument!"));
    }
    EXPECT_EQ(archives->Tell(file), 0);
    char bytes[4] = {};
    EXPECT_EQ(archives->Read(file, bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    archives->Close(file);
  }
  EXPECT_EQ(archives->GetFileSize(u"zipped.txt"), 10);
  EXPECT_EQ(archives->GetFileSize(u"none.txt"), 0);
}

TEST_F(ArchiveSystem, WildcardEnumerationIsOurs) {
  WriteZip(Work("Assets.zip"),
           {{"Data/Alpha.lua", ""}, {"Data/beta.LUA", ""}, {"Data/gamma.txt", ""}});
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);
  EXPECT_EQ(xEnumerateFilesWildcard("Data", "*.lua", false),
            (std::vector<std::string>{"Alpha.lua", "beta.LUA"}));
  EXPECT_EQ(xEnumerateFilesWildcard("Data", "*.lua", true),
            (std::vector<std::string>{"Alpha.lua"}));
  EXPECT_EQ(xEnumerateFilesWildcard("Data", "?amma.*", true),
            (std::vector<std::string>{"gamma.txt"}));
  EXPECT_TRUE(xEnumerateFilesWildcard("Nowhere", "*", false).empty());

  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  EXPECT_EQ(archives->FindFirst(u"data/*.LUA"), cString(u"Alpha.lua"));
  EXPECT_EQ(archives->FindNext(), cString(u"beta.LUA"));
  EXPECT_EQ(archives->FindNext(), cString());
  EXPECT_EQ(archives->FindNext(), cString());
  archives->FindClose();
  EXPECT_EQ(archives->FindFirst(u"../*"), cString());
}

// A folder lists the names every entry of the search path holds in it, each once and in
// byte order: an archive's files, the folders its names pass through and its folder
// entries; a disk folder's files and folders. Links are left out.
TEST_F(ArchiveSystem, AFolderListsEveryEntrysNamesWithoutLinks) {
  WriteZip(Work("Assets.zip"), {{"Data/Alpha.lua", ""},
                                {"Data/Sub/deep.txt", ""},
                                {"Data\\Fat\\made.txt", ""},
                                {"Data/Empty/", ""},
                                {"Data/shared.lua", "zip"}});
  WriteFile(Work("Data/loose.lua"), "");
  WriteFile(Work("Data/shared.lua"), "disk");
  WriteFile(Work("Data/Disk/inner.txt"), "");
  ASSERT_EQ(symlink(Work("Data/loose.lua").c_str(), Work("Data/link.lua").c_str()), 0);
  ASSERT_EQ(symlink(Work("Data/Disk").c_str(), Work("Linked").c_str()), 0);
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false));
  const struct {
    const char* folder;
    std::vector<std::string> names;
  } cases[] = {
      {"Data", {"Alpha.lua", "Disk", "Empty", "Fat", "Sub", "loose.lua", "shared.lua"}},
      {"Data/Sub", {"deep.txt"}},
      {"Data/Fat", {"made.txt"}},
      {"Data/Empty", {}},
      {"Data/Disk", {"inner.txt"}},
      {"Linked", {}},
      {"Nowhere", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(xEnumerateFilesWildcard(c.folder, "*", true), c.names);
  }
  EXPECT_TRUE(xFileExists(u"data/fat/MADE.txt"));
  EXPECT_TRUE(xFileExists(u"DATA/DISK/inner.TXT"));
  EXPECT_FALSE(xFileExists(u"data/LINK.lua"));
  EXPECT_FALSE(xFileExists(u"linked/inner.txt"));
}

// Entries whose names the search path can not open (a "." or ".." part, an empty part, a
// leading "/"; a back slash not made by a FAT host, a colon, a NUL byte) are not listed,
// and the archive is named once in the log when it is mounted; its other entries (a FAT
// host's back slashes as folders), and the disk's files, are listed and open as before.
TEST_F(ArchiveSystem, EntriesOfMalformedNamesAreNotListedAndTheArchiveIsNamed) {
  constexpr uint8_t kUnix = 3;
  filetest::WriteZipEntries(Work("Odd.zip"),
                            {{"./dot.txt", "dot"},
                             {"a//b.txt", "b"},
                             {"/abs.txt", "abs"},
                             {"x/../y.txt", "y"},
                             {"..\\win.lua", "win", false, -1, kUnix},
                             {"bs\\..\\up.lua", "up", false, -1, kUnix},
                             {"dir\\file.lua", "file", false, -1, kUnix},
                             {"a:b.txt", "colon", false, -1, kUnix},
                             {std::string("nul\0cut.txt", 11), "nul", false, -1, kUnix},
                             {"a/c.txt", "c"},
                             {"good.txt", "good"},
                             {"unix.lua", "unix", false, -1, kUnix},
                             {"Fat\\made.lua", "fat"}});
  WriteFile(Work("loose.txt"), "loose");
  cDebugOutputCapture capture;
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Odd.zip")), false));
  EXPECT_EQ(xEnumerateFilesWildcard("", "*.txt", true),
            (std::vector<std::string>{"good.txt", "loose.txt"}));
  EXPECT_EQ(xEnumerateFilesWildcard("", "*.lua", true), (std::vector<std::string>{"unix.lua"}));
  EXPECT_EQ(xEnumerateFilesWildcard("", "a*", true), (std::vector<std::string>{"a"}));
  EXPECT_EQ(xEnumerateFilesWildcard("", ".", true), (std::vector<std::string>{}));
  EXPECT_EQ(xEnumerateFilesWildcard("", "x", true), (std::vector<std::string>{}));
  EXPECT_EQ(xEnumerateFilesWildcard("", "nul", true), (std::vector<std::string>{}));
  EXPECT_EQ(xEnumerateFilesWildcard("a", "*", true), (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(xEnumerateFilesWildcard("Fat", "*", true), (std::vector<std::string>{"made.lua"}));
  for (const char16_t* name :
       {u"good.txt", u"a/c.txt", u"loose.txt", u"unix.lua", u"Fat/made.lua", u"fat\\MADE.lua"})
    EXPECT_NE(ReadThrough(name), "<missing>") << cString(name);
  const std::string line = "Archive " + Work("Odd.zip") +
                           ": 9 entries left out, whose names no file can be opened by (the "
                           "first \"";
  EXPECT_TRUE(capture.Contains(line)) << capture.GetText();
  EXPECT_EQ(capture.GetText().find("entries left out"), capture.GetText().rfind("entries left out"))
      << "once";
}

// A mounted archive is listed once, when it is mounted, and its listing goes with it when
// it is unmounted; disk folders are listed afresh, so a file put there later is found in
// any letter case at once.
TEST_F(ArchiveSystem, ArchivesAreListedUntilUnmountedAndFoldersAfresh) {
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  WriteZip(Work("First.zip"), {{"Assets/Bitmaps/First.png", "first"}});
  WriteZip(Work("Second.zip"), {{"Assets/Bitmaps/Second.png", "second"}});
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("First.zip")), false));
  EXPECT_EQ(ReadThrough(u"assets/bitmaps/FIRST.png"), "first");
  EXPECT_FALSE(xFileExists(u"assets/bitmaps/loose.png"));
  WriteFile(Work("Assets/Bitmaps/Loose.png"), "loose");
  EXPECT_EQ(ReadThrough(u"ASSETS/bitmaps/loose.PNG"), "loose");
  ASSERT_TRUE(archives->RemoveSearchPath(cString(Work("First.zip"))));
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Second.zip")), false));
  EXPECT_EQ(ReadThrough(u"assets/bitmaps/SECOND.png"), "second");
  EXPECT_FALSE(xFileExists(u"assets/bitmaps/first.png"));
  EXPECT_EQ(xEnumerateFilesWildcard("Assets/Bitmaps", "*", true),
            (std::vector<std::string>{"Loose.png", "Second.png"}));
}

// An archive of many entries is named in the log when it is mounted, with its entries
// and the time the mount took.
TEST_F(ArchiveSystem, AnArchiveOfManyEntriesIsNamedWhenMounted) {
  std::map<std::string, std::string> entries;
  for (int i = 0; i < 10000; ++i) entries["Assets/Bitmaps/" + std::to_string(i) + ".png"] = "";
  WriteZip(Work("Many.zip"), entries);
  WriteZip(Work("Few.zip"), {{"a.txt", ""}});
  cDebugOutputCapture capture;
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Few.zip")), false));
  EXPECT_EQ(capture.GetText(), "");
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Many.zip")), false));
  EXPECT_TRUE(
      capture.Contains("Archive " + Work("Many.zip") + " holds 10000 entries; mounting it took "))
      << capture.GetText();
  EXPECT_TRUE(xFileExists(u"assets/bitmaps/9999.PNG"));
}

// Archives of many files as the common zip writers lay them out (Python's zipfile module
// among them): one of exactly 65,535 entries has no zip64 records, its count of all ones
// being the count it holds; one of 200,000 has them. Both mount, every folder lists all
// its files and the files read as written.
TEST_F(ArchiveSystem, ArchivesOfManyFilesMountWithAndWithoutZip64Records) {
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  for (const size_t count : {size_t(65535), size_t(200000)}) {
    SCOPED_TRACE(count);
    // 1,000 files a folder, each holding its number.
    const auto name = [](size_t i) {
      return "Data/" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".txt";
    };
    std::vector<filetest::ZipEntry> entries;
    for (size_t i = 0; i < count; ++i) entries.push_back({name(i), std::to_string(i)});
    const std::string path = Work("Files" + std::to_string(count) + ".zip");
    filetest::WriteZipEntries(path, entries);
    cDebugOutputCapture capture;
    ASSERT_TRUE(archives->AddSearchPath(cString(path), false)) << capture.GetText();
    EXPECT_TRUE(capture.Contains("Archive " + path + " holds " + std::to_string(count) +
                                 " entries; mounting it took "))
        << capture.GetText();
    const size_t folders = (count + 999) / 1000;
    EXPECT_EQ(xEnumerateFilesWildcard("Data", "*", true).size(), folders);
    for (size_t folder = 0; folder < folders; ++folder) {
      EXPECT_EQ(xEnumerateFilesWildcard("Data/" + std::to_string(folder), "*", true).size(),
                std::min<size_t>(1000, count - folder * 1000))
          << folder;
    }
    for (size_t i = 0; i < count; i += 997)
      EXPECT_EQ(ReadThrough(cString(name(i).c_str())), std::to_string(i)) << i;
    EXPECT_EQ(ReadThrough(cString(name(count - 1).c_str())), std::to_string(count - 1));
    ASSERT_TRUE(archives->RemoveSearchPath(cString(path)));
  }
}

// An archive of more entries than kMaxArchiveEntries, or whose central directory takes more
// than kMaxArchiveDirectoryBytes, is refused before a name is read, and named; one of that
// many entries mounts. (Only the central directory is written: the listing and the mount
// read nothing else.)
TEST_F(ArchiveSystem, AnArchiveOfMoreEntriesOrNamesThanTheBoundsIsRefusedAndNamed) {
  // `bytes` little-endian bytes of `value` (zeros past its eighth).
  auto put = [](std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
  };
  // The zip64 end records of a directory of `count` entries in `size` bytes from the start.
  auto end = [&put](uint64_t count, uint64_t size) {
    std::string out;
    put(out, 0x06064b50, 4);
    put(out, 44, 8);
    put(out, 45 | 45 << 16, 4);
    put(out, 0, 4 + 4);
    put(out, count, 8);
    put(out, count, 8);
    put(out, size, 8);
    put(out, 0, 8);
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, size, 8);
    put(out, 1, 4);
    put(out, 0x06054b50, 4);
    put(out, 0, 4);
    put(out, 0xFFFFFFFFu, 4);
    put(out, 0xFFFFFFFFu, 4);
    put(out, 0xFFFFFFFFu, 4);
    put(out, 0, 2);
    return out;
  };
  // `count` entries named by their number.
  auto write = [&put, &end](const std::string& path, uint64_t count) {
    std::string out;
    for (uint64_t i = 0; i < count; ++i) {
      const std::string name = std::to_string(i);
      put(out, 0x02014b50, 4);
      put(out, 20, 4);
      put(out, 0, 2 + 2 + 4 + 4 + 4 + 4);
      put(out, name.size(), 2);
      put(out, 0, 2 + 2 + 2 + 2 + 4 + 4);
      out += name;
    }
    WriteFile(path, out + end(count, out.size()));
  };
  write(Work("Most.zip"), kMaxArchiveEntries);
  write(Work("More.zip"), kMaxArchiveEntries + 1);
  // A directory a byte longer than the bound, its bytes a hole in the file: they are never
  // read.
  const uint64_t longer = kMaxArchiveDirectoryBytes + 1;
  {
    std::ofstream out(Work("Longer.zip"), std::ios::binary);
    out.seekp(std::streamoff(longer));
    out << end(1000, longer);
  }
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  cDebugOutputCapture capture;
  EXPECT_FALSE(archives->AddSearchPath(cString(Work("More.zip")), false));
  EXPECT_TRUE(capture.Contains("Archive " + Work("More.zip") + " holds " +
                               std::to_string(kMaxArchiveEntries + 1) + " entries, more than " +
                               std::to_string(kMaxArchiveEntries) + "; refused"))
      << capture.GetText();
  EXPECT_FALSE(archives->AddSearchPath(cString(Work("Longer.zip")), false));
  EXPECT_TRUE(capture.Contains("Archive " + Work("Longer.zip") + " names its entries in " +
                               std::to_string(longer) + " bytes, more than " +
                               std::to_string(kMaxArchiveDirectoryBytes) + "; refused"))
      << capture.GetText();
  EXPECT_EQ(archives->GetSearchPath().size(), 1u);
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Most.zip")), false));
  EXPECT_TRUE(archives->IsFile(cString(std::to_string(kMaxArchiveEntries - 1).c_str())));
}

// Every folder of an archive, named or passed through, is kept by the listing, the zip
// reader's index and the search layout: an 18 MB archive of 140,000 entries each through
// 12 folders of its own took the game to 1.2 GB and 13 s at mount. An archive of more
// than 65,536 folders is refused before it is mounted, and named; one of as many is
// mounted.
TEST_F(ArchiveSystem, AnArchiveOfMoreFoldersThanTheBoundIsRefusedAndNamed) {
  // 4,096 entries, each through 16 folders of its own: 65,536 folders.
  std::map<std::string, std::string> entries;
  for (int i = 0; i < 4096; ++i)
    entries["F" + std::to_string(i) + "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/x.txt"] = "x";
  WriteZip(Work("Most.zip"), entries);
  entries["G/x.txt"] = "x";
  WriteZip(Work("More.zip"), entries);
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  cDebugOutputCapture capture;
  EXPECT_FALSE(archives->AddSearchPath(cString(Work("More.zip")), false));
  EXPECT_TRUE(
      capture.Contains("Archive " + Work("More.zip") + " holds more than 65536 folders; refused"))
      << capture.GetText();
  EXPECT_EQ(archives->GetSearchPath().size(), 1u);
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Most.zip")), false));
  EXPECT_EQ(ReadThrough(cString("F4095/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/X.TXT")), "x");
}

// An archive whose folders' paths come to more than the search path spends on them (each
// folder counted once, with its whole path) is refused before it is mounted, and named;
// one that nests deep within that bound is listed to its deepest folder.
TEST_F(ArchiveSystem, AnArchiveOfFoldersNestedPastTheBoundIsRefusedAndNamed) {
  std::string deep;
  for (int i = 0; i < 6000; ++i) deep += "d/";  // 6,000 folders: 36,000,000 bytes of paths
  WriteZip(Work("Deep.zip"), {{deep + "x.txt", "deep"}});
  std::string nested;
  for (int i = 0; i < 200; ++i) nested += "Level/";
  WriteZip(Work("Nested.zip"), {{nested + "Leaf.txt", "leaf"}, {"Top.txt", "top"}});
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  cDebugOutputCapture capture;
  EXPECT_FALSE(archives->AddSearchPath(cString(Work("Deep.zip")), false));
  EXPECT_TRUE(capture.Contains("Archive " + Work("Deep.zip") +
                               " names folders whose paths come to more than 33554432 bytes; "
                               "refused"))
      << capture.GetText();
  EXPECT_EQ(archives->GetSearchPath().size(), 1u);

  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Nested.zip")), false));
  std::string lower;
  for (int i = 0; i < 200; ++i) lower += "level/";
  EXPECT_EQ(ReadThrough(cString((lower + "LEAF.TXT").c_str())), "leaf");
  EXPECT_EQ(xEnumerateFilesWildcard(nested.substr(0, nested.size() - 1), "*", true),
            (std::vector<std::string>{"Leaf.txt"}));
  EXPECT_EQ(xEnumerateFilesWildcard("", "*.txt", true), (std::vector<std::string>{"Top.txt"}));
  EXPECT_EQ(xEnumerateFilesWildcard("Level/Level", "*", true), (std::vector<std::string>{"Level"}));
}

}  // namespace
