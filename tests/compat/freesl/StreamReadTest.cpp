// A stream read on another thread than the main thread's, on a loopback device: the test's
// own thread feeds the streams as the stream thread does, its read of the music held at the
// file functions (FileReadGate). The main thread's calls are answered meanwhile, and a
// stream stopped, freed, rewound or shut down while its read is held is let go when the
// read returns, or waits for it (also under ThreadSanitizer).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

// Music of that many seconds, a step louder every quarter of a second (a stream buffer's
// length), so that the loudness tells which part plays; with a little seeded noise, so
// that each quarter takes a few kilobytes of the file.
soundtools::Samples Steps(double seconds) {
  soundtools::Samples steps = Tone(330, seconds, 2);
  uint32_t noise = 11;
  for (size_t i = 0; i < steps.values.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const double step = double(i / 2 / (kRate / 4) + 1) / (seconds * 4);
    const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.02;
    steps.values[i] = soundtools::ToSample(step * (double(steps.values[i]) / 32767.0 + hiss));
  }
  return steps;
}

class StreamReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_layer = StartGatedLoopback(kRate);
    ASSERT_NE(m_layer, nullptr);
    m_musicPath = WriteTempFile("steps.ogg", soundtools::MakeOgg(Steps(8.0), 0.4f));
    m_otherPath = WriteTempFile("other.ogg", soundtools::MakeOgg(Tone(441, 2.0, 2), 0.2f));
    m_clickWav = soundtools::MakeWav(Tone(441, 0.05));
    m_click = fslLoadBufferFromData("WAV", m_clickWav.data(), m_clickWav.size(), nullptr);
    ASSERT_NE(m_click, 0u);
    // The music plays into its second buffer: the next pass refills the first.
    m_music = fslStreamSound(m_musicPath.c_str());
    ASSERT_NE(m_music, 0u);
    fslSoundPlay(m_music);
    m_firstQuarter = Rms(Render(0.3), 0, size_t(0.02 * kRate), size_t(0.2 * kRate));
    ASSERT_GT(m_firstQuarter, 100.0);
  }
  void TearDown() override {
    FileReadGate::Open();
    if (m_feeder.joinable()) m_feeder.join();
    fslShutDown();
    plat::InstallNullFreeSLBackend();
  }

  // Renders that many seconds; with feed, the streams are fed every 10 ms of sound.
  std::vector<int16_t> Render(double seconds, bool feed = false) {
    const int frames = int(seconds * kRate), step = kRate / 100;
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int at = 0; at < frames; at += step) {
      if (feed) m_layer->UpdateStreams();
      EXPECT_TRUE(m_layer->Render(out.data() + size_t(at) * 2, std::min(step, frames - at)));
    }
    return out;
  }

  // A pass of the stream thread on a thread of its own, held in its read of the music.
  ::testing::AssertionResult HoldTheMusicsRefill() {
    FileReadGate::Shut("steps.ogg");
    m_feeder = std::thread([this] { m_layer->UpdateStreams(); });
    if (FileReadGate::WaitUntilHeld()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pass did not read the music";
  }
  void LetTheRefillGo() {
    FileReadGate::Open();
    m_feeder.join();
  }

  // What the main thread asks of the layer in a frame: the music's state and gain, an
  // effect's voice made, played and freed, the listener, another stream opened and
  // freed, and a sound decoded from memory.
  void MainThreadCalls() {
    fslSoundIsPlaying(m_music);
    fslSoundIsPaused(m_music);
    fslSoundSetGain(m_music, 0.9f);
    const FSLsound voice = fslCreateSoundFromBuffer(m_click);
    fslSoundSetPosition(voice, 0.5f, 0.0f, 1.0f);
    fslSoundPlay(voice);
    fslSoundIsPlaying(voice);
    fslSoundStop(voice);
    fslFreeSound(voice, false);
    fslSetListenerPosition(1.0f, 0.0f, 0.0f);
    fslFreeSound(fslStreamSound(m_otherPath.c_str()), true);
    fslDestroyBuffer(fslLoadBufferFromData("WAV", m_clickWav.data(), m_clickWav.size(), nullptr));
  }

  plat::OpenALFreeSLBackend* m_layer = nullptr;
  std::string m_musicPath, m_otherPath;
  std::vector<uint8_t> m_clickWav;
  FSLbuffer m_click = 0;
  FSLsound m_music = 0;
  double m_firstQuarter = 0;
  std::thread m_feeder;
};

// While the stream thread reads the music, the main thread's calls are answered; when the
// read returns, its data is queued and the music goes on without a gap.
TEST_F(StreamReadTest, TheMainThreadIsAnsweredWhileAStreamIsRead) {
  ASSERT_TRUE(HoldTheMusicsRefill());
  EXPECT_TRUE(FileReadGate::AnsweredWhileHeld([this] { MainThreadCalls(); }));
  LetTheRefillGo();
  EXPECT_TRUE(fslSoundIsPlaying(m_music));
  const std::vector<int16_t> on = Render(1.5, true);
  size_t quiet = 0;
  for (size_t block = 0; block + 441 <= on.size() / 2; block += 441)
    quiet += Rms(on, 0, block, block + 441) < m_firstQuarter / 2 ? 1 : 0;
  EXPECT_EQ(quiet, 0u) << "10 ms blocks without the music";
  EXPECT_TRUE(TheMessages().lines.empty());
}

// A stream stopped, freed, rewound (stopped and played again) or shut down while its read
// is held: each call is answered, but the rewind, which waits for the read under way (and
// the main thread is answered meanwhile). When the read returns, what it read is dropped
// with the stream or its stop; a stream let go is closed then, a rewound one plays from its
// start, a stopped one stays stopped.
TEST_F(StreamReadTest, AStreamLetGoOrRewoundWhileItIsReadWaitsForTheRead) {
  const struct {
    const char* what;
    void (*meanwhile)(FSLsound music);
    bool mayWait;        // for the read under way
    int filesOpenAfter;  // once the read has returned
    bool playsAfter;     // from its start, after the read
  } cases[] = {
      {"stopped", [](FSLsound music) { fslSoundStop(music); }, false, 1, false},
      {"freed", [](FSLsound music) { fslFreeSound(music, true); }, false, 0, false},
      {"rewound",
       [](FSLsound music) {
         fslSoundStop(music);
         fslSoundPlay(music);
       },
       true, 1, true},
      {"shut down", [](FSLsound) { fslShutDown(); }, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(HoldTheMusicsRefill());
    std::thread waiting;
    bool answered = false;
    if (c.mayWait) {
      waiting = std::thread([&c, this] { c.meanwhile(m_music); });
      answered = FileReadGate::AnsweredWhileHeld([this] { MainThreadCalls(); });
    } else {
      answered = FileReadGate::AnsweredWhileHeld([&c, this] {
        c.meanwhile(m_music);
        MainThreadCalls();
      });
    }
    EXPECT_TRUE(answered);
    if (waiting.joinable()) waiting.join();
    LetTheRefillGo();
    EXPECT_EQ(FileReadGate::OpenFiles(), c.filesOpenAfter) << "files left open";
    EXPECT_EQ(fslSoundIsPlaying(m_music), c.playsAfter);
    if (c.what == std::string("shut down")) {
      // A fresh start for the next case.
      ASSERT_TRUE(fslInit(2));
      m_click = fslLoadBufferFromData("WAV", m_clickWav.data(), m_clickWav.size(), nullptr);
    } else {
      const std::vector<int16_t> after = Render(0.3, true);
      const double heard = Rms(after, 0, size_t(0.02 * kRate), size_t(0.2 * kRate));
      if (c.playsAfter) {
        EXPECT_NEAR(heard / m_firstQuarter, 1.0, 0.25) << "from its first quarter";
      } else {
        EXPECT_LT(heard, 1.0) << "silent";
      }
    }
    // The next case's music, from its start.
    fslFreeSound(m_music, true);
    EXPECT_EQ(FileReadGate::OpenFiles(), 0);
    m_music = fslStreamSound(m_musicPath.c_str());
    ASSERT_NE(m_music, 0u);
    fslSoundPlay(m_music);
    Render(0.3);
  }
  EXPECT_TRUE(TheMessages().lines.empty());
}

// A stream short enough to be read whole when it is made, played and then asked to loop
// (as the sound system starts music, with its own lock held) reads nothing in those calls:
// it plays what it read, and its next refill starts it again.
TEST_F(StreamReadTest, AShortStreamPlaysAndLoopsWithoutReadingInTheCalls) {
  const std::string path = WriteTempFile("short.ogg", soundtools::MakeOgg(Steps(0.4), 0.4f));
  const FSLsound music = fslStreamSound(path.c_str());
  ASSERT_NE(music, 0u);
  FileReadGate::Shut("short.ogg");
  EXPECT_TRUE(FileReadGate::EndedWithoutARead([music] {
    fslSoundPlay(music);
    fslSoundSetLooping(music, true);
  }));
  fslFreeSound(m_music, true);
  const std::vector<int16_t> looped = Render(1.5, true);
  EXPECT_TRUE(fslSoundIsPlaying(music));
  EXPECT_GT(Rms(looped, 0, size_t(1.2 * kRate)), 100.0) << "round again past its end";
  EXPECT_TRUE(TheMessages().lines.empty());
}

}  // namespace
