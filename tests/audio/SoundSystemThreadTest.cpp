// The sound system on the layer's silent output with its stream thread running: music
// streams from a zip of the search path through the engine's file functions on that
// thread while the main thread loads, plays and updates (also under ThreadSanitizer).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "SoundTestSupport.h"
#include "compat/freesl/FreeSL.h"
#include "foundation/ArchiveSystem.h"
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
};

TEST_F(SoundSystemThreadTest, MusicStreamsOnTheLayersThreadWhileTheGamePlaysEffects) {
  const std::vector<uint8_t> music = soundtools::MakeOgg(Tone(1.5, 2), 0.1f);
  filetest::WriteZip(Work("Assets.zip"),
                     {{"Music/theme.ogg", std::string(music.begin(), music.end())}});
  ASSERT_TRUE(
      cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip").c_str()), false));
  const std::vector<uint8_t> click = soundtools::MakeWav(Tone(0.05, 1));
  filetest::WriteFile(Work("click.wav"), std::string(click.begin(), click.end()));

  ASSERT_TRUE(Sound()->Init(1024, 32, 16384, 0));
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

// A long sound read behind its start while the game plays it on the silent output, and let
// go while it is being read: unloaded, unregistered, given up by the budget, or with the
// sound system shut down. The decoding thread lets its file go before its buffer goes (the
// archive system reading it the while); nothing it read stays held, and the game goes on.
TEST_F(SoundSystemThreadTest, ASoundBeingReadIsLetGoWithItsBuffer) {
  const std::vector<uint8_t> wind = soundtools::MakeOgg(Tone(60.0, 2), 0.1f);
  filetest::WriteZip(Work("Sounds.zip"),
                     {{"Sounds/wind.ogg", std::string(wind.begin(), wind.end())}});
  ASSERT_TRUE(
      cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Sounds.zip").c_str()), false));
  const std::vector<uint8_t> click = soundtools::MakeWav(Tone(0.05, 1));
  filetest::WriteFile(Work("click.wav"), std::string(click.begin(), click.end()));
  ASSERT_TRUE(Sound()->Init(1024, 32, 16384, 0));
  const int effect = Sound()->RegisterSound(cString(u"click.wav"), cString(), 4, 0, 0, false);

  // Read whole while it plays.
  int id = Sound()->RegisterSound(cString(u"Sounds/wind.ogg"), cString(), 2, 0, 0, false);
  ASSERT_NE(Sound()->PlaySoundSimple(id, false, 0.5f, 1.0f), -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (Sound()->GetImpl().GetFillingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    Advance(10);
    Sound()->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
    if (c.play) {
      ASSERT_NE(Sound()->PlaySoundSimple(id, false, 0.5f, 1.0f), -1);
    } else {
      ASSERT_TRUE(Sound()->LoadSound(id));
    }
    const FSLbuffer buffer = Sound()->GetImpl().GetEntry(id)->buffer;
    ASSERT_NE(fslGetBufferState(buffer), FSL_BUFFER_WHOLE) << "being read";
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

}  // namespace
