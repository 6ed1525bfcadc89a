/*
 * Tests how content packs are found, numbered, mounted and searched, using real files and archives
 * created under a test folder. Patches, mods and expansions get ids starting with P, M and E;
 * cContentPacks lists them from the user folders and the settings, and AddPack puts one on the
 * search path of cArchiveSystem. Archives mounted later are searched first, so the order of
 * mounting decides which copy of a file is read. The settings, the archive system and the pack
 * list are shared singletons, so each test prepares its files and settings before it asks for
 * packs.
 */
#include "foundation/ContentPacks.h"

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

using filetest::WriteFile;
using filetest::WriteZip;

// Builds on filetest::World, which supplies the folders used here: Work for the working folder,
// UserFolder for the user's data, and m_root as the base of the expansions.
class ContentPacks : public filetest::World {
 protected:
  static std::vector<cString> Ids(std::initializer_list<const char16_t*> ids) {
    std::vector<cString> out;
    for (const char16_t* id : ids) out.push_back(cString(id));
    return out;
  }

  // Opens the name through cFile, so the search path decides which layer answers. A file that
  // cannot be opened gives "<missing>", which keeps it apart from an empty one.
  static std::string Read(const char16_t* name) {
    cFile file;
    if (!file.Open(name, FILE_MODE_READ)) return "<missing>";
    std::string text(size_t(file.GetLength()), '\0');
    file.Read(&text[0], int(text.size()));
    return text;
  }

  // The start-up's mounting: "Assets.zip", every pack in order, then "Update.zip".
  static void MountGameArchives() {
    cArchiveSystem* archives = cArchiveSystem::GetInstance();
    const cString folder = xGetCurrentDirectory();
    // This goes first so that everything mounted after it can override its files.
    archives->AddSearchPath(cString().Format(u"%s/Assets.zip", folder.GetString()), false);
    // The packs are mounted in listing order, which makes the last one listed the strongest of
    // them.
    for (const cString& id : cContentPacks::GetInstance()->GetPackIds())
      cContentPacks::GetInstance()->AddPack(id);
    archives->AddSearchPath(cString().Format(u"%s/Update.zip", folder.GetString()), false);
  }
};

TEST_F(ContentPacks, PatchesAreNumberedInNameOrder) {
  // The names are created out of order and in mixed case. The expected a, B, c shows that both
  // sorting and the match on the extension ignore case; a plain comparison of characters would put
  // B.ZIP first.
  for (const char* name : {"c.zip", "a.zip", "B.ZIP"}) WriteZip(UserFolder("Patches/") + name, {});
  WriteFile(UserFolder("Patches/readme.txt"), "not a pack");
  std::vector<cContentPackRecord> records;
  cContentPacks::GetInstance()->Enumerate(records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, cString(u"P001"));
  EXPECT_EQ(records[0].location, cString(UserFolder("Patches/a.zip")));
  EXPECT_EQ(records[1].location, cString(UserFolder("Patches/B.ZIP")));
  EXPECT_EQ(records[2].id, cString(u"P003"));
  // A patch has an id and a location but no display name.
  EXPECT_TRUE(records[2].name.IsEmpty());
}

TEST_F(ContentPacks, ModsSwitchedOffAreNeitherSearchedNorCreated) {
  xSetApplicationSettings(nullptr, ApplicationSettings(cString(u"Vantrell"))
                                       .SetModsEnabled(false)
                                       .SetCompanyPath(cString(u"Morvane\\Vantrell")));
  EXPECT_TRUE(cContentPacks::GetInstance()->GetPackIds().empty());
  EXPECT_TRUE(filetest::Exists(UserFolder("Patches")));
  EXPECT_FALSE(filetest::Exists(UserFolder("Mods")));

  filetest::MakeFolders(UserFolder("Mods"));
  // Even a mod that is really there must stay unlisted while mods are off.
  WriteZip(UserFolder("Mods/mod.zip"), {});
  EXPECT_TRUE(cContentPacks::GetInstance()->GetPackIds().empty());

  xSetApplicationSettings(nullptr, ApplicationSettings(cString(u"Vantrell"))
                                       .SetModsEnabled(true)
                                       .SetCompanyPath(cString(u"Morvane\\Vantrell")));
  // The same pack list must follow the changed setting, not an answer remembered from the earlier
  // calls.
  EXPECT_EQ(cContentPacks::GetInstance()->GetPackIds(), Ids({u"M001"}));
}

TEST_F(ContentPacks, ExpansionsStopAtTheFirstEmptySetting) {
  SettingsRegistry* settings = SettingsRegistry::GetInstance();
  settings->Write(u"ExpPackDirectory1", cString(u"/games/first"));
  settings->Write(u"ExpPackDirectory2", cString(u"/games/second"));
  // Number 3 is left unset, so the scan ends after 2 and the fourth entry is never reached.
  settings->Write(u"ExpPackDirectory4", cString(u"/games/fourth"));
  std::vector<cContentPackRecord> records;
  cContentPacks::GetInstance()->Enumerate(records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, cString(u"E001"));
  EXPECT_EQ(records[1].id, cString(u"E002"));
  EXPECT_EQ(records[1].location, cString(u"/games/second"));
}

TEST_F(ContentPacks, AddPackMountsOnceAndRefusesUnknownIds) {
  WriteZip(UserFolder("Patches/fix.zip"), {{"Assets/x.txt", "patched"}});
  cContentPacks* packs = cContentPacks::GetInstance();
  EXPECT_FALSE(packs->AddPack(cString()));
  // With a single patch in the folder P001 is the one valid patch id, so P002 is refused.
  EXPECT_FALSE(packs->AddPack(u"P002"));
  EXPECT_FALSE(packs->IsMounted(u"P001"));
  EXPECT_TRUE(packs->AddPack(u"P001"));
  EXPECT_TRUE(packs->IsMounted(u"P001"));
  // Ids are compared with case, unlike the archive names above.
  EXPECT_FALSE(packs->IsMounted(u"p001"));
  // Mounting again reports success but must not add a second entry, so the length of the search
  // path is compared before and after.
  const size_t entries = cArchiveSystem::GetInstance()->GetSearchPath().size();
  EXPECT_TRUE(packs->AddPack(u"P001"));
  EXPECT_EQ(cArchiveSystem::GetInstance()->GetSearchPath().size(), entries);
  EXPECT_EQ(Read(u"Assets/x.txt"), "patched");
  EXPECT_EQ(packs->GetPackName(u"P001"), cString());
  EXPECT_EQ(packs->GetPackName(cString()), cString());
}

TEST_F(ContentPacks, APackThatCannotBeMountedIsTriedAgain) {
  SettingsRegistry::GetInstance()->Write(u"ExpPackDirectory1", cString(m_root + "/expansion"));
  cContentPacks* packs = cContentPacks::GetInstance();
  // The setting names a folder that does not exist yet. The failure must not be remembered as a
  // mount, or the second attempt would have no effect.
  EXPECT_FALSE(packs->AddPack(u"E001"));
  EXPECT_FALSE(packs->IsMounted(u"E001"));
  // The expansion here is a plain folder with loose files, which can be mounted without an
  // Assets.zip inside.
  WriteFile(m_root + "/expansion/Assets/x.txt", "expansion folder");
  EXPECT_TRUE(packs->AddPack(u"E001"));
  EXPECT_EQ(Read(u"Assets/x.txt"), "expansion folder");
}

// Every layer holds the file "Assets/layer.txt" naming itself, plus a file of
// its own; removing the top layer's copy step by step shows the order.
TEST_F(ContentPacks, SearchOrderFromUpdateDownToTheWorkingFolder) {
  WriteFile(Work("Assets/layer.txt"), "working folder");
  WriteZip(Work("Assets.zip"), {{"Assets/layer.txt", "Assets.zip"}, {"Assets/main.txt", "main"}});
  WriteZip(UserFolder("Patches/patch.zip"), {{"Assets/layer.txt", "patch"}});
  WriteZip(UserFolder("Mods/mod.zip"), {{"Assets/layer.txt", "mod"}});
  WriteZip(m_root + "/Expansion1/Assets.zip", {{"Assets/layer.txt", "expansion 1"}});
  WriteZip(m_root + "/Expansion2/Assets.zip", {{"Assets/layer.txt", "expansion 2"}});
  WriteZip(Work("Update.zip"), {{"Assets/layer.txt", "Update.zip"}});
  SettingsRegistry::GetInstance()->Write(u"ExpPackDirectory1", cString(m_root + "/Expansion1"));
  SettingsRegistry::GetInstance()->Write(u"ExpPackDirectory2", cString(m_root + "/Expansion2"));
  // The settings are saved before the services are reset, so that the expansion folders are still
  // known when the packs are listed afterwards.
  ASSERT_TRUE(SettingsRegistry::GetInstance()->Save());
  ResetServices();

  MountGameArchives();
  // The kinds are listed as patches, mods, expansions. Since later mounts win, expansions override
  // mods, and mods override patches.
  EXPECT_EQ(cContentPacks::GetInstance()->GetPackIds(), Ids({u"P001", u"M001", u"E001", u"E002"}));
  // Keeps a copy, because the loop below removes entries from the live search path while it still
  // indexes this one.
  const std::vector<cString> path = cArchiveSystem::GetInstance()->GetSearchPath();
  ASSERT_EQ(path.size(), 7u);
  EXPECT_EQ(path.front(), cString(Work("Update.zip")));
  EXPECT_EQ(path[1], cString(m_root + "/Expansion2/Assets.zip"));
  // Index 4 follows Update.zip, two expansions and the mod; the patch is the weakest pack but
  // still comes before Assets.zip.
  EXPECT_EQ(path[4], cString(UserFolder("Patches/patch.zip")));
  EXPECT_EQ(path[5], cString(Work("Assets.zip")));

  const char* const order[] = {"Update.zip", "expansion 2", "expansion 1",   "mod",
                               "patch",      "Assets.zip",  "working folder"};
  for (size_t layer = 0; layer < 7; ++layer) {
    EXPECT_EQ(Read(u"Assets/layer.txt"), order[layer]) << "layer " << layer;
    // Removing the layer just read uncovers the next one, so a single file name walks through all
    // seven layers.
    cArchiveSystem::GetInstance()->RemoveSearchPath(path[layer]);
  }
}

TEST_F(ContentPacks, StartUpWithModsOffLeavesModsOut) {
  xSetApplicationSettings(nullptr, ApplicationSettings(cString(u"Vantrell"))
                                       .SetModsEnabled(false)
                                       .SetCompanyPath(cString(u"Morvane\\Vantrell")));
  WriteZip(Work("Assets.zip"), {{"Assets/layer.txt", "Assets.zip"}});
  WriteZip(UserFolder("Patches/patch.zip"), {{"Assets/other.txt", "patch"}});
  MountGameArchives();
  EXPECT_FALSE(filetest::Exists(UserFolder("Mods")));
  EXPECT_EQ(cArchiveSystem::GetInstance()->GetSearchPath().size(),
            3u);  // patch, Assets.zip, working folder
  // The patch is searched first but has no layer.txt, so the lookup falls through to Assets.zip.
  EXPECT_EQ(Read(u"Assets/layer.txt"), "Assets.zip");
  EXPECT_EQ(Read(u"Assets/other.txt"), "patch");
}

}  // namespace
