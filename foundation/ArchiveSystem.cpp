#include "foundation/ArchiveSystem.h"

#include <physfs.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "compat/files/Files.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Logger.h"

namespace {

std::atomic<unsigned> g_generation{0};

const char* LastPhysicsError() {
  const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  return text ? text : "unknown error";
}

void LogPhysicsError() { xGetLogger().Print(u"%s", cString(LastPhysicsError()).GetString()); }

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

// The names as the search path's entries spell them, when only the letter case
// differs; found[i] false when some part of names[i] matches nothing in any case
// (the search stops at that part). The names share their folder (all but the last
// part), which is resolved once, and the folder is listed once for every last part
// it is asked about. The caller has found each name as given missing, or could not
// open it: a last part is looked for in its folder, and one that is there as given
// (a name that exists but did not open) resolves to itself.
void ResolveArchiveCase(const std::string* names, size_t count, std::string* resolved,
                        bool* found) {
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
    PHYSFS_enumerate(folder.c_str(), MatchCase, &match);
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
  if (listedCount == 1) {
    PHYSFS_enumerate(folder.c_str(), MatchCase, listed);
  } else if (listedCount > 1) {
    CaseMatches all{listed, listedCount};
    PHYSFS_enumerate(folder.c_str(), MatchCases, &all);
  }
  for (size_t k = 0; k < listedCount; ++k) {
    const CaseMatch& match = listed[k];
    const size_t i = listedName[k];
    if (match.exact && match.stopAtExact) continue;  // the name as given
    found[i] = match.found;
    if (match.found) resolved[i] = folder.empty() ? match.first : folder + "/" + match.first;
  }
}

bool ResolveArchiveCase(const std::string& name, std::string& resolved) {
  bool found = false;
  ResolveArchiveCase(&name, 1, &resolved, &found);
  return found;
}

// Stats a name on the search path, in another letter case when it is missing as
// given; false when it is missing in every case (`nowhere` then set, when given).
bool StatArchiveName(const std::string& name, PHYSFS_Stat& info, bool* nowhere = nullptr) {
  if (PHYSFS_stat(name.c_str(), &info)) return true;
  std::string resolved;
  if (!ResolveArchiveCase(name, resolved)) {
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
  std::vector<std::string> names;
  char** entries = PHYSFS_enumerateFiles(folder.c_str());
  for (char** entry = entries; entry && *entry; ++entry)
    if (plat::WildcardMatch(*entry, wildcard, !caseSensitive)) names.push_back(*entry);
  PHYSFS_freeList(entries);
  return names;
}

cArchiveSystem::cArchiveSystem() {
  if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
  cString base = xGetCurrentDirectory();
  if (!base.IsEmpty()) {
    base = xNormalizePathSlash(base);
    if (base[base.GetLength() - 1] != u'/') base += u'/';
    bool result = AddSearchPath(base, false);
    ASSERT(result, "Couldnt add base path to archive system");
  }
}

cArchiveSystem::~cArchiveSystem() {
  ++g_generation;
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
  return PHYSFS_mount(MountName(name).c_str(), nullptr, atEnd ? 1 : 0) != 0;
}

bool cArchiveSystem::RemoveSearchPath(const cString& name) {
  return PHYSFS_unmount(MountName(name).c_str()) != 0;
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

bool cArchiveSystem::ToPhysicsName(const cString& name, std::string& physicsName) {
  const bool relative = xIsRelativePath(name);
  ASSERT(relative, "Archive system does not support absolute paths");
  if (!relative) return false;
  const std::string text = name.ToUTF8();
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

cArchiveFile* cArchiveSystem::Open(const cString& name) {
  std::string physicsName;
  if (!ToPhysicsName(name, physicsName) || physicsName.empty()) return nullptr;
  // Names are mostly spelt as the files are: the name as given is opened at
  // once, and only a name that did not open is looked for in other letter cases.
  PHYSFS_File* file = PHYSFS_openRead(physicsName.c_str());
  if (!file) {
    std::string resolved;
    if (!ResolveArchiveCase(physicsName, resolved) || resolved == physicsName) return nullptr;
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
  PHYSFS_sint64 read = PHYSFS_readBytes(file, buffer, static_cast<PHYSFS_uint64>(count));
  return read < 0 ? -1 : static_cast<int>(read);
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
  return StatArchiveName(physicsName, info);
}

bool cArchiveSystem::IsDirectory(const cString& name) {
  std::string physicsName;
  if (name.IsEmpty() || !ToPhysicsName(name, physicsName)) return false;
  PHYSFS_Stat info;
  return StatArchiveName(physicsName, info) && info.filetype == PHYSFS_FILETYPE_DIRECTORY;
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
  return StatArchiveName(physicsName, info, nowhere) &&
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
    ResolveArchiveCase(physicsNames, 2, resolved, found);
  } else {
    for (int i = 0; i < 2; ++i)
      if (asked[i]) found[i] = ResolveArchiveCase(physicsNames[i], resolved[i]);
  }
  for (int i = 0; i < 2; ++i) {
    if (!asked[i]) continue;
    nowhere[i] = !found[i];
    files[i] = found[i] && PHYSFS_stat(resolved[i].c_str(), &info[i]) &&
               info[i].filetype != PHYSFS_FILETYPE_DIRECTORY;
  }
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
  if (!PHYSFS_exists(folder.c_str()) && ResolveArchiveCase(folder, resolved)) folder = resolved;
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
