// Estimates the memory of arbitrary bytes as the caches do before loading an image:
// by extension from data in memory (PNG header, JPEG frame search, DDS length), and the
// JPEG frame search on its own. The input is copied into a buffer of its exact size so
// that a read past the end is caught.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorn/ImageMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Past the engine's bound the estimate refuses the file unread, as the loads do.
  if (size > std::size_t(kMaxImageFileBytes) + 1) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::uint8_t* exact = bytes.empty() ? nullptr : bytes.data();
  const std::uint32_t length = static_cast<std::uint32_t>(size);
  for (const char16_t* name : {u"x.png", u"x.JPG", u"x.jpeg", u"x.dds", u"x.tga"})
    xGetImageMemorySizeFromData(cString(name), exact, length);
  int height = -1;
  int width = -1;
  xReadJpegSize(exact, length, height, width);
  return 0;
}
