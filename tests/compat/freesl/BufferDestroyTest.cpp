// A buffer filled from its file by the decoding thread, destroyed while that thread reads
// it (its read held at the file functions, FileReadGate): the destroyer waits for the read
// with the layer's lock let go, and meanwhile a second destroyer of the same buffer, or
// the shutdown, may come. Each lets the buffer and its file go once, and a shutdown that
// waits for the decoding thread starts no other (also under ThreadSanitizer).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "FileReadGate.h"
#include "FreeSLTestSupport.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"

using namespace freesltest;

namespace {

constexpr int kRate = 44100;

class BufferDestroyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_layer = StartGatedLoopback(kRate);
    ASSERT_NE(m_layer, nullptr);
    // Four seconds of stereo: far more than the part read in the load.
    const std::vector<uint8_t> sound = soundtools::MakeWav(Tone(441, 4.0, 2));
    m_heldPath = WriteTempFile("held.wav", sound);
    m_otherPath = WriteTempFile("other.wav", sound);
  }
  void TearDown() override {
    FileReadGate::Open();
    for (std::future<void>& call : m_calls) call.wait();
    fslShutDown();
    plat::InstallNullFreeSLBackend();
  }

  // A buffer whose next part the decoding thread reads, its read held at the gate.
  FSLbuffer HeldInItsReading() {
    FileReadGate::Shut("held.wav");
    // The header and first part are read in the call, on this thread, which the gate
    // lets through.
    const FSLbuffer buffer = fslLoadBufferFromFile("wav", m_heldPath.c_str(), kFslMaxBufferBytes);
    EXPECT_NE(buffer, 0u);
    EXPECT_TRUE(FileReadGate::WaitUntilHeld()) << "the decoding thread read the file";
    return buffer;
  }

  // Starts a call of the layer on a thread of its own.
  void Start(const std::function<void()>& call) {
    m_calls.push_back(std::async(std::launch::async, call));
  }

  // Waits until that many calls wait for the decoding thread; false when they did not
  // come to it within a bound far above what any call here takes.
  bool Waiting(int calls) {
    const auto end = std::chrono::steady_clock::now() + FileReadGate::kBound;
    while (m_layer->WaitingForDecoding() != calls) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Whether every call started has ended, within the bound.
  bool CallsEnded() {
    const auto end = std::chrono::steady_clock::now() + FileReadGate::kBound;
    for (std::future<void>& call : m_calls) {
      if (call.wait_until(end) != std::future_status::ready) return false;
    }
    return true;
  }

  plat::OpenALFreeSLBackend* m_layer = nullptr;
  std::string m_heldPath, m_otherPath;
  std::vector<std::future<void>> m_calls;
};

// Two destroyers of a buffer being filled both wait for the read; once it returns, one of
// them lets the buffer and its file go, and the other finds it gone.
TEST_F(BufferDestroyTest, TwoDestroyersOfABufferBeingFilledLetItGoOnce) {
  const FSLbuffer buffer = HeldInItsReading();
  Start([buffer] { fslDestroyBuffer(buffer); });
  ASSERT_TRUE(Waiting(1)) << "the first destroyer waits for the read";
  Start([buffer] { fslDestroyBuffer(buffer); });
  ASSERT_TRUE(Waiting(2)) << "the second destroyer waits for the read";
  FileReadGate::Open();
  ASSERT_TRUE(CallsEnded());
  EXPECT_EQ(m_layer->WaitingForDecoding(), 0);
  EXPECT_EQ(fslGetBufferSize(buffer), 0u) << "the buffer is gone";
  EXPECT_EQ(FileReadGate::OpenFiles(), 0) << "its file is closed";
  // The layer goes on: another buffer is read whole by the decoding thread.
  const FSLbuffer other = fslLoadBufferFromFile("wav", m_otherPath.c_str(), kFslMaxBufferBytes);
  const auto end = std::chrono::steady_clock::now() + FileReadGate::kBound;
  while (fslGetBufferState(other) != FSL_BUFFER_WHOLE && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(fslGetBufferSize(other), size_t(4 * kRate) * 4);
  EXPECT_TRUE(TheMessages().lines.empty());
}

// The shutdown comes while a destroyer waits for the read: whichever takes the lock first
// once the read returns lets the buffer go, and the other finds it gone.
TEST_F(BufferDestroyTest, AShutdownWhileADestroyerWaitsLetsTheBufferGoOnce) {
  const FSLbuffer buffer = HeldInItsReading();
  Start([buffer] { fslDestroyBuffer(buffer); });
  ASSERT_TRUE(Waiting(1)) << "the destroyer waits for the read";
  Start([] { fslShutDown(); });
  ASSERT_TRUE(Waiting(2)) << "the shutdown waits for the decoding thread";
  FileReadGate::Open();
  ASSERT_TRUE(CallsEnded());
  EXPECT_EQ(fslGetBufferSize(buffer), 0u);
  EXPECT_EQ(FileReadGate::OpenFiles(), 0);
}

// A buffer read from its file while the shutdown waits for the decoding thread starts no
// other decoding thread (which the shutdown would never wait for, while the one it waits
// for, told to go on by it, would never end): the shutdown ends once the read it waits for
// returns, and lets the new buffer go unread with its file.
TEST_F(BufferDestroyTest, ABufferMadeWhileTheShutdownWaitsStartsNoDecoding) {
  HeldInItsReading();
  Start([] { fslShutDown(); });
  ASSERT_TRUE(Waiting(1)) << "the shutdown waits for the decoding thread";
  const FSLbuffer other = fslLoadBufferFromFile("wav", m_otherPath.c_str(), kFslMaxBufferBytes);
  FileReadGate::Open();
  if (!CallsEnded()) {
    // The layer cannot be shut down again, nor its threads waited for: the program ends.
    ADD_FAILURE() << "the shutdown never ended";
    std::_Exit(1);
  }
  EXPECT_EQ(fslGetBufferSize(other), 0u) << "released with the others";
  EXPECT_EQ(FileReadGate::OpenFiles(), 0);
}

}  // namespace
