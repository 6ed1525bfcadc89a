/*
 * Answers the engine's questions about file names and files: splitting and simplifying paths,
 * existence and size, copying, folders and searches. Names are brought to forward slashes first,
 * and the string helpers work on UTF-16 copies. Queries for existence and size go to
 * cArchiveSystem when xIsRelativePath says the name is relative, and otherwise to the plat layer
 * through xToDiskPath. Calls that change the disk skip the archives and go straight to plat. The
 * two shared pieces of state are the language folder source, read when a name is resolved, and the
 * one global search, whose first, next and close calls must agree on where it runs.
 */
#include "foundation/FileSystem.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compat/files/Files.h"
#include "compat/shell/Shell.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/DataFileName.h"
#include "foundation/Debug.h"

namespace {

// File extensions that may have a variant in the platform's sub-folder.
const char16_t* const kPlatformExtensions[] = {u"fx"};

// Null until xSetLanguageFolderSource is called; while it is null, "Language/" names pass through
// unchanged.
xLanguageFolderSource g_languageFolderSource = nullptr;

std::u16string Units(const cString& name) { return xNormalizePathSlash(name).ToWide(); }

// Knows only the forward slash, so callers pass text that has been normalised, usually by Units.
size_t LastSlash(const std::u16string& text) { return text.rfind(u'/'); }

// The disk form of a normalised name's UTF-8 text: a drive prefix dropped, the letter case
// resolved.
std::string DiskPath(std::string text) {
  // Only a single ASCII letter before the colon counts as a drive: "C:/data/a.txt" becomes
  // "/data/a.txt", while "zip:/a" keeps its prefix.
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')))
    text.erase(0, 2);
  return plat::ResolveCase(text);
}

}  // namespace

std::string xToDiskPath(const cString& name) {
  return DiskPath(xNormalizePathSlash(name).ToUTF8());
}

// A cDataFileName had its slashes normalised when it was made, so that pass is not repeated here.
std::string xToDiskPath(const cDataFileName& name) { return DiskPath(name.GetUTF8()); }

namespace {

// The running global search: an archive search, or a disk search with its handle.
struct GlobalSearch {
  // Tells xFindNextFile() and xFindClose() which side holds the search; disk stays null while this
  // is true.
  bool archive = false;
  xFindHandle disk = nullptr;
} g_search;

}  // namespace

// One disk or archive listing, taken whole when the search starts, so files that appear later are
// not seen. The index is that of the name last answered, and equals names.size() once the search
// has run out.
struct cFileSearch {
  std::vector<cString> names;
  size_t index = 0;
};

cString xNormalizePathSlash(const cString& name) {
  // Names mostly use forward slashes already: those are shared, not rebuilt.
  const char16_t* text = name.GetString();
  if (std::find(text, text + name.GetLength(), u'\\') == text + name.GetLength()) return name;
  std::u16string units = name.ToWide();
  for (char16_t& c : units)
    if (c == u'\\') c = u'/';
  return cString(units);
}

cString xNormalizePathSlash(const char16_t* name) {
  ASSERT(name != nullptr, "Invalid filename string passed to xNormalizePathSlash");
  return name ? xNormalizePathSlash(cString(name)) : cString();
}

// Keeps the closing slash, so path and file part join back into the whole: "a/b.txt" gives "a/"
// here and "b.txt" from xGetFileFromFileName. Without a slash the path is empty.
cString xGetPathFromFileName(const cString& name) {
  std::u16string units = Units(name);
  size_t slash = LastSlash(units);
  return slash == std::u16string::npos ? cString() : cString(units.substr(0, slash + 1));
}

cString xGetFileFromFileName(const cString& name) {
  std::u16string units = Units(name);
  size_t slash = LastSlash(units);
  return slash == std::u16string::npos ? cString(units) : cString(units.substr(slash + 1));
}

// Cuts at the last dot of the file part alone, so dots in folder names do not matter:
// "v1.2/save.old.dat" gives "save.old".
cString xGetFileTitleFromFileName(const cString& name) {
  std::u16string file = xGetFileFromFileName(name).ToWide();
  size_t dot = file.rfind(u'.');
  return cString(dot == std::u16string::npos ? file : file.substr(0, dot));
}

cString xGetFileExtension(const cString& name) {
  std::u16string units = Units(name);
  size_t dot = units.rfind(u'.');
  return dot == std::u16string::npos ? cString() : cString(units.substr(dot + 1));
}

cString xGetDirectoryWithoutDrive(const cString& name) {
  std::u16string units = Units(name);
  size_t slash = LastSlash(units);
  if (slash == std::u16string::npos) return cString();
  // A slash is known to exist by now, so the search for the first one cannot fail. "C:/a/b.txt"
  // starts at 2 and gives "/a/".
  size_t start = units.find(u':') != std::u16string::npos ? units.find(u'/') : 0;
  return cString(units.substr(start, slash + 1 - start));
}

cString xGetDirectoryWithoutDriveNoSlash(const cString& name) {
  std::u16string units = xGetDirectoryWithoutDrive(name).ToWide();
  // Text that is not empty ends in a slash here, so one unit is dropped: "/a/" becomes "/a" and
  // "/" becomes empty.
  if (!units.empty()) units.pop_back();
  return cString(units);
}

// Absolute means a leading slash, or a first colon with a slash right after it. "C:/x" is
// therefore absolute, but "C:x" and an empty name count as relative. This answer picks archive or
// disk in the queries below.
bool xIsRelativePath(const cString& name) {
  // Back slashes count as slashes, without making the normalised copy.
  const char16_t* text = name.GetString();
  const char16_t* end = text + name.GetLength();
  auto isSlash = [](char16_t c) { return c == u'/' || c == u'\\'; };
  if (text != end && isSlash(*text)) return false;
  const char16_t* colon = std::find(text, end, u':');
  return !(colon != end && colon + 1 != end && isSlash(colon[1]));
}

bool xIsArchiveRelativeName(const cString& name) {
  const cString path = xNormalizePathSlash(name);
  // A colon anywhere rules the name out, which also catches "C:x", a name xIsRelativePath lets
  // through.
  if (!xIsRelativePath(path) || path.Find(u':') >= 0) return false;
  // Walk the folders: ".." must always have a folder to leave.
  int depth = 0;
  const char16_t* text = path.GetString();
  const int length = path.GetLength();
  // Depth counts the folders entered so far. "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1,
  // 0, -1 and is refused at once. Empty pieces and "." leave the depth alone, so an empty name
  // passes.
  for (int start = 0; start <= length;) {
    int end = start;
    while (end < length && text[end] != u'/') ++end;
    const int size = end - start;
    if (size == 2 && text[start] == u'.' && text[start + 1] == u'.') {
      if (--depth < 0) return false;
    } else if (size > 0 && !(size == 1 && text[start] == u'.')) {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

// Rewrites the folder part in place and leaves the file part as it is, so a last piece of ".."
// without a slash after it stays.
cString xSimplifyPath(const cString& name) {
  std::u16string units = Units(name);
  if (units.empty()) return name;
  size_t slash = LastSlash(units);
  std::u16string folder =
      slash == std::u16string::npos ? std::u16string() : units.substr(0, slash + 1);
  std::u16string file = slash == std::u16string::npos ? units : units.substr(slash + 1);

  // Reads past the end give a zero, so the look-ahead tests below simply fail near the end of the
  // folder text.
  auto at = [&folder](size_t i) { return i < folder.size() ? folder[i] : u'\0'; };
  for (size_t i = 0; i < folder.size();) {
    if (folder[i] != u'.') {
      ++i;
    } else if (i == 0 && at(1) == u'/') {
      folder.erase(0, 2);  // "./" at the start
    } else if (i > 0 && at(i - 1) == u'/' && at(i + 1) == u'/') {
      folder.erase(i, 2);  // "/./" becomes "/"
    } else if (i > 0 && at(i - 1) == u'/' && at(i + 1) == u'.' && at(i + 2) == u'/') {
      // "/../": drop it with the folder before it, when a "/" precedes that folder.
      size_t before = i >= 2 ? folder.rfind(u'/', i - 2) : std::u16string::npos;
      if (before == std::u16string::npos) {
        i += 2;
      } else {
        // For "a/b/../" the dots start at i = 4 and before is 1: five units from index 2 go,
        // leaving "a/". Scanning resumes just after the kept slash, since what follows has moved
        // there.
        folder.erase(before + 1, i + 3 - (before + 1));
        i = before + 1;
      }
    } else {
      ++i;
    }
  }
  if (!folder.empty() && folder[0] == u'/') folder.erase(0, 1);
  return cString(folder + file);
}

bool xFileExists(const cString& name) {
  bool nowhere = false;
  return xFileExists(name, nowhere);
}

// Cleared first because the archive lookup alone can set it; empty and absolute names leave it
// false.
bool xFileExists(const cString& name, bool& nowhere) {
  nowhere = false;
  if (name.IsEmpty()) return false;
  if (xIsRelativePath(name)) return cArchiveSystem::GetInstance()->IsFile(name, &nowhere);
  return plat::IsRegularFile(xToDiskPath(name));
}

void xFilesExist(const cString& first, const cString& second, bool exists[2], bool nowhere[2]) {
  // Two relative names are asked about in a single archive call. If either is empty or absolute,
  // each takes its own route through xFileExists.
  if (!first.IsEmpty() && !second.IsEmpty() && xIsRelativePath(first) && xIsRelativePath(second)) {
    cArchiveSystem::GetInstance()->AreFiles(first, second, exists, nowhere);
    return;
  }
  exists[0] = xFileExists(first, nowhere[0]);
  exists[1] = xFileExists(second, nowhere[1]);
}

// A disk file that cannot be sized reads as 0, the same as an empty one; xFindFileSize keeps the
// two apart with a negative answer.
int64_t xGetFileSize(const cString& name) {
  if (xIsRelativePath(name)) return cArchiveSystem::GetInstance()->GetFileSize(name);
  const int64_t size = plat::RegularFileSize(xToDiskPath(name));
  return size < 0 ? 0 : size;
}

int64_t xFindFileSize(const cString& name) {
  if (name.IsEmpty()) return -1;
  if (xIsRelativePath(name)) return cArchiveSystem::GetInstance()->FindFileSize(name);
  return plat::RegularFileSize(xToDiskPath(name));
}

cString xGetCurrentDirectory() { return cString(plat::CurrentDirectory()); }

// Asking for the folder also creates it, along with the application's own folder above it. The
// application name must be set beforehand, as it becomes part of the path.
cString xGetUserDirectory(const cString& subFolder) {
  const cString appname = xGetApplicationName();
  ASSERT(!appname.IsEmpty(), "Cant get directory without app name");
  std::string documents = plat::DocumentsDirectory();
  if (documents.empty()) documents = plat::CurrentDirectory();  // no home folder at all
  const std::string application = documents + "/" + appname.ToUTF8();
  plat::CreateDirectories(application);
  const std::string full = application + "/" + xNormalizePathSlash(subFolder).ToUTF8();
  plat::CreateDirectories(full);
  return cString(full);
}

void xCreateDirectory(const cString& name) { plat::MakeDirectory(xToDiskPath(name)); }

bool xRemoveDirectory(const cString& name) { return plat::RemoveDirectory(xToDiskPath(name)); }

bool xDeleteFile(const cString& name) {
  // Every result other than Removed answers false, whatever the reason.
  return plat::RemoveFile(xToDiskPath(name)) == plat::RemoveResult::Removed;
}

bool xMoveFile(const cString& from, const cString& to) {
  return plat::MoveFile(xToDiskPath(from), xToDiskPath(to));
}

bool xCopyFile(const cString& from, const cString& to) {
  return plat::CopyFile(xToDiskPath(from), xToDiskPath(to));
}

uint32_t xGetDiskFreeBytes(const cString& root) {
  return static_cast<uint32_t>(plat::DiskFreeBytes(xToDiskPath(root)));
}

uint32_t xGetDiskTotalBytes(const cString& root) {
  return static_cast<uint32_t>(plat::DiskTotalBytes(xToDiskPath(root)));
}

int xGetDriveType(char16_t) { return 0; }

char16_t xFindFileOnDrives(const cString&, int) { return 0; }

bool xMatchFileName(const cString& name, const cString& pattern) {
  return plat::WildcardMatch(name.ToUTF8(), pattern.ToUTF8(), true);
}

namespace {

// A handle over the names found, or none when there are none.
cString StartSearch(std::vector<cString> names, xFindHandle& handle) {
  // The old value is overwritten, not freed, so a caller reusing a handle closes it first. A
  // handle is made only when there is a name to hold, and the caller then owns it until
  // xFindClose.
  handle = nullptr;
  if (names.empty()) return cString();
  handle = new cFileSearch;
  handle->names = std::move(names);
  return handle->names[0];
}

}  // namespace

cString xFindFirstFile(const cString& pattern, xFindHandle& handle) {
  const cString normal = xNormalizePathSlash(pattern);
  const std::string folder = xToDiskPath(xGetPathFromFileName(normal));
  std::vector<cString> names;
  for (const std::string& name :
       plat::ListFiles(folder.empty() ? "." : folder, xGetFileFromFileName(normal).ToUTF8()))
    names.push_back(cString(name));
  return StartSearch(std::move(names), handle);
}

cString xFindFirstArchiveFile(const cString& pattern, xFindHandle& handle) {
  return StartSearch(cArchiveSystem::GetInstance()->ListMatches(pattern), handle);
}

// The first name was already answered when the search began, so the index moves before it is read.
// With two names, the first call answers names[1]; the next sets the index to 2 and answers empty,
// as do later ones.
cString xFindNextFile(xFindHandle handle) {
  if (!handle || handle->index + 1 >= handle->names.size()) {
    if (handle) handle->index = handle->names.size();
    return cString();
  }
  return handle->names[++handle->index];
}

void xFindClose(xFindHandle& handle) {
  delete handle;
  // The caller's handle is cleared too, so closing it again does nothing.
  handle = nullptr;
}

cString xFindFirstFile(const cString& pattern) {
  // There is one global search, so a new one ends the old and frees its handle before g_search is
  // set again.
  xFindClose();
  if (xIsRelativePath(pattern)) {
    g_search.archive = true;
    return cArchiveSystem::GetInstance()->FindFirst(pattern);
  }
  return xFindFirstFile(pattern, g_search.disk);
}

cString xFindNextFile() {
  if (g_search.archive) return cArchiveSystem::GetInstance()->FindNext();
  return xFindNextFile(g_search.disk);
}

void xFindClose() {
  // When no archive system exists there is no search in it to end, but the flag below is still
  // cleared so that later calls do not go there.
  if (g_search.archive && cArchiveSystem::HasInstance()) cArchiveSystem::GetInstance()->FindClose();
  g_search.archive = false;
  xFindClose(g_search.disk);
}

// The function is kept, not its answer: it is called for each "Language/" name, so a changed
// folder applies from the next name resolved.
void xSetLanguageFolderSource(xLanguageFolderSource source) { g_languageFolderSource = source; }

cString xResolvePlatformFileName(const cString& name) {
  return xResolveNormalizedPlatformFileName(xNormalizePathSlash(name));
}

cString xResolveNormalizedPlatformFileName(const cString& normal) {
  std::u16string units = normal.ToWide();
  size_t language = units.find(u"Language/");
  if ((language == 0 || language == 1) && g_languageFolderSource) {
    // The 8 skips "Language" but keeps its slash: with a source answering "French",
    // "Language/menu.txt" becomes "French/menu.txt". When the match is at index 1, the character
    // before it, such as a leading slash, is dropped as well.
    units = g_languageFolderSource().ToWide() + units.substr(language + 8);
  }
  const cString resolved(units);
  const size_t dot = units.rfind(u'.');
  if (dot == std::u16string::npos) return resolved;
  const std::u16string extension = units.substr(dot + 1);
  for (const char16_t* platformExtension : kPlatformExtensions) {
    // The comparison is exact, so "fx" matches and "FX" does not.
    if (extension != platformExtension) continue;
    // The language folder may bring back slashes of its own.
    std::u16string path = units;
    std::replace(path.begin(), path.end(), u'\\', u'/');
    const size_t slash = LastSlash(path);
    const size_t file = slash == std::u16string::npos ? 0 : slash + 1;
    const cString candidate(path.substr(0, file) + xGetPlatformName().ToWide() + u"/" +
                            path.substr(file));
    // The variant sits in a folder named after the platform beside the file: "shaders/water.fx" is
    // tried as "shaders/", the platform name, then "/water.fx". It is used only if it exists;
    // otherwise the plain name is answered, without a check that it exists.
    if (xFileExists(candidate)) return candidate;
  }
  return resolved;
}
