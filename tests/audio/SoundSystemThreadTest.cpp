// The sound system on the layer's silent output with its stream thread running: music
// streams from a zip of the search path through the engine's file functions on that
// thread while the main thread loads, plays and updates, and is answered while that thread
// reads; and the loading screen's worker registers and loads sounds while the main thread
// plays, unloads and updates them (also under ThreadSanitizer).

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "SoundTestSupport.h"
#include "compat/freesl/FreeSL.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/LuaFileCallbacks.h"
#include "tests/compat/freesl/FileReadGate.h"
#include "tools/SoundWriter.h"

namespace {

soundtools::Samples Tone(double seconds, int channels) {
  soundtools::Samples samples;
  samples.channels = channels;
  samples.rate = 22050;
  for (size_t i = 0; i < size_t(seconds * samples.rate); ++i) {
    for (int c = 0; c < channels; ++c)
      samples.values.push_back(soundtools::ToSample(0.3 * ((i / 50) % 2 ? 1 : -1)));
  }
  return samples;
}

class SoundSystemThreadTest : public soundtest::SoundWorld {
 protected:
  void SetUp() override {
    // No device opens: the layer plays into its silent output, rendered on its own thread.
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    SoundWorld::SetUp();
    plat::InstallOpenALFreeSLBackend();
  }
  // A pack on the search path holding one Ogg Vorbis file of that many seconds, a click in
  // the working folder ("click.wav"), and the sound system started, the engine's file
  // functions given to the layer through a gate that can hold the reads of one file.
  void StartWith(const std::string& pack, const std::string& name, double seconds) {
    const std::vector<uint8_t> ogg = soundtools::MakeOgg(Tone(seconds, 2), 0.1f);
    filetest::WriteZip(Work(pack), {{name, std::string(ogg.begin(), ogg.end())}});
    ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work(pack).c_str()), false));
    const std::vector<uint8_t> click = soundtools::MakeWav(Tone(0.05, 1));
    filetest::WriteFile(Work("click.wav"), std::string(click.begin(), click.end()));
    ASSERT_TRUE(Sound()->Init(1024, 32, 16384, 0));
    fslSetIoCallbacks(freesltest::FileReadGate::Wrap(
        FSLio_callbacks{xLuaFileOpen, xLuaFileClose, xLuaFileRead, xLuaFileTell, xLuaFileSeek}));
  }
  // Turns of the main loop until no sound is being read (within a bound far above the
  // reading's time).
  static void UpdateWhileSoundsAreRead() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (Sound()->GetImpl().GetFillingCount() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
      Advance(10);
      Sound()->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(SoundSystemThreadTest, MusicStreamsOnTheLayersThreadWhileTheGamePlaysEffects) {
  ASSERT_NO_FATAL_FAILURE(StartWith("Assets.zip", "Music/theme.ogg", 1.5));
  const int theme = Sound()->RegisterSound(cString(u"Music/theme.ogg"), cString(), 0, 0, 0, false);
  const int effect = Sound()->RegisterSound(cString(u"click.wav"), cString(), 4, 0, 1, false);
  const auto start = std::chrono::steady_clock::now();
  Sound()->PlayMusic(theme, 0, false);
  ASSERT_TRUE(Sound()->IsMusicPlaying());
  const auto deadline = start + std::chrono::seconds(30);
  int turns = 0;
  while (Sound()->IsMusicPlaying() && std::chrono::steady_clock::now() < deadline) {
    // The main thread reads files through the same archive system meanwhile.
    Sound()->UnloadSound(effect);
    Advance(10);
    Sound()->PlaySoundSimple(effect, false, float(turns % 3) / 2.0f, 1.0f);
    Sound()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++turns;
  }
  EXPECT_FALSE(Sound()->IsMusicPlaying()) << "the track ends within the deadline";
  // The output plays no faster than real time, however slowly the turns go.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300))
      << "it lasted about its length, a second and a half, over " << turns << " turns";
  EXPECT_NE(Log().find("Music finished playing"), std::string::npos);
  EXPECT_EQ(Log().find("audio error"), std::string::npos);
  SoundSystem::Destroy();
  EXPECT_NE(Log().find("Sound System shutdown"), std::string::npos);
}

// While the layer's stream thread reads the music (its read held at the file functions),
// the game is answered: an effect starts and stops, the volumes change, the update looks at
// every channel. When the read returns, the music plays on.
TEST_F(SoundSystemThreadTest, TheGameIsAnsweredWhileTheStreamThreadReadsMusic) {
  using freesltest::FileReadGate;
  ASSERT_NO_FATAL_FAILURE(StartWith("Assets.zip", "Music/theme.ogg", 10.0));
  const int theme = Sound()->RegisterSound(cString(u"Music/theme.ogg"), cString(), 0, 0, 0, false);
  const int effect = Sound()->RegisterSound(cString(u"click.wav"), cString(), 4, 0, 1, false);
  Sound()->PlayMusic(theme, 0, false);
  ASSERT_TRUE(Sound()->IsMusicPlaying());
  // The stream thread refills the music as soon as a quarter of a second has played.
  FileReadGate::Shut("theme.ogg");
  ASSERT_TRUE(FileReadGate::WaitUntilHeld()) << "the stream thread read the music";
  const auto aTurn = [effect] {
    Advance(10);
    const int channel = Sound()->PlaySoundSimple(effect, false, 0.5f, 1.0f);
    EXPECT_NE(channel, -1);
    Sound()->SetMusicVolume(0.5f);
    Sound()->SetSoundVolume(0.8f);
    Sound()->Update();
    EXPECT_TRUE(Sound()->IsMusicPlaying());
    Sound()->StopSoundChannel(channel, 0);
  };
  EXPECT_TRUE(FileReadGate::AnsweredWhileHeld(aTurn)) << "a turn of the game, while the read waits";
  Advance(10);
  Sound()->Update();
  EXPECT_TRUE(Sound()->IsMusicPlaying()) << "it plays on";
  Sound()->StopMusic(0);
  EXPECT_EQ(Log().find("audio error"), std::string::npos) << Log();
}

// A long sound read behind its start while the game plays it on the silent output, and let
// go while it is being read: unloaded, unregistered, given up by the budget, or with the
// sound system shut down. The decoding thread lets its file go before its buffer goes (the
// archive system reading it the while); nothing it read stays held, and the game goes on.
TEST_F(SoundSystemThreadTest, ASoundBeingReadIsLetGoWithItsBuffer) {
  ASSERT_NO_FATAL_FAILURE(StartWith("Sounds.zip", "Sounds/wind.ogg", 60.0));
  const int effect = Sound()->RegisterSound(cString(u"click.wav"), cString(), 4, 0, 0, false);

  // Read whole while it plays.
  int id = Sound()->RegisterSound(cString(u"Sounds/wind.ogg"), cString(), 2, 0, 0, false);
  ASSERT_NE(Sound()->PlaySoundSimple(id, false, 0.5f, 1.0f), -1);
  UpdateWhileSoundsAreRead();
  EXPECT_EQ(Sound()->GetImpl().GetFillingCount(), 0);
  EXPECT_EQ(Sound()->GetImpl().GetSampleBytesHeld(), 60 * 22050 * 4);
  EXPECT_TRUE(Sound()->IsSoundPlaying(id));
  Sound()->UnregisterSound(id);

  const struct {
    const char* what;
    bool play;
    void (*letGo)(SoundSystem*, int id, int other);
  } cases[] = {
      {"unloaded", true, [](SoundSystem* sound, int id, int) { sound->UnloadSound(id); }},
      {"unregistered", true, [](SoundSystem* sound, int id, int) { sound->UnregisterSound(id); }},
      {"given up by the budget", false,
       [](SoundSystem* sound, int, int other) {
         sound->UnloadSound(other);
         sound->SetMemoryBudget(1);
         Advance(10);
         sound->LoadSound(other);
         sound->SetMemoryBudget(16384);
       }},
      {"shut down", true, [](SoundSystem*, int, int) { SoundSystem::Destroy(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    id = Sound()->RegisterSound(cString(u"Sounds/wind.ogg"), cString(), 2, 0, 0, false);
    Advance(10);
    // The decoding thread's reads are held through the start, which would give the reading
    // more room had it reached its first allowance: it is read behind the start.
    freesltest::FileReadGate::Shut("wind.ogg");
    const bool started =
        c.play ? Sound()->PlaySoundSimple(id, false, 0.5f, 1.0f) != -1 : Sound()->LoadSound(id);
    const FSLbuffer buffer = Sound()->GetImpl().GetEntry(id)->buffer;
    const FSLbuffer_state state = fslGetBufferState(buffer);
    freesltest::FileReadGate::Open();
    ASSERT_TRUE(started);
    ASSERT_NE(state, FSL_BUFFER_WHOLE) << "being read";
    Sound()->Update();
    c.letGo(Sound(), id, effect);
    EXPECT_EQ(fslGetBufferSize(buffer), 0u) << "the buffer is gone";
    if (SoundSystem::HasInstance()) {
      EXPECT_EQ(Sound()->GetImpl().GetFillingCount(), 0);
      EXPECT_FALSE(Sound()->GetImpl().GetEntry(id)->fLoaded);
      EXPECT_EQ(Sound()->GetImpl().GetSampleBytesHeld(),
                Sound()->GetImpl().GetEntry(effect)->iSampleBytes);
      Advance(10);
      EXPECT_NE(Sound()->PlaySoundSimple(effect, false, 0.5f, 1.0f), -1) << "the game goes on";
      Sound()->Update();
      Sound()->UnregisterSound(id);
    }
  }
  EXPECT_NE(Log().find("Sound System shutdown"), std::string::npos);
  EXPECT_EQ(Log().find("audio error"), std::string::npos) << Log();
}

// The start-up load's worker registers and loads the sounds of the assets it reads (a
// precached sound, a group's sounds) while the main thread plays, unloads, unregisters and
// updates sounds, the same ones among them, under a budget small enough that loads unload
// others to make room. Afterwards the table holds what the layer holds: every loaded sound
// has its own buffer, whole, counted once in the samples held and the budget used.
TEST_F(SoundSystemThreadTest, AWorkerLoadsSoundsWhileTheMainThreadPlaysAndUpdatesThem) {
  std::vector<std::string> files;
  for (int index = 0; index < 8; ++index) {
    const std::vector<uint8_t> wav = soundtools::MakeWav(Tone(0.05 + 0.05 * index, 1 + index % 2));
    files.push_back("Sounds/effect" + std::to_string(index) + ".wav");
    filetest::WriteFile(Work(files.back()), std::string(wav.begin(), wav.end()));
  }
  for (int index = 0; index < 2; ++index) {
    // Long enough to be read behind its start while it plays.
    const std::vector<uint8_t> ogg = soundtools::MakeOgg(Tone(20.0, 2), 0.1f);
    files.push_back("Sounds/long" + std::to_string(index) + ".ogg");
    filetest::WriteFile(Work(files.back()), std::string(ogg.begin(), ogg.end()));
  }
  // The game makes its services on the main thread before the worker starts.
  cArchiveSystem::GetInstance();
  ASSERT_TRUE(Sound()->Init(1024, 32, 64, 0));
  auto registerFile = [&files](size_t index) {
    return Sound()->RegisterSound(cString(files[index % files.size()].c_str()), cString(), 2, 0,
                                  int(index % 3 == 2 ? 2 : 0), false);
  };
  std::vector<int> shared;
  for (size_t index = 0; index < files.size(); ++index) shared.push_back(registerFile(index));
  // Slots the main thread unregisters and registers again while the worker loads them.
  std::array<std::atomic<int>, 4> churned;
  for (size_t index = 0; index < churned.size(); ++index) churned[index] = registerFile(index);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::vector<int> own;
    for (int round = 0; round < 40; ++round) {
      own.push_back(registerFile(size_t(round)));
      for (const int id : own) Sound()->LoadSound(id);
      for (const int id : shared) Sound()->PreloadSound(id);
      for (const std::atomic<int>& id : churned) Sound()->LoadSound(id.load());
      if (round % 4 == 3) Sound()->UnloadSound(shared[size_t(round) % shared.size()]);
    }
    done = true;
  });
  int turn = 0;
  while (!done) {
    Advance(10);
    Sound()->Update();
    Sound()->PlaySoundSimple(shared[size_t(turn) % shared.size()], false, 0.5f, 1.0f);
    if (turn % 5 == 0) Sound()->UnloadSound(shared[size_t(turn / 5) % shared.size()]);
    if (turn % 7 == 0) {
      std::atomic<int>& slot = churned[size_t(turn / 7) % churned.size()];
      Sound()->UnregisterSound(slot.load());
      slot = registerFile(size_t(turn));
    }
    ++turn;
  }
  worker.join();

  // The sounds still being read are followed to their ends.
  UpdateWhileSoundsAreRead();
  ASSERT_EQ(Sound()->GetImpl().GetFillingCount(), 0);
  const SoundSystemImpl& impl = Sound()->GetImpl();
  int64_t samples = 0;
  int budgeted = 0, loaded = 0;
  std::set<FSLbuffer> buffers;
  for (int id = 0; id < impl.GetMaxSounds(); ++id) {
    const SoundEntry& entry = *impl.GetEntry(id);
    if (!entry.fLoaded) {
      EXPECT_EQ(entry.buffer, 0u) << id;
      continue;
    }
    ++loaded;
    EXPECT_TRUE(buffers.insert(entry.buffer).second) << "a buffer of its own: " << id;
    EXPECT_EQ(fslGetBufferState(entry.buffer), FSL_BUFFER_WHOLE) << id;
    EXPECT_EQ(int64_t(fslGetBufferSize(entry.buffer)), entry.iSampleBytes) << id;
    samples += entry.iSampleBytes;
    if (entry.iCacheMode != 1) budgeted += entry.iSizeKB;
  }
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(impl.GetSampleBytesHeld(), samples);
  EXPECT_EQ(impl.GetMemoryUsed(), budgeted);
  Sound()->StopAllChannels();
  for (int id = 0; id < impl.GetMaxSounds(); ++id) Sound()->UnloadSound(id);
  EXPECT_EQ(impl.GetSampleBytesHeld(), 0);
  EXPECT_EQ(impl.GetMemoryUsed(), 0);
  for (const FSLbuffer buffer : buffers) EXPECT_EQ(fslGetBufferSize(buffer), 0u) << "let go";
  EXPECT_EQ(Log().find("audio error"), std::string::npos) << Log();
}

}  // namespace
