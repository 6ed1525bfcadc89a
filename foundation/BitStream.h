#pragma once
// cBitStream: the serialisation buffer of save games and network events, a
// growable sequence of bits with a read position.
//
// Bit k of the stream is bit k mod 8 (least significant first) of byte k / 8,
// so bytes written while the size is a multiple of 8 are stored unchanged and
// little-endian integers keep their byte order. A read past the end does not
// throw: it reports an assertion, sets a failure flag that stays set until
// Clear or SetReadPos, and yields zeros. Streams often hold outside data (save
// files, network messages): callers that read a length from the stream check
// it against GetBitsLeft before allocating anything of that size.
//
// A stream holds at most its byte limit (kMaxByteCount unless set lower): a
// write that would pass it appends nothing and is refused, reported once, and
// IsWriteRefused stays true until Clear, so that a caller never stores a
// stream with writes missing. Sizes and positions are 64-bit.

#include <cstdint>
#include <vector>

class cBitStream {
 public:
  // The most bytes a stream holds (a save game's largest payload).
  static constexpr int64_t kMaxByteCount = 0x7FFFFFFF / 8;

  cBitStream();
  ~cBitStream();

  // Empties the stream, rewinds and clears the failure and refusal flags; the
  // byte limit stays.
  void Clear();

  // Refused past the byte limit.
  void WriteBit(bool bit);
  // Appends n bytes, each least significant bit first; returns n * 8
  // (0, appending nothing, for n of 0 or less and for a write refused past the
  // byte limit). Bytes written while the size is a multiple of 8 are copied
  // in one step.
  int WriteBytes(const void* buffer, int n);
  // The byte limit, clamped to 0..kMaxByteCount; what is held already stays.
  void SetByteLimit(int64_t bytes);
  int64_t GetByteLimit() const { return m_byteLimit; }
  // A write was refused since the last Clear.
  bool IsWriteRefused() const { return m_writeRefused; }

  bool ReadBit();
  // Reads n bytes into the buffer; returns n * 8, or 0 when fewer bits are
  // left or the stream has failed (the buffer is then all zeros and the
  // position does not move).
  int ReadBytes(void* buffer, int n);

  // The size in bits.
  int64_t GetSize() const;
  int64_t GetByteCount() const;
  int64_t GetReadPos() const;
  // The bits between the read position and the end.
  int64_t GetBitsLeft() const;
  // Moves the read position when 0 <= index < size, clearing the failure flag;
  // otherwise does nothing.
  void SetReadPos(int64_t index);
  bool IsGood() const;

  // Copies all GetByteCount() bytes (unused high bits of the last are zero).
  void CopyBytesTo(void* buffer) const;

 private:
  // Whether bits more bits fit under the limit; reports the first refusal.
  bool Fits(uint64_t bits);

  // The bytes, the last one's unused high bits zero, and the size in bits.
  std::vector<unsigned char> m_bytes;
  uint64_t m_bits = 0;
  uint64_t read_pos_ = 0;
  bool m_failed = false;
  bool m_writeRefused = false;
  int64_t m_byteLimit = kMaxByteCount;
};
