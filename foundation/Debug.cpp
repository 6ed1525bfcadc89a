#include "foundation/Debug.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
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

// Formats into the 4096-byte buffer; a cut never splits a UTF-8 sequence.
std::string FormatNarrow(const char* format, va_list args) {
  char buffer[kBufferBytes];
  const int written = std::vsnprintf(buffer, sizeof(buffer), format ? format : "", args);
  if (written < 0) {
    return std::string();
  }
  size_t length = static_cast<size_t>(written);
  if (length >= kBufferBytes) {
    length = kBufferBytes - 1;
    size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80) {
      --start;
    }
    if (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0x80) != 0) {
      // buffer[start - 1] leads a sequence: drop it unless it is complete.
      const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
      const size_t need = (lead & 0xE0) == 0xC0   ? 2
                          : (lead & 0xF0) == 0xE0 ? 3
                          : (lead & 0xF8) == 0xF0 ? 4
                                                  : 1;
      if (length - (start - 1) < need) {
        length = start - 1;
      }
    }
  }
  return std::string(buffer, length);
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

void EmitDebugText(const std::string& narrow) {
  if (t_quiet > 0) return;
  cLogger& logger = xGetLogger();
  if (IsPlainAscii(narrow)) {
    // Most reports: the engine text is built only for an enabled log.
    if (logger.IsEnabled()) logger.Print(u"%s", cString(narrow).GetString());
    WriteDebugOutput(narrow);
    return;
  }
  const cString text(narrow);
  logger.Print(u"%s", text.GetString());
  WriteDebugOutput(text.ToUTF8());
}

}  // namespace

void xDebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string narrow = FormatNarrow(format, args);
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
  const std::string message = FormatNarrow(format, args);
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
