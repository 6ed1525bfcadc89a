/*
 * Takes an eight-byte ring through a partial read, a wrapped write, a full state and a complete
 * read.
 */
#include "compat/luadebug/ReceiveRingBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ReceiveRingBufferTest, WritesAndReadsWrapAroundTheEnd) {
  tilde::ReceiveRingBuffer ring(8);
  EXPECT_EQ(ring.Write("abcdef", 6), 6u);
  char out[8] = {};
  EXPECT_EQ(ring.Read(out, 4), 4u);
  EXPECT_EQ(std::string(out, 4), "abcd");
  // Two bytes are left and writing resumes at offset 6: "gh" fills the end, "ijkl" the start.
  EXPECT_EQ(ring.Write("ghijkl", 6), 6u);  // wraps past the end
  EXPECT_EQ(ring.m_readAvail, 8u);
  EXPECT_EQ(ring.m_writeAvail, 0u);
  EXPECT_EQ(ring.Write("x", 1), 0u) << "a full ring takes nothing";
  EXPECT_EQ(ring.Read(out, 8), 8u);
  EXPECT_EQ(std::string(out, 8), "efghijkl");
  EXPECT_EQ(ring.m_readPosition, ring.m_writePosition);
}

}  // namespace
