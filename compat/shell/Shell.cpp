/*
 * Finds the user's documents folder and the running executable, and creates folders.
 * DocumentsDirectory goes through its sources in turn until one gives a path that is not empty,
 * then trims and creates it. Nothing is cached, so each call reads the environment again, and the
 * user-dirs file when no variable decides.
 */
#include "compat/shell/Shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace plat {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  std::string home = Environment("HOME");
  if (!home.empty()) {
    return home;
  }
  // Used when HOME is unset or empty. The entry is in storage the C library may reuse, so the path
  // is copied out at once.
  if (const passwd* entry = getpwuid(getuid())) {
    if (entry->pw_dir) {
      return entry->pw_dir;
    }
  }
  return std::string();
}

std::string WithoutFinalSlash(std::string path) {
  // The size test keeps the root folder: "/home/a//" becomes "/home/a", but "/" stays.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The value of XDG_DOCUMENTS_DIR in the user-dirs file: a quoted path that may start
// with $HOME. Relative paths are not allowed there and are ignored.
std::string UserDirsDocuments(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (home.empty()) {
      return std::string();
    }
    config = home + "/.config";
  }
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(file, line)) {
    // The key must start the line, so commented or indented entries do not count. A file that
    // could not be opened yields no lines.
    if (line.compare(0, key.size(), key) != 0) {
      continue;
    }
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) {
        return std::string();
      }
      // With home "/home/a", "$HOME/Papers" becomes "/home/a/Papers".
      value = home + value.substr(5);
    }
    // The first matching line decides; if its path is relative, later lines are not tried and the
    // caller goes on to its own default.
    return (!value.empty() && value.front() == '/') ? value : std::string();
  }
  return std::string();
}

}  // namespace

bool CreateDirectories(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  std::error_code error;
  // The return value is no use here, as it is false for a folder that already exists; the check
  // below gives the answer.
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

std::string DocumentsDirectory() {
  std::string path = Environment("VANTRELL_DOCUMENTS_DIR");
  if (path.empty()) {
    path = Environment("XDG_DOCUMENTS_DIR");
  }
  const std::string home = HomeDirectory();
  if (path.empty()) {
    path = UserDirsDocuments(home);
  }
  if (path.empty() && !home.empty()) {
    path = home + "/Documents";
  }
  path = WithoutFinalSlash(path);
  // The result is ignored, so the path is returned even when the folder could not be made.
  CreateDirectories(path);
  return path;
}

std::string ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace plat
