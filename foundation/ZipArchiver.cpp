#include "foundation/ZipArchiver.h"

#include <physfs.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/UnreadableFile.h"

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr size_t kLocalHeaderBytes = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kEncrypted = 1;  // general-purpose flag bit 0
// Stored data is read, and deflated data inflated, in pieces of this size.
constexpr size_t kPieceBytes = 16384;

std::atomic<uint64_t> g_inflated{0};

const char kExtension[] = "ZIP";
const char kDescription[] = "Zip archives of the archive search path";

// The names of one archive as a tree: node 0 is the root folder; every other node is a
// file or folder named by its part under its folder. The parts are views into the
// entries' names, which never change once the index is made.
struct ZipIndex {
  std::vector<cZipEntryName> entries;
  struct Node {
    int64_t entry = -1;  // -1: a folder only the names of others pass through
    bool folder = true;
  };
  std::vector<Node> nodes;
  // (folder, part) to node, in order: the children of one folder are one run of it.
  std::map<std::pair<uint32_t, std::string_view>, uint32_t> children;
  std::string archiveName;  // the name the archive was mounted under, for reports
};

// Splits a name into its parts; false when a part is empty, "." or "..": PhysicsFS asks
// for no such name, so an entry named so could never be opened.
bool SplitName(std::string_view name, std::vector<std::string_view>& parts) {
  parts.clear();
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(part);
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Builds the tree; false when a file is named twice or a name passes through a file (the
// archive is then not one this reader mounts, as PhysicsFS did not).
bool BuildIndex(ZipIndex& index) {
  index.nodes.assign(1, ZipIndex::Node());
  std::vector<std::string_view> parts;
  // Entries of one folder mostly follow each other: the folder the last entry's name went
  // through is taken again, without its walk, for a name in the same folder.
  std::string_view lastFolderPath;
  uint32_t lastFolder = 0;
  bool haveLast = false;
  for (size_t i = 0; i < index.entries.size(); ++i) {
    const cZipEntryName& entry = index.entries[i];
    if (!SplitName(entry.name, parts)) continue;
    const std::string_view name(entry.name);
    const size_t cut = name.rfind('/');
    const std::string_view folderPath =
        cut == std::string_view::npos ? std::string_view() : name.substr(0, cut);
    uint32_t folder = 0;
    size_t first = 0;
    if (haveLast && folderPath == lastFolderPath) {
      folder = lastFolder;
      first = parts.size() - 1;
    }
    for (size_t p = first; p < parts.size(); ++p) {
      const bool last = p + 1 == parts.size();
      if (last) {
        lastFolderPath = folderPath;
        lastFolder = folder;
        haveLast = true;
      }
      const auto found = index.children.find({folder, parts[p]});
      if (found != index.children.end()) {
        ZipIndex::Node& node = index.nodes[found->second];
        if (!node.folder) return false;  // a file named twice, or a name through a file
        if (last && !entry.folder) return false;
        if (last && node.entry < 0) node.entry = int64_t(i);
        folder = found->second;
        continue;
      }
      ZipIndex::Node node;
      node.folder = !last || entry.folder;
      if (last) node.entry = int64_t(i);
      const uint32_t made = uint32_t(index.nodes.size());
      index.nodes.push_back(node);
      index.children.emplace(std::make_pair(folder, parts[p]), made);
      folder = made;
    }
  }
  return true;
}

// One mounted archive: its index, the archive's bytes (owned) and the name it was mounted
// under (for reports).
struct ZipArchive {
  std::shared_ptr<const ZipIndex> index;
  PHYSFS_Io* io = nullptr;
  std::string name;
  uint64_t length = 0;
  // The last name found and its node: PhysicsFS asks about every folder on the way to a
  // name before the name itself, and the walk of each goes on from the one before.
  std::mutex lookupLock;
  std::string lastName;
  uint32_t lastNode = 0;
};

bool ReadAt(PHYSFS_Io* io, uint64_t offset, void* buffer, size_t count) {
  if (!io->seek(io, offset)) return false;
  return io->read(io, buffer, count) == PHYSFS_sint64(count);
}

// The node of a name, or false.
bool Find(ZipArchive& archive, const char* name, uint32_t& node) {
  const ZipIndex& index = *archive.index;
  const std::string_view wanted(name ? name : "");
  std::lock_guard<std::mutex> lock(archive.lookupLock);
  uint32_t at = 0;
  size_t start = 0;
  const std::string& last = archive.lastName;
  if (!last.empty() && wanted.size() >= last.size() && wanted.compare(0, last.size(), last) == 0 &&
      (wanted.size() == last.size() || wanted[last.size()] == '/')) {
    at = archive.lastNode;
    start = wanted.size() == last.size() ? wanted.size() : last.size() + 1;
    if (start == wanted.size()) {
      node = at;
      return true;
    }
  }
  while (start < wanted.size()) {
    if (!index.nodes[at].folder) return false;
    const size_t slash = wanted.find('/', start);
    const size_t end = slash == std::string_view::npos ? wanted.size() : slash;
    const auto found = index.children.find({at, wanted.substr(start, end - start)});
    if (found == index.children.end()) return false;
    at = found->second;
    start = end + 1;
  }
  archive.lastName.assign(wanted.data(), wanted.size());
  archive.lastNode = at;
  node = at;
  return true;
}

// ---- An opened entry ------------------------------------------------------------------

// A deflated entry is read by one inflater from its start. Read straight through, that is
// all it needs. Once the entry is asked to seek, the reader keeps, every `spacing` bytes
// of the entry, a copy of the inflater's state there (a checkpoint: about 40 KB), and the
// last bytes it inflated. A seek then costs at most the bytes from the nearest point
// before it: a checkpoint (at most `spacing` back), the live inflater, or the kept bytes
// (free); reading a long entry backwards a piece at a time (as the Ogg reader looks for a
// stream's last page) inflates each part of it about once.
//
// What the reader keeps follows what it has really inflated, never the length the entry
// claims (a deflated entry may claim a thousand times its stored bytes, and give far less):
// checkpoints come every 256 KB, and when the inflater passes the 256th the spacing doubles
// and every other checkpoint goes, up to a spacing of 64 MB (an entry of 16 GB), past which
// they come every 64 MB; the kept bytes grow with what was inflated, up to a spacing and a
// few pieces.

constexpr uint64_t kCheckpointSpacing = 256 * 1024;
constexpr uint64_t kMostCheckpoints = 256;
constexpr uint64_t kMostCheckpointSpacing = uint64_t(64) << 20;
// The kept bytes past a spacing: room for the piece that passes the next checkpoint.
constexpr uint64_t kKeptPastSpacing = kPieceBytes * 4;

// What the readers of deflated entries hold: zlib's allocations for their inflaters and
// checkpoints, their input pieces and kept bytes.
std::atomic<uint64_t> g_held{0};
constexpr size_t kAllocationHeader = alignof(std::max_align_t);

voidpf CountedAlloc(voidpf, uInt items, uInt size) {
  const size_t bytes = size_t(items) * size_t(size);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes + kAllocationHeader));
  if (!block) return Z_NULL;
  std::memcpy(block, &bytes, sizeof bytes);
  g_held.fetch_add(bytes, std::memory_order_relaxed);
  return block + kAllocationHeader;
}

void CountedFree(voidpf, voidpf address) {
  auto* block = static_cast<unsigned char*>(address) - kAllocationHeader;
  size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  g_held.fetch_sub(bytes, std::memory_order_relaxed);
  std::free(block);
}

// A buffer of bytes counted in g_held while it lives.
class HeldBytes {
 public:
  HeldBytes() = default;
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;
  ~HeldBytes() { g_held.fetch_sub(m_bytes.size(), std::memory_order_relaxed); }
  // False, with the buffer as it was, when the memory is not there.
  bool Resize(size_t size) {
    const size_t before = m_bytes.size();
    try {
      m_bytes.resize(size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    g_held.fetch_add(size, std::memory_order_relaxed);
    g_held.fetch_sub(before, std::memory_order_relaxed);
    return true;
  }
  void Swap(HeldBytes& other) { m_bytes.swap(other.m_bytes); }
  uint8_t* data() { return m_bytes.data(); }
  uint64_t size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Ends a copy of an inflater's state.
struct InflaterEnd {
  void operator()(z_stream* stream) const {
    inflateEnd(stream);
    delete stream;
  }
};
using Inflater = std::unique_ptr<z_stream, InflaterEnd>;

struct Checkpoint {
  Inflater state;         // the inflater after the checkpoint's bytes
  uint64_t consumed = 0;  // the stored bytes it had taken
};

struct EntryReader {
  std::shared_ptr<const ZipIndex> index;  // keeps the entry
  const cZipEntryName* entry = nullptr;
  PHYSFS_Io* archive = nullptr;  // a duplicate of the archive's, owned
  uint64_t dataStart = 0;
  uint64_t position = 0;  // in the entry's bytes
  bool failed = false;    // the stored data gave out or broke: every later read fails
  // The entry's bytes read in order from its start so far, and their CRC-32: once they are
  // all of the entry, the CRC is to be the one its directory record gives.
  uint64_t checked = 0;
  uLong crc = 0;

  // Deflated entries: the live inflater, the entry's bytes it has given and the stored
  // bytes it has been fed.
  z_stream stream{};
  bool inflating = false;
  uint64_t inflated = 0;
  uint64_t taken = 0;
  HeldBytes input;
  // Once seeking: checkpoint k (k >= 1, null until made) at k x spacing, and the last
  // bytes inflated, byte p at recent[p % recent.size()], valid from inflated - kept;
  // `reached`, the furthest the inflater has been.
  bool seeking = false;
  uint64_t spacing = kCheckpointSpacing;
  std::vector<Checkpoint> checkpoints;
  HeldBytes recent;
  uint64_t kept = 0;
  uint64_t reached = 0;

  ~EntryReader() {
    checkpoints.clear();
    if (inflating) inflateEnd(&stream);
    if (archive) archive->destroy(archive);
  }
};

PHYSFS_Io* MakeIo(std::unique_ptr<EntryReader> reader);

const char kDataBreaks[] = "its stored data gives out or does not inflate";
const char kDataIsNotItsOwn[] = "its data does not match its checksum";

// Every later read of the entry fails. When its stored data gave out or broke (`damaged`,
// not a want of memory), the archive and the entry are named, once, with the cause.
PHYSFS_sint64 Fail(EntryReader& reader, bool damaged = true, const char* cause = kDataBreaks) {
  if (damaged && !reader.failed)
    xReportDamagedArchivedFile(reader.entry->name, reader.index->archiveName, cause, false);
  reader.failed = true;
  PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
  return -1;
}

PHYSFS_sint64 ReadStored(EntryReader& reader, uint8_t* out, uint64_t count) {
  if (!reader.archive->seek(reader.archive, reader.dataStart + reader.position))
    return Fail(reader);
  const PHYSFS_sint64 got = reader.archive->read(reader.archive, out, count);
  if (got < 0 || uint64_t(got) != count) return Fail(reader);
  reader.position += count;
  return got;
}

bool StartInflating(EntryReader& reader) {
  if (reader.inflating) return true;
  if (!reader.input.Resize(kPieceBytes)) return false;
  reader.stream = z_stream();
  reader.stream.zalloc = CountedAlloc;
  reader.stream.zfree = CountedFree;
  if (inflateInit2(&reader.stream, -MAX_WBITS) != Z_OK) return false;
  reader.inflating = true;
  return true;
}

// Inflates up to `count` more bytes of the entry into `out` (count >= 1, within the
// entry's length); the bytes made, or -1 when the data ends, breaks or gives out short of
// the length the entry claims.
int64_t Inflate(EntryReader& reader, uint8_t* out, uint64_t count) {
  z_stream& stream = reader.stream;
  uint64_t made = 0;
  while (made < count) {
    if (stream.avail_in == 0 && reader.taken < reader.entry->compressed) {
      const size_t piece =
          size_t(std::min<uint64_t>(kPieceBytes, reader.entry->compressed - reader.taken));
      if (!ReadAt(reader.archive, reader.dataStart + reader.taken, reader.input.data(), piece))
        return -1;
      reader.taken += piece;
      stream.next_in = reader.input.data();
      stream.avail_in = uInt(piece);
    }
    const uint64_t want = std::min<uint64_t>(count - made, UINT_MAX);
    stream.next_out = out + made;
    stream.avail_out = uInt(want);
    const int result = inflate(&stream, Z_NO_FLUSH);
    const uint64_t step = want - stream.avail_out;
    made += step;
    reader.inflated += step;
    if (result == Z_STREAM_END && made < count) return -1;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return -1;
    if (step == 0 && stream.avail_in == 0 && reader.taken >= reader.entry->compressed) return -1;
  }
  g_inflated.fetch_add(made, std::memory_order_relaxed);
  return int64_t(made);
}

// While seeking: the kept bytes in a ring of `size` bytes (at least as many as are kept),
// each at its place there. Without the memory for it the ring stays as it was.
void ResizeKept(EntryReader& reader, uint64_t size) {
  HeldBytes ring;
  if (!ring.Resize(size_t(size))) return;
  const uint64_t from = reader.recent.size();
  for (uint64_t p = reader.inflated - reader.kept; p < reader.inflated;) {
    const uint64_t piece = std::min({reader.inflated - p, from - p % from, size - p % size});
    std::memcpy(ring.data() + p % size, reader.recent.data() + p % from, size_t(piece));
    p += piece;
  }
  reader.recent.Swap(ring);
}

// While seeking: the checkpoints and kept bytes for the inflater's reach. Past the most
// checkpoints the spacing doubles (up to its most) and every other checkpoint goes; the
// kept bytes grow, doubling, with the reach.
void FollowReach(EntryReader& reader) {
  reader.reached = std::max(reader.reached, reader.inflated);
  while (reader.reached / reader.spacing >= kMostCheckpoints &&
         reader.spacing < kMostCheckpointSpacing) {
    reader.spacing *= 2;
    std::vector<Checkpoint>& checkpoints = reader.checkpoints;
    for (size_t k = 1; 2 * k < checkpoints.size(); ++k)
      checkpoints[k] = std::move(checkpoints[2 * k]);
    if (!checkpoints.empty()) checkpoints.resize((checkpoints.size() - 1) / 2 + 1);
  }
  const uint64_t most = std::min(reader.entry->uncompressed, reader.spacing + kKeptPastSpacing);
  const uint64_t wanted = std::min(most, reader.reached + kKeptPastSpacing);
  if (wanted > reader.recent.size())
    ResizeKept(reader, std::min(most, std::max(wanted, reader.recent.size() * 2)));
}

// While seeking, with the live inflater at checkpoint k's place: a copy of its state there,
// unless the checkpoint is made. Without the memory for it, the entry goes on without it.
void MakeCheckpoint(EntryReader& reader, uint64_t k) {
  if (k < reader.checkpoints.size() && reader.checkpoints[k].state) return;
  try {
    if (k >= reader.checkpoints.size()) reader.checkpoints.resize(size_t(k) + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  Inflater copy(new (std::nothrow) z_stream());
  if (!copy || inflateCopy(copy.get(), &reader.stream) != Z_OK) return;
  reader.checkpoints[k].state = std::move(copy);
  reader.checkpoints[k].consumed = reader.taken - reader.stream.avail_in;
}

// While seeking: inflates the next piece into the kept bytes, up to the next checkpoint.
// A checkpoint is made where the inflater goes on from it, so that an entry whose data
// ends there (or gives out there, short of what it claims) has none at its end.
bool InflateKept(EntryReader& reader) {
  FollowReach(reader);
  if (reader.inflated > 0 && reader.inflated % reader.spacing == 0)
    MakeCheckpoint(reader, reader.inflated / reader.spacing);
  const uint64_t size = reader.recent.size();
  const uint64_t at = reader.inflated % size;
  const uint64_t next = (reader.inflated / reader.spacing + 1) * reader.spacing;
  const uint64_t count = std::min({size - at, next - reader.inflated, kPieceBytes * 4,
                                   reader.entry->uncompressed - reader.inflated});
  const int64_t made = Inflate(reader, reader.recent.data() + at, count);
  if (made < 0) return false;
  reader.kept = std::min<uint64_t>(size, reader.kept + uint64_t(made));
  return true;
}

// Starts the live inflater again at checkpoint k (0: the entry's start).
bool Restore(EntryReader& reader, uint64_t k) {
  if (k == 0) {
    if (inflateReset(&reader.stream) != Z_OK) return false;
    reader.taken = 0;
  } else {
    inflateEnd(&reader.stream);
    reader.inflating = false;
    if (inflateCopy(&reader.stream, reader.checkpoints[k].state.get()) != Z_OK) return false;
    reader.inflating = true;
    reader.taken = reader.checkpoints[k].consumed;
  }
  reader.stream.avail_in = 0;
  reader.inflated = k * reader.spacing;
  reader.kept = 0;
  return true;
}

// While seeking: brings the live inflater to the reader's position, from the nearest point
// before it, so that the position's byte is among the kept ones.
bool Reach(EntryReader& reader) {
  const uint64_t target = reader.position;
  uint64_t k = std::min<uint64_t>(target / reader.spacing, reader.checkpoints.size());
  while (k > 0 && (k >= reader.checkpoints.size() || !reader.checkpoints[k].state)) --k;
  const bool goOn = reader.inflated <= target && reader.inflated >= k * reader.spacing;
  if (!goOn && !Restore(reader, k)) return false;
  while (reader.inflated <= target)
    if (!InflateKept(reader)) return false;
  return true;
}

PHYSFS_sint64 ReadDeflated(EntryReader& reader, uint8_t* out, uint64_t count) {
  if (!StartInflating(reader)) return Fail(reader, false);
  if (!reader.seeking) {
    // Straight through: the inflater gives its bytes to the caller.
    if (Inflate(reader, out, count) < 0) return Fail(reader);
    reader.position += count;
    return PHYSFS_sint64(count);
  }
  uint64_t produced = 0;
  while (produced < count) {
    const uint64_t at = reader.position;
    const bool isKept = at < reader.inflated && reader.inflated - at <= reader.kept;
    if (!isKept) {
      if (!(at == reader.inflated ? InflateKept(reader) : Reach(reader))) return Fail(reader);
      continue;
    }
    const uint64_t size = reader.recent.size();
    const uint64_t piece = std::min({count - produced, reader.inflated - at, size - at % size});
    std::memcpy(out + produced, reader.recent.data() + at % size, size_t(piece));
    produced += piece;
    reader.position += piece;
  }
  return PHYSFS_sint64(produced);
}

// Counts the `count` bytes read at `at` into the entry's CRC where they go on from the bytes
// counted so far (bytes read again, or after a gap a seek left, add nothing); false when
// they complete the entry and its CRC is not the one its directory record gives: data
// damaged so that it still inflates, to other bytes, is not handed out as the entry's.
bool Check(EntryReader& reader, uint64_t at, const uint8_t* bytes, uint64_t count) {
  const uint64_t end = at + count;
  if (at > reader.checked || end <= reader.checked) return true;
  for (uint64_t from = reader.checked - at; from < count;) {
    const uInt piece = uInt(std::min<uint64_t>(count - from, UINT_MAX));
    reader.crc = crc32(reader.crc, bytes + from, piece);
    from += piece;
  }
  reader.checked = end;
  return reader.checked < reader.entry->uncompressed || uint32_t(reader.crc) == reader.entry->crc;
}

PHYSFS_sint64 EntryRead(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) {
  EntryReader& reader = *static_cast<EntryReader*>(io->opaque);
  if (reader.failed) {
    PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
    return -1;
  }
  const uint64_t count = std::min<uint64_t>(length, reader.entry->uncompressed - reader.position);
  if (count == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint64_t at = reader.position;
  const PHYSFS_sint64 got = reader.entry->method == kStored ? ReadStored(reader, out, count)
                                                            : ReadDeflated(reader, out, count);
  if (got > 0 && !Check(reader, at, out, uint64_t(got)))
    return Fail(reader, true, kDataIsNotItsOwn);
  return got;
}

PHYSFS_sint64 EntryWrite(PHYSFS_Io*, const void*, PHYSFS_uint64) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return -1;
}

// A seek only moves the position; the read that follows finds its bytes.
int EntrySeek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
  EntryReader& reader = *static_cast<EntryReader*>(io->opaque);
  const uint64_t length = reader.entry->uncompressed;
  if (offset > length) {
    PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
    return 0;
  }
  if (reader.failed) {
    PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
    return 0;
  }
  if (reader.entry->method == kDeflated && !reader.seeking && offset == 0 && reader.inflating) {
    // Back to the start (a stream that loops) needs nothing kept: the inflater starts again.
    if (inflateReset(&reader.stream) != Z_OK) {
      Fail(reader, false);
      return 0;
    }
    reader.stream.avail_in = 0;
    reader.inflated = reader.taken = 0;
  } else if (reader.entry->method == kDeflated && !reader.seeking && offset != reader.position) {
    // A piece to begin with; what is kept grows with what is inflated.
    if (!reader.recent.Resize(size_t(std::min(length, kKeptPastSpacing)))) {
      PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
      return 0;
    }
    reader.kept = 0;
    reader.seeking = true;
  }
  reader.position = offset;
  return 1;
}

PHYSFS_sint64 EntryTell(PHYSFS_Io* io) {
  return PHYSFS_sint64(static_cast<EntryReader*>(io->opaque)->position);
}

PHYSFS_sint64 EntryLength(PHYSFS_Io* io) {
  return PHYSFS_sint64(static_cast<EntryReader*>(io->opaque)->entry->uncompressed);
}

std::unique_ptr<EntryReader> OpenEntry(const std::shared_ptr<const ZipIndex>& index,
                                       const cZipEntryName& entry, PHYSFS_Io* archive,
                                       uint64_t dataStart) {
  PHYSFS_Io* own = archive->duplicate(archive);
  if (!own) return nullptr;
  std::unique_ptr<EntryReader> reader(new (std::nothrow) EntryReader());
  if (!reader) {
    own->destroy(own);
    PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  reader->index = index;
  reader->entry = &entry;
  reader->archive = own;
  reader->dataStart = dataStart;
  return reader;
}

PHYSFS_Io* EntryDuplicate(PHYSFS_Io* io) {
  const EntryReader& reader = *static_cast<EntryReader*>(io->opaque);
  return MakeIo(OpenEntry(reader.index, *reader.entry, reader.archive, reader.dataStart));
}

int EntryFlush(PHYSFS_Io*) { return 1; }

void EntryDestroy(PHYSFS_Io* io) {
  delete static_cast<EntryReader*>(io->opaque);
  delete io;
}

PHYSFS_Io* MakeIo(std::unique_ptr<EntryReader> reader) {
  if (!reader) return nullptr;
  PHYSFS_Io* io = new (std::nothrow) PHYSFS_Io();
  if (!io) {
    PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  io->version = 0;
  io->opaque = reader.release();
  io->read = EntryRead;
  io->write = EntryWrite;
  io->seek = EntrySeek;
  io->tell = EntryTell;
  io->length = EntryLength;
  io->duplicate = EntryDuplicate;
  io->flush = EntryFlush;
  io->destroy = EntryDestroy;
  return io;
}

// ---- The archiver ---------------------------------------------------------------------

// The names read for a mount about to happen, by the path mounted, with the identity of
// the file they were read from.
struct OfferedEntries {
  plat::FileIdentity file;
  std::vector<cZipEntryName> entries;
};
std::mutex g_offersLock;
std::map<std::string, OfferedEntries> g_offers;

// The offered names of the archive, when they were read from the file at its path now, of
// the length of the archive being mounted. That file was opened for the mount before this
// looks at it: one put in the listed file's place since has another identity.
bool TakeOffered(const char* name, uint64_t length, std::vector<cZipEntryName>& entries) {
  if (!name) return false;
  OfferedEntries offered;
  {
    std::lock_guard<std::mutex> lock(g_offersLock);
    const auto offer = g_offers.find(name);
    if (offer == g_offers.end()) return false;
    offered = std::move(offer->second);
    g_offers.erase(offer);
  }
  plat::FileIdentity now;
  if (offered.file.length < 0 || uint64_t(offered.file.length) != length ||
      !plat::IdentifyFile(name, now) || now != offered.file)
    return false;
  entries = std::move(offered.entries);
  return true;
}

void* OpenArchive(PHYSFS_Io* io, const char* name, int forWrite, int* claimed) {
  *claimed = 0;
  if (forWrite || !io) {
    PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
    return nullptr;
  }
  const PHYSFS_sint64 length = io->length(io);
  if (length < 0) return nullptr;
  auto index = std::make_shared<ZipIndex>();
  index->archiveName = name ? name : "";
  const ZipReadFunction read = [io](uint64_t offset, void* buffer, size_t count) {
    return ReadAt(io, offset, buffer, count);
  };
  uint64_t entries = 0;
  uint64_t directoryBytes = 0;
  if (!xReadZipDirectorySize(read, uint64_t(length), entries, directoryBytes)) {
    PHYSFS_setErrorCode(PHYSFS_ERR_UNSUPPORTED);
    return nullptr;
  }
  *claimed = 1;
  if (entries > kMaxArchiveEntries || directoryBytes > kMaxArchiveDirectoryBytes ||
      (!TakeOffered(name, uint64_t(length), index->entries) &&
       !xReadZipEntryNames(read, uint64_t(length), index->entries)) ||
      !BuildIndex(*index)) {
    PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
    return nullptr;
  }
  ZipArchive* archive = new (std::nothrow) ZipArchive();
  if (!archive) {
    PHYSFS_setErrorCode(PHYSFS_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  archive->index = std::move(index);
  archive->io = io;
  archive->name = name ? name : "";
  archive->length = uint64_t(length);
  return archive;
}

PHYSFS_EnumerateCallbackResult Enumerate(void* opaque, const char* folder,
                                         PHYSFS_EnumerateCallback callback, const char* asked,
                                         void* data) {
  ZipArchive& archive = *static_cast<ZipArchive*>(opaque);
  uint32_t node = 0;
  if (!Find(archive, folder, node) || !archive.index->nodes[node].folder) return PHYSFS_ENUM_OK;
  const auto& children = archive.index->children;
  std::string name;
  for (auto child = children.lower_bound({node, std::string_view()});
       child != children.end() && child->first.first == node; ++child) {
    name.assign(child->first.second.data(), child->first.second.size());
    const PHYSFS_EnumerateCallbackResult result = callback(data, asked, name.c_str());
    if (result == PHYSFS_ENUM_ERROR) {
      PHYSFS_setErrorCode(PHYSFS_ERR_APP_CALLBACK);
      return PHYSFS_ENUM_ERROR;
    }
    if (result == PHYSFS_ENUM_STOP) return PHYSFS_ENUM_STOP;
  }
  return PHYSFS_ENUM_OK;
}

// Whether OpenRead opens the entry: a file of a method the reader knows, neither a link
// nor encrypted, of a length its stored data can give.
bool OpensForReading(const cZipEntryName& entry) {
  return !entry.symlink && !(entry.flags & kEncrypted) &&
         (entry.method == kStored || entry.method == kDeflated) &&
         entry.uncompressed <= xMostZipEntryBytes(entry);
}

PHYSFS_Io* OpenRead(void* opaque, const char* name) {
  ZipArchive& archive = *static_cast<ZipArchive*>(opaque);
  uint32_t node = 0;
  if (!Find(archive, name, node)) {
    PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
    return nullptr;
  }
  const ZipIndex::Node& found = archive.index->nodes[node];
  if (found.folder) {
    PHYSFS_setErrorCode(PHYSFS_ERR_NOT_A_FILE);
    return nullptr;
  }
  const cZipEntryName& entry = archive.index->entries[size_t(found.entry)];
  if (entry.symlink) {
    PHYSFS_setErrorCode(PHYSFS_ERR_SYMLINK_FORBIDDEN);
    return nullptr;
  }
  if ((entry.flags & kEncrypted) || (entry.method != kStored && entry.method != kDeflated)) {
    PHYSFS_setErrorCode(PHYSFS_ERR_UNSUPPORTED);
    return nullptr;
  }
  // The length claimed must be one the stored data can give, before anyone makes a buffer
  // of it.
  const uint64_t most = xMostZipEntryBytes(entry);
  if (entry.uncompressed > most) {
    xReportImpossibleArchivedFile(name, archive.name, entry.uncompressed, entry.compressed);
    PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
    return nullptr;
  }
  // The archive as it is now: one cut short since it was mounted holds less. An entry it
  // can not give is passed over (PhysicsFS then looks in the search path's later
  // entries), and named once.
  const PHYSFS_sint64 lengthNow = archive.io->length(archive.io);
  const uint64_t length =
      lengthNow < 0 ? archive.length : std::min(archive.length, uint64_t(lengthNow));
  uint8_t header[kLocalHeaderBytes];
  if (entry.localHeader > length || length - entry.localHeader < kLocalHeaderBytes ||
      !ReadAt(archive.io, entry.localHeader, header, sizeof header) ||
      (uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
       uint32_t(header[3]) << 24) != kLocalHeaderSignature) {
    xReportDamagedArchivedFile(name, archive.name, "its local header is missing or broken", true);
    PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
    return nullptr;
  }
  const uint64_t nameBytes = header[26] | header[27] << 8;
  const uint64_t extraBytes = header[28] | header[29] << 8;
  const uint64_t dataStart = entry.localHeader + kLocalHeaderBytes + nameBytes + extraBytes;
  if (dataStart > length || length - dataStart < entry.compressed) {
    xReportDamagedArchivedFile(name, archive.name, "its data runs past the archive's end", true);
    PHYSFS_setErrorCode(PHYSFS_ERR_CORRUPT);
    return nullptr;
  }
  return MakeIo(OpenEntry(archive.index, entry, archive.io, dataStart));
}

PHYSFS_Io* OpenWrite(void*, const char*) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return nullptr;
}

int Refuse(void*, const char*) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return 0;
}

int Stat(void* opaque, const char* name, PHYSFS_Stat* stat) {
  ZipArchive& archive = *static_cast<ZipArchive*>(opaque);
  uint32_t node = 0;
  if (!Find(archive, name, node)) {
    PHYSFS_setErrorCode(PHYSFS_ERR_NOT_FOUND);
    return 0;
  }
  const ZipIndex::Node& found = archive.index->nodes[node];
  const cZipEntryName* entry =
      found.entry >= 0 ? &archive.index->entries[size_t(found.entry)] : nullptr;
  // The size a read open gives; none (-1) for an entry the open refuses, so that a length
  // the stored data can not give is no size to plan by.
  stat->filesize = found.folder              ? 0
                   : OpensForReading(*entry) ? PHYSFS_sint64(entry->uncompressed)
                                             : -1;
  stat->modtime = stat->createtime = stat->accesstime = -1;
  stat->filetype = found.folder     ? PHYSFS_FILETYPE_DIRECTORY
                   : entry->symlink ? PHYSFS_FILETYPE_SYMLINK
                                    : PHYSFS_FILETYPE_REGULAR;
  stat->readonly = 1;
  return 1;
}

void CloseArchive(void* opaque) {
  ZipArchive* archive = static_cast<ZipArchive*>(opaque);
  // Mounted again, the archive is named again when it is damaged after that mount.
  xForgetDamagedArchive(archive->name);
  archive->io->destroy(archive->io);
  delete archive;
}

const PHYSFS_Archiver kArchiver = {
    0,
    {kExtension, kDescription, "", "", 1},
    OpenArchive,
    Enumerate,
    OpenRead,
    OpenWrite,
    OpenWrite,
    Refuse,
    Refuse,
    Stat,
    CloseArchive,
};

}  // namespace

uint64_t xMostZipEntryBytes(const cZipEntryName& entry) {
  switch (entry.method) {
    case kStored:
      return entry.compressed;
    case kDeflated:
      return entry.compressed > UINT64_MAX / kMostDeflateRatio
                 ? UINT64_MAX
                 : entry.compressed * kMostDeflateRatio;
    default:
      return 0;
  }
}

uint64_t xZipInflatedBytes() { return g_inflated.load(std::memory_order_relaxed); }

uint64_t xZipReaderBytes() { return g_held.load(std::memory_order_relaxed); }

void xOfferZipEntries(const std::string& path, const plat::FileIdentity& file,
                      std::vector<cZipEntryName> entries) {
  std::lock_guard<std::mutex> lock(g_offersLock);
  OfferedEntries& offer = g_offers[path];
  offer.file = file;
  offer.entries = std::move(entries);
}

void xWithdrawZipEntries(const std::string& path) {
  std::vector<cZipEntryName> dropped;  // freed outside the lock
  std::lock_guard<std::mutex> lock(g_offersLock);
  const auto offer = g_offers.find(path);
  if (offer == g_offers.end()) return;
  dropped = std::move(offer->second.entries);
  g_offers.erase(offer);
}

bool xInstallZipArchiver() {
  // The kinds are copied first: each removal changes the library's list.
  std::vector<std::string> kinds;
  bool ours = false;
  for (const PHYSFS_ArchiveInfo** kind = PHYSFS_supportedArchiveTypes(); kind && *kind; ++kind) {
    if (std::strcmp((*kind)->extension, kExtension) == 0 &&
        std::strcmp((*kind)->description, kDescription) == 0) {
      ours = true;
    } else {
      kinds.emplace_back((*kind)->extension);
    }
  }
  for (const std::string& kind : kinds)
    if (!PHYSFS_deregisterArchiver(kind.c_str())) return false;
  return ours || PHYSFS_registerArchiver(&kArchiver) != 0;
}
