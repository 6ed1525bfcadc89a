#pragma once
// A fixed-size byte ring into which the debugger's message layer collects what
// arrives from the client until it has whole messages to read.
#include <cstddef>
#include <vector>

namespace tilde {

class ReceiveRingBuffer {
 public:
  explicit ReceiveRingBuffer(std::size_t size);

  // Appends up to count bytes; returns how many fitted.
  std::size_t Write(const void* bytes, std::size_t count);
  // Copies up to count readable bytes out and consumes them; returns how many.
  std::size_t Read(void* bytes, std::size_t count);

  std::size_t GetSize() const { return m_data.size(); }

  std::vector<unsigned char> m_data;
  std::size_t m_readPosition = 0;
  std::size_t m_writePosition = 0;
  std::size_t m_readAvail = 0;   // bytes that can be read
  std::size_t m_writeAvail = 0;  // bytes that can still be written
};

}  // namespace tilde
