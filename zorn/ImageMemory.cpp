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
  if (!data || length < 11) return false;
  if (data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF || data[3] != 0xE0) return false;
  if (data[6] != 'J' || data[7] != 'F' || data[8] != 'I' || data[9] != 'F' || data[10] != 0)
    return false;
  uint64_t pos = 4;
  uint64_t segment = BigEndian16(data + 4);
  while (pos < length && pos + segment < length) {
    const uint64_t marker = pos + segment;
    // A marker with fewer than 9 bytes after its start can not hold a frame size.
    if (marker + 9 > length) return false;
    if (data[marker] != 0xFF) return false;
    if (data[marker + 1] == 0xC0) {
      height = data[marker + 5] * 256 + data[marker + 6];
      width = data[marker + 7] * 256 + data[marker + 8];
      return true;
    }
    pos = marker + 2;
    segment = BigEndian16(data + marker + 2);
  }
  return false;
}

uint32_t xGetImageMemorySize(const cString& name, ImageFileFacts* facts) {
  ImageFileFacts found;
  cString extension = xGetFileExtension(name);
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
    if (!(found.ddsNowhere ? file.OpenNotOnSearchPath(dds) : file.Open(dds, FILE_MODE_READ)))
      return 0;
    extension = cString(u"dds");
  } else if (!file.Open(name, FILE_MODE_READ)) {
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
