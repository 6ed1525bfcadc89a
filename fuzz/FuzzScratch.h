// Set-up shared by the targets that read files through the archive search: each runs in a
// scratch folder of its own (the search starts at the current folder), with the debug
// log silenced so a run prints only the fuzzer's own lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"

namespace fuzz {

namespace detail {

inline std::filesystem::path& ScratchRoot() {
  static std::filesystem::path root;
  return root;
}

// The scratch folders go in memory where the system has a folder for that: a target
// writes its input to a file on every run, and on a disk every rewrite costs a journal
// entry. The temporary folder (TMPDIR) otherwise.
inline std::filesystem::path ScratchParent() {
  std::error_code error;
  if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

}  // namespace detail

// Makes <scratch>/<name>-<random>/<inner>, makes the folder above it current and drops the
// archive search so it starts again from there. The folder goes at exit.
inline void EnterScratchFolder(const std::string& name, const std::filesystem::path& inner = {}) {
  xSetDebugOutputSink([](const std::string&) {});
  const std::filesystem::path root =
      detail::ScratchParent() / (name + "-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root / inner);
  std::filesystem::current_path(root);
  cArchiveSystem::Shutdown();
  detail::ScratchRoot() = root;
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(detail::ScratchRoot(), error);
  });
}

// Replaces the file's contents with the bytes, unbuffered (one write of the whole input).
inline void WriteScratchFile(const char* path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) __builtin_trap();
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (size > 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
  std::fclose(file);
}

}  // namespace fuzz
