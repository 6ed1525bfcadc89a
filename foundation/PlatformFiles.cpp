/*
 * Provides file operations over POSIX calls for paths whose letter case may differ from the names
 * on disk. Queries, listings, copies and moves first pass their paths through ResolveCase, which
 * corrects one component at a time by scanning folders. Failures come back as false, zero or an
 * empty result rather than as exceptions thrown here. CopyFile builds its result under a temporary
 * name, and MoveFile falls back on it when a rename cannot cross file systems.
 */
#include "foundation/PlatformFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace plat {
namespace {

// Folds only A to Z; the bytes of accented UTF-8 letters must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return FoldAscii(x) < FoldAscii(y); });
}

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` that equals `name` without regard to case; the first
// in name order when several do.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // readdir gives no fixed order, so the smallest match is kept to make the choice repeatable:
    // for "DATA", "Data" wins over "data".
    if (SameIgnoringCase(candidate, name) && (!any || candidate < found)) {
      found = candidate;
      any = true;
    }
  }
  closedir(dir);
  return any;
}

}  // namespace

bool WildcardMatch(const std::string& name, const std::string& pattern, bool ignoreCase) {
  // Matches names without a dot too, which the general matching below would refuse.
  if (pattern == "*.*") return true;
  auto same = [ignoreCase](char a, char b) {
    return ignoreCase ? FoldAscii(a) == FoldAscii(b) : a == b;
  };
  // Greedy match with one back-track point: linear in practice, never
  // exponential however many stars the pattern holds.
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      // Lets the last star swallow one more character and retries. For "abcb" against "a*b", the
      // star first takes nothing, then "b", then "bc", after which the final "b" matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything left besides stars still needs a character: "ab" does not match "ab?".
  return p == pattern.size();
}

// With only "/data" on disk, "/Data/New.txt" becomes "/data/New.txt": the folder is corrected and
// the missing last part is kept, so a file about to be created lands in the right folder.
std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string resolved;
  size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  bool lost = false;  // a component was not found: keep the rest as given
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    std::string candidate = resolved + part;
    // Empty parts, "." and ".." are copied unchanged. After one component is lost, deeper ones are
    // not looked up.
    if (!lost && !part.empty() && part != "." && part != ".." && !Exists(candidate)) {
      std::string found;
      if (FindIgnoringCase(resolved, part, found))
        candidate = resolved + found;
      else
        lost = true;
    }
    resolved = candidate;
    if (slash < path.size()) resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(ResolveCase(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(ResolveCase(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns bare names without the folder, sorted because readdir order is arbitrary. A folder that
// cannot be opened gives an empty list.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::string where = ResolveCase(folder.empty() ? "." : folder);
  DIR* dir = opendir(where.c_str());
  if (!dir) return names;
  if (where.back() != '/') where += '/';
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !WildcardMatch(name, pattern, true)) continue;
    struct stat info;
    // stat follows links, so a link to a regular file is listed.
    if (stat((where + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (!getcwd(&buffer[0], buffer.size())) return {};
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// Changes the directory for the whole process, and with it the meaning of relative paths in every
// thread.
bool SetCurrentDirectory(const std::string& path) { return chdir(ResolveCase(path).c_str()) == 0; }

bool CopyFile(const std::string& from, const std::string& to) {
  int in = open(ResolveCase(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string target = ResolveCase(to);
  // The temporary file sits beside the target, so the final rename stays on one file system and
  // replaces the target in a single step. Until then an existing target is untouched.
  std::string temporary = target + ".copying";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      // write may take only part of the data: after 40000 of 65536 bytes, the next pass sends the
      // remaining 25536.
      ssize_t w = write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += ok ? w : 0;
    }
  }
  close(in);
  // close can report a delayed write error, so its result counts before the rename.
  if (out >= 0 && close(out) != 0) ok = false;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok && out >= 0) unlink(temporary.c_str());
  return ok;
}

bool MoveFile(const std::string& from, const std::string& to) {
  std::string source = ResolveCase(from);
  std::string target = ResolveCase(to);
  if (Exists(target)) return false;  // a move never replaces a file
  if (rename(source.c_str(), target.c_str()) == 0) return true;
  // EXDEV means the two paths lie on different file systems; only then is the file copied and the
  // source deleted. If the deletion fails, the result is false and both files remain.
  if (errno != EXDEV) return false;
  return CopyFile(source, target) && unlink(source.c_str()) == 0;
}

uint64_t DiskFreeBytes(const std::string& path) {
  struct statvfs info;
  if (statvfs(ResolveCase(path).c_str(), &info) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Widening first
  // keeps the product in 64 bits.
  return uint64_t(info.f_bavail) * info.f_frsize;
}

uint64_t DiskTotalBytes(const std::string& path) {
  struct statvfs info;
  if (statvfs(ResolveCase(path).c_str(), &info) != 0) return 0;
  return uint64_t(info.f_blocks) * info.f_frsize;
}

}  // namespace plat
