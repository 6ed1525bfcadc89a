// Mounting zip archives of many entries: processor ms to mount an archive of n entries on
// the archive search path (its listing and the engine's zip reader together), ns per
// open and read of an entry in it, and ns per look-up of whether an entry is there and
// how long it is, asked as an existence test and a size query that opens the entry
// (xFileExists and xGetFileSize) and as one size query (xFindFileSize); then the same archive
// mounted by PhysicsFS's own zip reader, which the search path no longer uses, for the sizes that
// reader mounts in reasonable time. Processor time, so that a loaded machine gives the same
// figures; each is the fastest of three runs. The archives are written into a scratch folder: n
// empty files named as a game's data is, a hundred to a folder. Last, processor ms to read a
// file of 64 MB whole (as the loaders read a data file), stored and deflated, and the part
// of it the CRC-32 check of its bytes takes (the same bytes checked alone).
#include <physfs.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/ZipArchiver.h"

namespace {

// The process's processor time in ms.
double Processor() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

// Names as a game's data has them; `length` pads the file part so that the whole name is
// that many bytes.
std::string Name(size_t i, size_t length = 0) {
  const std::string folder = "Assets/Folder" + std::to_string(i / 100) + "/";
  std::string file = "File" + std::to_string(i);
  if (folder.size() + file.size() + 4 < length) file.resize(length - folder.size() - 4, 'x');
  return folder + file + ".png";
}

// A zip archive of `count` empty stored entries, with the zip64 end records (so that it
// may hold more than 65,535).
void WriteArchive(const std::string& path, size_t count, size_t length) {
  std::string out, directory;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = Name(i, length);
    const uint64_t offset = out.size();
    Put(out, 0x04034b50, 4);
    Put(out, 20, 2);
    Put(out, 0, 2 + 2 + 4 + 4 + 4 + 4);
    Put(out, name.size(), 2);
    Put(out, 0, 2);
    out += name;
    Put(directory, 0x02014b50, 4);
    Put(directory, 20, 2);
    Put(directory, 20, 2);
    Put(directory, 0, 2 + 2 + 4 + 4 + 4 + 4);
    Put(directory, name.size(), 2);
    Put(directory, 0, 2 + 2 + 2 + 2 + 4);
    Put(directory, offset, 4);
    directory += name;
  }
  const uint64_t directoryOffset = out.size();
  out += directory;
  const uint64_t recordOffset = out.size();
  Put(out, 0x06064b50, 4);
  Put(out, 44, 8);
  Put(out, 45, 2);
  Put(out, 45, 2);
  Put(out, 0, 4 + 4);
  Put(out, count, 8);
  Put(out, count, 8);
  Put(out, directory.size(), 8);
  Put(out, directoryOffset, 8);
  Put(out, 0x07064b50, 4);
  Put(out, 0, 4);
  Put(out, recordOffset, 8);
  Put(out, 1, 4);
  Put(out, 0x06054b50, 4);
  Put(out, 0, 2 + 2);
  Put(out, 0xFFFF, 2);
  Put(out, 0xFFFF, 2);
  Put(out, 0xFFFFFFFFu, 4);
  Put(out, 0xFFFFFFFFu, 4);
  Put(out, 0, 2);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

constexpr size_t kReadBytes = size_t(64) << 20;

// Lines of letters, the same every run: text that deflates to about half its length.
std::string Letters(size_t bytes) {
  std::string text(bytes, '\0');
  uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = (state >> 16) % 40 == 0 ? '\n' : char('a' + (state >> 16) % 26);
  }
  return text;
}

std::string Deflate(const std::string& content) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, uLong(content.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = uInt(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Entry {
  std::string name;
  bool deflated;
};

// A zip archive of the entries, each holding `content`.
void WriteFilledArchive(const std::string& path, const std::vector<Entry>& entries,
                        const std::string& content) {
  const uint32_t crc =
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
  const std::string deflated = Deflate(content);
  std::string out, directory;
  for (const Entry& entry : entries) {
    const std::string& data = entry.deflated ? deflated : content;
    const uint64_t offset = out.size();
    for (std::string* record : {&out, &directory}) {
      const bool central = record == &directory;
      Put(*record, central ? 0x02014b50 : 0x04034b50, 4);
      if (central) Put(*record, 20, 2);
      Put(*record, 20, 2);
      Put(*record, 0, 2);
      Put(*record, entry.deflated ? 8 : 0, 2);
      Put(*record, 0, 4);
      Put(*record, crc, 4);
      Put(*record, data.size(), 4);
      Put(*record, content.size(), 4);
      Put(*record, entry.name.size(), 2);
      Put(*record, 0, 2);
      if (central) {
        Put(*record, 0, 2 + 2 + 2 + 4);
        Put(*record, offset, 4);
      }
      *record += entry.name;
    }
    out += data;
  }
  const uint64_t directoryAt = out.size();
  out += directory;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 4);
  Put(out, entries.size(), 2);
  Put(out, entries.size(), 2);
  Put(out, directory.size(), 4);
  Put(out, directoryAt, 4);
  Put(out, 0, 2);
  std::ofstream(path, std::ios::binary) << out;
}

// Processor ms to read the file whole in one read; the fastest of three.
double ReadWhole(const char16_t* name, std::string& bytes) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    cFile file;
    const double start = Processor();
    if (!file.Open(name, FILE_MODE_READ)) return -1;
    bytes.assign(size_t(file.GetLength()), '\0');
    if (file.Read(&bytes[0], int(bytes.size())) != int(bytes.size())) return -1;
    best = std::min(best, Processor() - start);
  }
  return best;
}

// Processor ms of the CRC-32 of the bytes alone; the fastest of three.
double CheckAlone(const std::string& bytes) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const double start = Processor();
    const volatile uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    (void)crc;
    best = std::min(best, Processor() - start);
  }
  return best;
}

// Processor ns per entry of the look-up of names of the archive of `count` entries.
template <class LookUp>
double NanosecondsPerLookUp(size_t count, size_t length, const LookUp& lookUp) {
  const int lookUps = 20000;
  int64_t sink = 0;
  const double start = Processor();
  for (int i = 0; i < lookUps; ++i)
    sink += lookUp(cString(Name(size_t(i) * 7919 % count, length).c_str()));
  const double ns = (Processor() - start) * 1e6 / lookUps;
  return sink == -1 ? -ns : ns;  // the sink is read, so that the look-ups stay
}

// The search path's mount; false when it refuses the archive.
bool MountOnSearchPath(const std::string& path, double& milliseconds) {
  cArchiveSystem::Shutdown();
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  const double start = Processor();
  const bool mounted = archives->AddSearchPath(cString(path.c_str()), false);
  milliseconds = Processor() - start;
  return mounted;
}

// PhysicsFS's own zip reader, as the library comes.
double MountByTheLibrary(const std::string& path) {
  cArchiveSystem::Shutdown();
  PHYSFS_init(nullptr);
  const double start = Processor();
  const int mounted = PHYSFS_mount(path.c_str(), nullptr, 0);
  const double milliseconds = Processor() - start;
  PHYSFS_deinit();
  return mounted ? milliseconds : -1;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/vantrell-mount-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  if (chdir(folder.c_str()) != 0) return 1;
  std::printf(
      "entries  name bytes   search path (CPU ms)   open+read (CPU ns)   exists+size (CPU ns)   "
      "size alone (CPU ns)   PhysicsFS's own (CPU ms)\n");
  const size_t entryBound = size_t(kMaxArchiveEntries);
  // The names of the last row are as long as the directory's bound allows.
  const struct {
    size_t count;
    size_t length;
  } archives[] = {{12500, 0},      {25000, 0},          {50000, 0},       {100000, 0},
                  {entryBound, 0}, {entryBound + 1, 0}, {entryBound, 210}};
  for (const auto& archive : archives) {
    const size_t count = archive.count;
    const std::string path = folder + "/Pack" + std::to_string(count) + ".zip";
    WriteArchive(path, count, archive.length);
    double best = 1e30;
    bool mounted = false;
    for (int run = 0; run < 3; ++run) {
      double milliseconds = 0;
      mounted = MountOnSearchPath(path, milliseconds);
      best = std::min(best, milliseconds);
    }
    double open = 0, existsAndSize = 0, sizeAlone = 0;
    if (mounted) {
      const int opens = 20000;
      const double start = Processor();
      for (int i = 0; i < opens; ++i) {
        cFile file;
        file.Open(cString(Name(size_t(i) * 7919 % count, archive.length).c_str()), FILE_MODE_READ);
        char byte;
        file.Read(&byte, 1);
      }
      open = (Processor() - start) * 1e6 / opens;
      existsAndSize = NanosecondsPerLookUp(count, archive.length, [](const cString& name) {
        return xFileExists(name) ? xGetFileSize(name) : int64_t(-1);
      });
      sizeAlone = NanosecondsPerLookUp(count, archive.length, &xFindFileSize);
    }
    cArchiveSystem::Shutdown();
    std::printf("%7zu  %10zu   %18.1f%s   %18.0f   %20.0f   %19.0f", count,
                Name(count - 1, archive.length).size(), best, mounted ? " " : "*", open,
                existsAndSize, sizeAlone);
    if (count <= 50000) {
      double library = 1e30;
      for (int run = 0; run < (count <= 25000 ? 3 : 1); ++run)
        library = std::min(library, MountByTheLibrary(path));
      std::printf("   %22.1f", library);
    }
    std::printf("\n");
    std::fflush(stdout);
    unlink(path.c_str());
  }
  std::printf("* refused: more than %llu entries\n",
              static_cast<unsigned long long>(kMaxArchiveEntries));
  const std::string content = Letters(kReadBytes);
  const std::string filled = folder + "/Read.zip";
  WriteFilledArchive(filled, {{"stored.txt", false}, {"deflated.txt", true}}, content);
  cArchiveSystem::Shutdown();
  if (!cArchiveSystem::GetInstance()->AddSearchPath(cString(filled.c_str()), false)) return 1;
  std::printf("\na file of %zu MB read whole (CPU ms)   read   of it the CRC check\n",
              kReadBytes >> 20);
  for (const char16_t* name : {u"stored.txt", u"deflated.txt"}) {
    std::string bytes;
    const double read = ReadWhole(name, bytes);
    if (read < 0 || bytes != content) {
      std::printf("%s: not read as written\n", cString(name).ToUTF8().c_str());
      return 1;
    }
    std::printf("%-33s %8.1f %21.1f\n", cString(name).ToUTF8().c_str(), read, CheckAlone(bytes));
  }
  cArchiveSystem::Shutdown();
  unlink(filled.c_str());
  if (chdir("/") != 0) return 1;
  rmdir(folder.c_str());
  return 0;
}
