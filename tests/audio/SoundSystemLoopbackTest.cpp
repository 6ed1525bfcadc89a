// The sound system over OpenAL Soft on a loopback device, rendered faster than real
// time: what a player hears of pan, volumes, loops and streamed music.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SoundTestSupport.h"
#include "compat/freesl/SoundData.h"
#include "compat/freesl/openal/OpenALFreeSLBackend.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/LuaFileCallbacks.h"
#include "foundation/ZipArchiver.h"
#include "tests/compat/freesl/FileReadGate.h"
#include "tests/compat/freesl/FreeSLTestSupport.h"

namespace {

constexpr int kRate = 44100;
using freesltest::FileReadGate;
using freesltest::Rms;
using freesltest::Tone;

class SoundSystemLoopbackTest : public soundtest::SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    m_layer = &plat::InstallLoopbackFreeSLBackend(kRate);
    ASSERT_TRUE(Sound()->Init(1024, 32, 16384, 0));
    // The engine's file functions, through a gate that can hold the reads of a sound.
    fslSetIoCallbacks(FileReadGate::Wrap(
        FSLio_callbacks{xLuaFileOpen, xLuaFileClose, xLuaFileRead, xLuaFileTell, xLuaFileSeek}));
  }
  // Renders that many seconds, feeding streams and updating the sound system every 10 ms
  // of sound (the game clock moves with it).
  std::vector<int16_t> Render(double seconds) {
    const int frames = int(seconds * kRate), step = kRate / 100;
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int at = 0; at < frames; at += step) {
      m_layer->UpdateStreams();
      EXPECT_TRUE(m_layer->Render(out.data() + size_t(at) * 2, std::min(step, frames - at)));
      Advance(10);
      Sound()->Update();
    }
    return out;
  }
  int AddWav(const std::string& name, int kind, const soundtools::Samples& samples, int cache = 0) {
    const std::vector<uint8_t> bytes = soundtools::MakeWav(samples);
    filetest::WriteFile(Work(name), std::string(bytes.begin(), bytes.end()));
    return Sound()->RegisterSound(cString(name.c_str()), cString(), kind, 0, cache, false);
  }
  int AddOgg(const std::string& name, int kind, const soundtools::Samples& samples) {
    const std::vector<uint8_t> bytes = soundtools::MakeOgg(samples, 0.2f);
    filetest::WriteFile(Work(name), std::string(bytes.begin(), bytes.end()));
    return Sound()->RegisterSound(cString(name.c_str()), cString(), kind, 0, 0, false);
  }
  int Play(int id, float pan = 0.5f, float volume = 1.0f) {
    Advance(5);
    return Sound()->PlaySoundSimple(id, false, pan, volume);
  }
  void Stop(int channel) {
    Sound()->StopSoundChannel(channel, 0);
    Render(0.02);  // OpenAL fades a stopped voice out over a few milliseconds
  }
  // Renders until the sound's buffer is whole, waiting before each step of 10 ms for its
  // samples to be read ahead of what is rendered (as the decoding thread keeps ahead of a
  // device that plays at real-time pace), and updating the sound system after each.
  std::vector<int16_t> RenderWhileRead(int id, double seconds, size_t frameBytes) {
    const int frames = int(seconds * kRate), step = kRate / 100;
    std::vector<int16_t> out(size_t(frames) * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int at = 0; at < frames; at += step) {
      const size_t needed = size_t(at + 2 * step) * frameBytes;
      for (;;) {
        const FSLbuffer buffer = Sound()->GetImpl().GetEntry(id)->buffer;
        if (fslGetBufferState(buffer) == FSL_BUFFER_WHOLE || fslGetBufferSize(buffer) >= needed ||
            std::chrono::steady_clock::now() > deadline)
          break;
        Sound()->Update();  // gives the reading room as it goes
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_TRUE(m_layer->Render(out.data() + size_t(at) * 2, std::min(step, frames - at)));
      Advance(10);
      Sound()->Update();
    }
    return out;
  }
  plat::OpenALFreeSLBackend* m_layer = nullptr;
};

TEST_F(SoundSystemLoopbackTest, PanAndVolumesShapeWhatEffectsSoundLike) {
  const int tone = AddWav("tone.wav", 4, Tone(441, 2.0));
  struct Case {
    float pan;
    double minLeftOverRight, maxLeftOverRight;
  } cases[] = {{0.0f, 3.0, 1e9}, {0.5f, 0.95, 1.05}, {1.0f, 0.0, 1.0 / 3.0}};
  double centre = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(Play(tone, c.pan), 0) << "the lowest free channel";
    const std::vector<int16_t> out = Render(0.1);
    const double ratio = Rms(out, 0) / Rms(out, 1);
    EXPECT_GE(ratio, c.minLeftOverRight) << c.pan;
    EXPECT_LE(ratio, c.maxLeftOverRight) << c.pan;
    if (c.pan == 0.5f) centre = Rms(out, 0);
    Stop(0);
  }
  ASSERT_EQ(Play(tone, 0.5f, 0.5f), 0);
  EXPECT_NEAR(Rms(Render(0.1), 0) / centre, 0.5, 0.03) << "channel volume 0.5";
  Sound()->SetSoundVolume(0.5f);
  Sound()->SetChannelVolume(0, 1.0f);
  EXPECT_NEAR(Rms(Render(0.1), 0) / centre, 0.5, 0.03) << "master volume 0.5";
  Stop(0);

  // The atmosphere follows the master volume too, and loops.
  const int wind = AddWav("wind.wav", 1, Tone(441, 0.2));
  Sound()->SetSoundVolume(1.0f);
  Sound()->PlayAtmosphere(wind, 0, false);
  const double full = Rms(Render(0.1), 0);
  Sound()->SetSoundVolume(0.25f);
  EXPECT_NEAR(Rms(Render(1.0), 0, size_t(0.8 * kRate)) / full, 0.25, 0.03) << "looped past its end";
  EXPECT_TRUE(Sound()->IsAtmospherePlaying());
}

TEST_F(SoundSystemLoopbackTest, EffectKindsEndOrLoopAndFreeTheirChannels) {
  const int voice = AddWav("voice.wav", 2, Tone(441, 0.1));
  const int hum = AddWav("hum.wav", 6, Tone(220, 0.1));
  ASSERT_EQ(Play(voice), 0);
  ASSERT_EQ(Play(hum), 1);
  Render(0.5);
  EXPECT_FALSE(Sound()->IsSoundPlaying(voice)) << "kind 2 ends and frees its channel";
  EXPECT_EQ(Sound()->GetChannelOfSound(hum), 1) << "kind 6 loops until stopped";
  EXPECT_GT(Rms(Render(0.1), 0), 1000.0);
  Sound()->StopSound(hum, 0);
  EXPECT_FALSE(Sound()->IsSoundPlaying(hum));
}

TEST_F(SoundSystemLoopbackTest, MusicStreamsFromAZipOfTheSearchPath) {
  const std::vector<uint8_t> once = soundtools::MakeOgg(Tone(330, 1.5, 2), 0.2f);
  const std::vector<uint8_t> looped = soundtools::MakeOgg(Tone(330, 0.5, 2), 0.2f);
  filetest::WriteZip(Work("Music.zip"),
                     {{"Music/once.ogg", std::string(once.begin(), once.end())},
                      {"Music/loop.ogg", std::string(looped.begin(), looped.end())}});
  ASSERT_TRUE(
      cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Music.zip").c_str()), false));
  const int first = Sound()->RegisterSound(cString(u"Music/once.ogg"), cString(), 0, 0, 0, false);
  const int loop = Sound()->RegisterSound(cString(u"Music/loop.ogg"), cString(), 0, 0, 0, false);
  cDebugOutputCapture capture;
  Sound()->PlayMusic(first, 0, false);
  const std::vector<int16_t> played = Render(1.4);
  EXPECT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_GT(Rms(played, 0, size_t(1.2 * kRate)), 1000.0) << "past the first second it queued";
  Render(0.4);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  EXPECT_TRUE(capture.Contains("\tMusic finished playing\n"));

  Sound()->PlayMusic(loop, 0, true);
  const std::vector<int16_t> looping = Render(1.5);
  EXPECT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_GT(Rms(looping, 0, size_t(1.2 * kRate)), 1000.0) << "three times round";
}

// A music file padded to 32 MB in a deflated pack (a 47 KB pack): the music starts at the
// first request and loops, and what the pack's reader inflates stays in proportion to
// what plays (the stream is read from its start; the padding is read, at most 16 MB of
// it, where a play reaches it), where looking for the stream's end from the end of the
// file took minutes.
TEST_F(SoundSystemLoopbackTest, MusicPaddedInADeflatedPackStartsAtOnceAndLoops) {
  const std::vector<uint8_t> ogg = soundtools::MakeOgg(Tone(330, 0.5, 2), 0.2f);
  std::string padded(ogg.begin(), ogg.end());
  padded.resize(32 << 20, '\0');
  filetest::WriteZipEntries(Work("Update.zip"), {{"Music/padded.ogg", padded, true}});
  ASSERT_LT(std::filesystem::file_size(Work("Update.zip")), 64u * 1024);
  ASSERT_TRUE(
      cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Update.zip").c_str()), false));
  const int music = Sound()->RegisterSound(cString(u"Music/padded.ogg"), cString(), 0, 0, 0, false);
  const uint64_t before = xZipInflatedBytes();
  Sound()->PlayMusic(music, 0, true);
  ASSERT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_GT(Rms(Render(0.1), 0), 1000.0) << "at once";
  EXPECT_GT(Rms(Render(1.5), 0, size_t(1.3 * kRate)), 1000.0) << "three times round";
  EXPECT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_LT(xZipInflatedBytes() - before, uint64_t(5 * 17) << 20) << "16 MB of padding a play";
}

// A 16-bit stereo WAV of that many seconds of a 441 Hz tone at 44100 Hz, written a period
// at a time (a ten-minute file is 106 MB).
void WriteLongWav(const std::string& path, int seconds) {
  const uint32_t frames = uint32_t(seconds) * kRate, bytes = frames * 4;
  std::ofstream out(path, std::ios::binary);
  auto put = [&out](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.put(char(value >> (8 * i)));
  };
  out.write("RIFF", 4);
  put(36 + bytes, 4);
  out.write("WAVEfmt ", 8);
  put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
  out.write("data", 4);
  put(bytes, 4);
  std::vector<int16_t> period;
  for (int i = 0; i < kRate / 441; ++i) {
    const int16_t v = soundtools::ToSample(0.5 * std::sin(6.283185307179586 * i / (kRate / 441)));
    period.insert(period.end(), {v, v});
  }
  std::vector<char> block;
  for (int repeat = 0; repeat < 441; ++repeat)
    block.insert(block.end(), reinterpret_cast<const char*>(period.data()),
                 reinterpret_cast<const char*>(period.data() + period.size()));
  for (int second = 0; second < seconds; ++second)
    out.write(block.data(), std::streamsize(block.size()));
}

// Sounds as a game ships them, scaled to a 256 KB budget: an Ogg atmosphere whose samples
// hold more than the whole budget, a voice line not cached and longer than the budget, and
// a second environment loop started while the first plays, which the sounds in use leave
// no room for. Each loads and sounds; only the counted ones count.
TEST_F(SoundSystemLoopbackTest, SoundsPastTheBudgetLoadAndPlay) {
  Sound()->SetMemoryBudget(256);
  const int atmosphere = AddOgg("atmosphere.ogg", 1, Tone(330, 10.0, 1, 22050));
  const int voice = AddWav("voice.wav", 2, Tone(441, 6.0), 1);
  const int first = AddWav("first.wav", 6, Tone(441, 2.3));
  const int second = AddWav("second.wav", 6, Tone(660, 2.3));

  Sound()->PlayAtmosphere(atmosphere, 0, true);
  EXPECT_TRUE(Sound()->IsAtmospherePlaying());
  EXPECT_GT(Rms(Render(0.1), 0), 1000.0) << "the atmosphere";
  const int atmosphereKb = Sound()->GetImpl().GetMemoryUsed();
  EXPECT_LT(atmosphereKb, 256) << "charged its file";

  const int voiceChannel = Play(voice);
  ASSERT_NE(voiceChannel, -1);
  EXPECT_EQ(Sound()->GetImpl().GetMemoryUsed(), atmosphereKb) << "not cached: not counted";
  Render(0.05);
  Stop(voiceChannel);

  ASSERT_NE(Play(first), -1);
  Render(0.05);
  ASSERT_NE(Play(second), -1);
  EXPECT_GT(Sound()->GetImpl().GetMemoryUsed(), 256) << "past the budget";
  Sound()->StopAtmosphere(0);
  Sound()->StopSound(first, 0);
  Render(0.02);
  EXPECT_GT(Rms(Render(0.1), 0), 1000.0) << "the second loop";
  EXPECT_TRUE(Sound()->IsSoundPlaying(second));
}

// A ten-minute sound (106 MB of samples, past the whole budget) is held whole and plays.
TEST_F(SoundSystemLoopbackTest, ATenMinuteSoundIsHeldWholeAndPlays) {
  WriteLongWav(Work("ten.wav"), 600);
  const int ten = Sound()->RegisterSound(cString(u"ten.wav"), cString(), 6, 0, 0, false);
  ASSERT_EQ(Play(ten), 0);
  EXPECT_EQ(Sound()->GetImpl().GetEntry(ten)->iSizeKB, int((600 * kRate * 4 + 44) / 1024));
  EXPECT_GT(Rms(Render(0.2), 0), 1000.0);
  EXPECT_TRUE(Sound()->IsSoundPlaying(ten));
}

// A WAV file of exactly the ceiling's samples (its header beside them) is held whole; one
// sample more is refused, named in the log, and holds nothing. The samples are silence
// that the file system keeps sparse.
TEST_F(SoundSystemLoopbackTest, AWavOfTheCeilingsSamplesIsHeldAndOneSampleMoreIsRefused) {
  constexpr int64_t kCeiling = SoundSystemImpl::kMaxSoundBytes;
  for (const int64_t bytes : {kCeiling, kCeiling + 2}) {
    SCOPED_TRACE(bytes);
    const std::string name = "ceiling" + std::to_string(bytes) + ".wav";
    soundtools::Samples one = Tone(441, 0.0001);
    one.values.resize(1);
    std::vector<uint8_t> header = soundtools::MakeWav(one);
    header.resize(44);
    auto put32 = [&header](size_t at, uint32_t value) {
      for (int i = 0; i < 4; ++i) header[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    put32(4, uint32_t(36 + bytes));
    put32(40, uint32_t(bytes));
    filetest::WriteFile(Work(name), std::string(header.begin(), header.end()));
    std::filesystem::resize_file(Work(name), uintmax_t(44 + bytes));
    const int id = Sound()->RegisterSound(cString(name.c_str()), cString(), 4, 0, 1, false);
    const bool loaded = Sound()->LoadSound(id);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (Sound()->GetImpl().GetFillingCount() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
      Sound()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (bytes == kCeiling) {
      ASSERT_TRUE(loaded) << Log();
      EXPECT_EQ(Sound()->GetImpl().GetEntry(id)->iSampleBytes, kCeiling);
      EXPECT_EQ(Sound()->GetImpl().GetSampleBytesHeld(), kCeiling);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_FALSE(Sound()->GetImpl().GetEntry(id)->fLoaded);
      EXPECT_NE(Log().find("more samples than a whole sound may hold"), std::string::npos) << Log();
    }
    Sound()->UnregisterSound(id);
    std::filesystem::remove(Work(name));
  }
  EXPECT_EQ(Sound()->GetImpl().GetSampleBytesHeld(), 0);
}

// A voice line of that many seconds (mono, 44.1 kHz) that no part of repeats: a tone that
// sweeps, with seeded noise.
soundtools::Samples VoiceLine(double seconds) {
  soundtools::Samples samples;
  samples.rate = kRate;
  uint32_t noise = 7;
  double phase = 0;
  for (size_t i = 0; i < size_t(seconds * kRate); ++i) {
    noise = noise * 1103515245u + 12345u;
    phase += 6.283185307179586 * (200.0 + 600.0 * double(i % (7 * kRate)) / (7 * kRate)) / kRate;
    samples.values.push_back(soundtools::ToSample(0.4 * std::sin(phase) +
                                                  0.05 * (double(noise >> 8) / (1 << 24) - 0.5)));
  }
  return samples;
}

// A long voice line, Ogg Vorbis and WAV, is heard from its first sample to its last
// without a gap, a skip or a repeat while the rest of it is read behind it, and a long
// atmosphere so and round again: what the device plays is the file's samples at the
// channel's gain. The file counts against the budget as it did, and once it is whole its
// samples against the total. The decoding thread's reads of it are held until its voice
// has started: a machine that leaves the main thread waiting inside the start could
// otherwise see it read whole before its voice starts (the start gives the reading more
// room once it reaches its first allowance).
TEST_F(SoundSystemLoopbackTest, ALongSoundIsHeardWholeFromItsFirstSampleWhileItIsRead) {
  const soundtools::Samples voice = VoiceLine(50.0);
  const std::vector<uint8_t> ogg = soundtools::MakeOgg(voice, 0.4f),
                             wav = soundtools::MakeWav(voice);
  plat::PcmSound decoded;
  std::string error;
  ASSERT_TRUE(plat::DecodeOgg(ogg.data(), ogg.size(), decoded, error)) << error;
  const std::vector<int16_t> oggSamples(
      reinterpret_cast<const int16_t*>(decoded.samples),
      reinterpret_cast<const int16_t*>(decoded.samples + decoded.bytes));
  const struct {
    const char* name;
    int kind;
    const std::vector<uint8_t>* file;
    const std::vector<int16_t>* samples;
  } cases[] = {{"voice.ogg", 2, &ogg, &oggSamples},
               {"voice.wav", 2, &wav, &voice.values},
               {"wind.ogg", 1, &ogg, &oggSamples}};
  // The mixer's latency: where a click read whole at once begins.
  soundtools::Samples click = Tone(441, 0.05);
  std::fill(click.values.begin(), click.values.end(), int16_t(0));
  click.values[0] = 20000;
  const int clickId = AddWav("click.wav", 2, click, 1);
  ASSERT_EQ(Play(clickId), 0);
  const std::vector<int16_t> clicked = Render(0.05);
  size_t latency = 0;
  while (latency + 1 < clicked.size() / 2 && std::abs(clicked[2 * latency]) < 1000) ++latency;
  Stop(0);
  Sound()->UnregisterSound(clickId);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    filetest::WriteFile(Work(c.name), std::string(c.file->begin(), c.file->end()));
    const int id = Sound()->RegisterSound(cString(c.name), cString(), c.kind, 0, 0, false);
    // A voice line on an effect channel; an atmosphere loops, round to its start. The
    // header and first part are read in the start, on this thread.
    const bool loops = c.kind == 1;
    FileReadGate::Shut(c.name);
    if (loops) {
      Sound()->PlayAtmosphere(id, 0, true);
    } else {
      EXPECT_EQ(Play(id), 0);
    }
    const SoundEntry& entry = *Sound()->GetImpl().GetEntry(id);
    EXPECT_NE(fslGetBufferState(entry.buffer), FSL_BUFFER_WHOLE) << "read behind the start";
    FileReadGate::Open();
    ASSERT_TRUE(loops ? Sound()->IsAtmospherePlaying() : Sound()->IsSoundPlaying(id));
    EXPECT_EQ(Sound()->GetImpl().GetMemoryUsed(), int(c.file->size() / 1024)) << "the budget";
    const size_t length = c.samples->size();
    const std::vector<int16_t> out = RenderWhileRead(id, double(length) / kRate + 1.0, 2);
    ASSERT_EQ(fslGetBufferState(entry.buffer), FSL_BUFFER_WHOLE);
    EXPECT_EQ(fslGetBufferSize(entry.buffer), c.samples->size() * 2);
    EXPECT_EQ(Sound()->GetImpl().GetSampleBytesHeld(), int64_t(c.samples->size() * 2));
    // Where the sound begins (past the mixer's latency) and the channel's gain, from its
    // first second; then every sample at them.
    size_t begins = 0;
    double gain = 0;
    for (size_t offset = 0; offset < 512; ++offset) {
      double dot = 0, energy = 0;
      for (size_t i = 0; i < size_t(kRate); ++i) {
        dot += double(out[2 * (i + offset)]) * (*c.samples)[i];
        energy += double((*c.samples)[i]) * (*c.samples)[i];
      }
      if (dot / energy > gain) gain = dot / energy, begins = offset;
    }
    EXPECT_EQ(begins, latency) << "where a sound read whole at once begins";
    EXPECT_GT(gain, 0.5);
    size_t wrong = 0, first = size_t(-1);
    for (size_t i = 0; i < begins; ++i) {
      if (std::abs(out[2 * i]) > 4 && wrong++ == 0) first = i;
    }
    for (size_t i = 0; i + begins < out.size() / 2; ++i) {
      const double expected = i < length ? (*c.samples)[i] : loops ? (*c.samples)[i - length] : 0;
      if (std::abs(out[2 * (i + begins)] - gain * expected) > 4.0 && wrong++ == 0) first = i;
    }
    EXPECT_EQ(wrong, 0u) << "from sample " << first << " of " << length;
    EXPECT_EQ(loops ? Sound()->IsAtmospherePlaying() : Sound()->IsSoundPlaying(id), loops);
    Sound()->UnregisterSound(id);
  }
}

// A voice that plays all it was given before the rest is read (here: its reading held at
// its allowance, as no update raises it) keeps its channel, and goes on with the next
// sample once the rest comes: a pause, and nothing skipped or played twice. The reading is
// held through the start, which would give it more room had it reached its allowance
// already.
TEST_F(SoundSystemLoopbackTest, AVoiceThatRunsAheadOfItsReadingGoesOnWhereItStopped) {
  const soundtools::Samples voice = VoiceLine(50.0);
  const std::vector<uint8_t> wav = soundtools::MakeWav(voice);
  filetest::WriteFile(Work("voice.wav"), std::string(wav.begin(), wav.end()));
  const int id = Sound()->RegisterSound(cString(u"voice.wav"), cString(), 2, 0, 0, false);
  FileReadGate::Shut("voice.wav");
  const int channel = Play(id);
  FileReadGate::Open();
  ASSERT_EQ(channel, 0);
  const FSLbuffer buffer = Sound()->GetImpl().GetEntry(id)->buffer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (fslGetBufferState(buffer) != FSL_BUFFER_WAITING &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const size_t held = fslGetBufferSize(buffer) / 2;
  ASSERT_LT(held, voice.values.size());
  // Past what it holds, without an update.
  std::vector<int16_t> out(size_t(held + kRate) * 2);
  ASSERT_TRUE(m_layer->Render(out.data(), int(out.size() / 2)));
  Sound()->Update();
  EXPECT_TRUE(Sound()->IsSoundPlaying(id)) << "waiting for the rest";
  while (Sound()->GetImpl().GetFillingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    Sound()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<int16_t> rest = Render(double(voice.values.size() - held) / kRate + 0.5);
  out.insert(out.end(), rest.begin(), rest.end());
  // Where it begins and its gain, and where it goes on after the pause: where its first
  // and its next second match best.
  auto match = [&out, &voice](size_t from, size_t to, size_t sample, double& gain) {
    size_t best = from;
    gain = 0;
    for (size_t at = from; at < to && (at + kRate) * 2 <= out.size(); ++at) {
      double dot = 0, energy = 0;
      for (size_t i = 0; i < size_t(kRate) / 10; ++i) {
        dot += double(out[2 * (at + i)]) * voice.values[sample + i];
        energy += double(voice.values[sample + i]) * voice.values[sample + i];
      }
      if (dot / energy > gain) gain = dot / energy, best = at;
    }
    return best;
  };
  double gain = 0, resumedGain = 0;
  const size_t begins = match(0, 512, 0, gain);
  size_t silent = held + begins;
  while (silent < out.size() / 2 && std::abs(out[2 * silent]) < 4) ++silent;
  const size_t resumes = match(silent - 8, silent + 8, held, resumedGain);
  EXPECT_NEAR(resumedGain, gain, 0.01);
  EXPECT_GT(resumes, held + begins + size_t(kRate) / 2) << "a pause";
  size_t wrong = 0, first = size_t(-1);
  for (size_t i = 0; i < voice.values.size(); ++i) {
    const size_t at = i < held ? i + begins : i - held + resumes;
    if (std::abs(out[2 * at] - gain * voice.values[i]) > 4.0 && wrong++ == 0) first = i;
  }
  EXPECT_EQ(wrong, 0u) << "from sample " << first << " of " << voice.values.size() << ", held "
                       << held;
  EXPECT_FALSE(Sound()->IsSoundPlaying(id));
}

}  // namespace
