/*
 * Checks that a bit stream survives being saved and read back, and that damaged, oversized or
 * badly named files are refused. A save is a 4-byte length, a 4-byte CRC-32, both with the low
 * byte first, and then the payload. The fixture gives each test a scratch documents folder and
 * resets the shared settings and flag afterwards. Write and Read return the file's size in bytes,
 * or 0 on failure; separate flags, cleared when taken, tell of corruption and failed writes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/ApplicationSettings.h"
#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "foundation/SaveFile.h"
#include "tests/compat/files/ConcurrentWriters.h"

namespace {
namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// A scratch documents folder and the game's identity, so that "Saves" lands
// in a folder of the test's own.
class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/savefile-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_root = pattern;
    setenv("VANTRELL_DOCUMENTS_DIR", m_root.c_str(), 1);
    UseExtension("vtrsave");
  }

  void TearDown() override {
    // The flag belongs to the class and not to one save, so damage left over from this test would
    // otherwise show up in the next.
    SaveFile::TakeCorruptFlag();
    xSetApplicationSettings(nullptr, ApplicationSettings());
    unsetenv("VANTRELL_DOCUMENTS_DIR");
    // With an error code argument, a cleanup that fails does not throw.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  // Replaces the settings of the whole process, so it affects saves named afterwards; TearDown
  // puts the defaults back.
  static void UseExtension(const char* extension) {
    xSetApplicationSettings(
        nullptr, ApplicationSettings(cString("Vantrell")).SetSaveExtension(cString(extension)));
  }

  // The listing test stores files here before any save is written. An ofstream creates no folders,
  // so that test relies on GetSaveFolder to have made this one.
  fs::path Folder() const { return fs::path(SaveFile::GetSaveFolder().ToUTF8()); }
  // Pass the same SaveFile that did the writing: a second one built from the same display name
  // gets another time stamp and so another path.
  fs::path PathOf(const SaveFile& save) const { return Folder() / save.GetFileName().ToUTF8(); }

  // A file that cannot be opened gives an empty vector, not an error.
  static Bytes Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void Store(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  static cBitStream StreamOf(const Bytes& bytes) {
    cBitStream stream;
    stream.WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    return stream;
  }

  static Bytes BytesOf(const cBitStream& stream) {
    Bytes bytes(static_cast<size_t>(stream.GetByteCount()));
    stream.CopyBytesTo(bytes.data());
    return bytes;
  }

  // Asks zlib directly, so the expected checksum does not come from the class being tested.
  static uint32_t ZlibCrc(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
  }

  std::string m_root;
};
}  // namespace

TEST_F(SaveFileTest, ThreeBitStreamIsSavedAsNineBytes) {
  cBitStream stream;
  // The bits 1, 0, 1 fill the low end of one byte, giving 0x05. With 8 bytes of header the file
  // has 9.
  stream.WriteBit(true);
  stream.WriteBit(false);
  stream.WriteBit(true);

  SaveFile save(cString("Slot 1"));
  EXPECT_EQ(9, save.Write(stream));
  const Bytes file = Load(PathOf(save));
  ASSERT_EQ(9u, file.size());
  const uint32_t crc = ZlibCrc(Bytes{0x05});
  EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00, static_cast<unsigned char>(crc),
                   static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc >> 16),
                   static_cast<unsigned char>(crc >> 24), 0x05}),
            file);

  cBitStream back;
  EXPECT_EQ(9, save.Read(back));
  // The header counts bytes, not bits, so three written bits come back as eight. The reader has to
  // know how many of them to use.
  EXPECT_EQ(8, back.GetSize());
  EXPECT_TRUE(back.ReadBit());
  EXPECT_FALSE(back.ReadBit());
  EXPECT_TRUE(back.ReadBit());
  EXPECT_FALSE(SaveFile::TakeCorruptFlag());
}

TEST_F(SaveFileTest, ChecksumIsZlibsCrc32) {
  Bytes large(3000);
  // On its own i * 7 repeats every 256 bytes; the added shift makes the blocks differ, so a
  // skipped or swapped block would change the checksum.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<unsigned char>(i * 7 + (i >> 5));
  for (const Bytes& payload : {Bytes{0x00}, Bytes{0xFF, 0xFF}, Bytes{'a', 'b', 'c'}, large}) {
    const Bytes image = SaveFile::MakeImage(StreamOf(payload));
    ASSERT_EQ(payload.size() + 8, image.size());
    // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 bits
    // would not fit a signed int.
    const uint32_t stored =
        image[4] | image[5] << 8 | image[6] << 16 | static_cast<uint32_t>(image[7]) << 24;
    EXPECT_EQ(ZlibCrc(payload), stored);
    EXPECT_EQ(payload, Bytes(image.begin() + 8, image.end()));
  }
}

TEST_F(SaveFileTest, FlippedPayloadByteIsReportedCorruptOnce) {
  const Bytes payload{0x10, 0x20, 0x30, 0x40};
  SaveFile save(cString("Flip"));
  ASSERT_EQ(12, save.Write(StreamOf(payload)));
  const Bytes good = Load(PathOf(save));

  // The payload starts at byte 8. One bit is flipped in each payload byte in turn, while length
  // and stored checksum stay correct, so only the checksum test can catch it.
  for (size_t i = 8; i < good.size(); ++i) {
    Bytes bad = good;
    bad[i] ^= 0x01;
    Store(PathOf(save), bad);

    cDebugOutputCapture capture;
    cBitStream stream = StreamOf(Bytes{0xAB});
    EXPECT_EQ(0, save.Read(stream));
    EXPECT_EQ(Bytes{0xAB}, BytesOf(stream)) << "the stream is left as it was";
    EXPECT_TRUE(capture.Contains("checksum failed. header: 0x"));
    EXPECT_TRUE(SaveFile::TakeCorruptFlag());
    EXPECT_FALSE(SaveFile::TakeCorruptFlag());
  }
}

TEST_F(SaveFileTest, NamesBecomeTimeStampedFileNames) {
  SaveFile slot(cString("Slot 1"));
  EXPECT_EQ(cString("Slot 1"), slot.GetDisplayName());
  const std::string fileName = slot.GetFileName().ToUTF8();
  // The time stamp has 17 digits and 6 dashes, 23 characters in all, and ".vtrsave" adds 8.
  ASSERT_EQ(23u + 8u, fileName.size());
  EXPECT_TRUE(SaveFile::IsTimestampName(cString(fileName.substr(0, 23).c_str())));
  EXPECT_EQ(".vtrsave", fileName.substr(23));

  // A name already in time stamp form is used as the file name as it stands, and leaves no display
  // name.
  SaveFile stamped(cString("2010-02-10-12-30-05-123"));
  EXPECT_EQ(cString("2010-02-10-12-30-05-123.vtrsave"), stamped.GetFileName());
  EXPECT_TRUE(stamped.GetDisplayName().IsEmpty());

  // Saves named within one millisecond still get files of their own.
  SaveFile a(cString("Same"));
  SaveFile b(cString("Same"));
  EXPECT_NE(a.GetFileName(), b.GetFileName());
}

TEST_F(SaveFileTest, TimestampNameForm) {
  using namespace std::chrono;
  // These seconds are 12:30:05 on 10 February 2010 in UTC, so the result must not depend on the
  // time zone of the machine.
  const system_clock::time_point time =
      system_clock::time_point(seconds(1265805005)) + milliseconds(123);
  EXPECT_EQ(cString("2010-02-10-12-30-05-123"), SaveFile::MakeTimestampName(time));

  // The form is strict: fixed width with leading zeros, digits and dashes in their places, and
  // nothing before or after.
  const struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"2010-02-10-12-30-05-123", true},
      {"2010-02-10-12-30-05-123 ", false},
      {" 2010-02-10-12-30-05-123", false},
      {"2010-2-10-12-30-05-123", false},
      {"2010-02-10-12-30-05-12", false},
      {"2010-02-10-12-30-05-1234", false},
      {"2010-02-10-12-30-0x-123", false},
      {"2010_02-10-12-30-05-123", false},
      {"", false},
      {"Slot 1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, SaveFile::IsTimestampName(cString(c.name))) << '"' << c.name << '"';
}

TEST_F(SaveFileTest, ListSavesKeepsTimeStampedSavesOnly) {
  // Only the third name qualifies. The others have no time stamp, a month without its leading
  // zero, another extension, a further ".tmp" ending, or nothing before the dot.
  for (const char* name :
       {"notes.vtrsave", "2010-2-10-12-30-05-123.vtrsave", "2010-02-10-12-30-05-123.vtrsave",
        "2011-01-01-00-00-00-000.other", "2012-01-01-00-00-00-000.vtrsave.tmp", ".vtrsave"})
    Store(Folder() / name, Bytes{1});

  // The old entry shows that the list is replaced and not appended to. Listed names come without
  // the extension, in the form the constructor accepts as a file name.
  std::vector<cString> list{cString("stale")};
  SaveFile::ListSaves(list);
  EXPECT_EQ(std::vector<cString>{cString("2010-02-10-12-30-05-123")}, list);
}

TEST_F(SaveFileTest, AWriteBeyondTheFileSizeLimitFailsAndLeavesTheOldSaveIntact) {
  SaveFile save(cString("Keep"));
  ASSERT_EQ(10, save.Write(StreamOf(Bytes{1, 2})));

  // In a child process whose files may not grow beyond 4 KB: the write of a
  // larger save must fail and be reported, not end the process.
  const Bytes large(64 * 1024, 0x5A);
  // Flushed before the fork, so that the child does not inherit buffered output it could write a
  // second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Growing a file past this limit raises SIGXFSZ, which by default ends the process. Write has
    // to survive the signal and get the "File too large" error instead. The limit is lowered in
    // the child only, so the parent can go on writing.
    limit.rlim_cur = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    cDebugOutputCapture capture;
    // Each check has an exit code of its own, so the status seen by the parent tells which one
    // failed. _exit ends the child without running the rest of the test program.
    if (save.Write(StreamOf(large)) != 0) _exit(11);
    if (!capture.Contains("Couldnt write save file")) _exit(12);
    if (!capture.Contains("File too large")) _exit(13);
    // The first call must return true and the second false, because taking the flag clears it.
    if (!SaveFile::TakeWriteFailedFlag() || SaveFile::TakeWriteFailedFlag()) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // Tells a child killed by a signal from one that ended with a code; WEXITSTATUS has meaning only
  // for the latter.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));

  // The old save is intact and the partial temporary file is gone.
  cBitStream back;
  EXPECT_EQ(10, save.Read(back));
  EXPECT_EQ((Bytes{1, 2}), BytesOf(back));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));

  // A successful write replaces the file and leaves nothing else behind.
  EXPECT_EQ(11, save.Write(StreamOf(Bytes{3, 4, 5})));
  EXPECT_EQ(11u, Load(PathOf(save)).size());
  EXPECT_EQ(1, std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));
  EXPECT_FALSE(SaveFile::TakeWriteFailedFlag());
}

TEST_F(SaveFileTest, ConcurrentWritersOfOneSaveAllSucceed) {
  // Threads of this process, and another process, write the same save at
  // once; each write must succeed and the file must always be one writer's
  // whole save.
  const std::string name = SaveFile(cString("Shared")).GetFileName().ToUTF8();
  const std::string base = name.substr(0, name.find('.'));
  constexpr int kThreads = 6;
  constexpr int kWrites = 40;
  // Length and fill byte together identify the write: writer 2 in round 5 saves 100 + 74 + 5 = 179
  // bytes of 0x21. Length alone would not do, as writer 0 in round 37 and writer 1 in round 0 both
  // save 137 bytes.
  auto payloadOf = [](int writer, int round) {
    return Bytes(size_t(100 + writer * 37 + round), static_cast<unsigned char>(writer * 16 + 1));
  };
  auto write = [&](int writer) {
    SaveFile save{cString(base)};
    int failures = 0;
    for (int round = 0; round < kWrites; ++round)
      if (save.Write(StreamOf(payloadOf(writer, round))) == 0) ++failures;
    return failures;
  };

  // One failure count for each thread and one for the other process, all zero.
  EXPECT_EQ(std::vector<int>(kThreads + 1, 0), concurrent::WriteAtOnce(kThreads, write));
  EXPECT_FALSE(SaveFile::TakeWriteFailedFlag());
  SaveFile save{cString(base)};
  cBitStream back;
  ASSERT_GT(save.Read(back), 0);
  const Bytes read = BytesOf(back);
  ASSERT_FALSE(read.empty());
  // Undoes the formula above: 0x21 is 33, (33 - 1) / 16 gives writer 2, and 179 - 100 - 74 gives
  // round 5. Rebuilding the whole payload then shows any mix of two writers' bytes.
  const int writer = (read[0] - 1) / 16;
  const int round = int(read.size()) - 100 - writer * 37;
  EXPECT_EQ(payloadOf(writer, round), read);
  // A single entry means that no writer left a temporary file behind.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));
}

TEST_F(SaveFileTest, EmptyStreamWritesNothing) {
  SaveFile save(cString("Empty"));
  // A result of 0 stands for nothing written as well as for failure, so the file's absence is
  // checked separately.
  EXPECT_EQ(0, save.Write(cBitStream()));
  EXPECT_FALSE(fs::exists(PathOf(save)));
}

TEST_F(SaveFileTest, MissingFileReadsAsFailureWithoutCorruption) {
  SaveFile save(cString("Missing"));
  cBitStream stream = StreamOf(Bytes{7});
  EXPECT_EQ(0, save.Read(stream));
  EXPECT_EQ(Bytes{7}, BytesOf(stream));
  // A file that is not there is an ordinary failure and must not be reported as damage.
  EXPECT_FALSE(SaveFile::TakeCorruptFlag());
}

TEST_F(SaveFileTest, DeleteSucceedsWhenNoFileRemains) {
  SaveFile save(cString("Gone"));
  EXPECT_TRUE(save.Delete()) << "nothing to delete: no such file afterwards";
  ASSERT_EQ(9, save.Write(StreamOf(Bytes{1})));

  cDebugOutputCapture capture;
  // While the file is open Delete refuses and logs; after Close the same call succeeds. Its result
  // says whether the file is gone, not whether one was removed.
  ASSERT_TRUE(save.Open('r'));
  EXPECT_FALSE(save.Delete()) << "open files are kept";
  EXPECT_TRUE(capture.Contains("Couldnt delete save file"));
  save.Close();
  EXPECT_TRUE(fs::exists(PathOf(save)));

  EXPECT_TRUE(save.Delete());
  EXPECT_FALSE(fs::exists(PathOf(save)));
  EXPECT_TRUE(save.Delete());
}

TEST_F(SaveFileTest, DamagedFilesAreRejected) {
  const Bytes payload{0xDE, 0xAD, 0xBE, 0xEF};
  const Bytes good = SaveFile::MakeImage(StreamOf(payload));
  const uint32_t crc = ZlibCrc(payload);
  // Overwrites only the length field, low byte first. Checksum and payload stay correct, so a
  // refusal can only come from the length.
  auto withLength = [&](uint32_t length) {
    Bytes bytes = good;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(length >> (8 * i));
    return bytes;
  };
  Bytes truncated = good;
  truncated.pop_back();
  Bytes headerOnly(good.begin(), good.begin() + 8);

  const struct {
    const char* what;
    Bytes bytes;
    bool corrupt;
  } cases[] = {
      {"empty file", Bytes{}, true},
      {"one byte", Bytes{0}, true},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 7), true},
      {"header without payload", headerOnly, true},
      {"truncated payload", truncated, true},
      {"huge length field", withLength(0xFFFFFFF0u), true},
      {"length field one short", withLength(3), true},
      {"length field one long", withLength(5), true},
      {"zero length field", withLength(0), true},
  };
  // The CRC-32 of no data is 0. A payload checksum of 0 would therefore match an empty payload and
  // weaken the case with the zero length field.
  ASSERT_NE(0u, crc);
  for (const auto& c : cases) {
    // Each case gets a new SaveFile, and with it a file of its own.
    SaveFile save(cString("Damaged"));
    Store(PathOf(save), c.bytes);
    cDebugOutputCapture capture;
    cBitStream stream = StreamOf(Bytes{0x5A});
    EXPECT_EQ(0, save.Read(stream)) << c.what;
    EXPECT_EQ(Bytes{0x5A}, BytesOf(stream)) << c.what;
    EXPECT_EQ(c.corrupt, SaveFile::TakeCorruptFlag()) << c.what;
  }
}

// A file longer than any save is damaged: it is reported and refused unread, whatever
// its first bytes hold. (A valid save of 15,367 bytes made 4 GiB longer once read as the
// valid save, its length taken in 32 bits; one of 2 GiB failed without a word.)
TEST_F(SaveFileTest, AFileLongerThanAnySaveIsReportedAsDamagedUnread) {
  const Bytes image = SaveFile::MakeImage(StreamOf(Bytes(15367 - 8, 0x42)));
  // The first length keeps 15367 in its low 32 bits, the second is one more than a signed 32-bit
  // integer holds, and the third is one byte past the largest save: 8 of header, the full payload
  // and 1 more.
  for (const int64_t length :
       {(int64_t(4) << 30) + 15367, int64_t(2) << 30, int64_t(SaveFile::MAX_PAYLOAD_SIZE) + 9}) {
    SCOPED_TRACE(length);
    SaveFile save(cString("Long"));
    Store(PathOf(save), image);
    fs::resize_file(PathOf(save), uintmax_t(length));  // sparse
    cDebugOutputCapture capture;
    cBitStream stream = StreamOf(Bytes{0x5A});
    EXPECT_EQ(0, save.Read(stream));
    EXPECT_EQ(Bytes{0x5A}, BytesOf(stream));
    EXPECT_TRUE(SaveFile::TakeCorruptFlag());
    EXPECT_TRUE(capture.Contains("Couldnt read save file " + PathOf(save).string() + ": " +
                                 std::to_string(length) + " bytes, more than a save holds"))
        << capture.GetText();
  }
  // The same save at its own length reads.
  SaveFile save(cString("Longest"));
  // Shows that the refusals above came from the length alone and not from the content.
  Store(PathOf(save), image);
  cBitStream stream;
  EXPECT_EQ(15367, save.Read(stream));
  EXPECT_FALSE(SaveFile::TakeCorruptFlag());
}

TEST_F(SaveFileTest, ImageSizeBeyondTheLargestPayloadIsRefusedUnread) {
  // The size alone decides: the bytes behind the header are never looked at.
  const Bytes header = SaveFile::MakeImage(StreamOf(Bytes{1}));
  cBitStream stream;
  // The size passed is the 8-byte header plus one byte more than the largest payload. The buffer
  // really holds 9 bytes, so the size must be checked before anything is read by it.
  EXPECT_EQ(0, SaveFile::ReadImage(header.data(), size_t{SaveFile::MAX_PAYLOAD_SIZE} + 9, stream));
  EXPECT_EQ(0, stream.GetSize());
  EXPECT_TRUE(SaveFile::TakeCorruptFlag());
}

TEST_F(SaveFileTest, FileNamesNeverLeaveTheSaveFolder) {
  // A plain name is not empty and has no slash, backslash, colon or parent folder in it; a dot
  // inside the name is allowed.
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"2010-02-10-12-30-05-123.vtrsave", true},
      {"a.b", true},
      {"", false},
      {"../x", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"/etc/passwd", false},
      {"C:x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.plain, SaveFile::IsPlainFileName(cString(c.name))) << c.name;

  // Script names never become file names, whatever they hold.
  SaveFile scripted(cString("../../escape"));
  EXPECT_EQ(cString("../../escape"), scripted.GetDisplayName());
  EXPECT_EQ(std::string::npos, scripted.GetFileName().ToUTF8().find('/'));

  // An extension that would leave the folder is refused outright.
  UseExtension("x/../../../outside");
  SaveFile escaping(cString("Slot"));
  // Write, Open and Delete must each refuse the name. Delete returns false here, although it
  // returns true for a valid name that has no file.
  EXPECT_EQ(0, escaping.Write(StreamOf(Bytes{1})));
  EXPECT_FALSE(escaping.Open('w'));
  EXPECT_FALSE(escaping.Delete());
}
