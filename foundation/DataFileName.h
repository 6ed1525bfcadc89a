#pragma once
// cDataFileName: the name of a data file as the file layer opens it, prepared once where
// cFile receives it: its slashes normalised to "/", the language and platform folders
// substituted (xResolvePlatformFileName), classified as relative (read through the
// archive search path first) or absolute (the disk only), and its UTF-8 form made. cFile,
// cArchiveSystem::Open, xToDiskPath and the unreadable-file reports take it as it is, so
// one open prepares the name once however many layers it passes.
//
// The letter case is not part of it: each layer matches the name as spelt first and looks
// for another case only when that is missing (the search path on its open, the disk in
// xToDiskPath), since files may appear or change between two opens of one name.
//
// A value: copies are cheap (the texts share their buffers) and nothing in it changes.

#include <string>

#include "foundation/String.h"

class cDataFileName {
 public:
  // The empty name, which opens nothing.
  cDataFileName() = default;
  // The name as data, a script or the engine gives it ("\" or "/", relative or absolute).
  explicit cDataFileName(const cString& given);

  // The name the layers open: normalised and substituted (what cFile::GetFileName answers).
  const cString& GetName() const { return m_name; }
  // The UTF-8 form of GetName.
  const std::string& GetUTF8() const { return m_utf8; }
  bool IsEmpty() const { return m_name.IsEmpty(); }
  // Relative: a read looks on the archive search path first (xIsRelativePath).
  bool IsRelative() const { return m_relative; }
  // Whether the language or platform folder made it another name than the one given.
  bool IsSubstituted() const { return m_substituted; }

  // The name as it was given, which reports name.
  const cString& GetGiven() const { return m_given; }
  std::string GetGivenUTF8() const;
  // The extension of the name as given (xGetFileExtension of it).
  cString GetExtension() const;

 private:
  cString m_given;
  cString m_name;
  std::string m_utf8;
  bool m_relative = true;
  bool m_substituted = false;
  bool m_asGiven = true;  // GetName is the given text itself
};
