#include "foundation/ZipDirectory.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kEnd64LocatorBytes = 20;
constexpr size_t kEnd64Bytes = 56;
constexpr size_t kEntryBytes = 46;
constexpr size_t kMostCommentBytes = 65535;
// The central directory is read in pieces of this size (an entry's header and its three
// variable fields, each under 64 KiB, always fit in one).
constexpr size_t kPieceBytes = size_t(256) << 10;

uint16_t Read16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

uint32_t Read32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
         (uint32_t(bytes[3]) << 24);
}

uint64_t Read64(const uint8_t* bytes) {
  return uint64_t(Read32(bytes)) | (uint64_t(Read32(bytes + 4)) << 32);
}

// Hosts that can not store symbolic links (the rest can): FAT, Amiga, VMS, VM/CMS, HPFS,
// NTFS, Acorn, VFAT, MVS and Theos.
bool HostStoresLinks(uint8_t host) {
  switch (host) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 6:
    case 11:
    case 13:
    case 14:
    case 15:
    case 18:
      return false;
    default:
      return true;
  }
}

// The central directory, read piece by piece from its start to its end.
class DirectoryReader {
 public:
  DirectoryReader(const ZipReadFunction& read, uint64_t start, uint64_t end)
      : m_read(read), m_position(start), m_end(end) {}

  // The next `count` bytes, or null when the directory ends before them or a read fails.
  const uint8_t* Take(size_t count) {
    if (count > m_end - m_position) return nullptr;
    if (count > m_buffer.size() - m_used) {
      // Keep the bytes not taken yet and read the next piece behind them.
      m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_used));
      m_used = 0;
      const uint64_t readFrom = m_position + m_buffer.size();
      const size_t more =
          size_t(std::min<uint64_t>(std::max(kPieceBytes, count), m_end - readFrom));
      const size_t kept = m_buffer.size();
      m_buffer.resize(kept + more);
      if (!m_read(readFrom, m_buffer.data() + kept, more)) return nullptr;
    }
    const uint8_t* bytes = m_buffer.data() + m_used;
    m_used += count;
    m_position += count;
    return bytes;
  }

 private:
  const ZipReadFunction& m_read;
  uint64_t m_position;  // of the next byte to take
  uint64_t m_end;
  std::vector<uint8_t> m_buffer;  // bytes from m_position - m_used on
  size_t m_used = 0;
};

// Where the central directory lies and how many entries it holds; `shift` is what the
// offsets the archive records lie off by (the bytes put in front of it).
struct DirectoryPlace {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t entries = 0;
  int64_t shift = 0;
};

// The zip64 extra field of a directory entry holds, in this order, those of its lengths and
// its local header's offset that the entry's own fields mark as all ones.
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kInZip64 = 0xFFFFFFFFu;

void ReadZip64Extra(const uint8_t* extra, size_t bytes, cZipEntryName& entry) {
  size_t at = 0;
  while (bytes - at >= 4) {
    const uint16_t id = Read16(extra + at);
    const size_t size = Read16(extra + at + 2);
    at += 4;
    if (size > bytes - at) return;
    if (id == kZip64ExtraId) {
      const uint8_t* field = extra + at;
      size_t left = size;
      for (uint64_t* value : {&entry.uncompressed, &entry.compressed, &entry.localHeader}) {
        if (*value != kInZip64) continue;
        if (left < 8) return;
        *value = Read64(field);
        field += 8;
        left -= 8;
      }
      return;
    }
    at += size;
  }
}

bool FindDirectory(const ZipReadFunction& read, uint64_t length, DirectoryPlace& place) {
  if (length < kEndBytes) return false;
  const size_t tail = size_t(std::min<uint64_t>(length, kEndBytes + kMostCommentBytes));
  std::vector<uint8_t> bytes(tail);
  if (!read(length - tail, bytes.data(), tail)) return false;
  // The last end record of the archive (a comment may follow it).
  size_t at = tail - kEndBytes + 1;
  do {
    --at;
    if (Read32(&bytes[at]) == kEndSignature) break;
  } while (at > 0);
  if (Read32(&bytes[at]) != kEndSignature) return false;
  const uint64_t endAt = length - tail + at;
  const uint8_t* end = &bytes[at];
  uint64_t entries = Read16(end + 10);
  uint64_t size = Read32(end + 12);
  uint64_t recorded = Read32(end + 16);
  uint64_t directoryEnd = endAt;
  if (entries == 0xFFFF || size == 0xFFFFFFFFu || Read32(end + 16) == 0xFFFFFFFFu) {
    // Zip64: the locator just before the end record points at the larger end record,
    // which mostly lies just before the locator (its offset is off when data was put in
    // front of the archive).
    if (endAt < kEnd64LocatorBytes) return false;
    uint8_t locator[kEnd64LocatorBytes];
    if (!read(endAt - kEnd64LocatorBytes, locator, sizeof locator) ||
        Read32(locator) != kEnd64LocatorSignature) {
      return false;
    }
    const uint64_t locatorAt = endAt - kEnd64LocatorBytes;
    uint8_t record[kEnd64Bytes];
    uint64_t recordAt = locatorAt >= kEnd64Bytes ? locatorAt - kEnd64Bytes : 0;
    bool found = locatorAt >= kEnd64Bytes && read(recordAt, record, sizeof record) &&
                 Read32(record) == kEnd64Signature;
    if (!found) {
      recordAt = Read64(locator + 8);
      found = recordAt <= locatorAt && locatorAt - recordAt >= kEnd64Bytes &&
              read(recordAt, record, sizeof record) && Read32(record) == kEnd64Signature;
    }
    if (!found) return false;
    entries = Read64(record + 32);
    size = Read64(record + 40);
    recorded = Read64(record + 48);
    directoryEnd = recordAt;
  }
  // Measured back from its end, the directory is found also behind data put in front.
  if (size > directoryEnd) return false;
  // Every entry takes its fixed header at least.
  if (entries > size / kEntryBytes) return false;
  place.start = directoryEnd - size;
  place.end = directoryEnd;
  place.entries = entries;
  place.shift = int64_t(place.start) - int64_t(recorded);
  return true;
}

// Whether a file of the search path can be opened by the name (a final "/" of a folder
// dropped): every part is a name of its own (not empty, not "." and not ".."), and no
// byte is a back slash (a name being opened is split at one as at "/", so it never names
// a part that holds one; a FAT host's are "/" already), a colon (the search path refuses
// it in any name) or a NUL (a name being opened ends there).
bool IsWellFormedName(const std::string& name) {
  if (name.find_first_of(std::string("\\:\0", 3)) != std::string::npos) return false;
  for (size_t start = 0;;) {
    const size_t slash = name.find('/', start);
    const size_t end = slash == std::string::npos ? name.size() : slash;
    const size_t length = end - start;
    if (length == 0 ||
        (name[start] == '.' && (length == 1 || (length == 2 && name[start + 1] == '.'))))
      return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

bool xReadZipDirectorySize(const ZipReadFunction& read, uint64_t length, uint64_t& entries,
                           uint64_t& bytes) {
  DirectoryPlace place;
  if (!FindDirectory(read, length, place)) return false;
  entries = place.entries;
  bytes = place.end - place.start;
  return true;
}

bool xReadZipEntryNames(const ZipReadFunction& read, uint64_t length,
                        std::vector<cZipEntryName>& entries, cZipMalformedNames* malformed) {
  entries.clear();
  if (malformed) *malformed = cZipMalformedNames();
  DirectoryPlace place;
  if (!FindDirectory(read, length, place)) return false;
  DirectoryReader directory(read, place.start, place.end);
  entries.reserve(size_t(place.entries));
  for (uint64_t i = 0; i < place.entries; ++i) {
    const uint8_t* header = directory.Take(kEntryBytes);
    if (!header || Read32(header) != kEntrySignature) {
      entries.clear();
      return false;
    }
    const uint8_t host = uint8_t(Read16(header + 4) >> 8);
    const size_t nameBytes = Read16(header + 28);
    const size_t extraBytes = Read16(header + 30);
    const size_t commentBytes = Read16(header + 32);
    const uint32_t attributes = Read32(header + 38);
    // Every field of the header is read before the next piece is taken, which may move it.
    cZipEntryName entry;
    entry.flags = Read16(header + 8);
    entry.method = Read16(header + 10);
    entry.compressed = Read32(header + 20);
    entry.uncompressed = Read32(header + 24);
    entry.localHeader = Read32(header + 42);
    const uint8_t* name = directory.Take(nameBytes);
    if (!name) {
      entries.clear();
      return false;
    }
    entry.name.assign(reinterpret_cast<const char*>(name), nameBytes);
    // The extra field is read before the comment is taken, which may move it.
    const uint8_t* extra = extraBytes ? directory.Take(extraBytes) : nullptr;
    if (extra) ReadZip64Extra(extra, extraBytes, entry);
    if ((extraBytes && !extra) || (commentBytes && !directory.Take(commentBytes))) {
      entries.clear();
      return false;
    }
    // An offset the shift would take below the start is left as recorded: it leads to no
    // local header, and the entry then does not open.
    if (place.shift >= 0 || entry.localHeader >= uint64_t(-place.shift))
      entry.localHeader += uint64_t(place.shift);
    if (host == 0) std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    if (!entry.name.empty() && entry.name.back() == '/') {
      entry.name.pop_back();
      entry.folder = true;
    }
    constexpr uint32_t kTypeMask = 0170000;
    constexpr uint32_t kLink = 0120000;
    entry.symlink = !entry.folder && HostStoresLinks(host) && entry.uncompressed > 0 &&
                    ((attributes >> 16) & kTypeMask) == kLink;
    if (entry.name.empty()) continue;
    if (!IsWellFormedName(entry.name)) {
      if (malformed && malformed->count++ == 0) malformed->first = std::move(entry.name);
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}
