/*
 * Keeps the texts of the current language in a map, together with the list of files they came
 * from. Files are read into a local list of pairs without the lock, then merged into the map under
 * it. Switching language empties both map and list and sends each former file through the normal
 * loading path again. While the object lives, path resolution can ask it for the current language
 * folder through a registered callback.
 */
#include "foundation/TextLibrary.h"

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/XMLFile.h"

#include <algorithm>
#include <string>

namespace {

// Indexed by the ELanguage value, so the order must match the enum. The names serve both as folder
// names and as the names SetLanguageByName accepts, so a changed spelling changes both.
const char16_t* const kLanguageNames[LANGUAGE_COUNT] = {
    u"English", u"French",   u"German", u"Spanish",   u"Italian", u"Polish",
    u"Russian", u"Japanese", u"Korean", u"Taiwanese", u"Dutch",   u"Portugese",
};

// The folder name that path resolution puts in place of "Language/".
cString LanguageFolderOfTextLibrary() { return TextLibrary::GetInstance()->GetLanguageName(); }

// Each backslash followed by an n becomes a line break, from the first on, in one pass: a
// text of many such escapes costs its length, not its length times their number.
cString ExpandLineBreaks(const cString& text) {
  const char16_t* units = text.GetString();
  const int length = text.GetLength();
  std::u16string expanded;
  // The result is never longer than the input, so one allocation is enough.
  expanded.reserve(std::size_t(length));
  for (int i = 0; i < length; ++i) {
    // A backslash at the very end has no following unit and is kept as it is.
    if (units[i] == u'\\' && i + 1 < length && units[i + 1] == u'n') {
      expanded.push_back(u'\n');
      ++i;
    } else {
      expanded.push_back(units[i]);
    }
  }
  return cString(expanded);
}

}  // namespace

TextLibrary::TextLibrary() { xSetLanguageFolderSource(&LanguageFolderOfTextLibrary); }

// Withdraws the callback, because it works through the instance that is being destroyed.
TextLibrary::~TextLibrary() { xSetLanguageFolderSource(nullptr); }

const char16_t* TextLibrary::GetLanguageTableName(int language) {
  // LANGUAGE_NONE also falls back to English here, which is why GetLanguageName tests for it
  // separately.
  return language >= 0 && language < LANGUAGE_COUNT ? kLanguageNames[language] : kLanguageNames[0];
}

cString TextLibrary::GetText(const cString& key) const {
  cMutexLock lock(m_lock);
  auto found = m_text.find(key);
  // Returned by value, so the caller's text survives a later language switch or file removal.
  return found != m_text.end() ? found->second : key;
}

int16_t TextLibrary::GetLanguage() const {
  cMutexLock lock(m_lock);
  return m_language;
}

bool TextLibrary::IsAsian() const {
  cMutexLock lock(m_lock);
  return m_asian;
}

cString TextLibrary::GetLanguageName() const {
  // Language and suffix are read under one lock so that they belong together, for example
  // "German_eu". Methods here that need the folder call this before they lock.
  cMutexLock lock(m_lock);
  cString name(m_language == LANGUAGE_NONE ? u"undefined" : GetLanguageTableName(m_language));
  return name + m_languageDirSuffix;
}

void TextLibrary::SetLanguageDirSuffix(const cString& suffix) {
  cMutexLock lock(m_lock);
  // Listed files were read from the folder with the old suffix; a change now would make later
  // reads of them go to another folder.
  ASSERT(m_files.empty(), "cant set language dir suffix after files have been loaded");
  m_languageDirSuffix = suffix;
}

void TextLibrary::SetLanguage(int language) {
  cString folder;
  {
    cMutexLock lock(m_lock);
    if (language == m_language) {
      return;
    }
    // Built from the requested language, since m_language still holds the old one. The lock ends
    // before the file check because path resolution may call back into GetLanguageName, which
    // locks too.
    folder = cString(GetLanguageTableName(language)) + m_languageDirSuffix;
  }
  xDebugPrintf("SetLanguage to %s\n", cString(GetLanguageTableName(language)).ToUTF8().c_str());
  // The new folder is checked before it becomes current, so readers never see a
  // language that is then refused.
  if (!xFileExists(xResolvePlatformFileName(folder + cString(u"/GameText.xml")))) {
    xDebugTrace("Attempted to set language to an unsupported language (no GameText.xml found)\n");
    return;
  }
  std::vector<cString> files;
  {
    cMutexLock lock(m_lock);
    m_language = static_cast<int16_t>(language);
    m_text.clear();
    m_asian = language == LANGUAGE_JAPANESE || language == LANGUAGE_KOREAN ||
              language == LANGUAGE_TAIWANESE;
    // The list must be empty before the reload, or AddStringFile would take each file as already
    // loaded. Pairs stored through AddString are cleared as well and are not brought back.
    files.swap(m_files);
  }
  // Load order is kept so that the same file wins a duplicate key. Until its file is back, a key
  // reads as itself, and a file that fails to load drops off the list.
  for (const cString& file : files) {
    AddStringFile(file);
  }
}

void TextLibrary::SetLanguageByName(const cString& name) {
  int language = LANGUAGE_ENGLISH;
  for (int i = 0; i < LANGUAGE_COUNT; ++i) {
    if (name.CompareNoCase(kLanguageNames[i]) == 0) {
      language = i;
      break;
    }
  }
  SetLanguage(language);
}

bool TextLibrary::ReadStringFile(const cString& path, Pairs& pairs) const {
  cXMLFile file;
  file.SetFileName(path);
  if (!file.Load()) {
    return false;
  }
  XMLElement* top = file.FindElement(u"TextLibrary");
  // A parsed file without the top element counts as read, with no pairs.
  if (!top) {
    return true;
  }
  for (XMLElement* text = file.GetFirstChildNamed(top, u"Text"); text;
       text = file.GetNextChildNamed()) {
    const char16_t* key = file.GetAttribute(text, u"tag");
    const char16_t* value = file.GetText(text);
    // A missing tag or text becomes an empty string, so no null pointer reaches cString.
    pairs.emplace_back(key ? cString(key) : cString(), value ? cString(value) : cString());
  }
  return true;
}

bool TextLibrary::HasFileLocked(const cString& fileName) const {
  // The caller must hold m_lock.
  return std::find(m_files.begin(), m_files.end(), fileName) != m_files.end();
}

bool TextLibrary::AddStringFile(const cString& fileName) {
  if (!xIsArchiveRelativeName(fileName)) {
    xDebugPrintf("TextLibrary: text file %s lies outside the language folder; refused\n",
                 fileName.ToUTF8().c_str());
    return false;
  }
  cString path = GetLanguageName() + cString(u"/") + fileName;
  {
    cMutexLock lock(m_lock);
    // A first check that saves reading the file again. It is repeated after the read, because the
    // lock is free in between.
    if (HasFileLocked(fileName)) {
      return true;
    }
  }
  Pairs pairs;
  if (!ReadStringFile(path, pairs)) {
    return false;
  }
  cMutexLock lock(m_lock);
  if (HasFileLocked(fileName)) {
    return true;  // another thread loaded it meanwhile
  }
  xDebugPrintf("Adding string file %s\n", path.ToUTF8().c_str());
  // The name and its texts go in under the same lock, so no reader finds a file listed without its
  // texts.
  m_files.push_back(fileName);
  for (const auto& pair : pairs) {
    AddStringLocked(pair.first, pair.second);
  }
  return true;
}

bool TextLibrary::RemoveStringFile(const cString& fileName) {
  cString path;
  {
    cMutexLock lock(m_lock);
    auto found = std::find(m_files.begin(), m_files.end(), fileName);
    if (found == m_files.end()) {
      return false;
    }
    xDebugPrintf("Removing string file %s\n", fileName.ToUTF8().c_str());
    m_files.erase(found);
  }
  // The map does not record which file a key came from, so the file is read again to learn its
  // keys.
  path = GetLanguageName() + cString(u"/") + fileName;
  Pairs pairs;
  ReadStringFile(path, pairs);
  cMutexLock lock(m_lock);
  for (const auto& pair : pairs) {
    m_text.erase(pair.first);
  }
  return true;
}

void TextLibrary::AddString(const cString& key, const cString& text) {
  cMutexLock lock(m_lock);
  AddStringLocked(key, text);
}

void TextLibrary::AddStringLocked(const cString& key, const cString& text) {
  cString value = ExpandLineBreaks(text);
  // emplace leaves an existing entry alone. If "ok" holds "Yes", adding "Yep" keeps "Yes" and is
  // reported, while adding "Yes" again is silent. The comparison uses the text with its line
  // breaks already expanded.
  auto inserted = m_text.emplace(key, value);
  if (!inserted.second && inserted.first->second != value) {
    xDebugTrace("duplicate text key %s with a different string\n", key.ToUTF8().c_str());
  }
}

std::vector<cString> TextLibrary::GetStringFiles() const {
  cMutexLock lock(m_lock);
  // A copy, so the caller can walk it while another thread adds files.
  return m_files;
}
