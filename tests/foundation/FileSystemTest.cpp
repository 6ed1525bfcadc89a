/*
 * Checks the functions that take file names apart, match and rewrite them, then those that look
 * up, change and search for files on the disk and in zip archives. The name tests need no files,
 * while the Folders tests write theirs into the fixture's working folder, which is also the
 * current directory, so relative names resolve there. Some state is shared across calls: one
 * global search that runs from xFindFirstFile to xFindClose, the platform name, the language
 * folder source and the application settings. Tests that change the platform or the language
 * source set them back at their end.
 */
#include "foundation/FileSystem.h"

#include "foundation/Debug.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

using filetest::WriteFile;
using filetest::WriteZip;

// One name and its expected parts. The path keeps its last slash and has back slashes turned
// forward. The extension starts after the last dot of the whole name, folders included, so
// "dir.v2/readme" gives "v2/readme", while the title looks for a dot in the file part only.
struct NameCase {
  const char16_t* name;
  const char16_t* path;
  const char16_t* file;
  const char16_t* title;
  const char16_t* extension;
};

TEST(FileNames, SplitIntoTheirParts) {
  const NameCase cases[] = {
      {u"a\\b\\c.txt", u"a/b/", u"c.txt", u"c", u"txt"},
      {u"c.txt", u"", u"c.txt", u"c", u"txt"},
      {u"Assets/Maps/", u"Assets/Maps/", u"", u"", u""},
      {u"dir.v2/readme", u"dir.v2/", u"readme", u"readme", u"v2/readme"},
      {u"archive.tar.gz", u"", u"archive.tar.gz", u"archive.tar", u"gz"},
      {u"", u"", u"", u"", u""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(cString(c.name).ToUTF8());
    EXPECT_EQ(xGetPathFromFileName(c.name), cString(c.path));
    EXPECT_EQ(xGetFileFromFileName(c.name), cString(c.file));
    EXPECT_EQ(xGetFileTitleFromFileName(c.name), cString(c.title));
    EXPECT_EQ(xGetFileExtension(c.name), cString(c.extension));
  }
  // Only the drive goes: the slash after it stays, so a rooted name remains rooted.
  EXPECT_EQ(xGetDirectoryWithoutDrive(u"C:\\Games\\x.txt"), cString(u"/Games/"));
  EXPECT_EQ(xGetDirectoryWithoutDrive(u"Games/x.txt"), cString(u"Games/"));
  EXPECT_EQ(xGetDirectoryWithoutDrive(u"x.txt"), cString());
  // The variant without a slash drops the closing one only; the leading one is kept.
  EXPECT_EQ(xGetDirectoryWithoutDriveNoSlash(u"C:/Games/x.txt"), cString(u"/Games"));
  EXPECT_EQ(xGetDirectoryWithoutDriveNoSlash(u"x.txt"), cString());
}

TEST(FileNames, NullNameIsReportedAndGivesNothing) {
  // The capture takes in the report, and the call still returns, with an empty string.
  cDebugOutputCapture capture;
  EXPECT_EQ(xNormalizePathSlash(static_cast<const char16_t*>(nullptr)), cString());
  EXPECT_TRUE(capture.Contains("Invalid filename string passed to xNormalizePathSlash"));
}

TEST(FileNames, RelativeOrAbsolute) {
  // A name is absolute when it starts with a slash of either kind or has one right after the
  // drive's colon. "C:x" and "a:" have none there and count as relative, as does the empty name.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"C:/x", false},    {u"C:\\x", false}, {u"/x", false}, {u"\\x", false},
      {u"Assets/x", true}, {u"C:x", true},    {u"", true},    {u"a:", true},
  };
  for (const auto& [name, relative] : cases)
    EXPECT_EQ(xIsRelativePath(name), relative) << cString(name);
}

TEST(FileNames, SimplifyFoldsDotsAndLeadingSlash) {
  // In the first case both "./" parts vanish and "/b/.." cancels out, which leaves "a/c.txt".
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"./a/./b/../c.txt", u"a/c.txt"},
      {u"/x/y.txt", u"x/y.txt"},
      {u"a/b/../c/d.txt", u"a/c/d.txt"},
      {u"b/../c/d.txt", u"b/../c/d.txt"},  // no "/" before the folder: left as it is
      {u"a\\.\\b.txt", u"a/b.txt"},
      {u"plain.txt", u"plain.txt"},
      {u"", u""},
  };
  for (const auto& [name, simple] : cases)
    EXPECT_EQ(xSimplifyPath(name), cString(simple)) << cString(name);
}

TEST(FileNames, MatchAgainstPatterns) {
  // Letter case is ignored, "?" stands for exactly one character and "*" for any run, dots
  // included. "*.*" also matches a name without a dot, and an empty pattern does not match "x".
  const std::tuple<const char16_t*, const char16_t*, bool> cases[] = {
      {u"Map01.XML", u"*.xml", true},
      {u"map01.xml", u"map??.xml", true},
      {u"map1.xml", u"map??.xml", false},
      {u"readme", u"*.*", true},
      {u"a.b.c", u"*.c", true},
      {u"abc", u"a*b*c*d", false},
      {u"", u"*", true},
      {u"x", u"", false},
  };
  for (const auto& [name, pattern, match] : cases)
    EXPECT_EQ(xMatchFileName(name, pattern), match) << cString(name) << " ~ " << cString(pattern);
}

TEST(FileNames, NoDriveLettersOnThisFileSystem) {
  for (char16_t letter : {u'A', u'c', u'Z'}) EXPECT_EQ(xGetDriveType(letter), 0);
  EXPECT_EQ(xFindFileOnDrives(u"\\Game\\Assets.zip", 31), 0);
}

// Adds nothing to the World fixture; it gives the tests below a suite name of their own.
class Folders : public filetest::World {};

TEST_F(Folders, UserDirectoryIsMadeUnderTheDocumentsFolder) {
  const cString saves = xGetUserDirectory(u"Saves");
  EXPECT_EQ(saves, cString(UserFolder("Saves")));
  EXPECT_TRUE(filetest::Exists(UserFolder("Saves")));
  // A second call must answer the same path although the folder now exists.
  EXPECT_EQ(xGetUserDirectory(u"Saves"), saves);  // existing folders are fine
}

TEST_F(Folders, UserDirectoryWithoutAnApplicationNameIsReported) {
  // Replaces the settings with default ones, which leaves no application name.
  xSetApplicationSettings(nullptr, ApplicationSettings());
  cDebugOutputCapture capture;
  const cString folder = xGetUserDirectory(u"Saves");
  EXPECT_TRUE(capture.Contains("Cant get directory without app name"));
  // The report does not stop the call: the missing name leaves an empty part between the two
  // slashes.
  EXPECT_EQ(folder, cString(m_documents + "//Saves"));
}

TEST_F(Folders, ExistenceAndSizeOfDiskFilesIgnoreLetterCase) {
  WriteFile(Work("data/Level One.txt"), "12345");
  const std::string upper = m_work + "/DATA/level one.TXT";
  EXPECT_TRUE(xFileExists(cString(upper)));
  EXPECT_EQ(xGetFileSize(cString(upper)), 5);
  EXPECT_FALSE(xFileExists(cString(m_work + "/data")));  // folders are not files
  EXPECT_FALSE(xFileExists(cString(m_work + "/data/missing.txt")));
  EXPECT_FALSE(xFileExists(cString()));
  // A missing file has size 0, so the size alone cannot tell it from an empty file.
  EXPECT_EQ(xGetFileSize(cString(m_work + "/data/missing.txt")), 0);
  // The drive of a Windows name has no meaning here: the name is taken from the root.
  EXPECT_TRUE(xFileExists(cString("C:" + upper)));
}

TEST_F(Folders, DiskFileOperations) {
  WriteFile(Work("a.txt"), "alpha");
  WriteFile(Work("b.txt"), "beta");
  // The target already exists: a copy replaces it, unlike the move below.
  EXPECT_TRUE(xCopyFile(cString(Work("a.txt")), cString(Work("b.txt"))));
  EXPECT_EQ(filetest::ReadFile(Work("b.txt")), "alpha");
  EXPECT_FALSE(xMoveFile(cString(Work("a.txt")), cString(Work("b.txt"))));  // a move never replaces
  // The source is found in any letter case, and the move succeeds because "c.txt" is not there
  // yet.
  EXPECT_TRUE(xMoveFile(cString(Work("A.TXT")), cString(Work("c.txt"))));
  EXPECT_FALSE(filetest::Exists(Work("a.txt")));
  EXPECT_TRUE(xDeleteFile(cString(Work("c.txt"))));
  EXPECT_FALSE(xDeleteFile(cString(Work("c.txt"))));

  xCreateDirectory(cString(Work("empty")));
  EXPECT_TRUE(filetest::Exists(Work("empty")));
  // Deleting files refuses a folder, even an empty one; removing it takes xRemoveDirectory.
  EXPECT_FALSE(xDeleteFile(cString(Work("empty"))));
  EXPECT_TRUE(xRemoveDirectory(cString(Work("empty"))));
  EXPECT_GT(xGetDiskTotalBytes(cString(m_work)), 0u);
  EXPECT_EQ(xGetDiskFreeBytes(cString(Work("missing/folder"))), 0u);
  EXPECT_EQ(xGetCurrentDirectory(), cString(m_work));
}

TEST_F(Folders, DiskSearchListsMatchingFilesInNameOrder) {
  for (const char* name : {"b.ZIP", "a.zip", "C.zip", "notes.txt"})
    WriteFile(Work("packs/") + name, "x");
  // The folder's name matches the pattern too, but a search lists files only, so it must not
  // appear below.
  filetest::MakeFolders(Work("packs/folder.zip"));

  std::vector<cString> found;
  for (cString name = xFindFirstFile(cString(Work("PACKS/*.zip"))); !name.IsEmpty();
       name = xFindNextFile())
    found.push_back(name);
  xFindClose();
  // The order ignores letter case: by character codes "C.zip" would come first.
  EXPECT_EQ(found, (std::vector<cString>{cString(u"a.zip"), cString(u"b.ZIP"), cString(u"C.zip")}));

  EXPECT_EQ(xFindFirstFile(cString(Work("packs/*.sav"))), cString());
  // After a search without a match, asking on keeps giving the empty name, and the search can
  // still be closed.
  EXPECT_EQ(xFindNextFile(), cString());
  EXPECT_EQ(xFindNextFile(), cString());
  xFindClose();

  // Searches with their own handle run beside the global one.
  xFindHandle handle = nullptr;
  EXPECT_EQ(xFindFirstFile(cString(Work("packs/*.txt")), handle), cString(u"notes.txt"));
  EXPECT_EQ(xFindFirstFile(cString(Work("packs/a.*"))), cString(u"a.zip"));
  // The global search began in between, yet this handle goes on with its own pattern and has
  // nothing left.
  EXPECT_EQ(xFindNextFile(handle), cString());
  xFindClose(handle);
  EXPECT_EQ(handle, nullptr);
  xFindClose();
}

TEST_F(Folders, ArchiveSearchForRelativePatterns) {
  WriteZip(Work("Assets.zip"), {{"Assets/Particles/fire.xml", "f"},
                                {"Assets/Particles/Smoke.XML", "s"},
                                {"Assets/Particles/sub/inner.xml", "i"}});
  WriteFile(Work("Assets/Particles/loose.xml"), "l");
  // Puts the archive on the search path; the loose file in the working folder is found beside it.
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);

  std::vector<cString> found;
  for (cString name = xFindFirstFile(u"assets\\particles\\*.xml"); !name.IsEmpty();
       name = xFindNextFile())
    found.push_back(name);
  xFindClose();
  // "Smoke.XML" comes before "fire.xml", so capitals sort first here, unlike in the disk search.
  // "sub/inner.xml" is absent because the search does not go into subfolders.
  EXPECT_EQ(found, (std::vector<cString>{cString(u"Smoke.XML"), cString(u"fire.xml"),
                                         cString(u"loose.xml")}));
}

TEST_F(Folders, ArchiveSearchWithItsOwnHandleRunsBesideTheGlobalOne) {
  WriteZip(Work("Assets.zip"), {{"Assets/Particles/fire.xml", "f"},
                                {"Assets/Particles/smoke.xml", "s"},
                                {"Assets/Scripts/a.lua", "a"}});
  WriteFile(Work("Assets/Particles/spark.xml"), "x");
  cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);

  // A global search is running (the loader's) when another one starts and ends.
  EXPECT_EQ(xFindFirstFile(u"Assets/Particles/*.xml"), cString(u"fire.xml"));
  xFindHandle handle = nullptr;
  EXPECT_EQ(xFindFirstArchiveFile(u"assets/scripts/*.LUA", handle), cString(u"a.lua"));
  EXPECT_EQ(xFindNextFile(handle), cString());
  xFindClose(handle);
  EXPECT_EQ(handle, nullptr);
  // The global search resumes after "fire.xml", where it stood before the other one ran.
  EXPECT_EQ(xFindNextFile(), cString(u"smoke.xml"));
  EXPECT_EQ(xFindNextFile(), cString(u"spark.xml"));
  EXPECT_EQ(xFindNextFile(), cString());
  xFindClose();

  EXPECT_EQ(xFindFirstArchiveFile(u"Assets/Particles/*.txt", handle), cString());
  // A search that finds nothing leaves the handle null, so there is nothing to close, and asking a
  // null handle for more gives the empty name.
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(xFindNextFile(handle), cString());
  // A pattern that climbs above the working folder finds nothing in an archive search.
  EXPECT_EQ(xFindFirstArchiveFile(u"../*", handle), cString());
  EXPECT_EQ(handle, nullptr);
}

TEST_F(Folders, PlatformVariantOnlyWhenItExists) {
  WriteFile(Work("Shaders/pc/x.fx"), "pc");
  WriteFile(Work("Shaders/y.fx"), "plain");
  WriteFile(Work("Shaders/pc/z.FX"), "pc");
  // With the platform name "pc", a "pc" folder is put before the file part if the file exists
  // there.
  EXPECT_EQ(xResolvePlatformFileName(u"Shaders\\x.fx"), cString(u"Shaders/pc/x.fx"));
  EXPECT_EQ(xResolvePlatformFileName(u"Shaders\\y.fx"), cString(u"Shaders/y.fx"));
  EXPECT_EQ(xResolvePlatformFileName(u"Shaders/z.FX"),
            cString(u"Shaders/z.FX"));  // "FX" is not in the list

  xSetPlatformName(cString(u"xenon"));
  // No "xenon" variant exists, so the plain name comes back, although no file of that name was
  // written either.
  EXPECT_EQ(xResolvePlatformFileName(u"Shaders/x.fx"), cString(u"Shaders/x.fx"));
  // The platform name outlives the test, so it is put back.
  xSetPlatformName(cString(u"pc"));
}

TEST_F(Folders, LanguageFolderIsSubstitutedAtTheStartOnly) {
  // Without a source the name stays as it is.
  EXPECT_EQ(xResolvePlatformFileName(u"Language/GameText.xml"), cString(u"Language/GameText.xml"));
  xSetLanguageFolderSource([] { return cString(u"English_eu"); });
  // Only a first folder named "Language" is replaced, and a slash before it is dropped; deeper
  // ones stay.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"Language/GameText.xml", u"English_eu/GameText.xml"},
      {u"/Language/GameText.xml", u"English_eu/GameText.xml"},
      {u"\\Language\\GameText.xml", u"English_eu/GameText.xml"},
      {u"A/Language/GameText.xml", u"A/Language/GameText.xml"},
      {u"Assets/Language/x.xml", u"Assets/Language/x.xml"},
  };
  for (const auto& [name, resolved] : cases)
    EXPECT_EQ(xResolvePlatformFileName(name), cString(resolved));
  // The source is global too and would otherwise go on rewriting names in later tests.
  xSetLanguageFolderSource(nullptr);
}

}  // namespace
