/*
 * Works out how many bytes an image is charged, reading only what its format needs: a fixed header
 * for PNG, the length for DDS, the whole file for JPEG. The file entry point settles which file to
 * open, falling back from a missing name to its dds twin, and picks the estimate by the extension
 * of the file it opened. The entry point for data in memory shares the PNG and JPEG estimates.
 * Nothing is kept between calls.
 */
#include "zorn/ImageMemory.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"

namespace {

constexpr uint32_t kPngHeaderBytes = 24;

// A result past 32 bits is held at the maximum: 65536 x 65536 pixels at 4 bytes come to
// 17179869184 and are answered as 4294967295.
uint32_t Clamp(uint64_t value) {
  return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(value);
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
         uint32_t(bytes[3]);
}

uint32_t BigEndian16(const uint8_t* bytes) { return (uint32_t(bytes[0]) << 8) | bytes[1]; }

// The IHDR chunk's width and height follow the 8-byte signature and the chunk header.
uint32_t PngEstimate(const uint8_t* header) {
  return Clamp(uint64_t(BigEndian32(header + 16)) * BigEndian32(header + 20) * 4u);
}

uint32_t JpegEstimate(const uint8_t* data, uint32_t length) {
  int height = 0;
  int width = 0;
  // The answer is not checked: without a readable frame header both sizes stay 0, and so does the
  // estimate.
  xReadJpegSize(data, length, height, width);
  return Clamp(uint64_t(uint32_t(width)) * uint32_t(height) * 4u);
}

bool IsExtension(const cString& extension, const char16_t* wanted) {
  return extension.CompareNoCase(wanted) == 0;
}

// The name with its extension text replaced by "dds" ("a/b.png" gives "a/b.dds").
cString DdsAlternative(const cString& name, const cString& extension) {
  return name.Left(name.GetLength() - extension.GetLength()) + cString(u"dds");
}

}  // namespace

bool xReadJpegSize(const uint8_t* data, uint32_t length, int& height, int& width) {
  if (!data || length < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
  // 64 bits wide, so that the bounds sums below do not wrap for a length near the 32-bit limit.
  uint64_t pos = 2;
  for (;;) {
    // A marker: 0xFF (any number of them) and its code.
    if (pos + 2 > length || data[pos] != 0xFF) return false;
    while (pos + 2 <= length && data[pos + 1] == 0xFF) ++pos;
    if (pos + 2 > length) return false;
    const uint8_t code = data[pos + 1];
    pos += 2;
    // Markers without a segment; the frame header comes before the first scan and the end.
    if (code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;
    // A scan or the end of the image before a frame header means no size; coded data follows a
    // scan header, so the walk cannot go on.
    if (code == 0x00 || code == 0xD9 || code == 0xDA) return false;
    if (pos + 2 > length) return false;
    const uint64_t segment = BigEndian16(data + pos);
    if (segment < 2) return false;
    // Every start of frame, baseline, extended, progressive, lossless or arithmetic: 0xC0
    // to 0xCF but for the tables and the reserved code (0xC4, 0xCC, 0xC8).
    if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
      // The segment's length, the sample precision, the height and the width.
      if (pos + 7 > length) return false;
      height = int(BigEndian16(data + pos + 3));
      width = int(BigEndian16(data + pos + 5));
      return true;
    }
    // The length counts its own two bytes and pos still stands on them, so this lands on the next
    // marker: a first segment of 16 bytes moves pos from 4 to 20.
    pos += segment;
  }
}

uint32_t xGetImageMemorySize(const cString& name, ImageFileFacts* facts) {
  ImageFileFacts found;
  found.name = cDataFileName(name);
  // For a name that is already dds this is all the caller gets; the flags are handed over only in
  // the branch below.
  if (facts) facts->name = found.name;
  cString extension = found.name.GetExtension();
  const bool twin = !IsExtension(extension, u"dds");
  bool exists[2] = {false, false};
  if (twin && facts) {
    // A loader will ask about the twin anyway: both are looked for at once.
    bool nowhere[2] = {false, false};
    xFilesExist(name, DdsAlternative(name, extension), exists, nowhere);
    found.nameNowhere = nowhere[0];
    found.ddsAsked = true;
    found.ddsExists = exists[1];
    found.ddsNowhere = nowhere[1];
    *facts = found;
  } else if (twin) {
    exists[0] = xFileExists(name, found.nameNowhere);
  }
  cFile file;
  if (twin && !exists[0]) {
    const cString dds = DdsAlternative(name, extension);
    if (!found.ddsAsked) {
      found.ddsAsked = true;
      found.ddsExists = xFileExists(dds, found.ddsNowhere);
    }
    // A twin known to be off the search path is opened without searching it again; one that does
    // not exist fails here and gives 0.
    if (!(found.ddsNowhere ? file.OpenNotOnSearchPath(dds) : file.Open(dds, FILE_MODE_READ)))
      return 0;
    extension = cString(u"dds");
  } else if (!file.Open(found.name, FILE_MODE_READ)) {
    return 0;
  }

  if (IsExtension(extension, u"png")) {
    uint8_t header[kPngHeaderBytes] = {};
    const int read = file.Read(header, int(kPngHeaderBytes));
    if (read != int(kPngHeaderBytes)) {
      xAssertFailed("res==required_bytes", "");
      return 0;
    }
    return PngEstimate(header);
  }
  if (!IsExtension(extension, u"jpg") && !IsExtension(extension, u"jpeg")) {
    if (IsExtension(extension, u"dds"))
      return Clamp(uint64_t(std::max<int64_t>(file.GetLength(), 0)));
    ASSERT(false, "Unknown image format");
    return 0;
  }

  const int64_t length = file.GetLength();
  if (length <= 0) return 0;
  // The charge for a JPEG that is too long, cannot be held in memory or reads short: 1000000 bytes
  // give 5000000, not the 0 of an empty file.
  const uint32_t failed = Clamp(uint64_t(length) * 5u);
  if (length > kMaxImageFileBytes) return failed;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    xDebugTrace("Couldnt alloc %d bytes for reading jpeg. expect crashes...\n", int(length));
    return failed;
  }
  if (file.Read(bytes.data(), int(length)) != length) {
    xDebugTrace("Couldnt read jpeg %s. expect trouble\n", name.ToUTF8().c_str());
    return failed;
  }
  file.Close();
  return JpegEstimate(bytes.data(), static_cast<uint32_t>(length));
}

// Null data gives 0 for PNG and JPEG; for DDS the data is not looked at and the length is the
// answer.
uint32_t xGetImageMemorySizeFromData(const cString& name, const void* data, uint32_t length) {
  const cString extension = xGetFileExtension(name);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (IsExtension(extension, u"png")) {
    if (!bytes || length < kPngHeaderBytes) return 0;
    return PngEstimate(bytes);
  }
  if (IsExtension(extension, u"jpg") || IsExtension(extension, u"jpeg"))
    return JpegEstimate(bytes, length);
  if (IsExtension(extension, u"dds")) return length;
  return 0;
}
