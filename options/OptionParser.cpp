/*
 * Walks an argument array one option per call. Init must come first; then each Next that answers
 * true leaves an id, a text, an argument and an error to read before the next call resets them.
 * Elements from m_next up to m_end are still to be read, and those from m_end on are non-options
 * already moved back. An unknown or ambiguous name also answers true, with id -1.
 */
#include "options/OptionParser.h"

#include <algorithm>
#include <new>

namespace {

int LeadingDashes(const std::u16string& text) {
  int count = 0;
  while (count < static_cast<int>(text.size()) && text[count] == u'-') ++count;
  return count;
}

}  // namespace

bool OptionParser::Init(const OptionDef* table, int argc, const char16_t** argv, int flags) {
  m_table = table;
  m_argc = argc;
  m_argv = argv;
  m_flags = flags;
  m_next = 1;
  m_end = argc;
  m_id = -1;
  m_text.clear();
  m_argument.clear();
  m_error = kOk;
  m_scratch.clear();
  if (argc > 50) {
    try {
      m_scratch.reserve(static_cast<size_t>(argc));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

std::u16string OptionParser::OptionForm(const char16_t* element) const {
  std::u16string text = element ? element : u"";
  // "/x" is read as "-x"; a lone "/" and "/-x" stay as they are and so count as non-options.
  if (text.size() >= 2 && text[0] == u'/' && text[1] != u'-') text[0] = u'-';
  return text;
}

void OptionParser::MoveSkippedToEnd(int first, int count) {
  if (count <= 0) return;
  // The skipped elements go behind everything still in the array (behind the
  // elements moved by earlier steps too), so non-options keep their order.
  std::rotate(m_argv + first, m_argv + first + count, m_argv + m_argc);
  m_end -= count;
}

const OptionDef* OptionParser::Lookup(const std::u16string& name) {
  const int dashes = LeadingDashes(name);
  // Exact names are tried first, so a name that is also the start of a longer one is not
  // ambiguous.
  for (const OptionDef* row = m_table; row && row->id != -1; ++row) {
    if (name == row->text) return row;
  }
  const OptionDef* found = nullptr;
  int matches = 0;
  for (const OptionDef* row = m_table; row && row->id != -1; ++row) {
    const std::u16string text = row->text;
    if (LeadingDashes(text) != dashes) continue;
    if (name.size() < text.size() && text.compare(0, name.size(), name) == 0) {
      found = row;
      ++matches;
    }
  }
  if (matches == 1) return found;
  m_error = matches > 1 ? kAmbiguous : kUnknownOption;
  return nullptr;
}

bool OptionParser::Next() {
  m_id = -1;
  m_text.clear();
  m_argument.clear();
  m_error = kOk;
  const int scanStart = m_next;
  int skipped = 0;
  while (m_next < m_end) {
    const std::u16string element = OptionForm(m_argv[m_next]);
    if (element.empty() || element[0] != u'-') {
      ++skipped;
      ++m_next;
      continue;
    }
    MoveSkippedToEnd(scanStart, skipped);
    m_next = scanStart;

    // Only the first "=" splits: "-n=a=b" has the name "-n" and the argument "a=b".
    const std::u16string::size_type equals = element.find(u'=');
    const std::u16string name = element.substr(0, equals);
    const bool attached = equals != std::u16string::npos;
    const std::u16string attachedArgument =
        attached ? element.substr(equals + 1) : std::u16string();
    m_text = name;
    ++m_next;

    const OptionDef* row = Lookup(name);
    if (!row) return true;
    m_id = row->id;
    if (row->kind == kNoArgument) {
      if (attached) m_error = kUnexpectedArgument;
    } else if (row->kind == kOneArgument) {
      if (attached) {
        m_argument = attachedArgument;
      } else if (m_next >= m_end) {
        // Elements behind m_end are no arguments: in prog, file, -o the file is moved back first,
        // so -o lacks its argument though file now follows it.
        m_error = kMissingArgument;
      } else {
        const std::u16string following = OptionForm(m_argv[m_next]);
        if (!following.empty() && following[0] == u'-') {
          // The element is not consumed, so the following Next reads it as an option. An argument
          // that begins with a dash has to be attached with "=".
          m_error = kArgumentLooksLikeOption;
        } else {
          m_argument = m_argv[m_next] ? m_argv[m_next] : u"";
          ++m_next;
        }
      }
    }
    return true;
  }
  MoveSkippedToEnd(scanStart, skipped);
  m_next = m_end;
  return false;
}
