#pragma once
// The file-system calls the engine's file layer makes of the operating system,
// on POSIX, with names as UTF-8 text. Data made on Windows names files in any
// letter case, so every lookup here falls back to a case-insensitive match of
// each path component when the exact name is missing.
//
// Standard types only; no engine headers. Failures are return values, never
// exceptions.
//
// Writes never end the process: a program linking this layer ignores the
// file-size-limit signal (SIGXFSZ) from start-up on, so a write beyond the
// limit fails with an error like any other failed write.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// True when `name` matches `pattern`, where "*" stands for any run of
// characters and "?" for one. With `ignoreCase` ASCII letters match in either
// case. The pattern "*.*" matches every name, dotted or not, as Windows
// searches do.
bool WildcardMatch(const std::string& name, const std::string& pattern, bool ignoreCase);

// The path as it is spelled on the disk: each component that does not exist
// under its exact name is replaced by the first entry of its folder (in name
// order) that equals it without regard to case. Components after the first
// one that cannot be found at all are kept as given. Relative paths are
// resolved from the current folder and stay relative.
std::string ResolveCase(const std::string& path);

bool IsRegularFile(const std::string& path);  // after ResolveCase
bool IsDirectory(const std::string& path);    // after ResolveCase
// The size of a regular file (the path taken as given); -1 for anything else.
int64_t RegularFileSize(const std::string& path);

// What tells one file on the disk from another: another file put in its place (renamed
// over its path), or the same file written again, has another identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t length = -1;
  int64_t writtenNanoseconds = 0;  // when it was last written
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && length == other.length &&
           writtenNanoseconds == other.writtenNanoseconds;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// The identity of the regular file at the path (taken as given); false for anything else.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// The regular files of a folder whose names match the pattern (see
// WildcardMatch, case ignored), sorted by name without regard to case. The
// folder is found case-insensitively. Empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);

// The names in the folder `relative` (components joined by "/", empty for `root`
// itself) below the folder `root`, of entries of every kind but symbolic links ("." and
// ".." left out), in no particular order: a folder listed as a search path that refuses
// links lists it. False, with no names, when `relative` names no folder or passes
// through a link.
bool ListFolderWithoutLinks(const std::string& root, const std::string& relative,
                            std::vector<std::string>& names);

// The process's current folder, or empty.
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// One folder (its parent must exist); true when it was made.
bool MakeDirectory(const std::string& path);
// An empty folder; true when it was removed.
bool RemoveDirectory(const std::string& path);

// Removes a regular file (the path taken as given): Removed, Missing when no
// regular file of that name existed, or Failed when the file is still there
// (`error` then says why).
enum class RemoveResult { Removed, Missing, Failed };
RemoveResult RemoveFile(const std::string& path, std::string* error = nullptr);

// Copies a file (replacing the target) through a temporary file beside it.
bool CopyFile(const std::string& from, const std::string& to);
// Renames a file; across file systems it copies and then deletes the source.
bool MoveFile(const std::string& from, const std::string& to);

// Free and total bytes of the file system holding `path` (0 on failure).
uint64_t DiskFreeBytes(const std::string& path);
uint64_t DiskTotalBytes(const std::string& path);

// One open disk file. Readers share a file, a writer holds it alone: an open
// that would break either rule fails at once instead of waiting. Folders are
// never opened as files.
class DiskFile {
 public:
  enum class Mode {
    Read,       // existing file, reading
    ReadWrite,  // created when missing, kept as it is
    Write,      // created when missing, emptied once it is held
    Append,     // created when missing, positioned at its end
  };

  DiskFile() = default;
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool Open(const std::string& path, Mode mode);  // the path taken as given
  void Close();
  bool IsOpen() const { return m_handle >= 0; }

  // The bytes read, fewer only at the end of the file; -1 on an error.
  int64_t Read(void* buffer, size_t count);
  // All bytes written, or false (some may have been written).
  bool Write(const void* buffer, size_t count);
  // The position, or -1.
  int64_t Tell() const;
  // origin 0 from the start, 1 from the position, 2 from the end.
  bool Seek(int64_t offset, int origin);
  // The file's length, or -1.
  int64_t Length() const;
  // The identity of the file held open (see FileIdentity); false when none is.
  bool Identify(FileIdentity& identity) const;

 private:
  int m_handle = -1;
};

// A new version of a file, written beside it and renamed over it once
// complete: the old file stays until then, and a failed or abandoned write
// leaves no trace. Each writer gets a temporary name no other writer uses
// (the target's name, ".tmp.", the process id, "." and six random
// characters), so writers of one file, in one process or several, never
// disturb each other: each rename replaces the whole file.
class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& target);
  ~ReplacementFile();  // abandons an uncommitted file
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file (permissions 0644 less the process's mask
  // when `shared`, else 0600).
  bool Begin(bool shared = true);
  bool Write(const void* bytes, size_t count);
  // Forces the contents to the disk and closes the temporary file.
  bool Finish();
  // Finishes when needed, renames the temporary file over the target and
  // makes the rename durable.
  bool Commit();
  // Closes and removes the temporary file (nothing once committed).
  void Abandon();

  const std::string& Target() const { return m_target; }
  const std::string& TemporaryName() const { return m_temporary; }
  // What the last failed step could not do, with the system's reason.
  const std::string& Error() const { return m_error; }

 private:
  bool Fail(const std::string& what);

  std::string m_target;
  std::string m_temporary;
  std::string m_error;
  int m_handle = -1;
  bool m_committed = false;
};

// Writes the whole file through a ReplacementFile; on failure `error` says
// which step failed and why.
bool ReplaceFile(const std::string& target, const void* bytes, size_t count,
                 std::string* error = nullptr);

// Removes the temporary files that writers of `target` left behind when
// their process ended before the rename (never those of a live process).
void RemoveAbandonedTemporaries(const std::string& target);

// A pipe to or from a shell command, as the C library's streams see it
// (mode "r" or "w"); null when it cannot be started. Closed by ClosePipe,
// which gives the command's status, or -1.
std::FILE* OpenPipe(const char* command, const char* mode);
int ClosePipe(std::FILE* pipe);

}  // namespace plat
