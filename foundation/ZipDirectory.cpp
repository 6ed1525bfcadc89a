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

// Where the central directory lies and how many entries it holds, and where the archive's
// records say it starts: what the offsets the archive records lie off by (the bytes put
// in front of it) is the difference of the two.
struct DirectoryPlace {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t entries = 0;
  uint64_t recorded = 0;
};

// Where an offset the archive records lies in the `length` bytes read: moved as far as
// the directory was found off from where the records put it. Where the records put the
// directory past the archive's end they say nothing of where its bytes lie, and an offset
// the move would take outside the archive is left as recorded: it leads to no local
// header, and the entry then does not open. (Unsigned throughout: every value compared
// with the archive's length before a difference is taken.)
uint64_t PlacedOffset(uint64_t offset, const DirectoryPlace& place, uint64_t length) {
  if (place.recorded > length) return offset;
  if (place.recorded <= place.start) {
    const uint64_t ahead = place.start - place.recorded;  // start <= length
    return offset <= length - ahead ? offset + ahead : offset;
  }
  const uint64_t behind = place.recorded - place.start;
  return offset >= behind ? offset - behind : offset;
}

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

// What an end record says of the central directory: its entries, its size, where the
// archive's records say it starts, and where it ends (where the end records begin).
struct DirectoryRecord {
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t recorded = 0;
  uint64_t end = 0;
};

enum class Zip64End { Absent, Read, Broken };

// The larger end record of the archive whose end record lies at `endAt`, read into
// `record` when the locator just before the end record is there and points at one;
// Absent when there is no locator, Broken when there is one and it leads to no record.
Zip64End ReadZip64End(const ZipReadFunction& read, uint64_t endAt, DirectoryRecord& record) {
  uint8_t locator[kEnd64LocatorBytes];
  if (endAt < kEnd64LocatorBytes || !read(endAt - kEnd64LocatorBytes, locator, sizeof locator) ||
      Read32(locator) != kEnd64LocatorSignature) {
    return Zip64End::Absent;
  }
  // The larger record mostly lies just before the locator (the locator's offset is off
  // when data was put in front of the archive).
  const uint64_t locatorAt = endAt - kEnd64LocatorBytes;
  uint8_t bytes[kEnd64Bytes];
  uint64_t recordAt = locatorAt >= kEnd64Bytes ? locatorAt - kEnd64Bytes : 0;
  bool found = locatorAt >= kEnd64Bytes && read(recordAt, bytes, sizeof bytes) &&
               Read32(bytes) == kEnd64Signature;
  if (!found) {
    recordAt = Read64(locator + 8);
    found = recordAt <= locatorAt && locatorAt - recordAt >= kEnd64Bytes &&
            read(recordAt, bytes, sizeof bytes) && Read32(bytes) == kEnd64Signature;
  }
  if (!found) return Zip64End::Broken;
  record.entries = Read64(bytes + 32);
  record.size = Read64(bytes + 40);
  record.recorded = Read64(bytes + 48);
  record.end = recordAt;
  return Zip64End::Read;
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
  const uint8_t* end = &bytes[at];
  DirectoryRecord record;
  record.entries = Read16(end + 10);
  record.size = Read32(end + 12);
  record.recorded = Read32(end + 16);
  record.end = length - tail + at;
  // A field of all ones sends the reader to the zip64 records. Where none precede the end
  // record the field says what it holds: an archive of exactly 65,535 entries has none.
  if ((record.entries == 0xFFFF || record.size == 0xFFFFFFFFu || record.recorded == 0xFFFFFFFFu) &&
      ReadZip64End(read, record.end, record) == Zip64End::Broken) {
    return false;
  }
  // Measured back from its end, the directory is found also behind data put in front.
  if (record.size > record.end) return false;
  // Every entry takes its fixed header at least.
  if (record.entries > record.size / kEntryBytes) return false;
  place.start = record.end - record.size;
  place.end = record.end;
  place.entries = record.entries;
  place.recorded = record.recorded;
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
    entry.crc = Read32(header + 16);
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
    entry.localHeader = PlacedOffset(entry.localHeader, place, length);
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
