// Mounting zip archives of many entries: processor ms to mount an archive of n entries on
// the archive search path (its listing and the engine's zip reader together), ns per
// open and read of an entry in it, and ns per look-up of whether an entry is there and
// how long it is, asked as an existence test and a size query that opens the entry
// (xFileExists and xGetFileSize) and as one size query (xFindFileSize); then the same archive
// mounted by PhysicsFS's own zip reader, which the search path no longer uses, for the sizes that
// reader mounts in reasonable time. Processor time, so that a loaded machine gives the same
// figures; each is the fastest of three runs. The archives are written into a scratch folder: n
// empty files named as a game's data is, a hundred to a folder.
#include <physfs.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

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
  if (chdir("/") != 0) return 1;
  rmdir(folder.c_str());
  return 0;
}
