#pragma once
// The file-system calls the engine's file layer makes of the operating system,
// on POSIX, with names as UTF-8 text. Data made on Windows names files in any
// letter case, so every lookup here falls back to a case-insensitive match of
// each path component when the exact name is missing.

#include <cstdint>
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

// The regular files of a folder whose names match the pattern (see
// WildcardMatch, case ignored), sorted by name without regard to case. The
// folder is found case-insensitively. Empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);

// The process's current folder, or empty.
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// Copies a file (replacing the target) through a temporary file beside it.
bool CopyFile(const std::string& from, const std::string& to);
// Renames a file; across file systems it copies and then deletes the source.
bool MoveFile(const std::string& from, const std::string& to);

// Free and total bytes of the file system holding `path` (0 on failure).
uint64_t DiskFreeBytes(const std::string& path);
uint64_t DiskTotalBytes(const std::string& path);

}  // namespace plat
