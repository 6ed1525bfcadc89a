#pragma once
// The word filter for text that players type (names, messages). It masks listed words,
// seeing through characters that players insert to break words up (the ignore list),
// through letter case and through look-alike characters (the replacement list).
//
// The lists come from "Profanity.xml" in the text library's language folder, else from
// "Assets/Profanity.xml":
//   <ProfanityFilter sub="*">
//     <Ignores><Ignore char="."/></Ignores>
//     <Replaces><Replace char="4" with="a"/></Replaces>
//     <Words><Word name="bad"/></Words>
//   </ProfanityFilter>
// Until the lists are loaded nothing is masked. The lists are process-wide and locked.

#include "foundation/String.h"

class cXMLFile;

// Longest text the filter works on; a longer one asserts and is rejected: the filter
// returns it wholly masked and is_profane reports it.
constexpr int PROFANITY_FILTER_MAX_LENGTH = 259;

// Empties the lists and loads them from the language's "Profanity.xml" (or
// "Assets/Profanity.xml").
void init_profanity_filter();
// The lists from a loaded file; false (and empty lists) without the top element.
bool xLoadProfanityFilter(cXMLFile& file);
// A copy of the text with every listed word masked by the substitution character.
cString profanity_filter(const cString& text);
// True when the filter changes the text.
bool is_profane(const cString& text);
