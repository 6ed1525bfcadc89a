#pragma once
// TextLibrary: every user-visible text of the game as key -> text pairs, loaded from
// XML string files in one folder per language ("English", "German", ... followed by a
// folder suffix such as "_eu"). GetText of a key that no file defined yields the key,
// so a missing translation shows its key.
//
// String file format: the top element "TextLibrary" with child elements named exactly
// "Text", each with its key in the attribute "tag" and its text as content; a
// backslash followed by n in a text becomes a line break. The first definition of a
// key wins.
//
// The loading screen's worker thread adds string files while the main thread reads
// texts, so every access to the map and the file list is locked; files are read and
// parsed outside the lock.

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

enum ELanguage : int16_t {
  LANGUAGE_NONE = -1,
  LANGUAGE_ENGLISH = 0,
  LANGUAGE_FRENCH = 1,
  LANGUAGE_GERMAN = 2,
  LANGUAGE_SPANISH = 3,
  LANGUAGE_ITALIAN = 4,
  LANGUAGE_POLISH = 5,
  LANGUAGE_RUSSIAN = 6,
  LANGUAGE_JAPANESE = 7,
  LANGUAGE_KOREAN = 8,
  LANGUAGE_TAIWANESE = 9,
  LANGUAGE_DUTCH = 10,
  LANGUAGE_PORTUGESE = 11,
  LANGUAGE_COUNT = 12,
};

class TextLibrary : public Singleton<TextLibrary> {
 public:
  TextLibrary();
  ~TextLibrary();

  // The text of the key, or the key itself when no loaded file defines it.
  cString GetText(const cString& key) const;
  int16_t GetLanguage() const;
  // Set for Japanese, Korean and Taiwanese (the text-edit widget reads it).
  bool IsAsian() const;
  // The language folder: the language's name and the suffix ("undefined" and the
  // suffix while no language is set).
  cString GetLanguageName() const;
  // The folder name of a language value (English for a value outside the table).
  static const char16_t* GetLanguageTableName(int language);

  // Must come before the first file is loaded.
  void SetLanguageDirSuffix(const cString& suffix);
  // Switches language and reloads every loaded file, in load order, from the new
  // folder. A language whose folder lacks "GameText.xml" is refused.
  void SetLanguage(int language);
  // The language of that name (case ignored); an unknown name means English.
  void SetLanguageByName(const cString& name);

  // Loads the file of that name from the language folder, once. False when it cannot
  // be read and parsed, and (reported) for a name that does not stay inside the language
  // folder: the names come from data files and scripts.
  bool AddStringFile(const cString& fileName);
  // Erases every key the file names (whichever file defined it). False when the file
  // is not loaded.
  bool RemoveStringFile(const cString& fileName);
  // Stores one pair; an existing key keeps its first text.
  void AddString(const cString& key, const cString& text);

  // The loaded file names, in load order.
  std::vector<cString> GetStringFiles() const;

 private:
  using Pairs = std::vector<std::pair<cString, cString>>;
  // Reads the "Text" pairs of a file of the language folder; false when it cannot be
  // read and parsed.
  bool ReadStringFile(const cString& path, Pairs& pairs) const;
  void AddStringLocked(const cString& key, const cString& text);
  bool HasFileLocked(const cString& fileName) const;

  mutable cMutex m_lock;
  std::map<cString, cString> m_text;
  int16_t m_language = LANGUAGE_NONE;
  bool m_asian = false;
  std::vector<cString> m_files;
  cString m_languageDirSuffix;
};
