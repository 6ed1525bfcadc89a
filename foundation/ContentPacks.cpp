/*
 * Finds content packs on disk and in the settings and puts chosen ones on the archive search path.
 * No listing is kept: GetPackIds, AddPack and GetPackName enumerate again, and an id is a position
 * in that fresh listing, so it names the same pack only while the folders and settings stay as
 * they are. AddPack looks up the location behind an id, ArchivePathFor turns it into the path to
 * mount, and m_mounted remembers the ids that succeeded.
 */
#include "foundation/ContentPacks.h"

#include "compat/files/Files.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRegistry.h"

namespace {

const int kMaxExpansions = 10;

// The zip files of one user sub-folder, numbered in the order the search returns them.
void AddZipFiles(const char16_t* subFolder, const char16_t* idFormat,
                 std::vector<cContentPackRecord>& records) {
  const cString folder = xGetUserDirectory(subFolder);
  int number = 0;
  // xFindNextFile takes no handle and continues the search begun here, so no other search should
  // start inside the loop.
  for (cString file = xFindFirstFile(cString().Format(u"%s/*.zip", folder.GetString()));
       !file.IsEmpty(); file = xFindNextFile()) {
    cContentPackRecord record;
    record.id = cString().Format(idFormat, ++number);
    record.location = cString().Format(u"%s/%s", folder.GetString(), file.GetString());
    records.push_back(record);
  }
  xFindClose();
}

}  // namespace

void cContentPacks::Enumerate(std::vector<cContentPackRecord>& records) {
  records.clear();
  AddZipFiles(u"Patches", u"P%03d", records);
  if (xGetModsEnabled()) AddZipFiles(u"Mods", u"M%03d", records);
  for (int i = 1; i <= kMaxExpansions; ++i) {
    const cString setting = cString().Format(u"ExpPackDirectory%d", i);
    const cString location = SettingsRegistry::GetInstance()->Read(setting, cString());
    // The first empty setting ends the list: with 1 and 3 set but 2 empty, only E001 is found.
    if (location.IsEmpty()) break;
    cContentPackRecord record;
    record.id = cString().Format(u"E%03d", i);
    record.location = location;
    records.push_back(record);
  }
}

std::vector<cString> cContentPacks::GetPackIds() {
  std::vector<cContentPackRecord> records;
  Enumerate(records);
  std::vector<cString> ids;
  for (const cContentPackRecord& record : records) ids.push_back(record.id);
  return ids;
}

cString cContentPacks::ArchivePathFor(const cString& location) {
  const cString folder = xNormalizePathSlash(location);
  if (plat::IsDirectory(xToDiskPath(folder))) {
    const cString archive = folder + cString(u"/Assets.zip");
    // xToDiskPath serves the checks alone; the path handed back is the normalised one.
    if (plat::IsRegularFile(xToDiskPath(archive))) return archive;
  }
  return folder;
}

bool cContentPacks::AddPack(const cString& id) {
  if (id.IsEmpty()) return false;
  // A second request succeeds without mounting again, so the pack keeps its place in the search
  // order.
  if (IsMounted(id)) return true;
  std::vector<cContentPackRecord> records;
  Enumerate(records);
  bool result = false;
  for (const cContentPackRecord& record : records) {
    if (record.id.Compare(id) != 0) continue;
    result = cArchiveSystem::GetInstance()->AddSearchPath(ArchivePathFor(record.location), false);
    break;
  }
  xDebugTrace("%s %s to search path\n", result ? "Added" : "Couldn't add", id.ToUTF8().c_str());
  // Recorded only after the search path took it, so a failed pack can be tried again.
  if (result) m_mounted.push_back(id);
  return result;
}

bool cContentPacks::IsMounted(const cString& id) const {
  if (id.IsEmpty()) return false;
  for (const cString& mounted : m_mounted)
    if (mounted.GetHash() == id.GetHash() && mounted.Compare(id) == 0) return true;
  return false;
}

cString cContentPacks::GetPackName(const cString& id) {
  if (id.IsEmpty()) return cString();
  std::vector<cContentPackRecord> records;
  Enumerate(records);
  for (const cContentPackRecord& record : records)
    if (record.id.Compare(id) == 0) return record.name;
  return cString();
}
