// Set-up shared by the targets that read files through the archive search: each runs in a
// scratch folder of its own (the search starts at the current folder), with the debug
// log silenced so a run prints only the fuzzer's own lines.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"

namespace fuzz {

// Makes <temp>/<name>-<random>/<inner>, makes the folder above it current and drops the
// archive search so it starts again from there.
inline void EnterScratchFolder(const std::string& name, const std::filesystem::path& inner = {}) {
  xSetDebugOutputSink([](const std::string&) {});
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     (name + "-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root / inner);
  std::filesystem::current_path(root);
  cArchiveSystem::Shutdown();
}

}  // namespace fuzz
