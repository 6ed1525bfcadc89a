/*
 * Exercises cBitStream through its public calls: bits and bytes are written, then checked either
 * as the packed bytes copied out or by reading them back. Writes append at the end while reads
 * advance a separate position, so one stream can be filled and then read without a rewind. Reads
 * and writes fail in different ways: a failed read leaves IsGood false, a refused write sets
 * IsWriteRefused, and Clear resets both. Tests that provoke reports create a cDebugOutputCapture
 * first, so that the text and the number of asserts can be checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"

namespace {
// Copies out the packed form, including the last, partly filled byte, so the expected vectors also
// pin down its unused high bits.
std::vector<unsigned char> BytesOf(const cBitStream& stream) {
  std::vector<unsigned char> bytes(static_cast<size_t>(stream.GetByteCount()));
  stream.CopyBytesTo(bytes.data());
  return bytes;
}

// Sets bits 0, 3, 6 and so on. The first bit of a non-empty stream is therefore true, which lets a
// test tell a failed ReadBit, which returns false, from real data.
cBitStream StreamOfBits(int bits) {
  cBitStream stream;
  for (int i = 0; i < bits; ++i) stream.WriteBit(i % 3 == 0);
  return stream;
}
}  // namespace

TEST(BitStreamTest, ByteAfterOneBitStraddlesTheByteBoundary) {
  cBitStream stream;
  stream.WriteBit(true);
  const unsigned char ff = 0xFF;
  EXPECT_EQ(8, stream.WriteBytes(&ff, 1));
  EXPECT_EQ(9, stream.GetSize());
  // Nine set bits: eight fill the first byte and the ninth lands in bit 0 of the second, giving
  // 0xFF, 0x01.
  EXPECT_EQ((std::vector<unsigned char>{0xFF, 0x01}), BytesOf(stream));

  unsigned char read = 0;
  EXPECT_TRUE(stream.ReadBit());
  EXPECT_EQ(8, stream.ReadBytes(&read, 1));
  EXPECT_EQ(0xFF, read);
  EXPECT_TRUE(stream.IsGood());
}

TEST(BitStreamTest, AlignedBytesAreStoredUnchanged) {
  cBitStream stream;
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(32, stream.WriteBytes(bytes, 4));
  EXPECT_EQ(4, stream.GetByteCount());
  EXPECT_EQ((std::vector<unsigned char>{0x01, 0x02, 0x03, 0x04}), BytesOf(stream));

  // A little-endian integer keeps its byte order.
  const uint32_t value = 0xA1B2C3D4u;
  // The integer is written from its memory, so the expected order D4 C3 B2 A1 is that of a
  // little-endian host.
  stream.WriteBytes(&value, 4);
  const std::vector<unsigned char> all = BytesOf(stream);
  // Skips the four bytes written earlier, which the stream still holds in front of the integer.
  EXPECT_EQ((std::vector<unsigned char>{0xD4, 0xC3, 0xB2, 0xA1}),
            std::vector<unsigned char>(all.begin() + 4, all.end()));
}

TEST(BitStreamTest, BitsAreLeastSignificantFirstAndUnusedBitsZero) {
  cBitStream stream;
  // Bits 0, 2 and 3 are set: 1 + 4 + 8 = 0x0D. The three bits never written must read as zero.
  for (bool bit : {true, false, true, true, false}) stream.WriteBit(bit);
  EXPECT_EQ((std::vector<unsigned char>{0x0D}), BytesOf(stream));

  // Three bits, then a byte 0xA5: its low five bits finish the first byte.
  cBitStream mixed;
  // The bits 0, 1, 0 give 2. The low five bits of 0xA5 are 5, shifted up by three to 0x28, which
  // makes 0x2A; its top three bits, 101, become the second byte, 0x05.
  mixed.WriteBit(false);
  mixed.WriteBit(true);
  mixed.WriteBit(false);
  const unsigned char a5 = 0xA5;
  mixed.WriteBytes(&a5, 1);
  EXPECT_EQ((std::vector<unsigned char>{0x2A, 0x05}), BytesOf(mixed));
}

TEST(BitStreamTest, ByteCountRoundsUp) {
  const struct {
    int bits;
    int bytes;
  } cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  // A started byte counts as a whole one: 8 bits need 1 byte, 9 bits need 2.
  for (const auto& c : cases)
    EXPECT_EQ(c.bytes, StreamOfBits(c.bits).GetByteCount()) << c.bits << " bits";
}

TEST(BitStreamTest, MixedWritesReadBackInOrder) {
  cBitStream stream;
  const int32_t number = -123456;
  const char text[] = "name";
  stream.WriteBit(true);
  stream.WriteBytes(&number, sizeof number);
  stream.WriteBit(false);
  stream.WriteBit(true);
  // sizeof includes the terminating zero, so five bytes, or 40 bits, are written. EXPECT_STREQ
  // below depends on that zero coming back.
  stream.WriteBytes(text, sizeof text);

  int32_t numberBack = 0;
  char textBack[sizeof text] = {};
  EXPECT_TRUE(stream.ReadBit());
  EXPECT_EQ(32, stream.ReadBytes(&numberBack, sizeof numberBack));
  EXPECT_FALSE(stream.ReadBit());
  EXPECT_TRUE(stream.ReadBit());
  EXPECT_EQ(40, stream.ReadBytes(textBack, sizeof textBack));
  EXPECT_EQ(number, numberBack);
  EXPECT_STREQ(text, textBack);
  // The sizes add up to 1 + 32 + 1 + 1 + 40 = 75 bits, and reading the same sequence must use up
  // exactly these.
  EXPECT_EQ(stream.GetSize(), stream.GetReadPos());
  EXPECT_EQ(0, stream.GetBitsLeft());
  EXPECT_TRUE(stream.IsGood());
}

TEST(BitStreamTest, ShortReadFailsStickilyAndYieldsZeros) {
  cDebugOutputCapture capture;
  // 31 bits occupy four bytes but are one bit short of the 32 asked for, so a check made in whole
  // bytes would wrongly let the read through.
  cBitStream stream = StreamOfBits(31);

  unsigned char buffer[4] = {9, 9, 9, 9};
  EXPECT_EQ(0, stream.ReadBytes(buffer, 4));
  // The old 9s must be overwritten with zeros, so a caller that ignores the return value does not
  // go on with stale data. The read position stays at 0 because nothing is consumed in part.
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}),
            std::vector<unsigned char>(buffer, buffer + 4));
  EXPECT_EQ(0, stream.GetReadPos());
  EXPECT_FALSE(stream.IsGood());
  EXPECT_EQ(1, capture.CountAsserts());
  EXPECT_TRUE(capture.Contains("stream_.size() >= read_pos_ + length"));
  EXPECT_TRUE(capture.Contains("cant read past end of stream"));

  // Sticky: a read that would fit fails too, without another report.
  EXPECT_FALSE(stream.ReadBit());
  unsigned char one = 7;
  EXPECT_EQ(0, stream.ReadBytes(&one, 1));
  EXPECT_EQ(0, one);
  EXPECT_EQ(1, capture.CountAsserts());
  EXPECT_FALSE(stream.IsGood());
}

TEST(BitStreamTest, ReadBitPastTheEndReportsAndFails) {
  cDebugOutputCapture capture;
  cBitStream stream;
  stream.WriteBit(true);
  EXPECT_TRUE(stream.ReadBit());
  EXPECT_FALSE(stream.ReadBit());
  EXPECT_FALSE(stream.IsGood());
  EXPECT_TRUE(capture.Contains("stream_.size() >= read_pos_ + 1"));
}

TEST(BitStreamTest, SetReadPosRestartsOnlyInsideTheStream) {
  cDebugOutputCapture capture;
  cBitStream stream;
  stream.WriteBit(true);
  stream.WriteBit(false);
  unsigned char byte = 0;
  // Asks for 8 bits out of 2 to put the stream into the failed state that SetReadPos has to lift.
  stream.ReadBytes(&byte, 1);
  ASSERT_FALSE(stream.IsGood());

  stream.SetReadPos(2);  // equal to the size: refused
  EXPECT_FALSE(stream.IsGood());
  stream.SetReadPos(-1);
  EXPECT_FALSE(stream.IsGood());
  stream.SetReadPos(0);
  EXPECT_TRUE(stream.IsGood());
  EXPECT_TRUE(stream.ReadBit());
  stream.SetReadPos(1);
  // The second bit was written as false, so IsGood is what shows that this read succeeded.
  EXPECT_FALSE(stream.ReadBit());
  EXPECT_TRUE(stream.IsGood());

  // In an empty stream position 0 equals the size, so even a rewind to the start is refused and
  // the failure stays.
  cBitStream empty;
  empty.ReadBit();
  empty.SetReadPos(0);
  EXPECT_FALSE(empty.IsGood());
  EXPECT_EQ(0, empty.GetReadPos());
}

TEST(BitStreamTest, ClearEmptiesRewindsAndForgetsFailure) {
  cDebugOutputCapture capture;
  cBitStream stream = StreamOfBits(12);
  unsigned char buffer[4];
  // Wants 32 bits out of 12, so that Clear has a failure to forget.
  stream.ReadBytes(buffer, 4);
  stream.Clear();
  EXPECT_EQ(0, stream.GetSize());
  EXPECT_EQ(0, stream.GetByteCount());
  EXPECT_EQ(0, stream.GetReadPos());
  EXPECT_TRUE(stream.IsGood());
  stream.WriteBit(true);
  EXPECT_TRUE(stream.ReadBit());
}

TEST(BitStreamTest, NonPositiveCountsTouchNothing) {
  cDebugOutputCapture capture;
  cBitStream stream = StreamOfBits(16);
  unsigned char buffer[2] = {5, 5};
  EXPECT_EQ(0, stream.WriteBytes(buffer, 0));
  EXPECT_EQ(0, stream.WriteBytes(buffer, -4));
  EXPECT_EQ(16, stream.GetSize());

  EXPECT_EQ(0, stream.ReadBytes(buffer, 0));
  EXPECT_TRUE(stream.IsGood());
  // A count of zero is harmless, but a negative one marks the stream as failed. Unlike a short
  // read it leaves the buffer alone, hence the 5 still in place.
  EXPECT_EQ(0, stream.ReadBytes(buffer, -1));
  EXPECT_EQ(5, buffer[0]);
  EXPECT_FALSE(stream.IsGood());
}

TEST(BitStreamTest, WritesPastTheByteLimitAreRefusedWholeUntilClear) {
  cDebugOutputCapture capture;
  cBitStream stream;
  EXPECT_EQ(cBitStream::kMaxByteCount, stream.GetByteLimit());
  stream.SetByteLimit(4);
  const unsigned char bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(24, stream.WriteBytes(bytes, 3));
  EXPECT_FALSE(stream.IsWriteRefused());
  // Two bytes do not fit: nothing of them is appended.
  EXPECT_EQ(0, stream.WriteBytes(bytes, 2));
  EXPECT_TRUE(stream.IsWriteRefused());
  EXPECT_EQ(24, stream.GetSize());
  // What still fits is written, bit by bit up to the limit, and no further.
  for (int i = 0; i < 10; ++i) stream.WriteBit(true);
  EXPECT_EQ(32, stream.GetSize());
  // Comparing the whole text also proves that three refused writes, one of bytes and two of bits,
  // produce a single report.
  EXPECT_EQ(std::string("cBitStream: a write past the limit of 4 bytes is refused\n"),
            capture.GetText());
  // A refused write leaves the refusal set until the stream is cleared; the limit stays.
  stream.Clear();
  EXPECT_FALSE(stream.IsWriteRefused());
  EXPECT_EQ(4, stream.GetByteLimit());
  EXPECT_EQ(32, stream.WriteBytes(bytes, 4));
  EXPECT_EQ(0, stream.WriteBytes(bytes, 1));

  // Limits outside the range are clamped, not rejected: too large becomes kMaxByteCount, negative
  // becomes 0.
  stream.SetByteLimit(int64_t(1) << 40);
  EXPECT_EQ(cBitStream::kMaxByteCount, stream.GetByteLimit());
  stream.SetByteLimit(-1);
  EXPECT_EQ(0, stream.GetByteLimit());
}

TEST(BitStreamTest, AlignedBulkWritesKeepEveryByteAndUnalignedOnesShiftThem) {
  std::vector<unsigned char> bytes(1000);
  // Since 7 is odd, the pattern 3, 10, 17... runs through 256 different values before it repeats,
  // so a dropped or swapped neighbour shows up.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  cBitStream aligned;
  EXPECT_EQ(8000, aligned.WriteBytes(bytes.data(), 1000));
  EXPECT_EQ(bytes, BytesOf(aligned));
  cBitStream shifted;
  // One leading bit makes every following byte straddle two stored bytes.
  shifted.WriteBit(true);
  shifted.WriteBytes(bytes.data(), 1000);
  ASSERT_TRUE(shifted.ReadBit());
  std::vector<unsigned char> back(1000);
  EXPECT_EQ(8000, shifted.ReadBytes(back.data(), 1000));
  EXPECT_EQ(bytes, back);
}
