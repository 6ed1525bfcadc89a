#pragma once
// cLogger: the debug log, a text file in the user's "Debug Logs" folder that starts
// with a header of system facts and holds one time-stamped line per message:
//   2026-12-12-15-22-36: <indentation><message>
// One process-wide logger (xGetLogger) receives every xDebugPrintf text and the
// engine's direct log lines. It starts disabled with no file; start-up opens it.
//
// The file is UTF-8 (characters below U+0080 are one byte each; a lone surrogate is
// written as U+FFFD) and every line ends with CR LF. Control characters, and those that
// reorder or break a line in a reader's view, are written by their numbers. Lines are
// written whole under a lock, so the main thread and the loading worker can log at once.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "foundation/String.h"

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
  // Formatting as cString::Format; the formatted message ends at its first NUL.
  // A message whose written form (escapes included) is longer than 4095 units is cut
  // between two characters, never inside one or inside an escape, and ends with
  // " [line cut: N more bytes]" (N: the UTF-8 bytes of the message left out).
  template <typename... Args>
  void Print(const char16_t* format, const Args&... args) {
    PrintUnits(format, xFormatArgument(args)...);
  }
  void PrintUnits(const char16_t* format, ...);
  void PrintV(const char16_t* format, va_list args);
  // Writes the text as one line, unformatted; a NUL in it is written as "\x00". The
  // text is what is left of a message of which cutBefore bytes were already left out
  // (xDebugPrintf's buffer): the line then says so, counting them too.
  void PrintText(const std::u16string& text, uint64_t cutBefore = 0);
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
  void WriteLine(const std::u16string& text, uint64_t cutBefore);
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

// The longest message a log line holds, in UTF-16 units as written (escapes included).
constexpr size_t kLogLineUnits = 4095;
// What ends a cut line: " [line cut: N more bytes]", N the UTF-8 bytes left out.
std::string xLogCutMark(uint64_t bytesLeftOut);
// The room kept for that mark at the end of a cut line.
constexpr size_t kLogCutMarkRoom = 48;

// The folder of the debug logs: the documents folder, the application name and
// "Debug Logs" joined by "/", created on demand.
cString xGetDebugLogDirectory();
