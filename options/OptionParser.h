#pragma once
// OptionParser: the walker of the command-line option tables (the engine's, the
// game's and the language option). Options begin with "-" (or "/" followed by
// anything but "-"), names are case-sensitive and may be abbreviated to a unique
// prefix. The walk moves every non-option element behind the options in the shared
// argument array, keeping their order, so later readers see the reordered array.

#include <string>
#include <vector>

// One row of an option table; a row with id -1 ends the table. Rows may share an id
// (short and long forms).
struct OptionDef {
  int id;
  const char16_t* text;  // with its leading dashes
  int kind;              // OptionParser::kNoArgument, kOneArgument or kList
};

class OptionParser {
 public:
  enum Kind { kNoArgument = 0, kOneArgument = 1, kList = 4 };
  enum Error {
    kOk = 0,
    kUnknownOption = -1,
    kAmbiguous = -2,
    kUnexpectedArgument = -3,
    kMissingArgument = -5,
    kArgumentLooksLikeOption = -6,
  };

  // Starts at element 1; element 0 (the program) is never looked at. False only when
  // the scratch list can not be allocated.
  bool Init(const OptionDef* table, int argc, const char16_t** argv, int flags);
  // The next option, errors included; false when the arguments are exhausted.
  bool Next();

  int GetError() const { return m_error; }
  int GetOptionId() const { return m_id; }
  const std::u16string& GetOptionText() const { return m_text; }
  const std::u16string& GetArgument() const { return m_argument; }

 private:
  // The element with a leading "/" read as "-" (step 2 of the walk).
  std::u16string OptionForm(const char16_t* element) const;
  void MoveSkippedToEnd(int first, int count);
  const OptionDef* Lookup(const std::u16string& name);

  const OptionDef* m_table = nullptr;
  int m_argc = 0;
  const char16_t** m_argv = nullptr;
  int m_flags = 0;
  int m_next = 1;
  int m_end = 0;
  int m_id = -1;
  std::u16string m_text;
  std::u16string m_argument;
  int m_error = 0;
  std::vector<const char16_t*> m_scratch;
};
