#pragma once
// The process's command line as the engine's option tables read it: an array
// of wide (UTF-16) arguments, element 0 the program. Standard types only.

#include <string>
#include <vector>

namespace plat {

// The arguments the process was started with, converted from UTF-8 (a byte
// that is not part of valid UTF-8 becomes the unit of the same value).
std::vector<std::u16string> CommandLine(int argc, const char* const* argv);

// Splits one command-line text the way Windows programs split theirs: blanks
// (space, tab) separate arguments; double quotes group; inside an argument,
// 2n back slashes before a quote give n back slashes and the quote toggles
// grouping, 2n + 1 give n back slashes and a literal quote; a doubled quote
// inside a group is a literal quote; other back slashes are literal. The
// first argument (the program) ends at the first blank outside quotes and
// takes back slashes literally.
std::vector<std::u16string> SplitCommandLine(const std::u16string& line);

}  // namespace plat
