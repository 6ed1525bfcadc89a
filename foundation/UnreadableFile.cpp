#include "foundation/UnreadableFile.h"

#include <set>
#include <string>

#include "foundation/Debug.h"
#include "foundation/Mutex.h"

namespace {

thread_local int t_ownFileReport = 0;
// Names are remembered up to this many; past it a name is still reported, but each time.
constexpr size_t kMaxRememberedUnreadable = 4096;

// Whether the report keyed so is the first (the key is remembered then).
bool FirstReport(const std::string& key) {
  static cMutex mutex;
  static std::set<std::string> reported;
  cMutexLock lock(mutex);
  if (reported.count(key)) return false;
  if (reported.size() < kMaxRememberedUnreadable) reported.insert(key);
  return true;
}

}  // namespace

void xReportUnreadableFile(const cString& name) {
  if (t_ownFileReport > 0) return;
  const std::string text = name.ToUTF8();
  if (FirstReport(text)) xDebugPrintf("Could not read file %s\n", text.c_str());
}

void xReportOversizedFile(const char* kind, const cString& name, int64_t length, int64_t most) {
  const std::string text = name.ToUTF8();
  // A name holds no zero unit, so the key can not meet an unreadable file's.
  if (!FirstReport(std::string(kind) + '\0' + text)) return;
  xDebugPrintf("%s file %s is %lld bytes, more than %lld; refused\n", kind, text.c_str(),
               static_cast<long long>(length), static_cast<long long>(most));
}

void xReportOversizedImage(const cString& name, int64_t bytes, int64_t most) {
  const std::string text = name.ToUTF8();
  if (!FirstReport(std::string("Image pixels") + '\0' + text)) return;
  xDebugPrintf("Image file %s needs %lld bytes, more than %lld; refused\n", text.c_str(),
               static_cast<long long>(bytes), static_cast<long long>(most));
}

cOwnFileReport::cOwnFileReport() { ++t_ownFileReport; }

cOwnFileReport::~cOwnFileReport() { --t_ownFileReport; }
