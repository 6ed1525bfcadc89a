// Mounts arbitrary bytes as a zip archive through the engine's reader of zip archives, as
// the archive search path mounts a pack, then asks about, lists and reads every name it
// holds: whole, then again, opened anew, after seeks (jumps about, backwards a piece at a
// time, a line at a time with a step back), which must give the bytes the whole read gave
// before any read of it failed; and in pieces through a read buffer, as the archive system
// reads a file a script reads by blocks, each whole until the entry's end or a read that
// fails. What an entry gives is bounded by what its stored data can give: no read passes
// the length its open allowed. (The whole read of an entry whose checksum is not that of its
// bytes fails at its end, and a reader that failed reads no more: the seeks and the pieces
// go to readers of their own.)

#include <physfs.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/ZipArchiver.h"

namespace {

// The most of an entry kept to compare what seeks read with what the whole read gave;
// longer entries are read and sought in all the same.
constexpr PHYSFS_sint64 kComparedBytes = 64 << 20;

// Reads `count` bytes at `offset`; when the whole read was kept, they must be the bytes it
// gave there.
void ReadAt(PHYSFS_File* file, const std::vector<char>& whole, PHYSFS_sint64 offset,
            PHYSFS_sint64 count, std::vector<char>& piece) {
  if (!PHYSFS_seek(file, PHYSFS_uint64(offset))) return;
  piece.resize(size_t(count));
  const PHYSFS_sint64 got = PHYSFS_readBytes(file, piece.data(), PHYSFS_uint64(count));
  if (got > count) __builtin_trap();
  if (got <= 0 || offset + got > PHYSFS_sint64(whole.size())) return;
  if (std::memcmp(piece.data(), whole.data() + offset, size_t(got)) != 0) __builtin_trap();
}

void ReadEntry(const std::string& name, PHYSFS_sint64 claimed) {
  PHYSFS_File* file = PHYSFS_openRead(name.c_str());
  if (!file) return;
  const PHYSFS_sint64 length = PHYSFS_fileLength(file);
  if (length != claimed) __builtin_trap();
  std::vector<char> piece(65536), whole;
  PHYSFS_sint64 total = 0;
  for (;;) {
    const PHYSFS_sint64 got = PHYSFS_readBytes(file, piece.data(), piece.size());
    if (got <= 0) break;
    if (total + got <= kComparedBytes) whole.insert(whole.end(), piece.data(), piece.data() + got);
    total += got;
    if (total > length) __builtin_trap();
  }
  // The bytes read before a read failed are compared; the seeks go to a reader of their own.
  PHYSFS_close(file);
  file = PHYSFS_openRead(name.c_str());
  if (!file) __builtin_trap();
  if (length > 0) {
    // Jumps about; backwards a piece at a time from the end, as the Ogg reader looks for a
    // stream's last page; a line at a time with a step back after each, as the script
    // library reads lines.
    for (PHYSFS_sint64 at : {length / 2, length / 4, length * 3 / 4, length - 1, PHYSFS_sint64(0)})
      ReadAt(file, whole, at, std::min<PHYSFS_sint64>(4096, length - at), piece);
    const PHYSFS_sint64 step = std::max<PHYSFS_sint64>(1, length / 32);
    for (PHYSFS_sint64 end = length; end > 0; end -= step)
      ReadAt(file, whole, std::max<PHYSFS_sint64>(0, end - step), std::min(step, end), piece);
    for (PHYSFS_sint64 at = 0, lines = 0; at < length && lines < 64; at += 212, ++lines)
      ReadAt(file, whole, at, std::min<PHYSFS_sint64>(512, length - at), piece);
  }
  PHYSFS_close(file);
  // In pieces of fewer bytes than the read buffer holds, as the archive system reads a file a
  // script reads by blocks: each piece is whole, or shorter at the entry's end alone (the
  // read after it gives nothing), until a read fails; no piece passes the length.
  file = PHYSFS_openRead(name.c_str());
  if (!file || !PHYSFS_setBuffer(file, cArchiveSystem::kReadBufferBytes)) __builtin_trap();
  constexpr int kPiece = 1000;
  for (PHYSFS_sint64 at = 0;;) {
    const int got = cArchiveSystem::Read(file, piece.data(), kPiece);
    if (got < 0) break;
    if (at + got > length) __builtin_trap();
    if (got > 0 && at + got <= PHYSFS_sint64(whole.size()) &&
        std::memcmp(piece.data(), whole.data() + at, size_t(got)) != 0)
      __builtin_trap();
    at += got;
    if (got < kPiece) {
      if (at != length || cArchiveSystem::Read(file, piece.data(), kPiece) != 0) __builtin_trap();
      break;
    }
  }
  PHYSFS_close(file);
}

// The input as a PHYSFS_Io the mount owns (PhysicsFS 3.0's own memory mount keeps 128 bytes
// of every mount to the end of the process).
struct Bytes {
  std::shared_ptr<const std::vector<uint8_t>> data;  // shared by duplicates
  uint64_t position = 0;
};

PHYSFS_Io* MakeIo(std::shared_ptr<const std::vector<uint8_t>> data);

PHYSFS_sint64 IoRead(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) {
  Bytes& bytes = *static_cast<Bytes*>(io->opaque);
  const uint64_t count = std::min<uint64_t>(length, bytes.data->size() - bytes.position);
  if (count > 0) std::memcpy(buffer, bytes.data->data() + bytes.position, size_t(count));
  bytes.position += count;
  return PHYSFS_sint64(count);
}

PHYSFS_sint64 IoWrite(PHYSFS_Io*, const void*, PHYSFS_uint64) { return -1; }

int IoSeek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
  Bytes& bytes = *static_cast<Bytes*>(io->opaque);
  if (offset > bytes.data->size()) return 0;
  bytes.position = offset;
  return 1;
}

PHYSFS_sint64 IoTell(PHYSFS_Io* io) {
  return PHYSFS_sint64(static_cast<Bytes*>(io->opaque)->position);
}

PHYSFS_sint64 IoLength(PHYSFS_Io* io) {
  return PHYSFS_sint64(static_cast<Bytes*>(io->opaque)->data->size());
}

PHYSFS_Io* IoDuplicate(PHYSFS_Io* io) { return MakeIo(static_cast<Bytes*>(io->opaque)->data); }

int IoFlush(PHYSFS_Io*) { return 1; }

void IoDestroy(PHYSFS_Io* io) {
  delete static_cast<Bytes*>(io->opaque);
  delete io;
}

PHYSFS_Io* MakeIo(std::shared_ptr<const std::vector<uint8_t>> data) {
  return new PHYSFS_Io{0,        new Bytes{std::move(data), 0},
                       IoRead,   IoWrite,
                       IoSeek,   IoTell,
                       IoLength, IoDuplicate,
                       IoFlush,  IoDestroy};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = PHYSFS_init(nullptr) && xInstallZipArchiver();
  if (!installed) __builtin_trap();
  PHYSFS_Io* io = MakeIo(std::make_shared<const std::vector<uint8_t>>(data, data + size));
  if (!PHYSFS_mountIo(io, "fuzz.zip", nullptr, 0)) {
    io->destroy(io);
    return 0;
  }
  // The folders still to list; each is listed once, since the names form a tree.
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    char** names = PHYSFS_enumerateFiles(folder.c_str());
    for (char** name = names; name && *name; ++name) {
      const std::string path = folder.empty() ? *name : folder + "/" + *name;
      PHYSFS_Stat stat;
      if (!PHYSFS_stat(path.c_str(), &stat)) continue;
      if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
        folders.push_back(path);
      else
        ReadEntry(path, stat.filesize);
    }
    PHYSFS_freeList(names);
  }
  if (!PHYSFS_unmount("fuzz.zip")) __builtin_trap();
  return 0;
}
