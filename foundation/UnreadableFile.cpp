#include "foundation/UnreadableFile.h"

#include <algorithm>
#include <set>
#include <string>

#include "foundation/Debug.h"
#include "foundation/Mutex.h"

namespace {

thread_local int t_ownFileReport = 0;
// Names are remembered up to this many, and up to this many bytes of them all (a name
// from an archive's directory or a script can be long); past either a name is still
// reported, but each time.
constexpr size_t kMaxRememberedUnreadable = 4096;
constexpr size_t kMaxRememberedBytes = 4u << 20;

// The keys of the reports made, up to kMaxRememberedUnreadable and kMaxRememberedBytes.
struct Reported {
  cMutex mutex;
  std::set<std::string> keys;
  size_t bytes = 0;
};

Reported& TheReported() {
  static Reported reported;
  return reported;
}

// Whether the report keyed so is the first (the key is remembered then).
bool FirstReport(const std::string& key) {
  Reported& reported = TheReported();
  cMutexLock lock(reported.mutex);
  if (reported.keys.count(key)) return false;
  if (reported.keys.size() < kMaxRememberedUnreadable &&
      key.size() <= kMaxRememberedBytes - reported.bytes) {
    reported.keys.insert(key);
    reported.bytes += key.size();
  }
  return true;
}

// The key of a damaged archived file's report.
std::string DamagedKey(const std::string& archive, const std::string& name) {
  return std::string("Damaged") + '\0' + archive + '\0' + name;
}

}  // namespace

namespace {

// The reports of a name's UTF-8 text.
void ReportUnreadable(const std::string& text) {
  if (FirstReport(text)) xDebugPrintf("Could not read file %s\n", text.c_str());
}

void ReportOversizedFile(const char* kind, const std::string& text, int64_t length, int64_t most) {
  // A name holds no zero unit, so the key can not meet an unreadable file's.
  if (!FirstReport(std::string(kind) + '\0' + text)) return;
  xDebugPrintf("%s file %s is %lld bytes, more than %lld; refused\n", kind, text.c_str(),
               static_cast<long long>(length), static_cast<long long>(most));
}

void ReportOversizedContent(const char* kind, const std::string& text, int64_t bytes,
                            int64_t most) {
  if (!FirstReport(std::string(kind) + " content" + '\0' + text)) return;
  xDebugPrintf("%s file %s needs %lld bytes, more than %lld; refused\n", kind, text.c_str(),
               static_cast<long long>(bytes), static_cast<long long>(most));
}

void ReportOverTotalContent(const char* kind, const std::string& text, int64_t bytes, int64_t held,
                            int64_t most) {
  if (!FirstReport(std::string(kind) + " total" + '\0' + text)) return;
  xDebugPrintf(
      "%s file %s needs %lld bytes, and those loaded hold %lld of the %lld they may hold "
      "together; refused\n",
      kind, text.c_str(), static_cast<long long>(bytes), static_cast<long long>(held),
      static_cast<long long>(most));
}

// An amount of memory as the caches' lines give it: KB (rounded up), MB from 16 MB on.
std::string SizeText(int64_t bytes) {
  constexpr int64_t kMegabyte = 1024 * 1024;
  if (bytes >= 16 * kMegabyte) return std::to_string((bytes + kMegabyte / 2) / kMegabyte) + " MB";
  return std::to_string((std::max<int64_t>(bytes, 0) + 1023) / 1024) + " KB";
}

void ReportPastBudget(const char* kind, const std::string& text, int64_t bytes, int64_t held,
                      int64_t budget, const char* budgetName) {
  if (!FirstReport(std::string(kind) + " past budget" + '\0' + text)) return;
  xDebugPrintf(
      "%s file %s needs %s, and those in use hold %s of the %s budget of %s; loaded past "
      "it\n",
      kind, text.c_str(), SizeText(bytes).c_str(), SizeText(held).c_str(), budgetName,
      SizeText(budget).c_str());
}

}  // namespace

void xReportUnreadableFile(const cString& name) {
  if (t_ownFileReport > 0) return;
  ReportUnreadable(name.ToUTF8());
}

void xReportUnreadableFile(const cDataFileName& name) {
  if (t_ownFileReport > 0) return;
  ReportUnreadable(name.GetGivenUTF8());
}

void xReportOversizedFile(const char* kind, const cString& name, int64_t length, int64_t most) {
  ReportOversizedFile(kind, name.ToUTF8(), length, most);
}

void xReportOversizedFile(const char* kind, const cDataFileName& name, int64_t length,
                          int64_t most) {
  ReportOversizedFile(kind, name.GetGivenUTF8(), length, most);
}

void xReportOversizedContent(const char* kind, const cString& name, int64_t bytes, int64_t most) {
  ReportOversizedContent(kind, name.ToUTF8(), bytes, most);
}

void xReportOverTotalContent(const char* kind, const cString& name, int64_t bytes, int64_t held,
                             int64_t most) {
  ReportOverTotalContent(kind, name.ToUTF8(), bytes, held, most);
}

void xReportPastBudget(const char* kind, const cDataFileName& name, int64_t bytes, int64_t held,
                       int64_t budget, const char* budgetName) {
  ReportPastBudget(kind, name.GetGivenUTF8(), bytes, held, budget, budgetName);
}

void xReportOversizedImage(const cString& name, int64_t bytes, int64_t most) {
  xReportOversizedContent("Image", name, bytes, most);
}

void xReportOversizedImage(const cDataFileName& name, int64_t bytes, int64_t most) {
  ReportOversizedContent("Image", name.GetGivenUTF8(), bytes, most);
}

void xReportImpossibleArchivedFile(const std::string& name, const std::string& archive,
                                   uint64_t claimed, uint64_t stored) {
  if (!FirstReport(std::string("Archived") + '\0' + archive + '\0' + name)) return;
  xDebugPrintf(
      "Archived file %s in %s claims %llu bytes, more than its %llu stored bytes can "
      "give; refused\n",
      name.c_str(), archive.c_str(), static_cast<unsigned long long>(claimed),
      static_cast<unsigned long long>(stored));
}

void xReportDamagedArchivedFile(const std::string& name, const std::string& archive,
                                const char* what, bool passedOver) {
  if (!FirstReport(DamagedKey(archive, name))) return;
  xDebugPrintf("Archived file %s in %s is damaged (%s); %s\n", name.c_str(), archive.c_str(), what,
               passedOver ? "passed over" : "the read fails");
}

void xForgetDamagedArchive(const std::string& archive) {
  // Every key of the archive starts so; a name holds no zero unit.
  const std::string prefix = DamagedKey(archive, std::string());
  Reported& reported = TheReported();
  cMutexLock lock(reported.mutex);
  auto it = reported.keys.lower_bound(prefix);
  while (it != reported.keys.end() && it->compare(0, prefix.size(), prefix) == 0) {
    reported.bytes -= it->size();
    it = reported.keys.erase(it);
  }
}

cOwnFileReport::cOwnFileReport() { ++t_ownFileReport; }

cOwnFileReport::~cOwnFileReport() { --t_ownFileReport; }
