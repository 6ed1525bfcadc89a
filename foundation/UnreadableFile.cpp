#include "foundation/UnreadableFile.h"

#include <set>
#include <string>

#include "foundation/Debug.h"
#include "foundation/Mutex.h"

namespace {

thread_local int t_ownFileReport = 0;
// Names are remembered up to this many; past it a name is still reported, but each time.
constexpr size_t kMaxRememberedUnreadable = 4096;

}  // namespace

void xReportUnreadableFile(const cString& name) {
  if (t_ownFileReport > 0) return;
  static cMutex mutex;
  static std::set<std::string> reported;
  const std::string text = name.ToUTF8();
  {
    cMutexLock lock(mutex);
    if (reported.count(text)) return;
    if (reported.size() < kMaxRememberedUnreadable) reported.insert(text);
  }
  xDebugPrintf("Could not read file %s\n", text.c_str());
}

cOwnFileReport::cOwnFileReport() { ++t_ownFileReport; }

cOwnFileReport::~cOwnFileReport() { --t_ownFileReport; }
