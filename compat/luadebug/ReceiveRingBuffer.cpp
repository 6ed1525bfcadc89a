/*
 * Copies bytes into and out of a fixed ring, where the two counts, which add up to the size, tell
 * a full ring from an empty one when both positions are equal.
 */
#include "compat/luadebug/ReceiveRingBuffer.h"

#include <algorithm>

namespace tilde {

ReceiveRingBuffer::ReceiveRingBuffer(std::size_t size) : m_data(size), m_writeAvail(size) {}

std::size_t ReceiveRingBuffer::Write(const void* bytes, std::size_t count) {
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  std::size_t written = 0;
  // A ring of size zero makes count 0, so the modulo below is not reached.
  count = std::min(count, m_writeAvail);
  while (written < count) {
    // At write position 6 of 8, four bytes go in as two runs: two at the end, two at the start.
    std::size_t run = std::min(count - written, m_data.size() - m_writePosition);
    std::copy(in + written, in + written + run, m_data.begin() + m_writePosition);
    written += run;
    m_writePosition = (m_writePosition + run) % m_data.size();
  }
  m_readAvail += written;
  m_writeAvail -= written;
  return written;
}

std::size_t ReceiveRingBuffer::Read(void* bytes, std::size_t count) {
  unsigned char* out = static_cast<unsigned char*>(bytes);
  std::size_t done = 0;
  count = std::min(count, m_readAvail);
  while (done < count) {
    std::size_t run = std::min(count - done, m_data.size() - m_readPosition);
    std::copy(m_data.begin() + m_readPosition, m_data.begin() + m_readPosition + run, out + done);
    done += run;
    m_readPosition = (m_readPosition + run) % m_data.size();
  }
  m_readAvail -= done;
  m_writeAvail += done;
  return done;
}

}  // namespace tilde
