#include "foundation/Logger.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/WideFormat.h"

namespace {

constexpr size_t kMaxMessageUnits = 4095;
const char16_t kSeparator[] =
    u"--------------------------------------------------------------------------------\n";

// Facts of the machine written into the log header.
struct HeaderFacts {
  std::string cpuType = "Unknown";
  std::string cpuSpeed = "Unknown";
  int mmx = 0;
  int dual = 0;
  long memoryMb = 0;
  long videoMemoryMb = 0;
  std::string os = "Unknown";
  std::string directX;  // no DirectX on this platform: the text stays empty
};

std::string CpuInfoValue(const std::string& key) {
  std::ifstream file("/proc/cpuinfo");
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, key.size(), key) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
      }
    }
  }
  return std::string();
}

HeaderFacts GatherHeaderFacts() {
  HeaderFacts facts;
  const std::string model = CpuInfoValue("model name");
  if (!model.empty()) {
    facts.cpuType = model;
  }
  const std::string mhz = CpuInfoValue("cpu MHz");
  if (!mhz.empty()) {
    facts.cpuSpeed = std::to_string(static_cast<long>(std::stod(mhz) + 0.5)) + " MHz";
  }
  const std::string flags = CpuInfoValue("flags");
  facts.mmx = flags.find(" mmx") != std::string::npos ? 1 : 0;
  facts.dual = sysconf(_SC_NPROCESSORS_ONLN) > 1 ? 1 : 0;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) {
    facts.memoryMb = static_cast<long>((static_cast<long long>(pages) * pageSize) / (1024 * 1024));
  }
  utsname name{};
  if (uname(&name) == 0) {
    facts.os = std::string(name.sysname) + " " + name.release;
  }
  return facts;
}

std::u16string Widen(const std::string& text) {
  const cString decoded(text);
  return decoded.ToWide();
}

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
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Close();
  enabled_ = enable;
  fileName_ = fullPath;
  indentStep_ = indentStep;
  indent_ = 0;
  headerWritten_ = false;
  if (enable) {
    WriteHeader();
  }
}

void cLogger::Close() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}

void cLogger::WriteHeader() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  headerWritten_ = true;
  const HeaderFacts facts = GatherHeaderFacts();

  char created[80] = {0};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(created, sizeof(created), "%H:%M:%S  -  %a, %b %d, %Y", &local);

  Close();
  // Binary mode: the line ends are written as CR LF by WriteUnits.
  m_file = fileName_.IsEmpty() ? nullptr : std::fopen(fileName_.ToUTF8().c_str(), "wb");
  if (m_file) {
    WriteLocked(u"%s", kSeparator);
    WriteLocked(u"Logfile:      %s\n", fileName_.GetString());
    WriteLocked(u"Created on:   %s\n", Widen(created).c_str());
    WriteLocked(u"CPU Type:     %s\n", Widen(facts.cpuType).c_str());
    WriteLocked(u"CPU Speed:    %s\n", Widen(facts.cpuSpeed).c_str());
    WriteLocked(u"CPU MMX:      %d\n", facts.mmx);
    WriteLocked(u"CPU Dual:     %d\n", facts.dual);
    WriteLocked(u"Memory:       %ld Mb\n", facts.memoryMb);
    WriteLocked(u"Video Memory: %ld Mb\n", facts.videoMemoryMb);
    WriteLocked(u"OS:           %s\n", Widen(facts.os).c_str());
    WriteLocked(u"DirectX:      %s\n", Widen(facts.directX).c_str());
    WriteLocked(u"%s", kSeparator);
    std::fflush(m_file);
  }
  indent_ = 0;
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
  std::string bytes;
  bytes.reserve(count + 8);
  for (size_t i = 0; i < count; ++i) {
    const char16_t unit = text[i];
    if (unit == u'\n') {
      bytes += "\r\n";
    } else {
      bytes.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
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
  if (!enabled_) {
    return;
  }
  std::u16string message = xFormatWideV(format, args);
  if (message.size() > kMaxMessageUnits) {
    message.resize(kMaxMessageUnits);
  }
  const size_t terminator = message.find(u'\0');
  if (terminator != std::u16string::npos) {
    message.resize(terminator);
  }
  const bool addLineEnd = message.empty() || message.back() != u'\n';

  std::unique_lock<std::recursive_mutex> lock(mutex_);
  if (!m_file) {
    lock.unlock();
    // The report comes back here through xDebugPrintf; that second visit is dropped.
    if (!t_reportingMissingFile) {
      t_reportingMissingFile = true;
      xAssertFailed("m_file", "Reset not called. logger in inconsistent state");
      t_reportingMissingFile = false;
    }
    return;
  }
  char stamp[32] = {0};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H-%M-%S: ", &local);
  const std::u16string indentation(static_cast<size_t>(indent_ > 0 ? indent_ : 0), u' ');
  WriteLocked(u"%hs", stamp);
  WriteLocked(addLineEnd ? u"%s%s\n" : u"%s%s", indentation.c_str(), message.c_str());
  std::fflush(m_file);
}

void cLogger::Enable() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!headerWritten_) {
    WriteHeader();
  }
  enabled_ = true;
}

void cLogger::Disable() { enabled_ = false; }

cString cLogger::GetFileName() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return fileName_;
}

int cLogger::GetIndent() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return indent_;
}

void cLogger::Indent(int kind) {
  switch (kind) {
    case INDENT_IN: {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      indent_ = static_cast<short>(std::min(indent_ + indentStep_, 255));
      break;
    }
    case INDENT_OUT: {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      indent_ = static_cast<short>(std::max(indent_ - indentStep_, 0));
      break;
    }
    case INDENT_SEPARATOR:
      Print(u"%s", kSeparator);
      break;
    default:
      break;
  }
}

cLogger& xGetLogger() {
  // Created on first use and never destroyed, so that logging from other static
  // destructors at exit stays safe; the file is flushed after every line.
  static cLogger* logger = new cLogger();
  return *logger;
}
