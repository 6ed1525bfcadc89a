/*
 * Exercises the stdio-like calls that work on an opaque file handle: opening by mode text,
 * reading, writing, seeking, formatted input and output, and the answers given on failure. Each
 * test opens its own handles and closes a written file before reading it back from disk. Scripts
 * come from a zip archive on the search path, while written files land in the work folder.
 */
#include "foundation/LuaFileCallbacks.h"

#include "foundation/File.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

using filetest::ReadFile;
using filetest::WriteFile;
using filetest::WriteZip;

class LuaFileCallbacksTest : public filetest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    // The tests depend on these exact bytes: lines.lua is 11 + 7 + 10 = 28 bytes long and its last
    // line has no line end.
    WriteZip(Work("Assets.zip"), {{"Assets/Scripts/lines.lua", "first line\nsecond\nno newline"},
                                  {"Assets/Scripts/numbers.txt", "  42 3.5 word 7"}});
    cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false);
  }
};

TEST_F(LuaFileCallbacksTest, ModeTextChoosesTheOpenMode) {
  void* file = xLuaFileOpen("Assets/Scripts/lines.lua", "rb");
  ASSERT_NE(file, nullptr);  // read through the archives
  // A handle opened for reading refuses the write by answering 0 bytes.
  EXPECT_EQ(xLuaFileWrite("x", 1, 1, file), 0u);
  EXPECT_EQ(xLuaFileClose(file), 0);

  file = xLuaFileOpen("out.txt", "wb");
  ASSERT_NE(file, nullptr);
  // The answer counts bytes, 2 x 3 = 6, where the standard fwrite would answer 3 items.
  EXPECT_EQ(xLuaFileWrite("abcdef", 2, 3, file), 6u);
  xLuaFileClose(file);
  EXPECT_EQ(ReadFile(Work("out.txt")), "abcdef");

  file = xLuaFileOpen("out.txt", "a");
  ASSERT_NE(file, nullptr);
  // Append mode stands at the end, after the six bytes, before anything is written.
  EXPECT_EQ(xLuaFileTell(file), 6);
  xLuaFileClose(file);

  // "r+" only reads; "w+" only writes (and empties); "rw" does both.
  file = xLuaFileOpen("out.txt", "r+");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(xLuaFileWrite("z", 1, 1, file), 0u);
  xLuaFileClose(file);
  file = xLuaFileOpen("out.txt", "rw");
  ASSERT_NE(file, nullptr);
  // "rw" keeps the contents and starts at position 0, so one byte replaces the "a" and the rest
  // stays.
  EXPECT_EQ(xLuaFileWrite("Z", 1, 1, file), 1u);
  xLuaFileClose(file);
  EXPECT_EQ(ReadFile(Work("out.txt")), "Zbcdef");

  // An empty mode, a missing file and a null name all give a null handle.
  EXPECT_EQ(xLuaFileOpen("out.txt", ""), nullptr);
  EXPECT_EQ(xLuaFileOpen("missing.lua", "r"), nullptr);
  EXPECT_EQ(xLuaFileOpen(nullptr, "r"), nullptr);
}

TEST_F(LuaFileCallbacksTest, LinesAndCharacters) {
  void* file = xLuaFileOpen("Assets/Scripts/lines.lua", "r");
  ASSERT_NE(file, nullptr);
  char line[64];
  ASSERT_EQ(xLuaFileGets(line, sizeof line, file), line);
  EXPECT_STREQ(line, "first line\n");
  ASSERT_EQ(xLuaFileGets(line, 4, file), line);  // at most n - 1 bytes
  EXPECT_STREQ(line, "sec");
  // The rest of a line cut short by the buffer size comes with the next call.
  ASSERT_EQ(xLuaFileGets(line, sizeof line, file), line);
  EXPECT_STREQ(line, "ond\n");
  EXPECT_EQ(xLuaFileGetc(file), 'n');
  EXPECT_EQ(xLuaFileUngetc('q', file), 'q');  // steps back; the file's byte is read again
  EXPECT_EQ(xLuaFileGetc(file), 'n');
  ASSERT_EQ(xLuaFileGets(line, sizeof line, file), line);
  EXPECT_STREQ(line, "o newline");
  EXPECT_EQ(xLuaFileEof(file), 1);
  EXPECT_EQ(xLuaFileGets(line, sizeof line, file), nullptr);
  EXPECT_EQ(xLuaFileGetc(file), -1);
  const long end = xLuaFileTell(file);
  // Pushing back -1, the end-of-file answer, is refused and must not move the position.
  EXPECT_EQ(xLuaFileUngetc(-1, file), -1);
  EXPECT_EQ(xLuaFileTell(file), end);

  EXPECT_EQ(xLuaFileSeek(file, 0, 0), 0);
  EXPECT_EQ(xLuaFileEof(file), 0);
  EXPECT_EQ(xLuaFileUngetc('a', file), 'a');  // at the start nothing moves
  EXPECT_EQ(xLuaFileTell(file), 0);
  // Origin 2 counts from the end and 1 from the current position. Two bytes before the end is the
  // "n" of the final "ne"; reading it and stepping back by one gives the same "n" again.
  EXPECT_EQ(xLuaFileSeek(file, -2, 2), 0);
  EXPECT_EQ(xLuaFileGetc(file), 'n');
  EXPECT_EQ(xLuaFileSeek(file, -1, 1), 0);
  EXPECT_EQ(xLuaFileGetc(file), 'n');
  EXPECT_EQ(xLuaFileSeek(file, 5, 9), 0);  // any other origin counts from the start
  EXPECT_EQ(xLuaFileTell(file), 5);
  EXPECT_EQ(xLuaFileError(file), 0);
  EXPECT_EQ(xLuaFileFlush(file), 0);
  xLuaFileClose(file);
}

TEST_F(LuaFileCallbacksTest, PrintfWritesWhatFitsAndNothingElse) {
  void* file = xLuaFileOpen("printed.txt", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(xLuaFilePrintf(file, "%d-%s|", 12, "ab"), 6);
  const std::string long_text(1200, 'x');
  // Text that does not fit fails as a whole: the size check below finds no byte of this call or
  // the next in the file.
  EXPECT_LT(xLuaFilePrintf(file, "%s", long_text.c_str()), 0);
  EXPECT_LT(xLuaFilePrintf(file, "%s", std::string(1000, 'y').c_str()),
            0);  // the terminator must fit too
  // 999 characters and the terminator make 1000 bytes, the longest output accepted.
  EXPECT_EQ(xLuaFilePrintf(file, "%s", std::string(999, 'z').c_str()), 999);
  EXPECT_EQ(xLuaFilePuts("hi", file), 0);
  xLuaFileClose(file);
  const std::string written = ReadFile(Work("printed.txt"));
  EXPECT_EQ(written.substr(0, 6), "12-ab|");
  EXPECT_EQ(written.size(), 6u + 999u + 10u);
  // "hi" is not written as plain text: it takes ten bytes, a four-byte 3 followed by h, i and a
  // zero of two bytes each. The explicit length 10 keeps the embedded zeros in the expected
  // string.
  EXPECT_EQ(written.substr(1005), std::string("\x03\0\0\0h\0i\0\0\0", 10));  // the string form
}

TEST_F(LuaFileCallbacksTest, ScanfMovesPastTheConvertedTextOnly) {
  void* file = xLuaFileOpen("Assets/Scripts/numbers.txt", "r");
  ASSERT_NE(file, nullptr);
  int whole = 0;
  double real = 0;
  EXPECT_EQ(xLuaFileScanf(file, "%d", &whole), 1);
  EXPECT_EQ(whole, 42);
  // Two blanks and "42" make 4: the position stops right after the converted text, so the next
  // call starts at the blank before 3.5.
  EXPECT_EQ(xLuaFileTell(file), 4);
  EXPECT_EQ(xLuaFileScanf(file, "%lf", &real), 1);
  EXPECT_EQ(real, 3.5);
  const long before = xLuaFileTell(file);
  EXPECT_EQ(xLuaFileScanf(file, "%d", &whole), 0);  // "word" is no number: the position stays
  EXPECT_EQ(xLuaFileTell(file), before);
  char word[8] = {};
  // The width 7 leaves room for the terminator in the eight-byte buffer.
  EXPECT_EQ(xLuaFileScanf(file, "%7s %d", word, &whole), 2);
  EXPECT_STREQ(word, "word");
  EXPECT_EQ(whole, 7);
  EXPECT_EQ(xLuaFileScanf(file, "%d", &whole), -1);  // end of file
  xLuaFileClose(file);
}

TEST_F(LuaFileCallbacksTest, WholeReadAndHostileSizes) {
  // A whole read, as the script library's loader does it.
  void* file = xLuaFileOpen("Assets/Scripts/lines.lua", "rb");
  ASSERT_NE(file, nullptr);
  char buffer[64] = {};
  EXPECT_EQ(xLuaFileRead(buffer, 1, sizeof buffer, file), 28u);
  EXPECT_EQ(xLuaFileEof(file), 1);
  EXPECT_EQ(xLuaFileRead(buffer, size_t(1) << 40, size_t(1) << 40, file),
            0u);  // size x count overflows
  // Cut to 32 bits this offset would be 0, a valid position, so the -1 also shows that it is not
  // silently narrowed.
  EXPECT_EQ(xLuaFileSeek(file, long(1) << 40, 0), -1);
  EXPECT_EQ(xLuaFileClose(file), 0);
  // A null file (never one of the engine's) gets the failure answers.
  EXPECT_EQ(xLuaFileRead(buffer, 1, 4, nullptr), 0u);
  EXPECT_EQ(xLuaFileGetc(nullptr), -1);
  EXPECT_EQ(xLuaFileGets(buffer, 4, nullptr), nullptr);
  EXPECT_EQ(xLuaFileTell(nullptr), -1);
  // A null handle does not count as being at the end, unlike a file read to its last byte, which
  // answers 1.
  EXPECT_EQ(xLuaFileEof(nullptr), 0);
  EXPECT_LT(xLuaFilePrintf(nullptr, "x"), 0);
}

}  // namespace
