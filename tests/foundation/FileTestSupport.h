#pragma once
// Shared pieces of the file-layer tests: a scratch world (working folder,
// documents folder and configuration folder in one temporary folder, the
// application's identity set), file helpers, and a writer of small zip
// archives (stored or deflated entries) so tests build real archives of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ApplicationSettings.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/ContentPacks.h"
#include "foundation/SettingsRegistry.h"
#include "tests/support/Paths.h"

namespace filetest {

inline void MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) return;
  }
}

inline void WriteFile(const std::string& path, const std::string& content) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// One entry of a zip archive a test writes: its name and content, stored or deflated, the
// length its directory record claims (its own unless `claimed` is given, which a hostile
// archive lies with) and the system that made it (0 a FAT host, whose back slashes are
// folders; 3 Unix).
struct ZipEntry {
  std::string name;
  std::string content;
  bool deflated = false;
  int64_t claimed = -1;
  uint8_t host = 0;
};

// Runs a zlib stream over its input into `out`, which grows as it is written: `step`
// (deflate or inflate, with its flush) until it answers other than Z_OK; that answer.
template <typename Step>
int Pump(z_stream& stream, std::string& out, Step step) {
  std::vector<char> chunk(size_t(1) << 16);
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = uInt(chunk.size());
    result = step(&stream);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
  }
  return result;
}

// The output grows as it is written: hundreds of megabytes of one byte deflate to a
// thousandth of their length.
inline std::string Deflate(const std::string& content) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = uInt(content.size());
  std::string out;
  Pump(stream, out, [](z_stream* pumped) { return deflate(pumped, Z_FINISH); });
  deflateEnd(&stream);
  return out;
}

// A zip archive of those entries, in that order, laid out as the common zip writers lay
// it out: past 65,535 entries the zip64 end records come before the end record, whose count
// is then all ones; an archive of 65,535 entries or fewer has none, and the count of
// exactly 65,535 is all ones as well.
inline void WriteZipEntries(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
  };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, uint16_t(v & 0xFFFF));
    u16(s, uint16_t(v >> 16));
  };
  for (const ZipEntry& entry : entries) {
    const std::string& name = entry.name;
    const std::string data = entry.deflated ? Deflate(entry.content) : entry.content;
    const uint16_t method = entry.deflated ? 8 : 0;
    const uint32_t length = uint32_t(entry.claimed >= 0 ? entry.claimed : entry.content.size());
    const uint32_t crc = uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), uInt(entry.content.size())));
    const uint32_t offset = uint32_t(out.size());
    u32(out, 0x04034b50);
    u16(out, 20);
    u16(out, 0);
    u16(out, method);
    u16(out, 0);
    u16(out, 0x21);
    u32(out, crc);
    u32(out, uint32_t(data.size()));
    u32(out, length);
    u16(out, uint16_t(name.size()));
    u16(out, 0);
    out += name;
    out += data;
    u32(central, 0x02014b50);
    u16(central, uint16_t(entry.host << 8 | 20));
    u16(central, 20);
    u16(central, 0);
    u16(central, method);
    u16(central, 0);
    u16(central, 0x21);
    u32(central, crc);
    u32(central, uint32_t(data.size()));
    u32(central, length);
    u16(central, uint16_t(name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central += name;
  }
  const uint32_t centralOffset = uint32_t(out.size());
  out += central;
  const bool zip64 = entries.size() > 0xFFFF;
  if (zip64) {
    auto u64 = [&](std::string& s, uint64_t v) {
      u32(s, uint32_t(v));
      u32(s, uint32_t(v >> 32));
    };
    const uint64_t recordOffset = out.size();
    u32(out, 0x06064b50);
    u64(out, 44);
    u16(out, 45);
    u16(out, 45);
    u32(out, 0);
    u32(out, 0);
    u64(out, entries.size());
    u64(out, entries.size());
    u64(out, central.size());
    u64(out, centralOffset);
    u32(out, 0x07064b50);
    u32(out, 0);
    u64(out, recordOffset);
    u32(out, 1);
  }
  const uint16_t count = zip64 ? uint16_t(0xFFFF) : uint16_t(entries.size());
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, count);
  u16(out, count);
  u32(out, uint32_t(central.size()));
  u32(out, centralOffset);
  u16(out, 0);
  WriteFile(path, out);
}

// A zip archive of stored (uncompressed) entries, name to content.
inline void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  std::vector<ZipEntry> list;
  for (const auto& [name, content] : entries) list.push_back({name, content});
  WriteZipEntries(path, list);
}

// An archived file damaged since its archive was mounted (or written damaged), in the ways a
// read meets the damage: the one entry of a pack of its own, so that the damage reaches it
// alone. The packs are written (WriteZipEntries of the entry alone) and mounted first, the
// files opened, then damaged (Damage).
struct DamagedPack {
  const char* what;
  std::string pack;  // the pack's name in the working folder
  ZipEntry entry;
  // Whether the pack is damaged after it was written (else its directory is what is wrong),
  // and where: the offset in the entry's stored data.
  enum Damage { kNone, kOverwrite, kCutShort } damage;
  size_t damageAt;
  // The entry's bytes before the damage: what a read hands over of them is the entry's own.
  size_t own;
  // The cause the archive reader names in the log.
  const char* cause;

  // The length the entry's directory gives.
  int64_t Length() const {
    return entry.claimed >= 0 ? entry.claimed : int64_t(entry.content.size());
  }
  // The log's line of a read that meets the damage, the pack at that path.
  std::string Report(const std::string& path) const {
    return "Archived file " + entry.name + " in " + path + " is damaged (" + cause +
           "); the read fails";
  }
};

constexpr char kGivesOut[] = "its stored data gives out or does not inflate";
constexpr char kNotItsChecksum[] = "its data does not match its checksum";

// Bytes of the deflated data at `at` overwritten by a damage: a run of set bits.
constexpr size_t kDamageBytes = 8;

// The bytes raw deflated data inflates to from its first `count` bytes, and whether the
// whole of it inflates to its end.
inline std::string Inflated(const std::string& data, size_t count, bool* whole = nullptr) {
  z_stream stream{};
  inflateInit2(&stream, -MAX_WBITS);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(count);
  std::string out;
  const int result =
      Pump(stream, out, [](z_stream* pumped) { return inflate(pumped, Z_SYNC_FLUSH); });
  inflateEnd(&stream);
  if (whole) *whole = result == Z_STREAM_END;
  return out;
}

// The shapes, each of the content given (some kilobytes, so that a read in pieces passes
// several read buffers before the damage): deflated data broken in its middle, so that it no
// longer inflates; stored bytes changed in their middle, so that the checksum fails at the
// end; and two entries shorter than their directory says: stored data cut short by the
// pack's end, deflated data that ends before the length claimed.
inline std::vector<DamagedPack> DamagedPacks(const std::string& content) {
  const size_t middle = content.size() / 2;
  // The deflated data broken at the first place from its middle where a run of set bits
  // stops it inflating (most do; what zlib makes of the rest depends on the bits around).
  const std::string deflated = Deflate(content);
  size_t broken = deflated.size() / 2;
  for (bool whole = true; broken + kDamageBytes < deflated.size(); ++broken) {
    std::string damaged = deflated;
    damaged.replace(broken, kDamageBytes, kDamageBytes, '\xFF');
    if (Inflated(damaged, damaged.size(), &whole).size() < content.size() && !whole) break;
  }
  return {
      {"deflated data broken",
       "Inflate.zip",
       {"Data/Inflate.txt", content, true},
       DamagedPack::kOverwrite,
       broken,
       Inflated(deflated, broken).size(),
       kGivesOut},
      {"stored bytes changed",
       "Changed.zip",
       {"Data/Changed.txt", content},
       DamagedPack::kOverwrite,
       middle,
       middle,
       kNotItsChecksum},
      {"stored data cut short",
       "Cut.zip",
       {"Data/Cut.txt", content},
       DamagedPack::kCutShort,
       middle,
       middle,
       kGivesOut},
      {"deflated data shorter than claimed",
       "Claims.zip",
       {"Data/Claims.txt", content, true, int64_t(content.size() + content.size() / 3)},
       DamagedPack::kNone,
       0,
       content.size(),
       kGivesOut},
  };
}

// Damages the pack of the entry alone: bytes of its stored data overwritten (set bits in
// deflated data, letters in stored data), or the pack cut there.
inline void Damage(const std::string& path, const DamagedPack& pack) {
  const size_t at = 30 + pack.entry.name.size() + pack.damageAt;
  if (pack.damage == DamagedPack::kOverwrite) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(at));
    file << std::string(kDamageBytes, pack.entry.deflated ? '\xFF' : 'X');
  } else if (pack.damage == DamagedPack::kCutShort) {
    ASSERT_EQ(truncate(path.c_str(), off_t(at)), 0);
  }
}

// The numbered lines the written packs hold: "row N of a pack written by <writer>" each,
// cut to the length.
inline std::string PackLines(size_t length, const std::string& writer) {
  std::string text;
  for (size_t row = 0; text.size() < length; ++row)
    text += "row " + std::to_string(row) + " of a pack written by " + writer + "\n";
  text.resize(length);
  return text;
}

// A pack of tests/foundation/packs, written by a common zip writer (make_packs.py there
// says how), and the content of each of its entries.
struct WrittenPack {
  std::string file;  // in tests/foundation/packs
  std::vector<std::pair<std::string, std::string>> entries;
};

// Python's zipfile module writing to a stream it can not seek in (data descriptors, and an
// entry with zip64 fields), Info-ZIP writing to a pipe (data descriptors, its extra fields),
// and Info-ZIP zipping its standard input (a zip64 entry named "-"): deflated, stored and
// empty entries.
inline std::vector<WrittenPack> WrittenPacks() {
  return {
      {"zipfile-stream.zip",
       {{"Data/deflated.txt", PackLines(30000, "zipfile")},
        {"Data/stored.txt", PackLines(9000, "zipfile")},
        {"Data/empty.txt", ""},
        {"Data/zip64.txt", PackLines(30000, "zipfile")}}},
      {"infozip-stream.zip",
       {{"Data/deflated.txt", PackLines(30000, "Info-ZIP")},
        {"Data/stored.bin", PackLines(9000, "Info-ZIP")},
        {"Data/empty.txt", ""}}},
      {"infozip-stdin.zip", {{"-", PackLines(30000, "Info-ZIP")}}},
  };
}

// Mounts each written pack in turn (alone of them: they share names) and hands `read` each of
// its entries, with the pack's file name.
template <typename Read>
void ReadWrittenPacks(Read read) {
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  for (const WrittenPack& pack : WrittenPacks()) {
    const cString path(
        (std::string(vantrelltest::SourceDir()) + "/tests/foundation/packs/" + pack.file).c_str());
    ASSERT_TRUE(archives->AddSearchPath(path, false)) << pack.file;
    for (const auto& [name, content] : pack.entries) read(pack.file, name, content);
    ASSERT_TRUE(archives->RemoveSearchPath(path));
  }
}

// Lines of letters that deflate to about half their length, the same every run.
inline std::string Letters(size_t bytes) {
  std::string text;
  uint32_t state = 12345;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    text.push_back((state >> 16) % 40 == 0 ? '\n' : char('a' + (state >> 16) % 26));
  }
  return text;
}

// A fresh world per test: <tmp>/work is the working folder (and the archive
// system's base), <tmp>/documents the documents folder, <tmp>/config the
// settings folder. The application is "Vantrell" of "Morvane\Vantrell".
class World : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_work = m_root + "/work";
    m_documents = m_root + "/documents";
    MakeFolders(m_work);
    char previous[4096];
    m_previousFolder = getcwd(previous, sizeof previous) ? previous : "/";
    ASSERT_EQ(chdir(m_work.c_str()), 0);
    Remember("VANTRELL_DOCUMENTS_DIR", m_documents);
    Remember("XDG_CONFIG_HOME", m_root + "/config");
    xSetApplicationSettings(nullptr, ApplicationSettings(cString(u"Vantrell"))
                                         .SetModsEnabled(true)
                                         .SetCompanyPath(cString(u"Morvane\\Vantrell")));
    ResetServices();
  }

  void TearDown() override {
    ResetServices();
    xSetApplicationSettings(nullptr, ApplicationSettings());
    for (const auto& [name, value] : m_environment) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    chdir(m_previousFolder.c_str());
    std::system(("rm -rf '" + m_root + "'").c_str());
  }

  // Drops the archive system, content packs and settings so the next use
  // starts from the disk again.
  static void ResetServices() {
    cContentPacks::DestroyInstance();
    SettingsRegistry::DestroyInstance();
    cArchiveSystem::Shutdown();
  }

  void Remember(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    if (!m_environment.count(name)) m_environment[name] = {old != nullptr, old ? old : ""};
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::string Work(const std::string& name) const { return m_work + "/" + name; }
  std::string UserFolder(const std::string& name) const {
    return m_documents + "/Vantrell/" + name;
  }

  std::string m_root, m_work, m_documents, m_previousFolder;
  std::map<std::string, std::pair<bool, std::string>> m_environment;
};

}  // namespace filetest
