#pragma once
// cLogger: the debug log, a text file in the user's "Debug Logs" folder that starts
// with a header of system facts and holds one time-stamped line per message:
//   2026-12-12-15-22-36: <indentation><message>
// One process-wide logger (xGetLogger) receives every xDebugPrintf text and the
// engine's direct log lines. It starts disabled with no file; start-up opens it.
//
// The file is UTF-8 (characters below U+0080 are one byte each; a lone surrogate is
// written as U+FFFD) and every line ends with CR LF. Control characters, and those that
// reorder or break a line in a reader's view, are written by their numbers. A message
// keeps at most 4,095 UTF-16 units as written (escapes included); a longer one is cut
// between two characters and ends " [line cut: N more bytes]", N the UTF-8 bytes left out.
// Every path to the log (Print, xDebugPrintf and the assertion reports, the script host's
// reports and LOG) hands it the whole message, so that this is the only cut and its count
// is true. Lines are written whole under a lock, so the main thread and the loading worker
// can log at once.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/String.h"

// A message as one line of the log writes it.
struct cLogLine {
  // The written form: control characters and those that reorder or break a line by their
  // numbers, at most kLogLineUnits units; when cut, it ends with the cut mark.
  std::u16string written;
  // The message's units the line keeps (all of them unless cut): a prefix of the message.
  size_t keptUnits = 0;
  // The UTF-8 bytes of the message the line leaves out; its own line end, which still ends
  // the line, is not counted.
  uint64_t leftOutBytes = 0;
  bool cut = false;
};

class cLogger {
 public:
  enum { INDENT_IN = 1, INDENT_OUT = 2, INDENT_SEPARATOR = 3 };

  // Disabled, no file name, indent step 3.
  cLogger();
  // The same as Open.
  cLogger(const cString& fileName, short indentStep, bool enable);
  virtual ~cLogger();
  cLogger(const cLogger&) = delete;
  cLogger& operator=(const cLogger&) = delete;

  // Closes an open file; the log becomes the file of that name in the user's
  // "Debug Logs" folder (created on demand). When enabled, writes the header,
  // which replaces an existing file. A file that can not be opened is reported
  // once on the debug output (stderr), naming it and the reason, and the log
  // goes on without it: its lines reach the debug output alone.
  void Open(const cString& fileName, short indentStep, bool enable);
  // Like Open, with the full path of the file given (no user folder).
  void OpenPath(const cString& fullPath, short indentStep, bool enable);
  void WriteHeader();
  // Writes one line; a line end is added unless the message ends with one.
  // Formatting as cString::Format, but whole (no 4095-unit cut of its own); the formatted
  // message ends at its first NUL. The line holds the message as xMakeLogLine writes it:
  // one longer than a line holds is cut there, and says how much it left out.
  template <typename... Args>
  void Print(const char16_t* format, const Args&... args) {
    PrintUnits(format, xFormatArgument(args)...);
  }
  void PrintUnits(const char16_t* format, ...);
  void PrintV(const char16_t* format, va_list args);
  // Writes the text as one line, unformatted and whole up to the line's cut; a NUL in it is
  // written as "\x00".
  void PrintText(const std::u16string& text);
  void PrintText(const char16_t* text, size_t length);
  // Writes a line xMakeLogLine made (for a caller that also shows it elsewhere).
  void PrintLine(const cLogLine& line);
  void Enable();
  void Disable();
  bool IsEnabled() const { return m_enabled; }
  cString GetFileName() const;
  // INDENT_IN, INDENT_OUT (never below 0) or INDENT_SEPARATOR (a line of 80 dashes).
  void Indent(int kind);
  int GetIndent() const;
  // Closes the file, keeping the settings.
  void Close();

 private:
  void WriteUnits(const char16_t* text, size_t count);
  void WriteLocked(const char16_t* format, ...);

  mutable std::recursive_mutex m_mutex;
  std::atomic<bool> m_enabled{false};
  cString m_fileName;
  bool m_headerWritten = false;
  short m_indentStep = 3;
  short m_indent = 0;
  std::FILE* m_file = nullptr;
  // The named file could not be opened: that was reported once, and lines are dropped.
  bool m_unopenable = false;
};

// The process-wide debug log, created on first use.
cLogger& xGetLogger();

// The longest message a log line holds, in UTF-16 units as written (escapes included):
// bytes do not count, so a line of two-byte letters keeps up to 4,095 of them (8,190
// bytes), and a letter of a surrogate pair takes two units.
constexpr size_t kLogLineUnits = 4095;
// What ends a cut line: " [line cut: N more bytes]", N the UTF-8 bytes left out.
std::string xLogCutMark(uint64_t bytesLeftOut);
// The room kept for that mark at the end of a cut line.
constexpr size_t kLogCutMarkRoom = 48;
// The line the log writes for a message: written whole when its written form fits
// kLogLineUnits; otherwise cut between two characters (never inside a surrogate pair or an
// escape) so that it and the cut mark fit, the mark counting every byte left out. Only the
// part that fits is copied; the rest is counted.
cLogLine xMakeLogLine(const char16_t* message, size_t length);
// The bytes the text takes in UTF-8 (a lone surrogate as U+FFFD: three).
uint64_t xUtf8Bytes(const char16_t* text, size_t length);

// The folder of the debug logs: the documents folder, the application name and
// "Debug Logs" joined by "/", created on demand.
cString xGetDebugLogDirectory();
