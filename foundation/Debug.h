#pragma once
// Diagnostics of the engine: xDebugPrintf (narrow printf-style text to the debug log
// and to the debug output, which is standard error here), the ASSERT report built on
// it, and the trace calls, which print nothing.
//
// Assertions never stop the program: the report "ASSERT FAILED: <condition>\n\t<message>\n"
// is written and execution continues with the next statement.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

class cString;

// Formats printf-style, all of the text, decodes it as narrow input (UTF-8 when valid,
// else single bytes), writes it to the debug log and hands it to the debug output. The
// log's line is the only cut (cLogger, xMakeLogLine: at most 4,095 UTF-16 units as
// written, then " [line cut: N more bytes]"); the debug output receives what the line
// keeps, with the same mark.
void xDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The assertion report; ASSERT calls it when the condition is false.
void xAssertFailed(const char* condition, const char* message);
void xAssertFailed(const char* condition, const std::string& message);
void xAssertFailed(const char* condition, const cString& message);
void xAssertFailedF(const char* condition, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// For a report from a path that runs every frame (a draw): true the first time the
// owner's flag is asked, false after (until the owner clears it), so that the report is
// told once for its owner.
inline bool xFirstTelling(bool& told) { return !std::exchange(told, true); }
inline bool xFirstTelling(std::atomic<bool>& told) { return !told.exchange(true); }

// Trace output: prints nothing on this platform; callers pass their messages all the same.
inline void xDebugTrace(const char*, ...) {}
inline void xDebugTraceN(int, const char16_t*, ...) {}

// ASSERT(condition, message): reports and continues. The message is narrow text
// (const char*, std::string) or engine text (cString, written as UTF-8: its letters reach
// the log and the debug output as they are); it may be empty. A std::string or cString
// message is reported whole, a NUL in it too.
#define ASSERT(condition, message)            \
  do {                                        \
    if (!(condition)) {                       \
      ::xAssertFailed(#condition, (message)); \
    }                                         \
  } while (0)

// ASSERTF(condition, format, ...): the message is formatted printf-style.
#define ASSERTF(condition, ...)                  \
  do {                                           \
    if (!(condition)) {                          \
      ::xAssertFailedF(#condition, __VA_ARGS__); \
    }                                            \
  } while (0)

// The debug output receives every xDebugPrintf text as UTF-8. By default it is
// standard error; a sink replaces it (an empty function restores standard error).
using DebugOutputSink = std::function<void(const std::string& utf8)>;
void xSetDebugOutputSink(DebugOutputSink sink);

// While one lives, xDebugPrintf and the assertion reports of this thread write nothing,
// neither to the log nor to the output. For input that keeps producing the same reports
// (a network peer sending one broken message after another) once enough were written.
class cDebugQuiet {
 public:
  cDebugQuiet();
  ~cDebugQuiet();
  cDebugQuiet(const cDebugQuiet&) = delete;
  cDebugQuiet& operator=(const cDebugQuiet&) = delete;
};

// Collects the debug output while it lives (tests use it to see assertion reports),
// forwarding nothing to standard error. Captures nest: the innermost one collects.
class cDebugOutputCapture {
 public:
  cDebugOutputCapture();
  ~cDebugOutputCapture();
  cDebugOutputCapture(const cDebugOutputCapture&) = delete;
  cDebugOutputCapture& operator=(const cDebugOutputCapture&) = delete;

  // Everything written so far, UTF-8.
  std::string GetText() const;
  bool Contains(const std::string& text) const;
  // Number of "ASSERT FAILED" reports so far.
  int CountAsserts() const;
  void Clear();

 private:
  struct State;
  State* m_state;
};
