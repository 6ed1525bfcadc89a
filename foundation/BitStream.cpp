#include "foundation/BitStream.h"

#include <cstring>

#include "foundation/Debug.h"

cBitStream::cBitStream() = default;
cBitStream::~cBitStream() = default;

void cBitStream::Clear() {
  m_bytes.clear();
  m_bytes.shrink_to_fit();
  m_bits = 0;
  read_pos_ = 0;
  m_failed = false;
  m_writeRefused = false;
}

bool cBitStream::Fits(uint64_t bits) {
  const uint64_t limit = static_cast<uint64_t>(m_byteLimit) * 8;
  if (m_bits <= limit && bits <= limit - m_bits) return true;
  if (!m_writeRefused) {
    xDebugPrintf("cBitStream: a write past the limit of %lld bytes is refused\n",
                 static_cast<long long>(m_byteLimit));
  }
  m_writeRefused = true;
  return false;
}

void cBitStream::WriteBit(bool bit) {
  if (!Fits(1)) return;
  const unsigned shift = static_cast<unsigned>(m_bits % 8);
  if (shift == 0) m_bytes.push_back(0);
  if (bit) m_bytes.back() = static_cast<unsigned char>(m_bytes.back() | (1u << shift));
  ++m_bits;
}

int cBitStream::WriteBytes(const void* buffer, int n) {
  if (n <= 0 || buffer == nullptr) return 0;
  const uint64_t bits = static_cast<uint64_t>(n) * 8;
  if (!Fits(bits)) return 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  const unsigned shift = static_cast<unsigned>(m_bits % 8);
  if (shift == 0) {
    // On a byte boundary the bytes are stored as they are, in one copy.
    m_bytes.insert(m_bytes.end(), bytes, bytes + n);
  } else {
    // Each byte straddles two: its low bits fill the last byte's unused high bits. The room
    // is made once; out[0] is the byte the stream ended in.
    const size_t last = m_bytes.size() - 1;
    m_bytes.resize(m_bytes.size() + static_cast<size_t>(n));
    unsigned char* out = m_bytes.data() + last;
    for (int i = 0; i < n; ++i) {
      out[i] = static_cast<unsigned char>(out[i] | (bytes[i] << shift));
      out[i + 1] = static_cast<unsigned char>(bytes[i] >> (8 - shift));
    }
  }
  m_bits += bits;
  return static_cast<int>(bits);
}

void cBitStream::SetByteLimit(int64_t bytes) {
  m_byteLimit = bytes < 0 ? 0 : (bytes > kMaxByteCount ? kMaxByteCount : bytes);
}

bool cBitStream::ReadBit() {
  // The report names the stream's size as stream_.size().
  if (m_bits < read_pos_ + 1)
    xAssertFailed("stream_.size() >= read_pos_ + 1", "cant read past end of stream");
  if (!m_failed && read_pos_ < m_bits) {
    const bool bit = ((m_bytes[read_pos_ / 8] >> (read_pos_ % 8)) & 1u) != 0;
    ++read_pos_;
    return bit;
  }
  m_failed = true;
  return false;
}

int cBitStream::ReadBytes(void* buffer, int n) {
  if (n <= 0 || buffer == nullptr) {
    // Nothing to fill; a negative count is a caller's length gone wrong.
    if (n < 0) m_failed = true;
    return 0;
  }

  // Checked in 64 bits before anything is written, so no count can wrap.
  const uint64_t length = static_cast<uint64_t>(n) * 8;
  const uint64_t left = m_bits - read_pos_;
  if (m_bits < read_pos_ + length)
    xAssertFailed("stream_.size() >= read_pos_ + length", "cant read past end of stream");
  const bool fits = !m_failed && length <= left;

  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  std::memset(bytes, 0, static_cast<size_t>(n));
  if (!fits) {
    m_failed = true;
    return 0;
  }

  const size_t first = static_cast<size_t>(read_pos_ / 8);
  const unsigned shift = static_cast<unsigned>(read_pos_ % 8);
  if (shift == 0) {
    std::memcpy(bytes, m_bytes.data() + first, static_cast<size_t>(n));
  } else {
    // The byte after the last one read exists: n bytes from an unaligned position
    // reach into it.
    for (int i = 0; i < n; ++i) {
      const unsigned low = m_bytes[first + size_t(i)] >> shift;
      const unsigned high = m_bytes[first + size_t(i) + 1] << (8 - shift);
      bytes[i] = static_cast<unsigned char>(low | high);
    }
  }
  read_pos_ += length;
  return static_cast<int>(length);
}

int64_t cBitStream::GetSize() const { return static_cast<int64_t>(m_bits); }

int64_t cBitStream::GetByteCount() const { return static_cast<int64_t>(m_bytes.size()); }

int64_t cBitStream::GetReadPos() const { return static_cast<int64_t>(read_pos_); }

int64_t cBitStream::GetBitsLeft() const { return static_cast<int64_t>(m_bits - read_pos_); }

void cBitStream::SetReadPos(int64_t index) {
  if (index >= 0 && static_cast<uint64_t>(index) < m_bits) {
    read_pos_ = static_cast<uint64_t>(index);
    m_failed = false;
  }
}

bool cBitStream::IsGood() const { return !m_failed; }

void cBitStream::CopyBytesTo(void* buffer) const {
  if (!m_bytes.empty()) std::memcpy(buffer, m_bytes.data(), m_bytes.size());
}
