#pragma once

#include <boost/dynamic_bitset.hpp>
#include <cstdint>

// The serialisation buffer of save games and network events: a growable
// sequence of bits with a read position.
//
// Bit k of the stream is bit k mod 8 (least significant first) of byte k / 8,
// so bytes written while the size is a multiple of 8 are stored unchanged and
// little-endian integers keep their byte order. A read past the end does not
// throw: it reports an assertion, sets a failure flag that stays set until
// Clear or SetReadPos, and yields zeros. Streams often hold outside data (save
// files, network messages): callers that read a length from the stream check
// it against GetBitsLeft before allocating anything of that size.
class cBitStream {
 public:
  cBitStream();
  ~cBitStream();

  // Empties the stream, rewinds and clears the failure flag.
  void Clear();

  void WriteBit(bool bit);
  // Appends n bytes, each least significant bit first; returns n * 8
  // (0, appending nothing, for n of 0 or less).
  int WriteBytes(const void* buffer, int n);

  bool ReadBit();
  // Reads n bytes into the buffer; returns n * 8, or 0 when fewer bits are
  // left or the stream has failed (the buffer is then all zeros and the
  // position does not move).
  int ReadBytes(void* buffer, int n);

  int GetSize() const;
  int GetByteCount() const;
  int GetReadPos() const;
  // The bits between the read position and the end.
  int GetBitsLeft() const;
  // Moves the read position when 0 <= index < size, clearing the failure flag;
  // otherwise does nothing.
  void SetReadPos(int index);
  bool IsGood() const;

  // Copies all GetByteCount() bytes (unused high bits of the last are zero).
  void CopyBytesTo(void* buffer) const;

 private:
  boost::dynamic_bitset<unsigned char> stream_;
  uint32_t read_pos_ = 0;
  bool m_failed = false;
};
