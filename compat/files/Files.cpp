/*
 * Wraps POSIX file calls for callers whose paths may differ in case from the names on disk.
 * ResolveCase does that matching, and only some functions go through it; others, such as
 * DiskFile::Open and RemoveFile, take the path exactly as given. DiskFile is an open file held
 * under an advisory lock. ReplacementFile writes a temporary beside the target and renames it into
 * place, in the order Begin, Write, Commit; CopyFile and ReplaceFile build on it. The temporary's
 * name carries the writer's process id, by which RemoveAbandonedTemporaries tells leftovers from
 * files in use.
 */
#include "compat/files/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace plat {
namespace {

// A write past the process's file-size limit raises SIGXFSZ, whose default
// action ends the process. Ignored from start-up on, the write fails with
// EFBIG instead and the caller reports it.
[[maybe_unused]] const bool g_fileSizeSignalIgnored = [] {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGXFSZ, &action, nullptr) == 0;
}();

// Begin builds names with this marker and RemoveAbandonedTemporaries searches for it, so both must
// keep using the same one.
const char kTemporaryMarker[] = ".tmp.";

// Folds ASCII letters only: 'A' is 65 and becomes 97, 'a'. Bytes of multi-byte UTF-8 characters
// stay as they are, so accented letters still differ by case.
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

bool Exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `folder` that equals `name` without regard to case; the first
// in name order when several do.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = readdir(dir)) {
    // Only names of the same length can match: no copy of the others.
    if (std::strlen(entry->d_name) != name.size()) continue;
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // readdir promises no order, so the smallest name by byte value is kept: of "Readme" and
    // "README", the latter wins because 'E' sorts before 'e'.
    if (SameIgnoringCase(candidate, name) && (!any || candidate < found)) {
      found = candidate;
      any = true;
    }
  }
  closedir(dir);
  return any;
}

// Goes on after short writes and interrupted calls until everything is written. On failure errno
// holds the cause, which ReplacementFile::Fail turns into text.
bool WriteAll(int fd, const void* bytes, size_t count) {
  const char* data = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(fd, data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so one is supplied; otherwise the caller would report
      // a stale error.
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    count -= size_t(written);
  }
  return true;
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".", so the result can be opened as a
// folder.
std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The permission bits new files get: the mask read from the kernel's view of
// the process (umask itself cannot be read without changing it).
mode_t ProcessMask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") != 0) continue;
    // The value is octal: "0022" after the label becomes 022. strtoul skips the white space before
    // it.
    return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  return 022;
}

bool ParsePid(const std::string& text, pid_t& pid) {
  // Nine digits at most keep the value within 999999999, which fits a 32-bit pid_t. Zero is
  // refused at the end, since kill with pid 0 addresses the caller's whole process group.
  if (text.empty() || text.size() > 9) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pid = pid_t(value);
  return value > 0;
}

}  // namespace

bool WildcardMatch(const std::string& name, const std::string& pattern, bool ignoreCase) {
  // This pattern matches names without a dot too, which the general match below would refuse.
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
      // On a mismatch the latest star takes one more character. For "abcbd" against "a*bd", the
      // star first takes nothing and 'd' fails on 'c'; it then grows to "b" and to "bc", after
      // which "bd" matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  // Built in place, part by part: a name of many parts costs its length, not its length
  // times its parts.
  std::string resolved;
  resolved.reserve(path.size());
  size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  // The bound includes the size, so a trailing slash gives one last empty part, which passes
  // through unchanged.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    // Length of the part already resolved, slash included. It cuts out the folder to search and
    // marks where the found name replaces the given one; both names have the same length.
    const size_t folder = resolved.size();
    const size_t length = slash - start;
    const char* part = path.data() + start;
    resolved.append(part, length);
    const bool dots = length == 0 || (length == 1 && part[0] == '.') ||
                      (length == 2 && part[0] == '.' && part[1] == '.');
    // The whole path as given is known to be missing: no second look.
    if (!dots && (resolved == path || !Exists(resolved))) {
      std::string found;
      if (!FindIgnoringCase(resolved.substr(0, folder), std::string(part, length), found)) {
        // A part that matches nothing: the rest is kept as given.
        resolved.append(path, slash, std::string::npos);
        return resolved;
      }
      resolved.replace(folder, length, found);
    }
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

// Takes the path as given, without ResolveCase. -1 stands for a missing file and for anything not
// a regular file, so 0 always means an empty file.
int64_t RegularFileSize(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return int64_t(info.st_size);
}

namespace {
FileIdentity IdentityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = uint64_t(info.st_dev);
  identity.inode = uint64_t(info.st_ino);
  identity.length = int64_t(info.st_size);
  // Seconds and nanoseconds join in one number: 2 s and 5 ns give 2000000005.
  identity.writtenNanoseconds =
      int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec);
  return identity;
}
}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = IdentityOf(info);
  return true;
}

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
    // stat follows links, so a link to a regular file is listed, unlike in ListFolderWithoutLinks.
    // An unreadable folder gives the same empty list as one without matches.
    if (stat((where + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

bool ListFolderWithoutLinks(const std::string& root, const std::string& relative,
                            std::vector<std::string>& names) {
  names.clear();
  std::string path = root.empty() ? std::string(".") : root;
  for (size_t start = 0; start < relative.size();) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (path.back() != '/') path += '/';
    path.append(relative, start, slash - start);
    start = slash + 1;
    struct stat info;
    // Each part of `relative` is checked as it is added, so a link midway is refused as well as
    // one at the end. The root is not checked and may itself be a link.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  if (path.back() != '/') path += '/';
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool link = entry->d_type == DT_LNK;
    // Some file systems do not report the type, so lstat has to find it. An entry that cannot be
    // examined is treated as a link and left out.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      link = lstat((path + name).c_str(), &info) != 0 || S_ISLNK(info.st_mode);
    }
    if (!link) names.emplace_back(name);
  }
  closedir(dir);
  return true;
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  // A failure, including a path too long for the buffer, gives an empty string.
  if (!getcwd(&buffer[0], buffer.size())) return {};
  buffer.resize(buffer.find('\0'));
  return buffer;
}

bool SetCurrentDirectory(const std::string& path) { return chdir(ResolveCase(path).c_str()) == 0; }

bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

bool RemoveDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

RemoveResult RemoveFile(const std::string& path, std::string* error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return RemoveResult::Missing;
  // ENOENT here means the file vanished after the check above; it is gone as wanted, so that
  // counts as removed.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return RemoveResult::Removed;
  if (error) *error = std::strerror(errno);
  return RemoveResult::Failed;
}

bool CopyFile(const std::string& from, const std::string& to) {
  const int in = open(ResolveCase(from).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The target is untouched until Commit. If reading or writing fails, the destructor deletes the
  // temporary.
  ReplacementFile out(ResolveCase(to));
  bool ok = out.Begin();
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = out.Write(buffer, size_t(n));
  }
  close(in);
  return ok && out.Commit();
}

bool MoveFile(const std::string& from, const std::string& to) {
  std::string source = ResolveCase(from);
  std::string target = ResolveCase(to);
  if (Exists(target)) return false;  // a move never replaces a file
  if (rename(source.c_str(), target.c_str()) == 0) return true;
  // rename cannot cross file systems and says so with EXDEV. Only then is the file copied, and the
  // source is unlinked after the copy has been committed.
  if (errno != EXDEV) return false;
  return CopyFile(source, target) && unlink(source.c_str()) == 0;
}

uint64_t DiskFreeBytes(const std::string& path) {
  struct statvfs info;
  if (statvfs(ResolveCase(path).c_str(), &info) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000. A failed query also gives 0.
  return uint64_t(info.f_bavail) * info.f_frsize;
}

uint64_t DiskTotalBytes(const std::string& path) {
  struct statvfs info;
  if (statvfs(ResolveCase(path).c_str(), &info) != 0) return 0;
  return uint64_t(info.f_blocks) * info.f_frsize;
}

DiskFile::~DiskFile() { Close(); }

bool DiskFile::Open(const std::string& path, Mode mode) {
  Close();
  // Without O_CLOEXEC a program started by this process would inherit the descriptor, and with it
  // the lock, which would then outlast Close.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWrite:
    // Append does not use O_APPEND: it only starts at the end, and a later Seek moves where the
    // next write goes.
    case Mode::Append:
      flags |= O_RDWR | O_CREAT;
      break;
    case Mode::Write:
      flags |= O_WRONLY | O_CREAT;
      break;
  }
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat info;
  // Folders cannot be opened as files; the sharing rules come next: readers
  // share, writers hold the file alone.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      flock(fd, (mode == Mode::Read ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  // Emptied only once the file is held, so a refused open never destroys it.
  if ((mode == Mode::Write && ftruncate(fd, 0) != 0) ||
      (mode == Mode::Append && lseek(fd, 0, SEEK_END) < 0)) {
    close(fd);
    return false;
  }
  m_handle = fd;
  return true;
}

// Closing also releases the lock. The handle becomes -1, so a second call does nothing.
void DiskFile::Close() {
  if (m_handle >= 0) close(m_handle);
  m_handle = -1;
}

// Reads until `count` bytes are there, so a smaller result means the end of the file. An error
// gives -1 even if some bytes were already read.
int64_t DiskFile::Read(void* buffer, size_t count) {
  if (m_handle < 0) return -1;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = read(m_handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

bool DiskFile::Write(const void* buffer, size_t count) {
  return m_handle >= 0 && WriteAll(m_handle, buffer, count);
}

int64_t DiskFile::Tell() const {
  if (m_handle < 0) return -1;
  const off_t position = lseek(m_handle, 0, SEEK_CUR);
  return position < 0 ? -1 : int64_t(position);
}

// Origins 0, 1 and 2 count from the start, the current position and the end: in a file of 100
// bytes, Seek(-4, 2) goes to 96.
bool DiskFile::Seek(int64_t offset, int origin) {
  if (m_handle < 0 || origin < 0 || origin > 2) return false;
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return lseek(m_handle, off_t(offset), whence) >= 0;
}

int64_t DiskFile::Length() const {
  struct stat info;
  if (m_handle < 0 || fstat(m_handle, &info) != 0) return -1;
  return int64_t(info.st_size);
}

bool DiskFile::Identify(FileIdentity& identity) const {
  struct stat info;
  // Asks the handle, not the path, so the answer is about the open file even if another has since
  // taken its name.
  if (m_handle < 0 || fstat(m_handle, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = IdentityOf(info);
  return true;
}

ReplacementFile::ReplacementFile(const std::string& target) : m_target(target) {}

ReplacementFile::~ReplacementFile() { Abandon(); }

// Keeps the error text, deletes the temporary and returns false, so callers can end with it in one
// expression.
bool ReplacementFile::Fail(const std::string& what) {
  m_error = what + ": " + std::strerror(errno);
  Abandon();
  return false;
}

bool ReplacementFile::Begin(bool shared) {
  Abandon();
  m_committed = false;
  m_error.clear();
  // The temporary lies in the target's folder, so the rename in Commit normally stays on one file
  // system. Process 1234 writing "save.dat" starts from "save.dat.tmp.1234.XXXXXX", and mkostemp
  // fills in the X's.
  std::string pattern = m_target + kTemporaryMarker + std::to_string(getpid()) + ".XXXXXX";
  const int fd = mkostemp(&pattern[0], O_CLOEXEC);
  if (fd < 0) {
    m_error = "cannot create a temporary file for " + m_target + ": " + std::strerror(errno);
    return false;
  }
  m_handle = fd;
  m_temporary = pattern;
  // mkostemp makes files readable by their owner only. Sharing applies the usual mask: 022 leaves
  // 0644, 077 leaves 0600.
  if (shared && fchmod(fd, 0644 & ~ProcessMask()) != 0) return Fail("cannot share " + m_temporary);
  return true;
}

bool ReplacementFile::Write(const void* bytes, size_t count) {
  if (m_handle < 0) {
    errno = EBADF;
    return Fail("cannot write " + m_target);
  }
  return WriteAll(m_handle, bytes, count) || Fail("cannot write " + m_temporary);
}

bool ReplacementFile::Finish() {
  if (m_handle < 0) {
    if (!m_temporary.empty()) return true;  // finished before
    errno = EBADF;
    return Fail("cannot write " + m_target);
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (fsync(m_handle) != 0) return Fail("cannot flush " + m_temporary);
  const int closed = close(m_handle);
  // Cleared before the result is checked: Fail calls Abandon, which would otherwise close the same
  // descriptor again.
  m_handle = -1;
  if (closed != 0) return Fail("cannot close " + m_temporary);
  return true;
}

bool ReplacementFile::Commit() {
  if (!Finish()) return false;
  // rename swaps the name in one step, so a reader opening the target finds either the old
  // contents or the new.
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return Fail("cannot replace " + m_target);
  m_committed = true;
  m_temporary.clear();
  // Make the rename itself durable.
  const int folder = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    // The result is not checked: the target has already been replaced, so Commit reports success
    // either way.
    fsync(folder);
    close(folder);
  }
  return true;
}

void ReplacementFile::Abandon() {
  // close and unlink may change errno, so the value from before the clean-up is put back for the
  // caller.
  const int saved = errno;
  if (m_handle >= 0) close(m_handle);
  m_handle = -1;
  if (!m_committed && !m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
  errno = saved;
}

bool ReplaceFile(const std::string& target, const void* bytes, size_t count, std::string* error) {
  ReplacementFile file(target);
  const bool ok = file.Begin() && file.Write(bytes, count) && file.Commit();
  if (!ok && error) *error = file.Error();
  return ok;
}

void RemoveAbandonedTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const size_t slash = target.rfind('/');
  const std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) + kTemporaryMarker;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // The writer's process id, then (for all but the oldest writers) a dot
    // and the random part.
    const std::string rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    pid_t pid = 0;
    // From "1234.Ab3xYz" the text before the dot gives 1234; without a dot the whole rest is
    // tried. A name with no valid process id there is left alone.
    if (!ParsePid(rest.substr(0, dot), pid)) continue;
    // Signal 0 sends nothing and only tests for the process. ESRCH means it no longer exists;
    // other errors, such as EPERM for another user's process, leave the file in place.
    if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
      unlink((folder + "/" + name).c_str());
  }
  closedir(dir);
}

std::FILE* OpenPipe(const char* command, const char* mode) { return popen(command, mode); }

// Gives pclose's wait status, not the bare exit code, and -1 for a null pipe, which pclose must
// not be given.
int ClosePipe(std::FILE* pipe) { return pipe ? pclose(pipe) : -1; }

}  // namespace plat
