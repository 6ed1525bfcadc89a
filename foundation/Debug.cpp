#include "foundation/Debug.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Logger.h"
#include "foundation/String.h"

namespace {

constexpr size_t kBufferBytes = 4096;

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

// Narrow text formatted into the 4096-byte buffer; cutBytes counts what did not fit.
struct NarrowText {
  std::string text;
  uint64_t cutBytes = 0;
};

// The length of text[0..length) cut back so that it ends on a whole UTF-8 sequence.
size_t Utf8Boundary(const char* text, size_t length) {
  size_t start = length;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0x80) != 0) {
    // text[start - 1] leads a sequence: drop it unless it is complete.
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = (lead & 0xE0) == 0xC0   ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 1;
    if (length - (start - 1) < need) {
      return start - 1;
    }
  }
  return length;
}

// Formats into the 4096-byte buffer. A text that does not fit is cut on a character
// boundary, leaving room for the log's cut mark within the 4095 bytes.
NarrowText FormatNarrow(const char* format, va_list args) {
  char buffer[kBufferBytes];
  va_list again;
  va_copy(again, args);
  const int written = std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
  NarrowText result;
  size_t length = static_cast<size_t>(std::max(written, 0));
  if (written >= 0 && length >= kBufferBytes) {
    length = Utf8Boundary(buffer, kBufferBytes - 1 - kLogCutMarkRoom);
    result.cutBytes = static_cast<uint64_t>(written) - length;
    // The text's own line end still ends the line, after the cut mark: it is not left
    // out. Only the whole text says whether it ends with one.
    std::string whole(length + result.cutBytes + 1, '\0');
    std::vsnprintf(&whole[0], whole.size(), format, again);
    if (whole[whole.size() - 2] == '\n') --result.cutBytes;
  }
  va_end(again);
  if (written < 0) return result;
  result.text.assign(buffer, length);
  return result;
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

void EmitDebugText(const NarrowText& narrow) {
  if (t_quiet > 0) return;
  cLogger& logger = xGetLogger();
  const std::string cutMark = narrow.cutBytes > 0 ? xLogCutMark(narrow.cutBytes) : std::string();
  if (IsPlainAscii(narrow.text)) {
    // Most reports: the engine text is built only for an enabled log.
    if (logger.IsEnabled()) logger.PrintText(cString(narrow.text).ToWide(), narrow.cutBytes);
    WriteDebugOutput(narrow.cutBytes > 0 ? narrow.text + cutMark + "\n" : narrow.text);
    return;
  }
  const cString text(narrow.text);
  if (logger.IsEnabled()) logger.PrintText(text.ToWide(), narrow.cutBytes);
  WriteDebugOutput(narrow.cutBytes > 0 ? text.ToUTF8() + cutMark + "\n" : text.ToUTF8());
}

}  // namespace

void xDebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const NarrowText narrow = FormatNarrow(format, args);
  va_end(args);
  EmitDebugText(narrow);
}

void xAssertFailed(const char* condition, const char* message) {
  xDebugPrintf("ASSERT FAILED: %s\n\t%s\n", condition ? condition : "", message ? message : "");
}

void xAssertFailed(const char* condition, const std::string& message) {
  xAssertFailed(condition, message.c_str());
}

void xAssertFailed(const char* condition, const cString& message) {
  xAssertFailed(condition, message.ToUTF8().c_str());
}

void xAssertFailedF(const char* condition, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const NarrowText message = FormatNarrow(format, args);
  va_end(args);
  if (message.cutBytes > 0) {
    xAssertFailed(condition, (message.text + xLogCutMark(message.cutBytes)).c_str());
  } else {
    xAssertFailed(condition, message.text.c_str());
  }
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
