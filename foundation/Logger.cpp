#include "foundation/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "compat/machine/Machine.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/SystemInfo.h"
#include "foundation/WideFormat.h"

namespace {

const char16_t kSeparator[] =
    u"--------------------------------------------------------------------------------\n";

// The current local time in the given strftime format.
std::u16string LocalTimeText(const char* format) {
  char text[80] = {0};
  const std::tm local = plat::LocalCalendarTime(std::time(nullptr));
  std::strftime(text, sizeof(text), format, &local);
  return cString(text).ToWide();
}

// The log writes a message so that text from outside (a player's name, a script's error)
// can neither start a line that looks like a message of its own nor steer a terminal: a
// line end inside the message is followed by a tab unless one follows already (the line
// continues the message, as an assertion's second line does), and control characters
// other than line ends and tabs are written as "\r" and "\xHH" (the rest of C0, DEL and
// C1).
// The characters that reorder the text shown around them (the directional marks, embeddings,
// overrides and isolates) or break a line where a reader sees no line end.
bool ReordersOrBreaksLines(char16_t unit) {
  return unit == 0x061C || unit == 0x200E || unit == 0x200F || (unit >= 0x2028 && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069);
}

// Appends the written form of the character at message[i] (a surrogate pair is one
// character) to out; answers how many units of the message it took.
size_t AppendEscaped(const char16_t* message, size_t size, size_t i, std::u16string& out) {
  const char16_t digits[] = u"0123456789ABCDEF";
  const char16_t unit = message[i];
  const bool control = unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
  if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && message[i + 1] >= 0xDC00 &&
      message[i + 1] <= 0xDFFF) {
    out.push_back(unit);
    out.push_back(message[i + 1]);
    return 2;
  }
  if (ReordersOrBreaksLines(unit)) {
    // Shown by its number: it would reorder or break the line in a reader's view.
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(unit >> shift) & 0xF]);
  } else if (!control || unit == u'\t') {
    out.push_back(unit);
  } else if (unit == u'\n') {
    out.push_back(unit);
    if (i + 1 < size && message[i + 1] != u'\t') out.push_back(u'\t');
  } else if (unit == u'\r') {
    out += u"\\r";
  } else {
    out += u"\\x";
    out.push_back(digits[(unit >> 4) & 0xF]);
    out.push_back(digits[unit & 0xF]);
  }
  return 1;
}

}  // namespace

uint64_t xUtf8Bytes(const char16_t* text, size_t length) {
  uint64_t bytes = 0;
  for (size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      bytes += 1;
    } else if (unit < 0x800) {
      bytes += 2;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

cLogLine xMakeLogLine(const char16_t* message, size_t length) {
  cLogLine line;
  std::u16string& out = line.written;
  out.reserve(std::min(length, kLogLineUnits) + 8);
  size_t i = 0;
  size_t keptOut = 0;
  // Escaped one character at a time, only as far as the line can hold: the rest of a long
  // message is counted, never copied.
  while (i < length && out.size() <= kLogLineUnits) {
    i += AppendEscaped(message, length, i, out);
    if (out.size() <= kLogLineUnits - kLogCutMarkRoom) {
      line.keptUnits = i;
      keptOut = out.size();
    }
  }
  if (i == length && out.size() <= kLogLineUnits) {
    line.keptUnits = length;
    return line;
  }
  line.cut = true;
  out.resize(keptOut);
  // The message's own line end still ends the line, after the mark: it is not left out.
  line.leftOutBytes = xUtf8Bytes(message + line.keptUnits, length - line.keptUnits);
  if (message[length - 1] == u'\n') --line.leftOutBytes;
  out += cString(xLogCutMark(line.leftOutBytes)).ToWide();
  return line;
}

namespace {

// Guards against the missing-file assertion of Print re-entering Print.
thread_local bool t_reportingMissingFile = false;

}  // namespace

cLogger::cLogger() = default;

cLogger::cLogger(const cString& fileName, short indentStep, bool enable) {
  Open(fileName, indentStep, enable);
}

cLogger::~cLogger() { Close(); }

cString xGetDebugLogDirectory() { return xGetUserDirectory(u"Debug Logs"); }

void cLogger::Open(const cString& fileName, short indentStep, bool enable) {
  // The folder is looked up here, not at construction: the process-wide logger
  // exists before the application has set its name.
  OpenPath(xGetDebugLogDirectory() + cString(u"/") + fileName, indentStep, enable);
}

void cLogger::OpenPath(const cString& fullPath, short indentStep, bool enable) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  Close();
  m_enabled = enable;
  m_fileName = fullPath;
  m_indentStep = indentStep;
  m_indent = 0;
  m_headerWritten = false;
  if (enable) {
    WriteHeader();
  }
}

void cLogger::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}

void cLogger::WriteHeader() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_headerWritten = true;
  const cSystemInfo facts;
  const std::u16string created = LocalTimeText("%H:%M:%S  -  %a, %b %d, %Y");

  Close();
  // Binary mode: the line ends are written as CR LF by WriteUnits.
  m_file = m_fileName.IsEmpty() ? nullptr : std::fopen(m_fileName.ToUTF8().c_str(), "wb");
  m_unopenable = !m_file && !m_fileName.IsEmpty();
  if (m_unopenable) {
    // Said once, on the debug output (the log is not there to say it); the lines that
    // follow reach the debug output alone.
    const std::string reason = std::strerror(errno);
    xDebugPrintf("Could not open the debug log %s: %s\n", m_fileName.ToUTF8().c_str(),
                 reason.c_str());
  }
  if (m_file) {
    WriteLocked(u"%s", kSeparator);
    WriteLocked(u"Logfile:      %s\n", m_fileName.GetString());
    WriteLocked(u"Created on:   %s\n", created.c_str());
    WriteLocked(u"CPU Type:     %s\n", facts.GetCPUType().GetString());
    WriteLocked(u"CPU Speed:    %s\n", facts.GetCPUSpeed().GetString());
    WriteLocked(u"CPU MMX:      %d\n", facts.IsMMX() ? 1 : 0);
    WriteLocked(u"CPU Dual:     %d\n", facts.IsDual() ? 1 : 0);
    WriteLocked(u"Memory:       %ld Mb\n", static_cast<long>(facts.GetMemoryMB()));
    WriteLocked(u"Video Memory: %ld Mb\n", static_cast<long>(facts.GetVideoMemoryMB()));
    WriteLocked(u"OS:           %s\n", facts.GetOSName().GetString());
    WriteLocked(u"DirectX:      %s\n", facts.GetDirectXVersion().GetString());
    WriteLocked(u"%s", kSeparator);
    std::fflush(m_file);
  }
  m_indent = 0;
}

void cLogger::WriteLocked(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::u16string text = xFormatWideV(format, args);
  va_end(args);
  WriteUnits(text.data(), text.size());
}

void cLogger::WriteUnits(const char16_t* text, size_t count) {
  if (!m_file) {
    return;
  }
  // UTF-8 (a unit below U+0080 is its own byte; a lone surrogate becomes U+FFFD), each
  // line end CR LF.
  const std::string utf8 = cString(text, static_cast<int>(count)).ToUTF8();
  std::string bytes;
  bytes.reserve(utf8.size() + 8);
  for (const char byte : utf8) {
    if (byte == '\n') {
      bytes += "\r\n";
    } else {
      bytes.push_back(byte);
    }
  }
  std::fwrite(bytes.data(), 1, bytes.size(), m_file);
}

void cLogger::PrintUnits(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(format, args);
  va_end(args);
}

void cLogger::PrintV(const char16_t* format, va_list args) {
  if (!m_enabled) {
    return;
  }
  std::u16string message = xFormatWideV(format, args);
  const size_t terminator = message.find(u'\0');
  if (terminator != std::u16string::npos) {
    message.resize(terminator);
  }
  PrintText(message);
}

void cLogger::PrintText(const std::u16string& text) { PrintText(text.data(), text.size()); }

void cLogger::PrintText(const char16_t* text, size_t length) {
  if (!m_enabled) {
    return;
  }
  PrintLine(xMakeLogLine(text, length));
}

void cLogger::PrintLine(const cLogLine& line) {
  if (!m_enabled) {
    return;
  }
  const std::u16string& message = line.written;
  const bool addLineEnd = message.empty() || message.back() != u'\n';

  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  if (!m_file) {
    if (m_unopenable) return;  // reported when the open failed
    lock.unlock();
    // The report comes back here through xDebugPrintf; that second visit is dropped.
    if (!t_reportingMissingFile) {
      t_reportingMissingFile = true;
      xAssertFailed("m_file", "Reset not called. logger in inconsistent state");
      t_reportingMissingFile = false;
    }
    return;
  }
  const std::u16string stamp = LocalTimeText("%Y-%m-%d-%H-%M-%S: ");
  const std::u16string indentation(static_cast<size_t>(m_indent > 0 ? m_indent : 0), u' ');
  WriteLocked(u"%s", stamp.c_str());
  WriteLocked(addLineEnd ? u"%s%s\n" : u"%s%s", indentation.c_str(), message.c_str());
  std::fflush(m_file);
}

void cLogger::Enable() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!m_headerWritten) {
    WriteHeader();
  }
  m_enabled = true;
}

void cLogger::Disable() { m_enabled = false; }

cString cLogger::GetFileName() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_fileName;
}

int cLogger::GetIndent() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_indent;
}

void cLogger::Indent(int kind) {
  switch (kind) {
    case INDENT_IN: {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      m_indent = static_cast<short>(std::min(m_indent + m_indentStep, 255));
      break;
    }
    case INDENT_OUT: {
      std::lock_guard<std::recursive_mutex> lock(m_mutex);
      m_indent = static_cast<short>(std::max(m_indent - m_indentStep, 0));
      break;
    }
    case INDENT_SEPARATOR:
      Print(u"%s", kSeparator);
      break;
    default:
      break;
  }
}

std::string xLogCutMark(uint64_t bytesLeftOut) {
  return " [line cut: " + std::to_string(bytesLeftOut) + " more bytes]";
}

cLogger& xGetLogger() {
  // Created on first use and never destroyed, so that logging from other static
  // destructors at exit stays safe; the file is flushed after every line.
  static cLogger* logger = new cLogger();
  return *logger;
}
