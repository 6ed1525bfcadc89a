#pragma once
// Shell services of the platform: the user's documents folder.
// Standard types only; no engine headers.

#include <string>

namespace plat {

// The user's documents folder, without a final "/", created when missing.
// Looked up in this order: the environment variable VANTRELL_DOCUMENTS_DIR (tests
// point it at a scratch folder), $XDG_DOCUMENTS_DIR, the XDG_DOCUMENTS_DIR line of
// the user-dirs file ($XDG_CONFIG_HOME or ~/.config, "user-dirs.dirs"), then
// ~/Documents. Empty when no home folder is known.
std::string DocumentsDirectory();

// The full path of the running executable (UTF-8), or empty when it can not be read.
std::string ExecutablePath();

// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateDirectories(const std::string& path);

}  // namespace plat
