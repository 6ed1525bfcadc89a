#pragma once
// Random character names drawn from plain-text name files ("Standard.nam",
// "StandardFemale.nam" in the language folder). A rules section says, with cumulative
// percentages, which sections to draw from; one random line of each named section is
// appended to form the name:
//   [RULES]
//   70 [FIRST] [LAST]
//   100 [FIRST] [SPACE] [LAST]
//   [FIRST]
//   Ann
//   ...
// Name files come from data: every line, rule, section name and the result are bounded
// (see the constants below); longer ones are cut.

#include <cstddef>

#include "foundation/String.h"

class cDice;

// Units of a line (a longer line continues as the next line).
constexpr int NAME_LINE_LENGTH = 254;
// Units of a rule line that are read.
constexpr int NAME_RULE_LINE_LENGTH = 78;
// Units of a section name in a rule.
constexpr int NAME_SECTION_LENGTH = 31;
// At most this many rules are read.
constexpr int NAME_MAX_RULES = 10;
// Units of a generated name.
constexpr int NAME_RESULT_LENGTH = 65;

// The name returned when generation fails.
extern const char16_t* const NAME_DEFAULT;

// Draws a name from the file at the path into output (NAME_RESULT_LENGTH units and a
// terminator) with the global dice. Returns output, or null when the file has no usable
// rules or a rule names a missing section.
const char16_t* xGetRandomNameFromFile(const cString& path, char16_t* output);
// The same over a file's text already in memory, with the given dice.
const char16_t* xGetRandomNameFromText(const cString& text, cDice& dice, char16_t* output);

// Set 0 draws from "Standard.nam", set 1 from "StandardFemale.nam" (another number is
// taken as 0), in the language folder. The default name when generation fails.
cString GetNameFromSet(int set);
