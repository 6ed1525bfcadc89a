#include "foundation/ZipDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;
  uint8_t host = 3;  // Unix
  uint32_t attributes = 0100644u << 16;
  std::string content = "x";
  bool zip64Fields = false;  // lengths and offset in the zip64 extra field
};

void Put16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put64(std::string& out, uint64_t value) {
  Put32(out, uint32_t(value));
  Put32(out, uint32_t(value >> 32));
}

// A zip archive of stored entries; `prefix` is put in front of it (as a self-extracting
// archive's program is), `comment` after its end record, and `zip64` writes the larger
// end records (with the smaller one's fields all ones).
std::string Archive(const std::vector<Entry>& entries, const std::string& prefix = "",
                    const std::string& comment = "", bool zip64 = false) {
  std::string out = prefix, directory;
  for (const Entry& entry : entries) {
    const uint32_t offset = uint32_t(out.size() - prefix.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, uint32_t(entry.content.size()));
    Put32(out, uint32_t(entry.content.size()));
    Put16(out, uint32_t(entry.name.size()));
    Put16(out, 0);
    out += entry.name + entry.content;
    Put32(directory, 0x02014b50);
    Put16(directory, (uint32_t(entry.host) << 8) | 20);
    Put16(directory, 20);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, 0);
    const uint32_t length = entry.zip64Fields ? 0xFFFFFFFFu : uint32_t(entry.content.size());
    Put32(directory, length);
    Put32(directory, length);
    Put16(directory, uint32_t(entry.name.size()));
    std::string extra = "EXT";
    if (entry.zip64Fields) {
      extra = "";
      Put16(extra, 0x5455);  // another field first
      Put16(extra, 1);
      extra += "t";
      Put16(extra, 1);
      Put16(extra, 24);
      Put64(extra, entry.content.size());
      Put64(extra, entry.content.size());
      Put64(extra, offset);
    }
    Put16(directory, uint32_t(extra.size()));
    Put16(directory, 2);  // comment
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, entry.attributes);
    Put32(directory, entry.zip64Fields ? 0xFFFFFFFFu : offset);
    directory += entry.name + extra + "C!";
  }
  const uint64_t directoryOffset = out.size() - prefix.size();
  out += directory;
  if (zip64) {
    const uint64_t recordOffset = out.size() - prefix.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, entries.size());
    Put64(out, entries.size());
    Put64(out, directory.size());
    Put64(out, directoryOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, recordOffset);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, zip64 ? 0xFFFF : uint32_t(entries.size()));
  Put16(out, zip64 ? 0xFFFF : uint32_t(entries.size()));
  Put32(out, zip64 ? 0xFFFFFFFFu : uint32_t(directory.size()));
  Put32(out, zip64 ? 0xFFFFFFFFu : uint32_t(directoryOffset));
  Put16(out, uint32_t(comment.size()));
  return out + comment;
}

// Reads the archive from `bytes`, which outlive the function.
ZipReadFunction ReaderOf(const std::string& bytes) {
  return [&bytes](uint64_t offset, void* buffer, size_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, count);
    return true;
  };
}

// The names the reader finds in the bytes, "/" after a folder and "@" after a link; false
// when it refuses them. The names left out as malformed are counted into `malformed`.
bool Names(const std::string& bytes, std::vector<std::string>& names,
           cZipMalformedNames* malformed = nullptr) {
  const ZipReadFunction read = ReaderOf(bytes);
  std::vector<cZipEntryName> entries;
  const bool read_ = xReadZipEntryNames(read, bytes.size(), entries, malformed);
  names.clear();
  for (const cZipEntryName& entry : entries)
    names.push_back(entry.name + (entry.folder ? "/" : "") + (entry.symlink ? "@" : ""));
  return read_;
}

// Whether the reader finds in `bytes` the stored entries they were written from, in
// order: each with its name, its local header where the bytes hold it (data in front of
// the archive counted), method 0, no flags and its content's length for both lengths.
// Names the first entry that differs.
testing::AssertionResult ReadAsWritten(const std::string& bytes,
                                       const std::vector<Entry>& entries) {
  std::vector<cZipEntryName> read;
  if (!xReadZipEntryNames(ReaderOf(bytes), bytes.size(), read))
    return testing::AssertionFailure() << "the directory is refused";
  if (read.size() != entries.size())
    return testing::AssertionFailure() << read.size() << " entries read of " << entries.size();
  size_t from = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t header = bytes.find("PK\x03\x04", from);
    if (header == std::string::npos)
      return testing::AssertionFailure() << "no local header for entry " << i;
    from = header + 1;
    const cZipEntryName& got = read[i];
    const Entry& written = entries[i];
    const uint64_t length = written.content.size();
    if (got.name != written.name || got.localHeader != header ||
        bytes.compare(header + 30, written.name.size(), written.name) != 0 ||
        got.compressed != length || got.uncompressed != length || got.method != 0 ||
        got.flags != 0) {
      return testing::AssertionFailure()
             << "entry " << i << " \"" << written.name << "\" (header at " << header << ", length "
             << length << ") read as \"" << got.name << "\" at " << got.localHeader << ", lengths "
             << got.compressed << " and " << got.uncompressed << ", method " << got.method
             << ", flags " << got.flags;
    }
  }
  return testing::AssertionSuccess();
}

TEST(ZipDirectory, NamesAreReadAsTheSearchPathShowsThem) {
  const uint32_t link = 0120777u << 16;
  const std::vector<Entry> entries = {
      {"Assets/Bitmaps/Atlas.png"},
      {"Assets\\Fat\\Made.png", 0},   // a FAT host's back slashes are folders
      {"Assets\\Unix\\Made.png", 3},  // a Unix host's are not: no name opens it, left out
      {"Assets/Folder/", 3, 040755u << 16, ""},
      {"Assets/Link", 3, link, "Atlas.png"},
      {"Assets/EmptyLink", 3, link, ""},  // a link has a target
      {"Assets/FatLink", 0, link},        // FAT hosts store no links
      {"Assets/NtfsLink", 11, link},
  };
  const std::vector<std::string> expected = {
      "Assets/Bitmaps/Atlas.png", "Assets/Fat/Made.png", "Assets/Folder/", "Assets/Link@",
      "Assets/EmptyLink",         "Assets/FatLink",      "Assets/NtfsLink"};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"plain", Archive(entries)},
      {"with a comment", Archive(entries, "", std::string(300, 'c'))},
      {"behind a program", Archive(entries, std::string(1000, 'p'), "made for the tests")},
      {"zip64", Archive(entries, "", "", true)},
      {"zip64 behind a program", Archive(entries, std::string(77, 'p'), "", true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    EXPECT_TRUE(Names(c.bytes, names));
    EXPECT_EQ(names, expected);
  }
  std::vector<std::string> names;
  EXPECT_TRUE(Names(Archive({}), names));
  EXPECT_TRUE(names.empty());
}

// Each entry says where its local header lies in the bytes read (data in front of the
// archive counted) and how its data is stored, from the zip64 extra field where the
// directory puts them there.
TEST(ZipDirectory, EntriesSayWhereAndHowTheirDataLies) {
  const std::vector<Entry> entries = {
      {"a.txt", 3, 0100644u << 16, "first"},
      {"b/c.txt", 3, 0100644u << 16, std::string(300, 'c'), true},
      {"d.txt", 3, 0100644u << 16, ""},
  };
  for (const std::string& prefix : {std::string(), std::string(1000, 'p')}) {
    for (bool zip64 : {false, true}) {
      SCOPED_TRACE(std::to_string(prefix.size()) + (zip64 ? " zip64" : ""));
      EXPECT_TRUE(ReadAsWritten(Archive(entries, prefix, "", zip64), entries));
    }
  }
}

// A directory longer than the pieces it is read in (256 KB) gives every entry whole: the
// fields of an entry's header are kept when its name starts the next piece.
TEST(ZipDirectory, EntriesAcrossTheReadersPiecesComeWhole) {
  // Names of many lengths, so that the pieces end at every part of an entry.
  std::vector<Entry> entries;
  for (int i = 0; i < 10000; ++i) {
    Entry entry;
    entry.name = std::to_string(i) + "/" + std::string(size_t(1 + i * 37 % 400), 'n');
    entry.content = std::string(size_t(i % 7), 'c');
    entry.zip64Fields = i % 3 == 0;
    entries.push_back(entry);
  }
  EXPECT_TRUE(ReadAsWritten(Archive(entries), entries));
}

// A count of all ones is the count the archive holds where no zip64 records precede its end
// record: an archive of exactly 65,535 entries has none (Python's zipfile module writes it
// so), and one of more has them.
TEST(ZipDirectory, ACountOfAllOnesWithoutZip64RecordsIsTheCount) {
  for (const size_t count : {size_t(65534), size_t(65535), size_t(65536)}) {
    for (bool zip64 : {false, true}) {
      if (count > 0xFFFF && !zip64) continue;  // only the zip64 records can hold it
      SCOPED_TRACE(std::to_string(count) + (zip64 ? " zip64" : ""));
      std::vector<Entry> entries(count);
      for (size_t i = 0; i < count; ++i) entries[i].name = std::to_string(i);
      EXPECT_TRUE(ReadAsWritten(Archive(entries, "", "", zip64), entries));
    }
  }
}

// Where the zip64 record puts the directory's start past the archive's end (near 2^63 or
// 2^64 among them), the records say nothing of where its bytes lie: the directory, found
// back from its end, is read, and the offsets its entries record are taken as they are.
TEST(ZipDirectory, ADirectoryRecordedPastTheArchivesEndIsReadWhereItLies) {
  const std::vector<Entry> entries = {{"a.txt", 3, 0100644u << 16, "first"},
                                      {"b/c.txt", 3, 0100644u << 16, "second", true}};
  const std::string written = Archive(entries, "", "", true);
  for (const uint64_t recorded :
       {uint64_t(written.size()) + 1, (uint64_t(1) << 63) - 48, uint64_t(1) << 63, ~uint64_t(0)}) {
    SCOPED_TRACE(recorded);
    std::string bytes = written;
    std::string field;
    Put64(field, recorded);
    bytes.replace(bytes.find("PK\x06\x06") + 48, 8, field);
    EXPECT_TRUE(ReadAsWritten(bytes, entries));
  }
}

// Names with a "." or ".." part, an empty part or a leading "/" name no file the search
// path opens, nor do names holding a back slash that is not a FAT host's (a name being
// opened is split at it, so no name reaches such an entry), a colon or a NUL byte: they
// are left out and counted, the first of them kept for the log. Parts that only begin or
// end with dots are names like any other; a FAT host's back slashes are folders.
TEST(ZipDirectory, EntriesOfMalformedNamesAreLeftOutAndCounted) {
  const struct {
    std::string name;    // a FAT host's when it begins with "Fat"
    const char* listed;  // null when left out
  } cases[] = {
      {"./dot.txt", nullptr},
      {"a//b.txt", nullptr},
      {"/abs.txt", nullptr},
      {"x/../y.txt", nullptr},
      {"..", nullptr},
      {"a/.", nullptr},
      {"a//", nullptr},
      {"./", nullptr},
      {"Fat\\..\\x.txt", nullptr},
      {"x\\..\\y.txt", nullptr},
      {"..\\win.lua", nullptr},
      {"bs\\..\\up.lua", nullptr},
      {"dir\\file.lua", nullptr},
      {"dir\\", nullptr},
      {"a:b.txt", nullptr},
      {"Fat:\\x.txt", nullptr},
      {std::string("nul\0cut.txt", 11), nullptr},
      {std::string("Fat\\nul\0", 8), nullptr},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"a/..b/c..", "a/..b/c.."},
      {"a/b.txt", "a/b.txt"},
      {"Folder/", "Folder/"},
      {"Fat\\dir\\made.txt", "Fat/dir/made.txt"},
      {"Fat\\", "Fat/"},
  };
  std::vector<Entry> entries;
  std::vector<std::string> kept;
  size_t refused = 0;
  for (const auto& c : cases) {
    const bool fat = c.name.rfind("Fat", 0) == 0;
    entries.push_back({c.name, uint8_t(fat ? 0 : 3)});
    if (c.listed) kept.push_back(c.listed);
    refused += c.listed ? 0 : 1;
  }
  std::vector<std::string> names;
  cZipMalformedNames malformed;
  ASSERT_TRUE(Names(Archive(entries), names, &malformed));
  EXPECT_EQ(names, kept);
  EXPECT_EQ(malformed.count, refused);
  EXPECT_EQ(malformed.first, "./dot.txt");
  // Without malformed names nothing is counted.
  ASSERT_TRUE(Names(Archive({{"a.txt"}}), names, &malformed));
  EXPECT_EQ(malformed.count, 0u);
  EXPECT_EQ(malformed.first, "");
}

// Damaged and foreign bytes are refused, whatever their counts and offsets claim.
TEST(ZipDirectory, ArchivesItCanNotReadAreRefused) {
  const std::string good = Archive({{"a.txt"}, {"b/c.txt"}});
  const size_t end = good.size() - 22;
  auto with = [&good](size_t at, const std::string& bytes) {
    std::string changed = good;
    changed.replace(at, bytes.size(), bytes);
    return changed;
  };
  std::string wide;
  Put32(wide, 0xFFFFFFF0u);
  std::string many;
  Put16(many, 0xFFFE);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than an end record", good.substr(good.size() - 21)},
      {"no end record", std::string(5000, 'z')},
      {"a directory larger than the archive", with(end + 12, wide)},
      {"more entries than the directory holds", with(end + 10, many)},
      {"an entry of another kind", with(good.find("PK\x01\x02"), "PK\x03\x04")},
      {"the last entry cut short", good.substr(0, good.rfind("C!")) + good.substr(end)},
      {"zip64 without its records", with(end + 10, std::string(10, '\xFF'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    EXPECT_FALSE(Names(c.bytes, names));
    EXPECT_TRUE(names.empty());
  }
}

}  // namespace
