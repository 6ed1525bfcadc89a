/*
 * Masks listed words in player text, using word and character lists read from XML. Loading fills a
 * private set of lists and then moves it into one process-wide copy under a mutex; filtering holds
 * the same mutex for its whole run. The filter searches a reduced form of the text and carries
 * each hit back through a table of positions, so the result keeps its length. The profanity test
 * has no search of its own: it runs the filter and looks for a change.
 */
#include "foundation/ProfanityFilter.h"

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Mutex.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"

#include <utility>
#include <vector>

namespace {

struct ProfanityLists {
  char16_t substitution = u'#';
  std::vector<char16_t> ignores;
  std::vector<std::pair<char16_t, char16_t>> replaces;
  std::vector<std::u16string> words;
};

// Allocated once and never freed, so code running during static destruction can still use it;
// Lists() does the same for the data.
cMutex& ListsLock() {
  static cMutex* lock = new cMutex();
  return *lock;
}

ProfanityLists& Lists() {
  static ProfanityLists* lists = new ProfanityLists();
  return *lists;
}

// The first pair for a character wins and its result is not looked up again: with 4 to a and a to
// e, "4" becomes "a".
char16_t Replace(const ProfanityLists& lists, char16_t c) {
  for (const auto& pair : lists.replaces) {
    if (pair.first == c) {
      return pair.second;
    }
  }
  return c;
}

bool IsIgnored(const ProfanityLists& lists, char16_t c) {
  for (char16_t ignored : lists.ignores) {
    if (ignored == c) {
      return true;
    }
  }
  return false;
}

// The first character of an attribute; 0 when it is missing or empty.
char16_t FirstCharacter(cXMLFile& file, XMLElement* element, const char16_t* name) {
  const char16_t* value = file.GetAttribute(element, name);
  return value ? value[0] : 0;
}

}  // namespace

bool xLoadProfanityFilter(cXMLFile& file) {
  ProfanityLists loaded;
  XMLElement* top = file.FindElement(u"ProfanityFilter");
  bool found = top != nullptr;
  if (top) {
    if (char16_t sub = FirstCharacter(file, top, u"sub")) {
      loaded.substitution = sub;
    }
    for (XMLElement* group = file.GetFirstChild(top); group; group = file.GetNextChild()) {
      const char16_t* name = file.GetName(group);
      cString groupName = name ? cString(name) : cString();
      if (groupName == u"Ignores") {
        for (XMLElement* item = file.GetFirstChildNamed(group, u"Ignore"); item;
             item = file.GetNextChildNamed()) {
          if (char16_t c = FirstCharacter(file, item, u"char")) {
            loaded.ignores.push_back(c);
          }
        }
      } else if (groupName == u"Replaces") {
        for (XMLElement* item = file.GetFirstChildNamed(group, u"Replace"); item;
             item = file.GetNextChildNamed()) {
          char16_t from = FirstCharacter(file, item, u"char");
          char16_t to = FirstCharacter(file, item, u"with");
          if (from && to) {
            loaded.replaces.emplace_back(from, to);
          }
        }
      } else if (groupName == u"Words") {
        for (XMLElement* item = file.GetFirstChildNamed(group, u"Word"); item;
             item = file.GetNextChildNamed()) {
          const char16_t* word = file.GetAttribute(item, u"name");
          if (word) {
            loaded.words.emplace_back(word);
          }
        }
      }
    }
  }
  // Words take the same replacements as the text, or a word spelled with a replaced character
  // could not match. This waits for the whole file, so a Replaces group may follow Words.
  for (std::u16string& word : loaded.words) {
    for (char16_t& c : word) {
      c = Replace(loaded, c);
    }
  }
  cMutexLock lock(ListsLock());
  // Without the top element the lists end up empty, but the current mask character is kept.
  if (!found) {
    loaded.substitution = Lists().substitution;
  }
  Lists() = std::move(loaded);
  return found;
}

void init_profanity_filter() {
  cString path = TextLibrary::GetInstance()->GetLanguageName() + cString(u"\\Profanity.xml");
  if (!xFileExists(xResolvePlatformFileName(path))) {
    path = cString(u"Assets\\Profanity.xml");
  }
  cXMLFile file;
  file.SetFileName(path);
  file.Load();
  xLoadProfanityFilter(file);
}

cString profanity_filter(const cString& text) {
  int n = text.GetLength();
  const char16_t* t = text.GetString();
  cMutexLock lock(ListsLock());
  const ProfanityLists& lists = Lists();
  if (n > PROFANITY_FILTER_MAX_LENGTH) {
    xAssertFailed("xSTRLEN(instr)<_MAX_PATH",
                  "Profanity filter only works on strings of 256 characters or less");
    return cString(n, lists.substitution);
  }
  if (n == 0) {
    return text;
  }
  // The matching text: the kept characters, lower-cased and put through the
  // replacement list, with each one's position in the text (plus the end).
  std::u16string s;
  std::vector<int> position;
  for (int i = 0; i < n; ++i) {
    if (IsIgnored(lists, t[i])) {
      continue;
    }
    char16_t c = t[i];
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
    s += Replace(lists, c);
    position.push_back(i);
  }
  // The end mark gives the last kept character a range too: "bad." with "." ignored has positions
  // 0, 1, 2, 4, so the dot is masked with the "d".
  position.push_back(n);
  std::vector<int> hits(s.size(), 0);
  for (const std::u16string& word : lists.words) {
    if (word.empty()) {
      continue;
    }
    // Stepping by one finds overlapping matches: "aa" in "aaa" hits at 0 and 1, covering all
    // three.
    for (std::size_t at = s.find(word); at != std::u16string::npos; at = s.find(word, at + 1)) {
      for (std::size_t k = at; k < at + word.size(); ++k) {
        ++hits[k];
      }
    }
  }
  std::u16string masked(t, static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (hits[k]) {
      // Masks from a hit character up to the next kept one, with the ignored ones between. "b.4d"
      // with 4 to a reduces to "bad" at 0, 2, 3, so "b" covers 0 and 1.
      for (int j = position[k]; j < position[k + 1]; ++j) {
        masked[static_cast<std::size_t>(j)] = lists.substitution;
      }
    }
  }
  return cString(masked);
}

bool is_profane(const cString& text) {
  if (text.GetLength() > PROFANITY_FILTER_MAX_LENGTH) {
    xAssertFailed("instr.GetLength() < _MAX_PATH",
                  "Profanity filter only works on strings of 256 characters or less");
    profanity_filter(text);
    return true;  // rejected
  }
  cString filtered = profanity_filter(text);
  return filtered.GetHash() != text.GetHash() || filtered.Compare(text) != 0;
}
