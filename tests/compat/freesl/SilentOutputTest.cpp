// The silent output the layer plays into when no sound device can be opened: real-time
// pace, the capture file, and the stream thread feeding music meanwhile. Each test runs
// in a process of its own (OpenAL chooses its drivers once per process), with a driver
// list that opens no device.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "FreeSLTestSupport.h"
#include "compat/freesl/FreeSLBackend.h"

using namespace freesltest;

namespace {

class SilentOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    unsetenv("VANTRELL_SOUND_CAPTURE");
    plat::InstallOpenALFreeSLBackend();
    fslSetErrorCallback(Collect);
    fslSetIoCallbacks(StdioCallbacks());
  }
  void TearDown() override {
    fslShutDown();
    plat::InstallNullFreeSLBackend();
    unsetenv("VANTRELL_SOUND_CAPTURE");
  }

  // Waits until the sound is no longer playing; false when it still plays at the deadline.
  static bool WaitForEnd(FSLsound sound, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (fslSoundIsPlaying(sound)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Asks the layer to write its output to a capture file and starts it; then plays two
  // seconds of music, longer than its queue, so the stream thread has to feed it.
  FSLsound StartMusicIntoCapture() {
    m_capture = ScratchFolder() + "capture.wav";
    setenv("VANTRELL_SOUND_CAPTURE", m_capture.c_str(), 1);
    EXPECT_TRUE(fslInit(5));
    EXPECT_TRUE(TheMessages().Has("writing the sound output to " + m_capture));
    const std::string path =
        WriteTempFile("music.ogg", soundtools::MakeOgg(Tone(330, 2.0, 2), 0.2f));
    const FSLsound music = fslStreamSound(path.c_str());
    if (!music) return 0;
    fslSetAutoUpdate(true);
    fslSoundPlay(music);
    fslSoundSetGain(music, 0.8f);
    return music;
  }

  // Once the music has ended: shuts the layer down and checks that the capture holds the
  // whole tone, without a break.
  void ExpectTheWholeToneInTheCapture(FSLsound music) {
    ASSERT_TRUE(WaitForEnd(music, 30.0));
    fslSetAutoUpdate(false);
    fslFreeSound(music, true);
    fslShutDown();

    std::ifstream in(m_capture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    uint32_t dataSize;
    std::memcpy(&dataSize, bytes.data() + 40, 4);
    EXPECT_EQ(dataSize, bytes.size() - 44) << "the header's size follows the samples";
    // The whole two seconds of the tone sound in the capture.
    size_t loud = 0;
    for (size_t block = 0; block + 441 <= samples.size() / 2; block += 441)
      loud += Rms(samples, 0, block, block + 441) > 1000.0;
    EXPECT_GE(loud, 190u) << "10 ms blocks with the tone";
    // From its first loud frame to its last the tone sounds on: the 330 Hz sine passes
    // zero in a frame or two, a queue that ran dry gives a run of silent frames.
    const size_t frames = samples.size() / 2;
    size_t first = 0, last = frames;
    while (first < frames && std::abs(samples[first * 2]) < 4000) ++first;
    while (last > first && std::abs(samples[(last - 1) * 2]) < 4000) --last;
    size_t run = 0, longest = 0;
    for (size_t frame = first; frame < last; ++frame) {
      run = std::abs(samples[frame * 2]) < 100 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 22u) << "the longest run of silent frames inside the tone";
  }

  std::string m_capture;
};

// A file system that is slow to close one file: the layer closes a stream's file with its
// lock held, which the render thread waits for: a stall of the whole output for a second
// and a half.
constexpr const char* kSlowFile = "slow-to-close.ogg";
std::FILE* g_slowFile = nullptr;
void* SlowOpen(const char* name, const char* mode) {
  void* file = Open(name, mode);
  if (std::strstr(name, kSlowFile)) g_slowFile = static_cast<std::FILE*>(file);
  return file;
}
int SlowClose(void* file) {
  if (file == g_slowFile) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return Close(file);
}

TEST_F(SilentOutputTest, NoDeviceGivesASilentOutputInWhichSoundsEndInRealTime) {
  ASSERT_TRUE(fslInit(2));
  EXPECT_TRUE(TheMessages().Has("warning: no sound output could be opened"));
  const std::vector<uint8_t> wav = soundtools::MakeWav(Tone(441, 1.0));
  const FSLsound sound =
      fslCreateSoundFromBuffer(fslLoadBufferFromData("WAV", wav.data(), wav.size(), nullptr));
  ASSERT_NE(sound, 0u);
  const auto start = std::chrono::steady_clock::now();
  fslSoundPlay(sound);
  EXPECT_TRUE(fslSoundIsPlaying(sound));
  ASSERT_TRUE(WaitForEnd(sound, 20.0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
      << "a one-second sound lasts about a second";
}

TEST_F(SilentOutputTest, TheStreamThreadFeedsMusicIntoTheCaptureFile) {
  const FSLsound music = StartMusicIntoCapture();
  ASSERT_NE(music, 0u);
  ExpectTheWholeToneInTheCapture(music);
}

TEST_F(SilentOutputTest, AfterAStallTheOutputGoesOnWhereItStoppedWithoutAGapInTheMusic) {
  // A stall longer than the music's queue: an output that raced to catch up with the
  // clock would play the whole queue at once, before the stream thread could refill it.
  fslSetIoCallbacks(FSLio_callbacks{SlowOpen, SlowClose, Read, Tell, Seek});
  const std::string slowPath =
      WriteTempFile(kSlowFile, soundtools::MakeOgg(Tone(330, 0.5, 2), 0.2f));
  const FSLsound music = StartMusicIntoCapture();
  ASSERT_NE(music, 0u);
  const FSLsound slow = fslStreamSound(slowPath.c_str());
  ASSERT_NE(slow, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  fslFreeSound(slow, true);
  ExpectTheWholeToneInTheCapture(music);
}

}  // namespace
