#include "foundation/Debug.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Logger.h"
#include "foundation/NarrowText.h"
#include "foundation/String.h"
#include "foundation/WideFormat.h"

namespace {

struct DebugOutput {
  std::mutex mutex;
  DebugOutputSink sink;
  std::vector<std::string*> captures;  // innermost last
};

DebugOutput& Output() {
  static DebugOutput* output = new DebugOutput();  // never destroyed: usable at exit
  return *output;
}

void WriteDebugOutput(const std::string& utf8) {
  DebugOutput& output = Output();
  std::unique_lock<std::mutex> lock(output.mutex);
  if (!output.captures.empty()) {
    output.captures.back()->append(utf8);
    return;
  }
  if (output.sink) {
    DebugOutputSink sink = output.sink;
    lock.unlock();
    sink(utf8);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

// Quiet scopes alive on this thread.
thread_local int t_quiet = 0;

// Whether the text is plain ASCII without NULs: its decoding to engine text and back to
// UTF-8 then gives the same bytes.
bool IsPlainAscii(const std::string& narrow) {
  for (const char byte : narrow) {
    const auto unit = static_cast<unsigned char>(byte);
    if (unit == 0 || unit > 0x7F) return false;
  }
  return true;
}

// Writes the formatted text to the log and the debug output. The text is decoded as narrow
// input, whole (a leading NUL empties it), and the log's cut alone decides what a long one
// keeps: the debug output receives what the log line keeps, with the same mark.
void EmitDebugText(const std::string& narrow) {
  std::u16string text;
  if (!narrow.empty() && narrow[0] != '\0' && narrow.size() <= size_t(INT_MAX)) {
    text.resize(narrow.size());
    text.resize(size_t(xDecodeNarrow(narrow.data(), int(narrow.size()), &text[0])));
  }
  const cLogLine line = xMakeLogLine(text.data(), text.size());
  cLogger& logger = xGetLogger();
  if (logger.IsEnabled()) logger.PrintLine(line);
  if (line.cut) {
    WriteDebugOutput(cString(text.data(), int(line.keptUnits)).ToUTF8() +
                     xLogCutMark(line.leftOutBytes) + "\n");
  } else if (IsPlainAscii(narrow)) {
    WriteDebugOutput(narrow);  // most reports: as they were formatted
  } else {
    WriteDebugOutput(cString(text).ToUTF8());
  }
}

}  // namespace

void xDebugPrintf(const char* format, ...) {
  if (t_quiet > 0) return;
  va_list args;
  va_start(args, format);
  const std::string narrow = xFormatNarrowV(format ? format : "", args);
  va_end(args);
  EmitDebugText(narrow);
}

void xAssertFailed(const char* condition, const char* message) {
  xDebugPrintf("ASSERT FAILED: %s\n\t%s\n", condition ? condition : "", message ? message : "");
}

// The report of a message given with its length: all of it, a NUL inside it too (the log
// writes that by its number, as it writes the NUL of any line).
void xAssertFailed(const char* condition, const std::string& message) {
  if (t_quiet > 0) return;
  EmitDebugText("ASSERT FAILED: " + std::string(condition ? condition : "") + "\n\t" + message +
                "\n");
}

// Engine text reaches the report as UTF-8, so that the report holds its letters as the log
// line of the same text does (a script error's report and its line are one text).
void xAssertFailed(const char* condition, const cString& message) {
  xAssertFailed(condition, message.ToUTF8());
}

void xAssertFailedF(const char* condition, const char* format, ...) {
  if (t_quiet > 0) return;
  va_list args;
  va_start(args, format);
  const std::string message = xFormatNarrowV(format ? format : "", args);
  va_end(args);
  xAssertFailed(condition, message.c_str());
}

void xSetDebugOutputSink(DebugOutputSink sink) {
  DebugOutput& output = Output();
  std::lock_guard<std::mutex> lock(output.mutex);
  output.sink = std::move(sink);
}

struct cDebugOutputCapture::State {
  std::string text;
};

cDebugOutputCapture::cDebugOutputCapture() : m_state(new State()) {
  DebugOutput& output = Output();
  std::lock_guard<std::mutex> lock(output.mutex);
  output.captures.push_back(&m_state->text);
}

cDebugOutputCapture::~cDebugOutputCapture() {
  {
    DebugOutput& output = Output();
    std::lock_guard<std::mutex> lock(output.mutex);
    for (auto it = output.captures.begin(); it != output.captures.end(); ++it) {
      if (*it == &m_state->text) {
        output.captures.erase(it);
        break;
      }
    }
  }
  delete m_state;
}

std::string cDebugOutputCapture::GetText() const {
  std::lock_guard<std::mutex> lock(Output().mutex);
  return m_state->text;
}

bool cDebugOutputCapture::Contains(const std::string& text) const {
  return GetText().find(text) != std::string::npos;
}

int cDebugOutputCapture::CountAsserts() const {
  const std::string text = GetText();
  int count = 0;
  for (size_t at = text.find("ASSERT FAILED: "); at != std::string::npos;
       at = text.find("ASSERT FAILED: ", at + 1)) {
    ++count;
  }
  return count;
}

void cDebugOutputCapture::Clear() {
  std::lock_guard<std::mutex> lock(Output().mutex);
  m_state->text.clear();
}

cDebugQuiet::cDebugQuiet() { ++t_quiet; }

cDebugQuiet::~cDebugQuiet() { --t_quiet; }
