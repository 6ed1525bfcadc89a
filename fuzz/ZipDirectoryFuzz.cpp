// Reads arbitrary bytes as a zip archive's central directory, as the archive search path
// does for every archive it mounts, through reads of the sizes the reader asks for. What
// it accepts is bounded by the bytes: no more entries than headers fit in them, no name
// longer than they are.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ZipDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZipReadFunction read = [data, size](uint64_t offset, void* buffer, size_t count) {
    if (offset > size || count > size - offset) return false;
    if (count) std::memcpy(buffer, data + offset, count);
    return true;
  };
  std::vector<cZipEntryName> entries;
  const bool read_ = xReadZipEntryNames(read, size, entries);
  if (!read_ && !entries.empty()) __builtin_trap();
  if (entries.size() > size / 46) __builtin_trap();
  size_t total = 0;
  for (const cZipEntryName& entry : entries) {
    if (entry.name.empty()) __builtin_trap();
    total += entry.name.size();
  }
  if (total > size) __builtin_trap();
  return 0;
}
