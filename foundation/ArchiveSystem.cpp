#include "foundation/ArchiveSystem.h"

#include <physfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compat/files/Files.h"
#include "foundation/CheckedMath.h"
#include "foundation/DataFileName.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"
#include "foundation/ZipArchiver.h"
#include "foundation/ZipDirectory.h"

namespace {

std::atomic<unsigned> g_generation{0};
std::atomic<unsigned> g_searchPathChanges{0};

const char* LastPhysicsError() {
  const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  return text ? text : "unknown error";
}

void LogPhysicsError() { xGetLogger().Print(u"%s", cString(LastPhysicsError()).GetString()); }

// A mount whose listing takes at least this long, or that holds at least this many
// entries, is named in the log with both.
constexpr long long kSlowMountMilliseconds = 500;
constexpr size_t kManyEntries = 10000;

// A name with its letters folded as PHYSFS_utf8stricmp folds them: two names compare
// equal there exactly when their folded forms are equal.
std::u32string FoldCase(const std::string& name) {
  // Letters of the ASCII range fold to their lower case and nothing else changes: most
  // names are such, and need no decoding.
  if (std::all_of(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x80; })) {
    std::u32string folded(name.size(), U'\0');
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      folded[i] = char32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return folded;
  }
  std::vector<PHYSFS_uint32> units(name.size() + 1);
  PHYSFS_utf8ToUcs4(name.c_str(), units.data(), units.size() * sizeof(PHYSFS_uint32));
  std::u32string folded;
  folded.reserve(name.size());
  for (const PHYSFS_uint32* unit = units.data(); *unit; ++unit) {
    PHYSFS_uint32 into[3];
    const int count = PHYSFS_caseFold(*unit, into);
    for (int i = 0; i < count; ++i) folded.push_back(char32_t(into[i]));
  }
  return folded;
}

}  // namespace

// One folder of a mounted zip archive: its names, and each folded form of them (see
// FoldCase) to the first name of that form in byte order.
struct cArchiveFolder {
  std::vector<std::string> names;  // in byte order, each once
  std::unordered_map<std::u32string, std::string> folded;
};

// The folders of one mounted zip archive, read from its central directory when it is
// mounted and kept until it is unmounted: a mounted archive does not change, so its
// folders are never listed through PhysicsFS, which walks every entry to list one.
struct cArchiveListing {
  std::unordered_map<std::string, cArchiveFolder> folders;  // "" is the archive's root
  size_t entries = 0;
};

// The search path's entries, first searched first: each a folder on the disk (listed
// afresh whenever asked, since other programs may change it) or a mounted zip archive's
// kept listing. `known` is false when an entry is neither (an archive of another kind),
// and listings then go through PhysicsFS.
struct cSearchLayout {
  struct Entry {
    std::string folder;  // a folder's disk path, with a final "/"; empty for an archive
    std::shared_ptr<const cArchiveListing> archive;
  };
  std::vector<Entry> entries;
  bool known = true;
};

namespace {

// The most the paths of one archive's folders may come to, each folder counted once with
// its whole path. PhysicsFS keeps every folder of an archive under its whole path: an
// entry of 64 KB whose name passes through 32,767 folders cost it a gigabyte and half a
// minute at mount.
constexpr uint64_t kMaxFolderPathBytes = uint64_t(32) << 20;
// The most folders one archive may have, named or passed through. Each is kept by the
// listing, the zip reader's index and the search layout: 140,000 entries each passing
// through 12 folders of its own (1.7 million folders, within the bound on their paths)
// took the game to 1.2 GB and 13 s at mount from an 18 MB archive; 65,536 folders cost
// 40 MB and under a second.
constexpr uint64_t kMaxArchiveFolders = 65536;

// An archive's folders as a tree, each knowing its parts: a name is walked part by part,
// so what the walk costs follows the name's bytes however deep it goes.
struct cArchiveTreeFolder {
  std::unordered_map<std::string, size_t> folders;  // a part to the folder it names
  std::vector<std::string> names;
  uint64_t pathBytes = 0;
};

// Reads the names of the zip archive open in `file` (of `length` bytes) into `entries`;
// false when it is not one this reader knows, or when its central directory claims more
// than kMaxArchiveEntries entries or takes more than kMaxArchiveDirectoryBytes
// (`entryCount` and `directoryBytes` then say how many; no name is read). Entries whose
// names no file can be opened by are left out, and the archive is named with the first.
bool ReadArchiveEntryNames(plat::DiskFile& file, const std::string& path, int64_t length,
                           std::vector<cZipEntryName>& entries, uint64_t& entryCount,
                           uint64_t& directoryBytes) {
  const auto read = [&file](uint64_t offset, void* buffer, size_t count) {
    return file.Seek(int64_t(offset), 0) && file.Read(buffer, count) == int64_t(count);
  };
  cZipMalformedNames malformed;
  if (!xReadZipDirectorySize(read, uint64_t(length), entryCount, directoryBytes) ||
      entryCount > kMaxArchiveEntries || directoryBytes > kMaxArchiveDirectoryBytes ||
      !xReadZipEntryNames(read, uint64_t(length), entries, &malformed)) {
    return false;
  }
  if (malformed.count > 0) {
    // The name comes from the archive: a short beginning of it, its controls shown as "?".
    std::string first = malformed.first.substr(0, 80);
    for (char& c : first)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    xDebugPrintf(
        "Archive %s: %zu entries left out, whose names no file can be opened by "
        "(the first \"%s\")\n",
        path.c_str(), malformed.count, first.c_str());
  }
  return true;
}

// Walks every entry's name into the tree ([0] is the root; a folder comes after its
// parent); false as soon as the folders' paths come to more than kMaxFolderPathBytes
// (`folderBytes`) or they are more than kMaxArchiveFolders (`folderCount`).
bool BuildArchiveTree(const std::vector<cZipEntryName>& entries,
                      std::vector<cArchiveTreeFolder>& tree, uint64_t& folderBytes,
                      uint64_t& folderCount) {
  tree.assign(1, cArchiveTreeFolder());
  // Every folder a name passes through holds the next part of it; a link is left out
  // of its folder (the search path refuses links), its folders are not.
  // Entries of one folder mostly follow each other: the folder the last entry's name went
  // through is taken again, without its walk, for a name in the same folder.
  std::string_view lastFolderPath;
  size_t lastFolder = 0;
  bool haveLast = false;
  for (const cZipEntryName& entry : entries) {
    const std::string_view name(entry.name);
    const size_t cut = name.rfind('/');
    const std::string_view folderPath =
        cut == std::string_view::npos ? std::string_view() : name.substr(0, cut);
    size_t folder = 0;
    size_t start = 0;
    if (haveLast && folderPath == lastFolderPath) {
      folder = lastFolder;
      start = cut == std::string_view::npos ? 0 : cut + 1;
    }
    for (;;) {
      const size_t slash = entry.name.find('/', start);
      const bool last = slash == std::string::npos;
      const size_t end = last ? entry.name.size() : slash;
      if (end > start && !last) {
        std::string part(entry.name, start, end - start);
        const auto found = tree[folder].folders.find(part);
        if (found != tree[folder].folders.end()) {
          folder = found->second;
        } else {
          const uint64_t bytes = tree[folder].pathBytes + (folder != 0 ? 1 : 0) + part.size();
          folderBytes += bytes;
          if (folderBytes > kMaxFolderPathBytes || ++folderCount > kMaxArchiveFolders) return false;
          const size_t next = tree.size();
          tree[folder].names.push_back(part);
          tree[folder].folders.emplace(std::move(part), next);
          tree.emplace_back();
          tree.back().pathBytes = bytes;
          folder = next;
        }
      } else if (end > start && !entry.symlink) {
        tree[folder].names.emplace_back(entry.name, start, end - start);
      }
      if (last) {
        lastFolderPath = folderPath;
        lastFolder = folder;
        haveLast = true;
        break;
      }
      start = slash + 1;
    }
  }
  return true;
}

// The listing of the tree (emptied on the way): each folder that holds names, under its
// whole path, its names sorted, each once, with their folded forms.
std::shared_ptr<cArchiveListing> MakeArchiveListing(std::vector<cArchiveTreeFolder>& tree,
                                                    size_t entries) {
  auto listing = std::make_shared<cArchiveListing>();
  listing->entries = entries;
  std::vector<std::string> paths(tree.size());
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [part, next] : tree[i].folders)
      paths[next] = i != 0 ? paths[i] + '/' + part : part;
    tree[i].folders.clear();
    if (tree[i].names.empty()) {
      paths[i] = std::string();
      continue;
    }
    cArchiveFolder& folder = listing->folders[std::move(paths[i])];
    folder.names = std::move(tree[i].names);
    std::sort(folder.names.begin(), folder.names.end());
    folder.names.erase(std::unique(folder.names.begin(), folder.names.end()), folder.names.end());
    folder.names.shrink_to_fit();
    for (const std::string& name : folder.names) folder.folded.emplace(FoldCase(name), name);
  }
  return listing;
}

// The listing of a zip archive on the disk, or null when it is not one this reader knows,
// when its central directory claims more than kMaxArchiveEntries entries or takes more
// than kMaxArchiveDirectoryBytes (`entryCount` and `directoryBytes` then say how many; no
// name is read), or (`folderBytes` then past kMaxFolderPathBytes) when its folders' paths
// come to more than that, or (`folderCount` then past kMaxArchiveFolders) when it has more
// folders than that. `folderBytes` is what the paths of the folders read come to,
// `folderCount` how many they are.
std::shared_ptr<const cArchiveListing> ReadArchiveListing(const std::string& path,
                                                          uint64_t& folderBytes,
                                                          uint64_t& folderCount,
                                                          uint64_t& entryCount,
                                                          uint64_t& directoryBytes) {
  folderBytes = 0;
  folderCount = 0;
  entryCount = 0;
  directoryBytes = 0;
  plat::DiskFile file;
  if (!file.Open(path, plat::DiskFile::Mode::Read)) return nullptr;
  const int64_t length = file.Length();
  if (length < 0) return nullptr;
  std::vector<cZipEntryName> entries;
  if (!ReadArchiveEntryNames(file, path, length, entries, entryCount, directoryBytes))
    return nullptr;
  std::vector<cArchiveTreeFolder> tree;
  if (!BuildArchiveTree(entries, tree, folderBytes, folderCount)) return nullptr;
  std::shared_ptr<const cArchiveListing> listing = MakeArchiveListing(tree, entries.size());
  // The zip reader's mount that follows takes the names instead of reading them again,
  // if it mounts the file they were read from.
  plat::FileIdentity identity;
  if (file.Identify(identity)) xOfferZipEntries(path, identity, std::move(entries));
  return listing;
}

// The entries of a folder that match one part of a name without regard to
// letter case: the first match in byte order (the order of PhysicsFS's sorted
// listing), found without building the listing, and whether the part itself is
// there as spelt (when the caller accepts that, the walk stops there).
struct CaseMatch {
  const char* part = nullptr;
  bool stopAtExact = false;
  std::string first;
  bool found = false;
  bool exact = false;
};

PHYSFS_EnumerateCallbackResult MatchCase(void* data, const char*, const char* entry) {
  CaseMatch& match = *static_cast<CaseMatch*>(data);
  if (PHYSFS_utf8stricmp(entry, match.part) != 0) return PHYSFS_ENUM_OK;
  if (std::strcmp(entry, match.part) == 0) {
    match.exact = true;
    if (match.stopAtExact) return PHYSFS_ENUM_STOP;
  }
  if (!match.found || std::strcmp(entry, match.first.c_str()) < 0) match.first = entry;
  match.found = true;
  return PHYSFS_ENUM_OK;
}

// Every match of a listing, for several parts at once.
struct CaseMatches {
  CaseMatch* matches;
  size_t count;
};

PHYSFS_EnumerateCallbackResult MatchCases(void* data, const char* folder, const char* entry) {
  const CaseMatches& all = *static_cast<const CaseMatches*>(data);
  for (size_t i = 0; i < all.count; ++i) MatchCase(&all.matches[i], folder, entry);
  return PHYSFS_ENUM_OK;
}

// Matches the parts against every entry of the folder on the search path: a kept archive
// listing answers at once, a disk folder is listed afresh; an unknown entry leaves the
// whole search to PhysicsFS.
void MatchFolder(const cSearchLayout* layout, const std::string& folder, CaseMatch* matches,
                 size_t count) {
  if (!layout || !layout->known) {
    if (count == 1) {
      PHYSFS_enumerate(folder.c_str(), MatchCase, matches);
    } else {
      CaseMatches all{matches, count};
      PHYSFS_enumerate(folder.c_str(), MatchCases, &all);
    }
    return;
  }
  std::vector<std::u32string> folded;
  std::vector<std::string> names;
  for (const cSearchLayout::Entry& entry : layout->entries) {
    if (!entry.archive) {
      plat::ListFolderWithoutLinks(entry.folder, folder, names);
      for (const std::string& name : names)
        for (size_t i = 0; i < count; ++i) MatchCase(&matches[i], nullptr, name.c_str());
      continue;
    }
    const auto listed = entry.archive->folders.find(folder);
    if (listed == entry.archive->folders.end()) continue;
    if (folded.empty()) {
      for (size_t i = 0; i < count; ++i) folded.push_back(FoldCase(matches[i].part));
    }
    for (size_t i = 0; i < count; ++i) {
      CaseMatch& match = matches[i];
      const std::vector<std::string>& all = listed->second.names;
      if (std::binary_search(all.begin(), all.end(), std::string(match.part))) match.exact = true;
      const auto same = listed->second.folded.find(folded[i]);
      if (same == listed->second.folded.end()) continue;
      if (!match.found || same->second < match.first) match.first = same->second;
      match.found = true;
    }
  }
}

// Every name in the folder on the search path, in byte order, each once.
std::vector<std::string> ListFolder(const cSearchLayout* layout, const std::string& folder) {
  std::vector<std::string> all;
  if (!layout || !layout->known) {
    char** entries = PHYSFS_enumerateFiles(folder.c_str());
    for (char** entry = entries; entry && *entry; ++entry) all.emplace_back(*entry);
    PHYSFS_freeList(entries);
    return all;
  }
  std::vector<std::string> names;
  for (const cSearchLayout::Entry& entry : layout->entries) {
    if (!entry.archive) {
      if (plat::ListFolderWithoutLinks(entry.folder, folder, names))
        all.insert(all.end(), names.begin(), names.end());
      continue;
    }
    const auto listed = entry.archive->folders.find(folder);
    if (listed != entry.archive->folders.end())
      all.insert(all.end(), listed->second.names.begin(), listed->second.names.end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// The names as the search path's entries spell them, when only the letter case
// differs; found[i] false when some part of names[i] matches nothing in any case
// (the search stops at that part). The names share their folder (all but the last
// part), which is resolved once, and the folder is listed once for every last part
// it is asked about. The caller has found each name as given missing, or could not
// open it: a last part is looked for in its folder, and one that is there as given
// (a name that exists but did not open) resolves to itself.
void ResolveArchiveCase(const cArchiveSystem& archives, const std::string* names, size_t count,
                        std::string* resolved, bool* found) {
  const std::shared_ptr<const cSearchLayout> held = archives.Layout();
  const cSearchLayout* layout = held.get();
  const std::string& first = names[0];
  const size_t cut = first.rfind('/');
  std::string folder;
  bool asGiven = true;  // every part so far is spelt as in the names
  for (size_t start = 0; cut != std::string::npos && start <= cut;) {
    size_t slash = first.find('/', start);
    const std::string part = first.substr(start, slash - start);
    start = slash + 1;
    const size_t folderLength = folder.size();
    if (folderLength) folder += '/';
    folder += part;
    if (PHYSFS_exists(folder.c_str())) continue;
    folder.resize(folderLength);
    CaseMatch match;
    match.part = part.c_str();
    MatchFolder(layout, folder, &match, 1);
    if (!match.found) {
      for (size_t i = 0; i < count; ++i) found[i] = false;
      return;
    }
    if (folderLength) folder += '/';
    folder += match.first;
    asGiven = asGiven && match.first == part;
  }
  // The last parts: a name spelt as given all the way is known to be missing (or
  // unopenable), so its folder is listed without asking first.
  std::vector<CaseMatch> matches(count);
  std::vector<std::string> parts(count);
  CaseMatch* listed = matches.data();
  size_t listedCount = 0;
  std::vector<size_t> listedName(count);
  for (size_t i = 0; i < count; ++i) {
    parts[i] = names[i].substr(names[i].rfind('/') + 1);
    resolved[i] = folder.empty() ? parts[i] : folder + "/" + parts[i];
    found[i] = true;
    if (!asGiven && PHYSFS_exists(resolved[i].c_str())) continue;
    listed[listedCount].part = parts[i].c_str();
    listed[listedCount].stopAtExact = asGiven;
    listedName[listedCount++] = i;
  }
  if (listedCount > 0) MatchFolder(layout, folder, listed, listedCount);
  for (size_t k = 0; k < listedCount; ++k) {
    const CaseMatch& match = listed[k];
    const size_t i = listedName[k];
    if (match.exact && match.stopAtExact) continue;  // the name as given
    found[i] = match.found;
    if (match.found) resolved[i] = folder.empty() ? match.first : folder + "/" + match.first;
  }
}

bool ResolveArchiveCase(const cArchiveSystem& archives, const std::string& name,
                        std::string& resolved) {
  bool found = false;
  ResolveArchiveCase(archives, &name, 1, &resolved, &found);
  return found;
}

// Stats a name on the search path, in another letter case when it is missing as
// given; false when it is missing in every case (`nowhere` then set, when given).
bool StatArchiveName(const cArchiveSystem& archives, const std::string& name, PHYSFS_Stat& info,
                     bool* nowhere = nullptr) {
  if (PHYSFS_stat(name.c_str(), &info)) return true;
  std::string resolved;
  if (!ResolveArchiveCase(archives, name, resolved)) {
    if (nowhere) *nowhere = true;
    return false;
  }
  return PHYSFS_stat(resolved.c_str(), &info) != 0;
}

// The disk name of a folder or archive to mount: slashes normalised and the
// letter case resolved.
std::string MountName(const cString& name) {
  return plat::ResolveCase(xNormalizePathSlash(name).ToUTF8());
}

}  // namespace

std::vector<std::string> xEnumerateFilesWildcard(const std::string& folder,
                                                 const std::string& wildcard, bool caseSensitive) {
  const std::shared_ptr<const cSearchLayout> layout = cArchiveSystem::GetInstance()->Layout();
  std::vector<std::string> names = ListFolder(layout.get(), folder);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& name) {
                               return !plat::WildcardMatch(name, wildcard, !caseSensitive);
                             }),
              names.end());
  return names;
}

cArchiveSystem::cArchiveSystem() {
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  const bool zipReader = xInstallZipArchiver();
  ASSERT(zipReader, "Couldnt install the zip archive reader");
  cString base = xGetCurrentDirectory();
  if (!base.IsEmpty()) {
    base = xNormalizePathSlash(base);
    if (base[base.GetLength() - 1] != u'/') base += u'/';
    // Not counted as a change: the search path starts here (a shutdown before counted).
    bool result = Mount(base, false);
    ASSERT(result, "Couldnt add base path to archive system");
  }
  if (!Layout()) UpdateLayout();
}

cArchiveSystem::~cArchiveSystem() {
  ++g_generation;
  ++g_searchPathChanges;
  // Files still open are closed here (their owners see them as gone), so
  // their read buffers are released too.
  for (cArchiveFile* file : m_openFiles) PHYSFS_close(file);
  m_openFiles.clear();
  PHYSFS_deinit();
  m_findList.clear();
}

void cArchiveSystem::Shutdown() { DestroyInstance(); }

unsigned cArchiveSystem::Generation() { return g_generation; }

bool cArchiveSystem::AddSearchPath(const cString& name, bool atEnd) {
  if (!Mount(name, atEnd)) return false;
  ++g_searchPathChanges;
  return true;
}

bool cArchiveSystem::Mount(const cString& name, bool atEnd) {
  const std::string mounted = MountName(name);
  const auto start = std::chrono::steady_clock::now();
  bool listed = false;
  {
    std::lock_guard<std::mutex> lock(m_layoutLock);
    listed = m_archives.count(mounted) != 0;  // mounted before: PhysicsFS keeps it as it was
  }
  // An archive is listed before PhysicsFS reads it, so that one whose folders cost more
  // than PhysicsFS should spend is refused first.
  const bool listing = !listed && plat::IsRegularFile(mounted);
  std::shared_ptr<const cArchiveListing> read;
  if (listing) {
    uint64_t folderBytes = 0;
    uint64_t folderCount = 0;
    uint64_t entryCount = 0;
    uint64_t directoryBytes = 0;
    read = ReadArchiveListing(mounted, folderBytes, folderCount, entryCount, directoryBytes);
    if (entryCount > kMaxArchiveEntries) {
      xDebugPrintf("Archive %s holds %llu entries, more than %llu; refused\n", mounted.c_str(),
                   static_cast<unsigned long long>(entryCount),
                   static_cast<unsigned long long>(kMaxArchiveEntries));
      return false;
    }
    if (directoryBytes > kMaxArchiveDirectoryBytes) {
      xDebugPrintf("Archive %s names its entries in %llu bytes, more than %llu; refused\n",
                   mounted.c_str(), static_cast<unsigned long long>(directoryBytes),
                   static_cast<unsigned long long>(kMaxArchiveDirectoryBytes));
      return false;
    }
    if (folderBytes > kMaxFolderPathBytes) {
      xDebugPrintf("Archive %s names folders whose paths come to more than %llu bytes; refused\n",
                   mounted.c_str(), static_cast<unsigned long long>(kMaxFolderPathBytes));
      return false;
    }
    if (folderCount > kMaxArchiveFolders) {
      xDebugPrintf("Archive %s holds more than %llu folders; refused\n", mounted.c_str(),
                   static_cast<unsigned long long>(kMaxArchiveFolders));
      return false;
    }
  }
  const bool mountedNow = PHYSFS_mount(mounted.c_str(), nullptr, atEnd ? 1 : 0) != 0;
  if (listing) xWithdrawZipEntries(mounted);
  if (!mountedNow) {
    // A file that is there and cannot be mounted (a file named twice, a broken directory)
    // is named: its files would otherwise be missed without a word.
    if (listing)
      xDebugPrintf("Archive %s could not be mounted (%s); left out\n", mounted.c_str(),
                   LastPhysicsError());
    return false;
  }
  if (listing) {
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
    const size_t entries = read ? read->entries : 0;
    if (entries >= kManyEntries || milliseconds >= kSlowMountMilliseconds) {
      xDebugPrintf("Archive %s holds %zu entries; mounting it took %lld ms\n", mounted.c_str(),
                   entries, milliseconds);
    }
    if (read) {
      std::lock_guard<std::mutex> lock(m_layoutLock);
      m_archives[mounted] = std::move(read);
    }
  }
  UpdateLayout();
  return true;
}

bool cArchiveSystem::RemoveSearchPath(const cString& name) {
  const std::string mounted = MountName(name);
  if (!PHYSFS_unmount(mounted.c_str())) return false;
  ++g_searchPathChanges;
  {
    std::lock_guard<std::mutex> lock(m_layoutLock);
    m_archives.erase(mounted);
  }
  UpdateLayout();
  return true;
}

unsigned cArchiveSystem::SearchPathChanges() { return g_searchPathChanges; }

void cArchiveSystem::UpdateLayout() {
  auto layout = std::make_shared<cSearchLayout>();
  std::lock_guard<std::mutex> lock(m_layoutLock);
  char** list = PHYSFS_getSearchPath();
  for (char** entry = list; entry && *entry; ++entry) {
    cSearchLayout::Entry made;
    const auto archive = m_archives.find(*entry);
    if (archive != m_archives.end()) {
      made.archive = archive->second;
    } else if (plat::IsDirectory(*entry)) {
      made.folder = *entry;
      if (made.folder.empty() || made.folder.back() != '/') made.folder += '/';
    } else {
      layout->known = false;  // an archive of another kind: PhysicsFS lists it
    }
    layout->entries.push_back(std::move(made));
  }
  PHYSFS_freeList(list);
  m_layout = std::move(layout);
}

std::shared_ptr<const cSearchLayout> cArchiveSystem::Layout() const {
  std::lock_guard<std::mutex> lock(m_layoutLock);
  return m_layout;
}

std::vector<cString> cArchiveSystem::GetSearchPath() const {
  std::vector<cString> entries;
  char** list = PHYSFS_getSearchPath();
  for (char** entry = list; entry && *entry; ++entry)
    entries.push_back(cString(std::string(*entry)));
  PHYSFS_freeList(list);
  return entries;
}

cString cArchiveSystem::ToArchivePath(const cString& name) {
  cString independant_path = xNormalizePathSlash(name);
  ASSERT(xIsRelativePath(independant_path), "Archive system does not support absolute paths");
  return independant_path;
}

namespace {

// The PhysicsFS form of a relative name's UTF-8 text, or false when it climbs above the root.
bool FoldPhysicsName(const std::string& text, std::string& physicsName) {
  // The parts kept so far, joined by "/", built in place.
  std::string folded;
  folded.reserve(text.size());
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find_first_of("/\\", start);
    if (slash == std::string::npos) slash = text.size();
    const size_t length = slash - start;
    const char* part = text.data() + start;
    start = slash + 1;
    if (length == 0 || (length == 1 && part[0] == '.')) continue;
    if (length == 2 && part[0] == '.' && part[1] == '.') {
      if (folded.empty()) return false;  // would climb above the search root
      const size_t last = folded.rfind('/');
      folded.resize(last == std::string::npos ? 0 : last);
      continue;
    }
    if (!folded.empty()) folded += '/';
    folded.append(part, length);
  }
  physicsName = std::move(folded);
  return true;
}

}  // namespace

bool cArchiveSystem::ToPhysicsName(const cString& name, std::string& physicsName) {
  const bool relative = xIsRelativePath(name);
  ASSERT(relative, "Archive system does not support absolute paths");
  if (!relative) return false;
  return FoldPhysicsName(name.ToUTF8(), physicsName);
}

cArchiveFile* cArchiveSystem::Open(const cString& name) {
  std::string physicsName;
  if (!ToPhysicsName(name, physicsName) || physicsName.empty()) return nullptr;
  return OpenPhysicsName(physicsName);
}

cArchiveFile* cArchiveSystem::Open(const cDataFileName& name) {
  ASSERT(name.IsRelative(), "Archive system does not support absolute paths");
  std::string physicsName;
  if (!name.IsRelative() || !FoldPhysicsName(name.GetUTF8(), physicsName) || physicsName.empty())
    return nullptr;
  return OpenPhysicsName(physicsName);
}

cArchiveFile* cArchiveSystem::OpenPhysicsName(const std::string& physicsName) {
  // Names are mostly spelt as the files are: the name as given is opened at
  // once, and only a name that did not open is looked for in other letter cases.
  PHYSFS_File* file = PHYSFS_openRead(physicsName.c_str());
  if (!file) {
    std::string resolved;
    if (!ResolveArchiveCase(*this, physicsName, resolved) || resolved == physicsName)
      return nullptr;
    file = PHYSFS_openRead(resolved.c_str());
    if (!file) return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_openLock);
  m_openFiles.insert(file);
  return file;
}

void cArchiveSystem::BufferReads(cArchiveFile* file) {
  if (!file) return;
  int r = PHYSFS_setBuffer(file, kReadBufferBytes);
  ASSERT(r, "Couldnt set buffer size");
}

void cArchiveSystem::Close(cArchiveFile* file) {
  if (!file) return;
  {
    std::lock_guard<std::mutex> lock(m_openLock);
    m_openFiles.erase(file);
  }
  int r = PHYSFS_close(file);
  ASSERT(r != 0, "Couldnt close archived file?!?");
}

int cArchiveSystem::Read(cArchiveFile* file, void* buffer, int count) {
  if (!file || !buffer || count <= 0) return count == 0 ? 0 : -1;
  PHYSFS_getLastErrorCode();  // clears what an earlier call of this thread left
  const PHYSFS_sint64 read = PHYSFS_readBytes(file, buffer, static_cast<PHYSFS_uint64>(count));
  if (read < 0) return -1;
  // A buffered read answers the bytes its buffer still held when the refill after them
  // failed (an entry damaged since the mount): fewer than asked for, short of the end. A
  // reader takes a short count for the end of the file, so that part would pass for the
  // whole: the read fails instead, and fewer bytes than asked for come only at the end.
  if (read < count && (PHYSFS_getLastErrorCode() != PHYSFS_ERR_OK || !PHYSFS_eof(file))) return -1;
  return static_cast<int>(read);
}

int64_t cArchiveSystem::Tell(cArchiveFile* file) {
  PHYSFS_sint64 position = file ? PHYSFS_tell(file) : -1;
  if (position < 0) {
    LogPhysicsError();
    return -1;
  }
  return position;
}

int cArchiveSystem::Seek(cArchiveFile* file, int64_t offset, int origin) {
  if (!file) return -1;
  const int64_t length = PHYSFS_fileLength(file);
  int64_t target = 0;
  switch (origin) {
    case 0:
      target = offset > 0 ? offset : 0;
      break;
    case 1:
      target = checked::SaturatingAdd<int64_t>(PHYSFS_tell(file), offset);
      break;
    case 2:
      target = checked::SaturatingAdd<int64_t>(length, offset);
      break;
    default:
      ASSERT(false, "invalid argument!");
      break;
  }
  if (target < 0) target = 0;
  // A folder on the search path would let a seek pass the end; an archive
  // does not. Both refuse it here.
  if ((length < 0 || target <= length) && PHYSFS_seek(file, static_cast<PHYSFS_uint64>(target)))
    return 0;
  if (length >= 0) PHYSFS_seek(file, static_cast<PHYSFS_uint64>(length));
  LogPhysicsError();
  return -1;
}

int64_t cArchiveSystem::GetLength(cArchiveFile* file) {
  const PHYSFS_sint64 length = file ? PHYSFS_fileLength(file) : 0;
  return length < 0 ? 0 : length;
}

bool cArchiveSystem::Exists(const cString& name) {
  std::string physicsName;
  if (name.IsEmpty() || !ToPhysicsName(name, physicsName) || physicsName.empty()) return false;
  PHYSFS_Stat info;
  return StatArchiveName(*this, physicsName, info);
}

bool cArchiveSystem::IsDirectory(const cString& name) {
  std::string physicsName;
  if (name.IsEmpty() || !ToPhysicsName(name, physicsName)) return false;
  PHYSFS_Stat info;
  return StatArchiveName(*this, physicsName, info) && info.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool cArchiveSystem::IsFile(const cString& name, bool* nowhere) {
  if (nowhere) *nowhere = false;
  if (name.IsEmpty()) return false;
  std::string physicsName;
  if (!ToPhysicsName(name, physicsName) || physicsName.empty()) {
    if (nowhere) *nowhere = true;  // Open refuses such a name
    return false;
  }
  PHYSFS_Stat info;
  return StatArchiveName(*this, physicsName, info, nowhere) &&
         info.filetype != PHYSFS_FILETYPE_DIRECTORY;
}

void cArchiveSystem::AreFiles(const cString& first, const cString& second, bool files[2],
                              bool nowhere[2]) {
  const cString* names[2] = {&first, &second};
  std::string physicsNames[2];
  PHYSFS_Stat info[2];
  bool asked[2] = {false, false};  // a name still to look for in other letter cases
  for (int i = 0; i < 2; ++i) {
    files[i] = nowhere[i] = false;
    if (names[i]->IsEmpty()) continue;
    if (!ToPhysicsName(*names[i], physicsNames[i]) || physicsNames[i].empty()) {
      nowhere[i] = true;  // Open refuses such a name
      continue;
    }
    if (PHYSFS_stat(physicsNames[i].c_str(), &info[i]))
      files[i] = info[i].filetype != PHYSFS_FILETYPE_DIRECTORY;
    else
      asked[i] = true;
  }
  auto folderOf = [](const std::string& name) {
    const size_t cut = name.rfind('/');
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
  };
  std::string resolved[2];
  bool found[2] = {false, false};
  if (asked[0] && asked[1] && folderOf(physicsNames[0]) == folderOf(physicsNames[1])) {
    ResolveArchiveCase(*this, physicsNames, 2, resolved, found);
  } else {
    for (int i = 0; i < 2; ++i)
      if (asked[i]) found[i] = ResolveArchiveCase(*this, physicsNames[i], resolved[i]);
  }
  for (int i = 0; i < 2; ++i) {
    if (!asked[i]) continue;
    nowhere[i] = !found[i];
    files[i] = found[i] && PHYSFS_stat(resolved[i].c_str(), &info[i]) &&
               info[i].filetype != PHYSFS_FILETYPE_DIRECTORY;
  }
}

int64_t cArchiveSystem::FindFileSize(const cString& name) {
  std::string physicsName;
  if (name.IsEmpty() || !ToPhysicsName(name, physicsName) || physicsName.empty()) return -1;
  PHYSFS_Stat info;
  if (!StatArchiveName(*this, physicsName, info) || info.filetype == PHYSFS_FILETYPE_DIRECTORY)
    return -1;
  if (info.filesize >= 0) return int64_t(info.filesize);
  // An entry the zip reader will not open: the open says why (once), and nothing is read.
  cArchiveFile* file = Open(name);
  if (!file) return -1;
  const int64_t length = GetLength(file);
  Close(file);
  return length;
}

int64_t cArchiveSystem::GetFileSize(const cString& name) {
  cArchiveFile* file = Open(name);
  if (!file) return 0;
  const int64_t length = GetLength(file);
  Close(file);
  return length;
}

cString cArchiveSystem::FindFirst(const cString& pattern) {
  m_findList = ListMatches(pattern);
  m_findIndex = 0;
  return m_findList.empty() ? cString() : m_findList[0];
}

std::vector<cString> cArchiveSystem::ListMatches(const cString& pattern) const {
  std::vector<cString> matches;
  std::string folder;
  if (!ToPhysicsName(xGetPathFromFileName(pattern), folder)) return matches;
  std::string resolved;
  if (!PHYSFS_exists(folder.c_str()) && ResolveArchiveCase(*this, folder, resolved))
    folder = resolved;
  const std::string wildcard = xGetFileFromFileName(pattern).ToUTF8();
  for (const std::string& name : xEnumerateFilesWildcard(folder, wildcard, false)) {
    PHYSFS_Stat info;
    const std::string full = folder.empty() ? name : folder + "/" + name;
    if (PHYSFS_stat(full.c_str(), &info) && info.filetype == PHYSFS_FILETYPE_DIRECTORY) continue;
    matches.push_back(cString(name));
  }
  return matches;
}

cString cArchiveSystem::FindNext() {
  if (m_findIndex + 1 >= m_findList.size()) {
    m_findIndex = m_findList.size();
    return cString();
  }
  return m_findList[++m_findIndex];
}

void cArchiveSystem::FindClose() { m_findList.clear(); }
