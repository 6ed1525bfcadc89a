#include "foundation/BitStream.h"

#include <cstring>

#include "foundation/Debug.h"

cBitStream::cBitStream() = default;
cBitStream::~cBitStream() = default;

void cBitStream::Clear() {
  stream_.clear();
  stream_.shrink_to_fit();
  read_pos_ = 0;
  m_failed = false;
}

void cBitStream::WriteBit(bool bit) { stream_.push_back(bit); }

int cBitStream::WriteBytes(const void* buffer, int n) {
  if (n <= 0 || buffer == nullptr) return 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  // append() puts a block's bits after the last bit, least significant first,
  // whether or not the size is a multiple of 8.
  for (int i = 0; i < n; ++i) stream_.append(bytes[i]);
  return static_cast<int>(static_cast<uint64_t>(n) * 8);
}

bool cBitStream::ReadBit() {
  ASSERT(stream_.size() >= read_pos_ + 1, "cant read past end of stream");
  if (!m_failed && read_pos_ < stream_.size()) return stream_[read_pos_++];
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
  const uint64_t left = stream_.size() - read_pos_;
  ASSERT(stream_.size() >= read_pos_ + length, "cant read past end of stream");
  const bool fits = !m_failed && length <= left;

  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  std::memset(bytes, 0, static_cast<size_t>(n));
  if (!fits) {
    m_failed = true;
    return 0;
  }

  for (int i = 0; i < n; ++i) {
    unsigned char value = 0;
    for (int j = 0; j < 8; ++j) {
      if (stream_[read_pos_++]) value = static_cast<unsigned char>(value | (1u << j));
    }
    bytes[i] = value;
  }
  return static_cast<int>(length);
}

int cBitStream::GetSize() const { return static_cast<int>(stream_.size()); }

int cBitStream::GetByteCount() const { return static_cast<int>(stream_.num_blocks()); }

int cBitStream::GetReadPos() const { return static_cast<int>(read_pos_); }

int cBitStream::GetBitsLeft() const { return static_cast<int>(stream_.size() - read_pos_); }

void cBitStream::SetReadPos(int index) {
  if (index >= 0 && static_cast<size_t>(index) < stream_.size()) {
    read_pos_ = static_cast<uint32_t>(index);
    m_failed = false;
  }
}

bool cBitStream::IsGood() const { return !m_failed; }

void cBitStream::CopyBytesTo(void* buffer) const {
  boost::to_block_range(stream_, static_cast<unsigned char*>(buffer));
}
