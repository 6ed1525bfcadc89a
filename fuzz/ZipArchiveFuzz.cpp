// Mounts arbitrary bytes as a zip archive through the engine's reader of zip archives, as
// the archive search path mounts a pack, then asks about, lists and reads every name it
// holds: whole, then again after seeks into the middle and back. What an entry gives is
// bounded by what its stored data can give: no read passes the length its open allowed.

#include <physfs.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ZipArchiver.h"

namespace {

void ReadEntry(const std::string& name, PHYSFS_sint64 claimed) {
  PHYSFS_File* file = PHYSFS_openRead(name.c_str());
  if (!file) return;
  const PHYSFS_sint64 length = PHYSFS_fileLength(file);
  if (length != claimed) __builtin_trap();
  std::vector<char> piece(65536);
  PHYSFS_sint64 total = 0;
  for (;;) {
    const PHYSFS_sint64 got = PHYSFS_readBytes(file, piece.data(), piece.size());
    if (got <= 0) break;
    total += got;
    if (total > length) __builtin_trap();
  }
  if (length > 0 && PHYSFS_seek(file, PHYSFS_uint64(length / 2)))
    PHYSFS_readBytes(file, piece.data(), piece.size());
  if (PHYSFS_seek(file, 0)) PHYSFS_readBytes(file, piece.data(), 16);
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
