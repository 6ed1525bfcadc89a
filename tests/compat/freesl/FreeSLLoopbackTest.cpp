// The audio layer over OpenAL Soft, rendered through a loopback device faster than real
// time; streams are fed by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>

#include "FreeSLTestSupport.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/SoundData.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"

using namespace freesltest;

namespace {

constexpr int kRate = 44100;

class FreeSLLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_layer = &plat::InstallLoopbackFreeSLBackend(kRate);
    fslSetErrorCallback(Collect);
    fslSetIoCallbacks(StdioCallbacks());
    TheMessages().lines.clear();
    ASSERT_TRUE(fslInit(2));
  }
  void TearDown() override {
    fslShutDown();
    plat::InstallNullFreeSLBackend();
  }

  // Renders that many seconds; with feed, the streams are fed every 10 ms of sound.
  std::vector<int16_t> Render(double seconds, bool feed = false) {
    const int frames = int(seconds * kRate);
    std::vector<int16_t> out(size_t(frames) * 2);
    const int step = feed ? kRate / 100 : frames;
    for (int at = 0; at < frames; at += step) {
      if (feed) m_layer->UpdateStreams();
      EXPECT_TRUE(m_layer->Render(out.data() + size_t(at) * 2, std::min(step, frames - at)));
    }
    return out;
  }

  FSLbuffer Load(const soundtools::Samples& samples) {
    const std::vector<uint8_t> wav = soundtools::MakeWav(samples);
    return fslLoadBufferFromData("wav", wav.data(), wav.size(), nullptr);
  }

  // A listener-relative voice on the buffer, placed as the sound system places a pan.
  FSLsound Voice(FSLbuffer buffer, float pan) {
    const FSLsound sound = fslCreateSoundFromBuffer(buffer);
    fslSoundSetSourceRelative(sound, true);
    fslSoundSetPosition(sound, (pan - 0.5f) * 2.0f, 0.0f, 1.0f);
    return sound;
  }

  std::string Stream(const std::string& name, const soundtools::Samples& samples) {
    return WriteTempFile(name, soundtools::MakeOgg(samples, 0.2f));
  }

  plat::OpenALFreeSLBackend* m_layer = nullptr;
};

TEST_F(FreeSLLoopbackTest, PanPlacesMonoAndStereoDataLeftCentreAndRight) {
  const FSLbuffer mono = Load(Tone(441, 0.5));
  const FSLbuffer stereo = Load(Tone(441, 0.5, 2));
  ASSERT_NE(mono, 0u);
  ASSERT_NE(stereo, 0u);
  for (FSLbuffer buffer : {mono, stereo}) {
    for (float pan : {0.0f, 0.5f, 1.0f}) {
      const FSLsound sound = Voice(buffer, pan);
      fslSoundPlay(sound);
      const std::vector<int16_t> out = Render(0.1);
      const double left = Rms(out, 0), right = Rms(out, 1);
      SCOPED_TRACE("buffer " + std::to_string(buffer) + " pan " + std::to_string(pan));
      ASSERT_GT(left + right, 1000.0);
      if (pan == 0.0f) {
        EXPECT_GT(left, 3 * right);
      } else if (pan == 1.0f) {
        EXPECT_GT(right, 3 * left);
      } else {
        EXPECT_NEAR(left / right, 1.0, 0.05);
      }
      fslFreeSound(sound, false);
    }
  }
}

TEST_F(FreeSLLoopbackTest, GainScalesTheAmplitude) {
  const FSLbuffer buffer = Load(Tone(441, 0.5));
  double rms[2];
  for (int i = 0; i < 2; ++i) {
    const FSLsound sound = Voice(buffer, 0.5f);
    fslSoundSetGain(sound, i == 0 ? 1.0f : 0.5f);
    fslSoundPlay(sound);
    rms[i] = Rms(Render(0.1), 0);
    fslFreeSound(sound, false);
  }
  EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.03);
}

TEST_F(FreeSLLoopbackTest, ASoundEndsUnlessItLoopsAndPausedSoundsReportPlaying) {
  const FSLbuffer buffer = Load(Tone(441, 0.1));
  const FSLsound once = Voice(buffer, 0.5f);
  const FSLsound looping = Voice(buffer, 0.5f);
  fslSoundSetLooping(looping, true);
  EXPECT_FALSE(fslSoundIsPlaying(once)) << "not started yet";
  fslSoundPlay(once);
  fslSoundPlay(looping);
  Render(0.05);
  EXPECT_TRUE(fslSoundIsPlaying(once));
  fslSoundPause(once);
  EXPECT_TRUE(fslSoundIsPlaying(once));
  EXPECT_TRUE(fslSoundIsPaused(once));
  Render(0.3);
  EXPECT_TRUE(fslSoundIsPlaying(once)) << "paused: the sound waits";
  fslSoundPlay(once);
  EXPECT_FALSE(fslSoundIsPaused(once));
  Render(0.1);
  EXPECT_FALSE(fslSoundIsPlaying(once));
  EXPECT_TRUE(fslSoundIsPlaying(looping));
  EXPECT_GT(Rms(Render(0.1), 0), 1000.0) << "the loop still sounds";
  fslSoundStop(looping);
  EXPECT_FALSE(fslSoundIsPlaying(looping));
  // (OpenAL fades a stopped voice out over its first few milliseconds.)
  EXPECT_LT(Rms(Render(0.05), 0, size_t(0.01 * kRate)), 1.0);
}

TEST_F(FreeSLLoopbackTest, StreamPlaysPastItsQueueEndsAndLoops) {
  // Three seconds: longer than the second the stream keeps queued. At 22050 Hz a quarter
  // of a second of stereo is not a whole number of frames' bytes.
  const std::string path = Stream("stream.ogg", Tone(330, 3.0, 2, 22050));
  const FSLsound music = fslStreamSound(path.c_str());
  ASSERT_NE(music, 0u);
  fslSoundPlay(music);
  const std::vector<int16_t> first = Render(2.5, true);
  EXPECT_TRUE(fslSoundIsPlaying(music));
  EXPECT_GT(Rms(first, 0, size_t(2.0 * kRate)), 1000.0) << "still sounding after 2 s";
  Render(0.7, true);
  EXPECT_FALSE(fslSoundIsPlaying(music));
  fslFreeSound(music, true);

  const std::string shortPath = Stream("short.ogg", Tone(330, 0.4, 1, 22050));
  const FSLsound loop = fslStreamSound(shortPath.c_str());
  fslSoundPlay(loop);
  fslSoundSetLooping(loop, true);  // after play, as the sound system does
  const std::vector<int16_t> looped = Render(2.0, true);
  EXPECT_TRUE(fslSoundIsPlaying(loop));
  EXPECT_GT(Rms(looped, 0, size_t(1.6 * kRate)), 1000.0);
  fslFreeSound(loop, false);  // a stream is released whatever the flag
}

// Files the file functions make up: their first bytes, then zeros to their length (a
// stream with junk after its last page, as a file padded to a size has).
struct MadeFile {
  std::vector<uint8_t> head;
  uint64_t length = 0;
};
std::map<std::string, MadeFile>& MadeFiles() {
  static std::map<std::string, MadeFile> files;
  return files;
}
struct MadeHandle {
  const MadeFile* file;
  uint64_t position;
};
void* MadeOpen(const char* name, const char*) {
  const auto found = MadeFiles().find(name);
  return found == MadeFiles().end() ? nullptr : new MadeHandle{&found->second, 0};
}
int MadeClose(void* handle) {
  delete static_cast<MadeHandle*>(handle);
  return 0;
}
// The bytes the made files have given.
uint64_t& MadeBytesRead() {
  static uint64_t bytes = 0;
  return bytes;
}
size_t MadeRead(void* buffer, size_t size, size_t count, void* handle) {
  MadeHandle& h = *static_cast<MadeHandle*>(handle);
  const uint64_t bytes = std::min<uint64_t>(size * count, h.file->length - h.position);
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t headEnd = std::max<uint64_t>(h.file->head.size(), h.position);
  const uint64_t fromHead = std::min(bytes, headEnd - h.position);
  if (fromHead > 0) std::copy_n(h.file->head.data() + h.position, fromHead, out);
  std::fill_n(out + fromHead, bytes - fromHead, uint8_t(0));
  h.position += bytes;
  MadeBytesRead() += bytes;
  return size_t(bytes);
}
long MadeTell(void* handle) { return long(static_cast<MadeHandle*>(handle)->position); }
int MadeSeek(void* handle, long offset, int origin) {
  MadeHandle& h = *static_cast<MadeHandle*>(handle);
  const int64_t base = origin == 1   ? int64_t(h.position)
                       : origin == 2 ? int64_t(h.file->length)
                                     : 0;
  if (base + offset < 0 || uint64_t(base + offset) > h.file->length) return -1;
  h.position = uint64_t(base + offset);
  return 0;
}

// A stream is read from its start: opening it reads its headers, never the end of its file,
// and looping starts it again from its start. An opening that would read more than
// kMaxStreamReadBytes (a comment header longer than that) is refused, and named; a cover
// picture of a few megabytes plays. Junk after the last page (a file padded to a size) is
// not read to open the stream; at its end a refill reads at most kMaxStreamReadBytes of it,
// and the stream loops on.
TEST_F(FreeSLLoopbackTest, AStreamIsOpenedFromItsHeadersAndLoopsFromItsStart) {
  const soundtools::Samples tone = Tone(330, 0.5, 1, 22050);
  const std::vector<uint8_t> plain = soundtools::MakeOgg(tone, 0.2f);
  const uint64_t MB = 1 << 20;
  const struct {
    const char* name;
    std::vector<uint8_t> head;
    uint64_t length;  // 0: the head's
    const char* told;
  } cases[] = {
      {"cover.ogg", soundtools::MakeOgg(tone, 0.2f, "COVER=" + std::string(4 * MB, 'c')), 0,
       nullptr},
      {"long-comment.ogg",
       soundtools::MakeOgg(tone, 0.2f, "X=" + std::string(plat::kMaxStreamReadBytes, 'x')), 0,
       "error: a stream whose opening reads more than 16777216 bytes: long-comment.ogg"},
      {"padded.ogg", plain, 32 * MB,
       "warning: a stream that reads more than 16777216 bytes in one refill ends there: "
       "padded.ogg"},
      {"padded-far.ogg", plain, 1536 * MB,
       "warning: a stream that reads more than 16777216 bytes in one refill ends there: "
       "padded-far.ogg"},
  };
  fslSetIoCallbacks(FSLio_callbacks{MadeOpen, MadeClose, MadeRead, MadeTell, MadeSeek});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MadeFiles()[c.name] = MadeFile{c.head, c.length ? c.length : c.head.size()};
    TheMessages().lines.clear();
    const FSLsound music = fslStreamSound(c.name);
    if (music != 0) {
      fslSoundPlay(music);
      fslSoundSetLooping(music, true);
      EXPECT_GT(Rms(Render(1.2, true), 0, size_t(1.0 * kRate)), 1000.0) << "looped past its end";
      fslFreeSound(music, true);
    }
    EXPECT_EQ(music != 0, c.told == nullptr || c.told[0] == 'w');
    if (c.told) {
      EXPECT_TRUE(TheMessages().Has(c.told));
    } else {
      EXPECT_TRUE(TheMessages().lines.empty());
    }
    MadeFiles().erase(c.name);
  }
}

// A looping stream whose rounds are short and followed by junk (a blip of sound in a file
// padded to megabytes) loops through many rounds to fill one buffer. Each round's opening
// and junk count against what that refill may read, so no call into the layer reads more
// than its buffers' refills may, where each round read its junk afresh (some 25 rounds of
// 2 MB for each buffer). The blip plays on, round after round.
TEST_F(FreeSLLoopbackTest, ARefillReadsItsBoundHoweverShortTheRoundsItLoopsThrough) {
  const std::vector<uint8_t> blip = soundtools::MakeOgg(Tone(330, 0.01, 1, 22050), 0.2f);
  MadeFiles()["blip.ogg"] = MadeFile{blip, blip.size() + (2 << 20)};
  fslSetIoCallbacks(FSLio_callbacks{MadeOpen, MadeClose, MadeRead, MadeTell, MadeSeek});
  uint64_t largest = 0;
  auto measured = [&largest](const std::function<void()>& call) {
    const uint64_t before = MadeBytesRead();
    call();
    largest = std::max(largest, MadeBytesRead() - before);
  };
  FSLsound music = 0;
  measured([&] { music = fslStreamSound("blip.ogg"); });
  ASSERT_NE(music, 0u);
  measured([&] { fslSoundSetLooping(music, true); });
  measured([&] { fslSoundPlay(music); });
  std::vector<int16_t> played;
  for (int step = 0; step < 40; ++step) {
    measured([&] { m_layer->UpdateStreams(); });
    const std::vector<int16_t> out = Render(0.01);
    played.insert(played.end(), out.begin(), out.end());
  }
  fslFreeSound(music, true);
  MadeFiles().erase("blip.ogg");
  // A call refills at most the stream's four buffers.
  EXPECT_LE(largest, 4 * uint64_t(plat::kMaxStreamReadBytes) + (1 << 20));
  EXPECT_GT(Rms(played, 0, size_t(0.2 * kRate)), 1000.0) << "the blip played on";
}

TEST_F(FreeSLLoopbackTest, StreamShortOfDataReportsPlayingAndGoesOnWhenFed) {
  const std::string path = Stream("starved.ogg", Tone(330, 3.0, 2));
  const FSLsound music = fslStreamSound(path.c_str());
  fslSoundPlay(music);
  m_layer->UpdateStreams();
  // Nobody feeds it for 1.5 s: the queued second runs out.
  const std::vector<int16_t> starved = Render(1.5);
  EXPECT_LT(Rms(starved, 0, size_t(1.2 * kRate)), 1.0);
  EXPECT_TRUE(fslSoundIsPlaying(music)) << "short of data is not ended";
  const std::vector<int16_t> fed = Render(0.5, true);
  EXPECT_GT(Rms(fed, 0, size_t(0.1 * kRate)), 1000.0);
  // Paused, a stream stays paused however often it is fed.
  fslSoundPause(music);
  const std::vector<int16_t> paused = Render(0.5, true);
  EXPECT_LT(Rms(paused, 0, size_t(0.1 * kRate)), 1.0);
  EXPECT_TRUE(fslSoundIsPlaying(music));
  fslSoundPlay(music);
  EXPECT_GT(Rms(Render(0.3, true), 0, size_t(0.1 * kRate)), 1000.0);
}

// File functions whose next read, once armed, first mixes that many frames of the
// output: a device's own mixer going on while the stream thread decodes.
plat::OpenALFreeSLBackend* g_mixer = nullptr;
int g_mixFrames = 0;
size_t MixingRead(void* buffer, size_t size, size_t count, void* file) {
  if (g_mixFrames > 0) {
    std::vector<int16_t> mixed(size_t(g_mixFrames) * 2);
    g_mixer->Render(mixed.data(), g_mixFrames);
    g_mixFrames = 0;
  }
  return Read(buffer, size, count, file);
}

TEST_F(FreeSLLoopbackTest, AStreamThatRunsDryWhileItIsRefilledGoesOnWithItsNextData) {
  // A tone a step louder every quarter of a second (a stream buffer's length), so the
  // loudness tells which part of the file plays.
  soundtools::Samples steps = Tone(330, 3.0, 2);
  for (size_t i = 0; i < steps.values.size(); ++i)
    steps.values[i] = int16_t(steps.values[i] * 0.1 * double(i / 2 / (kRate / 4) + 1));
  const std::string path = Stream("steps.ogg", steps);
  fslSetIoCallbacks(FSLio_callbacks{Open, Close, MixingRead, Tell, Seek});
  const FSLsound music = fslStreamSound(path.c_str());
  ASSERT_NE(music, 0u);
  fslSoundPlay(music);
  // Unfed, the queued second plays on into its last quarter.
  const std::vector<int16_t> before = Render(0.9);
  const double fourth = Rms(before, 0, size_t(0.8 * kRate), size_t(0.9 * kRate));
  EXPECT_GT(fourth, 1000.0);
  // The refill's first read mixes 0.9 s first: the source runs dry while it is refilled,
  // after the rest of the fourth quarter and whatever was queued before that read.
  g_mixer = m_layer;
  g_mixFrames = int(0.9 * kRate);
  m_layer->UpdateStreams();
  EXPECT_EQ(g_mixFrames, 0) << "the refill read the file";
  EXPECT_TRUE(fslSoundIsPlaying(music));
  // It goes on with the quarters it has not played (0.5 and louder), not the fourth
  // (0.4) again.
  const double next = Rms(Render(0.1), 0);
  EXPECT_GT(next, fourth * 1.15) << "the fourth quarter at " << fourth;
  EXPECT_LT(next, fourth * 2.3) << "the fourth quarter at " << fourth;
}

TEST_F(FreeSLLoopbackTest, FreedHandlesAndDestroyedBuffersAreHarmless) {
  const FSLbuffer buffer = Load(Tone(441, 1.0));
  EXPECT_EQ(fslGetBufferSize(buffer), size_t(kRate) * 2) << "a second of 16-bit mono";
  const FSLsound a = Voice(buffer, 0.5f);
  const FSLsound b = fslCreateSoundFromBuffer(buffer);
  fslSoundPlay(a);
  fslSoundPlay(b);
  Render(0.05);
  fslDestroyBuffer(buffer);
  EXPECT_EQ(fslGetBufferSize(buffer), 0u);
  EXPECT_FALSE(fslSoundIsPlaying(a));
  EXPECT_LT(Rms(Render(0.05), 0, size_t(0.01 * kRate)), 1.0);
  EXPECT_EQ(fslCreateSoundFromBuffer(buffer), 0u);
  fslFreeSound(a, false);
  fslSoundPlay(a);
  fslSoundSetGain(a, 1.0f);
  EXPECT_FALSE(fslSoundIsPlaying(a));
  fslFreeSound(a, false);
  fslDestroyBuffer(buffer);
  fslSoundPlay(b);
  EXPECT_FALSE(fslSoundIsPlaying(b));
  // Handles are never handed out twice.
  const FSLbuffer again = Load(Tone(441, 0.1));
  EXPECT_NE(again, buffer);
  EXPECT_NE(again, a);
}

TEST_F(FreeSLLoopbackTest, RefusedDataAndFilesAreReported) {
  const char junk[] = "RIFF\x10\0\0\0WAVEjunk";
  struct Case {
    const char* format;
    const void* data;
    size_t size;
    const char* message;
  } cases[] = {
      {"mp3", junk, sizeof junk, "unknown sound format"},
      {"WAV", junk, sizeof junk, "WAV:"},
      {"OGG", junk, sizeof junk, "OGG:"},
      {"WAV", nullptr, 0, "WAV:"},
  };
  for (const Case& c : cases) {
    TheMessages().lines.clear();
    EXPECT_EQ(fslLoadBufferFromData(c.format, c.data, c.size, nullptr), 0u) << c.format;
    EXPECT_TRUE(TheMessages().Has(c.message)) << c.message;
  }
  EXPECT_EQ(fslStreamSound("/no/such/file.ogg"), 0u);
  EXPECT_TRUE(TheMessages().Has("cannot open /no/such/file.ogg"));
  const std::string wav = WriteTempFile("notogg.ogg", soundtools::MakeWav(Tone(441, 0.1)));
  EXPECT_EQ(fslStreamSound(wav.c_str()), 0u);
  EXPECT_TRUE(TheMessages().Has("not an Ogg Vorbis stream"));
  // An Ogg file decodes whole as well as it streams.
  const std::vector<uint8_t> ogg = soundtools::MakeOgg(Tone(441, 0.2), 0.2f);
  const FSLbuffer decoded = fslLoadBufferFromData("ogg", ogg.data(), ogg.size(), nullptr);
  ASSERT_NE(decoded, 0u);
  EXPECT_EQ(fslGetBufferSize(decoded), size_t(0.2 * kRate) * 2)
      << "what it holds is its decoded samples, not its file";
  const FSLsound sound = Voice(decoded, 0.5f);
  fslSoundPlay(sound);
  EXPECT_GT(Rms(Render(0.1), 0), 1000.0);
  EXPECT_FALSE(fslInit(3)) << "only 2, 5 and 7 name an output";
}

// A buffer filled from its file while its voice plays: a voice that played all it had goes
// on with every part that comes, whether it waited playing or was paused meanwhile (here
// three parts come while it waits) and continued once the buffer is whole.
TEST_F(FreeSLLoopbackTest, AVoiceWaitingForItsFilledBufferMissesNoPartThatComes) {
  // Three seconds at a steady level: the frames heard count the samples played.
  soundtools::Samples level;
  level.rate = kRate;
  level.values.assign(size_t(3 * kRate), int16_t(8000));
  const std::string path = WriteTempFile("level.wav", soundtools::MakeWav(level));
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "paused while it waited" : "waiting");
    const FSLbuffer buffer = fslLoadBufferFromFile("wav", path.c_str(), kFslFirstPartBytes);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(fslGetBufferState(buffer), FSL_BUFFER_WAITING) << "held at its allowance";
    const FSLsound sound = fslCreateSoundFromBuffer(buffer);
    fslSoundPlay(sound);
    std::vector<int16_t> out = Render(1.0);  // past the first part
    EXPECT_TRUE(fslSoundIsPlaying(sound)) << "waiting for the rest";
    if (pause) fslSoundPause(sound);
    fslSetBufferAllowance(buffer, level.values.size() * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (fslGetBufferState(buffer) != FSL_BUFFER_WHOLE &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(fslGetBufferState(buffer), FSL_BUFFER_WHOLE);
    EXPECT_EQ(fslGetBufferSize(buffer), level.values.size() * 2);
    if (pause) fslSoundPlay(sound);
    const std::vector<int16_t> rest = Render(4.0);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_FALSE(fslSoundIsPlaying(sound)) << "ended";
    int16_t loudest = 0;
    for (size_t i = 0; i < out.size(); i += 2) loudest = std::max(loudest, out[i]);
    ASSERT_GT(loudest, 1000);
    size_t heard = 0;
    for (size_t i = 0; i < out.size(); i += 2) heard += out[i] > loudest / 2 ? 1 : 0;
    EXPECT_NEAR(double(heard), double(level.values.size()), 0.01 * kRate)
        << "frames heard of " << level.values.size();
    fslFreeSound(sound, false);
    fslDestroyBuffer(buffer);
  }
}

TEST_F(FreeSLLoopbackTest, ListenerVectorsReachOpenALInTheEngineFrame) {
  // A sound at z = +1 (in front in the engine's frame) with the listener turned to face
  // +x: the sound is then on the listener's left.
  const FSLbuffer buffer = Load(Tone(441, 0.5));
  const FSLsound sound = fslCreateSoundFromBuffer(buffer);
  fslSoundSetPosition(sound, 0.0f, 0.0f, 1.0f);
  fslSetListenerOrientation(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
  fslSoundPlay(sound);
  const std::vector<int16_t> out = Render(0.1);
  EXPECT_GT(Rms(out, 0), 3 * Rms(out, 1));
}

}  // namespace
