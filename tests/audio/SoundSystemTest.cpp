// The sound system over the audio layer's null backend: start-up and shutdown, the
// sound table and budget, effect channels, music and atmosphere with their fades and
// queues, pausing with the window, and the listener.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"

namespace {

using plat::NullFreeSLBackend;

class SoundSystemTest : public soundtest::SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    m_layer = &plat::InstallNullFreeSLBackend();
    ASSERT_TRUE(Sound()->Init(1024, 32, 100, 0));
    m_layer->m_calls.clear();
  }
  // Registers a file of that many KB in the working folder.
  int Add(const std::string& name, int kind, int kb = 1, int cache = 0) {
    filetest::WriteFile(Work(name), std::string(size_t(kb) * 1024, 'x'));
    return Sound()->RegisterSound(cString(name.c_str()), cString(), kind, 0, cache, false);
  }
  SoundSystemImpl& Impl() { return Sound()->GetImpl(); }
  FSLsound Voice(int channel) { return Impl().GetChannel(channel)->sound; }
  FSLsound MusicVoice() { return Impl().GetMusicChannel().sound; }
  static SoundPlayParams Params(float pan = 0.5f, float volume = 1.0f, int fade = 0,
                                bool loop = false) {
    SoundPlayParams params;
    params.pan = pan;
    params.volume = volume;
    params.fadeTime = fade;
    params.loop = loop;
    return params;
  }
  int Play(int id, float pan = 0.5f, float volume = 1.0f) {
    soundtest::SoundWorld::Advance(5);  // past the repeat guard
    return Sound()->PlaySound(id, Params(pan, volume));
  }
  // Updates until every sound being read is whole or refused (the null layer reads at
  // once what each allowance lets it).
  void ReadWhole() {
    for (int i = 0; i < 10000 && Impl().GetFillingCount() > 0; ++i) Sound()->Update();
  }
  NullFreeSLBackend* m_layer = nullptr;
};

TEST_F(SoundSystemTest, InitStartsTheLibraryInOrderAndShutdownReleasesEverything) {
  SoundSystem::Destroy();
  NullFreeSLBackend& layer = plat::InstallNullFreeSLBackend();
  ASSERT_TRUE(Sound()->Init(1024, 40, 16384, 7));
  EXPECT_EQ(layer.m_calls, (std::vector<std::string>{"fslSetIoCallbacks", "fslSetErrorCallback",
                                                     "fslSetAutoUpdateSleepDuration 1", "fslInit 2",
                                                     "fslSetAutoUpdate 1"}));
  EXPECT_NE(layer.m_io.open, nullptr);
  EXPECT_NE(Impl().GetChannel(31), nullptr);
  EXPECT_EQ(Impl().GetChannel(32), nullptr) << "40 channels are cut to 32";
  EXPECT_EQ(Sound()->GetMemoryBudget(), 16384);
  EXPECT_NE(Log().find("Sound System inited"), std::string::npos);
  EXPECT_EQ(Sound()->GetOption(0), 1);
  EXPECT_EQ(Sound()->GetOption(5), 0);
  Sound()->SetOption(0, 9);
  EXPECT_EQ(Sound()->GetOption(0), 1);
  EXPECT_EQ(Sound()->FindBankSound(cString(u"bank/sound")), -1);
  EXPECT_EQ(Sound()->FindProjectEvent(cString(u"project/event")), -1);

  const int music = Add("theme.ogg", 0);
  const int effect = Add("click.wav", 4);
  Sound()->PlayMusic(music, 0, true);
  ASSERT_NE(Play(effect), -1);
  layer.m_calls.clear();
  SoundSystem::Destroy();
  EXPECT_EQ(layer.Count("fslSetAutoUpdate 0"), 1);
  EXPECT_EQ(layer.Count("fslShutDown"), 1);
  EXPECT_EQ(layer.Count("fslDestroyBuffer"), 1);
  EXPECT_TRUE(layer.m_sounds.empty());
  const std::string log = Log();
  size_t at = 0;
  for (const char* line :
       {"Shutting down Sound System", "Stopped music", "Stopped stream thread", "unloading click",
        "unloaded sounds", "shutdown sound", "Sound System shutdown"}) {
    const size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    at = found == std::string::npos ? at : found;
  }
}

TEST_F(SoundSystemTest, ALibraryThatWillNotStartLeavesTheTablesWorking) {
  SoundSystem::Destroy();
  NullFreeSLBackend& layer = plat::InstallNullFreeSLBackend();
  layer.m_initSucceeds = false;
  ASSERT_TRUE(Sound()->Init(16, 32, 100, 0));
  EXPECT_EQ(layer.Count("fslInit"), 3);
  EXPECT_EQ(layer.Count("fslInit 7"), 1);
  EXPECT_NE(Log().find("Audio init failed. Please report."), std::string::npos);
  EXPECT_NE(Log().find("Sound System inited"), std::string::npos);
  EXPECT_EQ(Add("a.wav", 4), 0);
}

TEST_F(SoundSystemTest, NamesAreNormalisedAndFoundCaseSensitively) {
  struct Case {
    const char* registered;
    const char* stored;
  } cases[] = {{"door", "door.WAV"},
               {"a.b", "a.b.WAV"},
               {"hit.wav", "hit.wav"},
               {"Sfx/Step.ogg", "Sfx/Step.ogg"}};
  for (const Case& c : cases) {
    const int id = Sound()->RegisterSound(cString(c.registered), cString(), 4, 0, 0, false);
    EXPECT_EQ(Impl().GetSoundName(id), cString(c.stored)) << c.registered;
    EXPECT_EQ(Sound()->FindSound(cString(c.registered)), id);
  }
  EXPECT_EQ(Sound()->FindSound(cString(u"DOOR")), -1);
  EXPECT_EQ(Sound()->FindSound(cString(u"none")), -1);
  // "door.WAV" is found on the disk as "door.wav".
  filetest::WriteFile(Work("door.wav"), "data");
  EXPECT_TRUE(Sound()->LoadSound(Sound()->FindSound(cString(u"door"))));
  EXPECT_EQ(m_layer->m_loadedFormats.back(), "WAV");
}

TEST_F(SoundSystemTest, AFullTableRefusesAndUnregisteringGivesTheSlotBack) {
  SoundSystem::Destroy();
  NullFreeSLBackend& layer = plat::InstallNullFreeSLBackend();
  Sound()->Init(2, 32, 100, 0);
  EXPECT_EQ(Add("a.wav", 4), 0);
  EXPECT_EQ(Add("b.wav", 4), 1);
  cDebugOutputCapture capture;
  EXPECT_EQ(Add("c.wav", 4), -1);
  EXPECT_TRUE(capture.Contains("Couldnt register sound. registered: 2 max: 2"));
  Sound()->UnregisterSound(1);
  // A group loaded and unloaded again and again registers and unregisters its sound;
  // the table never fills, and what played stops and goes.
  for (int cycle = 0; cycle < 2000; ++cycle) {
    const int id = Add("c.wav", 4);
    ASSERT_EQ(id, 1) << cycle;
    ASSERT_NE(Play(id), -1) << cycle;
    Sound()->UnregisterSound(id);
  }
  EXPECT_EQ(layer.m_sounds.size(), 0u);
  EXPECT_EQ(layer.m_buffers.size(), 0u);
  EXPECT_EQ(Sound()->FindSound(cString(u"c.wav")), -1);
  EXPECT_NE(Play(Add("c.wav", 4)), -1);
}

// A script may declare sounds again and again with the table full (a group of sounds
// loaded every frame): the full table is told once, with the first sound it refuses, and
// the refusals after it are counted and told at shutdown, also when slots came free and
// filled again meanwhile.
TEST_F(SoundSystemTest, AFullTableIsToldOnceAndWhatItRefusesAfterIsCountedAtShutdown) {
  SoundSystem::Destroy();
  plat::InstallNullFreeSLBackend();
  Sound()->Init(1, 32, 100, 0);
  cDebugOutputCapture capture;
  EXPECT_EQ(Add("a.wav", 4), 0);
  for (int refused = 0; refused < 3; ++refused) EXPECT_EQ(Add("b.wav", 4), -1);
  Sound()->UnregisterSound(0);
  EXPECT_EQ(Add("b.wav", 4), 0);
  for (int refused = 0; refused < 1000; ++refused) EXPECT_EQ(Add("c.wav", 4), -1);
  EXPECT_EQ(capture.CountAsserts(), 1) << capture.GetText();
  EXPECT_TRUE(
      capture.Contains("ASSERT FAILED: id < int(m_xSound.size())\n\t"
                       "Couldnt register sound. registered: 1 max: 1\n"
                       "The sound table of 1 sounds is full: the sounds it refuses from "
                       "now on are counted, and told at the end\n"))
      << capture.GetText();
  EXPECT_FALSE(capture.Contains("refused 1002")) << "nothing is told before the end";
  SoundSystem::Destroy();
  EXPECT_TRUE(capture.Contains("The full sound table refused 1002 more sounds\n"))
      << capture.GetText();
}

TEST_F(SoundSystemTest, UnregisteringStopsOnlyWhatPlaysItAndDropsItsQueuedRequests) {
  const int first = Add("one.ogg", 0), second = Add("two.ogg", 0), other = Add("o.ogg", 0);
  Sound()->PlayMusic(first, 0, false);
  Sound()->PlayMusic(second, 1000, false);
  EXPECT_EQ(Impl().GetQueuedMusic(), second);
  Sound()->UnregisterSound(other);
  EXPECT_TRUE(Sound()->IsMusicPlaying()) << "another sound's slot leaves the music alone";
  Sound()->UnregisterSound(second);
  EXPECT_EQ(Impl().GetQueuedMusic(), -1);
  Sound()->UnregisterSound(first);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
}

TEST_F(SoundSystemTest, TheBudgetUnloadsTheOldestIdleCachedSoundsOnly) {
  // Budget 100 KB. Loaded in this order, each at its own time: 30 KB cached, 30 KB
  // cache-locked, 30 KB cached and playing, 20 KB not cached (not counted).
  const int old = Add("old.wav", 4, 30), locked = Add("locked.wav", 4, 30, 2);
  const int playing = Add("playing.wav", 4, 30), free = Add("free.wav", 4, 20, 1);
  for (int id : {old, locked, playing, free}) {
    soundtest::SoundWorld::Advance(10);
    ASSERT_TRUE(Sound()->LoadSound(id));
  }
  ASSERT_NE(Play(playing), -1);
  EXPECT_EQ(Impl().GetMemoryUsed(), 90);
  // 20 KB more: only "old" may go.
  const int next = Add("next.wav", 4, 20);
  soundtest::SoundWorld::Advance(10);
  ASSERT_TRUE(Sound()->LoadSound(next));
  EXPECT_FALSE(Impl().GetEntry(old)->fLoaded);
  for (int id : {locked, playing, free, next}) EXPECT_TRUE(Impl().GetEntry(id)->fLoaded) << id;
  EXPECT_EQ(Impl().GetMemoryUsed(), 80);
  // 40 KB more: "next" goes, and the budget is full.
  const int fits = Add("fits.wav", 4, 40);
  soundtest::SoundWorld::Advance(10);
  ASSERT_TRUE(Sound()->LoadSound(fits));
  EXPECT_FALSE(Impl().GetEntry(next)->fLoaded);
  EXPECT_EQ(Impl().GetMemoryUsed(), 100);
  // 50 KB more: "fits" goes; then only sounds in use are left, and the load goes on past
  // the budget without touching them.
  const int over = Add("over.wav", 4, 50);
  soundtest::SoundWorld::Advance(10);
  ASSERT_TRUE(Sound()->LoadSound(over));
  EXPECT_FALSE(Impl().GetEntry(fits)->fLoaded);
  for (int id : {locked, playing, free, over}) EXPECT_TRUE(Impl().GetEntry(id)->fLoaded) << id;
  EXPECT_EQ(Impl().GetMemoryUsed(), 110);
  // A file longer than the whole budget loads too, in every cache mode, once the idle
  // cached sounds ("over") are gone.
  for (int cache : {0, 1, 2}) {
    const int huge = Add("huge" + std::to_string(cache) + ".wav", 4, 101, cache);
    soundtest::SoundWorld::Advance(10);
    EXPECT_TRUE(Sound()->LoadSound(huge)) << cache;
  }
  EXPECT_FALSE(Impl().GetEntry(over)->fLoaded);
  EXPECT_FALSE(Impl().GetEntry(Sound()->FindSound(cString(u"huge0.wav")))->fLoaded)
      << "the cached one is the oldest idle one when the cache-locked one loads";
  EXPECT_EQ(Impl().GetMemoryUsed(), 30 + 30 + 101);
  // Music needs no buffer.
  const int music = Add("theme.ogg", 0, 500);
  EXPECT_TRUE(Sound()->LoadSound(music));
  EXPECT_FALSE(Impl().GetEntry(music)->fLoaded);
  EXPECT_EQ(Impl().GetEntry(music)->iCacheMode, 1);
  const int missing = Add("missing.wav", 4);
  std::remove(Work("missing.wav").c_str());
  EXPECT_FALSE(Sound()->LoadSound(missing));
}

// The sound to unload is the idle cached one used longest ago, the lowest slot among
// equals; a sound used at the current game time is not given up for another.
TEST_F(SoundSystemTest, TheBudgetGivesUpTheLeastRecentlyUsedFirst) {
  Sound()->SetMemoryBudget(60);
  const int a = Add("a.wav", 4, 30), b = Add("b.wav", 4, 30), c = Add("c.wav", 4, 30);
  soundtest::SoundWorld::Advance(10);
  ASSERT_TRUE(Sound()->LoadSound(b));
  ASSERT_TRUE(Sound()->LoadSound(a));  // the same time as b
  soundtest::SoundWorld::Advance(10);
  ASSERT_TRUE(Sound()->LoadSound(c));
  EXPECT_FALSE(Impl().GetEntry(a)->fLoaded) << "a and b are equal: the lower slot goes";
  EXPECT_TRUE(Impl().GetEntry(b)->fLoaded);
  // Played, b is now the most recent; a load at that very time gives up c, and a second
  // one at the same time finds nothing it may give up and goes past the budget.
  soundtest::SoundWorld::Advance(10);
  ASSERT_NE(Sound()->PlaySound(b, Params()), -1);
  Sound()->StopSound(b, 0);
  ASSERT_TRUE(Sound()->LoadSound(a));
  EXPECT_FALSE(Impl().GetEntry(c)->fLoaded);
  EXPECT_TRUE(Impl().GetEntry(b)->fLoaded);
  const int d = Add("d.wav", 4, 30);
  ASSERT_TRUE(Sound()->LoadSound(d));
  for (int id : {a, b, d}) EXPECT_TRUE(Impl().GetEntry(id)->fLoaded) << id;
  EXPECT_EQ(Impl().GetMemoryUsed(), 90);
  // A smaller budget takes effect at the next load.
  Sound()->SetMemoryBudget(30);
  soundtest::SoundWorld::Advance(10);
  const int e = Add("e.wav", 4, 10);
  ASSERT_TRUE(Sound()->LoadSound(e));
  for (int id : {a, b, d}) EXPECT_FALSE(Impl().GetEntry(id)->fLoaded) << id;
  EXPECT_EQ(Impl().GetMemoryUsed(), 10);
}

// A sound is held whole up to kMaxSoundBytes of samples: a file too long to hold fewer is
// refused unread, in every cache mode, and nothing is unloaded for it.
TEST_F(SoundSystemTest, ASoundFileTooLongForTheCeilingIsRefusedUnread) {
  const int kept = Add("kept.wav", 4, 30);
  soundtest::SoundWorld::Advance(10);
  ASSERT_TRUE(Sound()->LoadSound(kept));
  cDebugOutputCapture capture;
  for (int cache : {0, 1, 2}) {
    const std::string name = "ceiling" + std::to_string(cache) + ".wav";
    std::ofstream(Work(name)).close();
    std::filesystem::resize_file(Work(name), uintmax_t(SoundSystemImpl::kMaxSoundFileBytes) + 1);
    const int id = Sound()->RegisterSound(cString(name.c_str()), cString(), 4, 0, cache, false);
    soundtest::SoundWorld::Advance(10);
    EXPECT_EQ(Sound()->PlaySound(id, Params()), -1) << cache;
    EXPECT_TRUE(capture.Contains("Sound file " + name + " is 285212673 bytes, more than " +
                                 "285212672; refused"))
        << capture.GetText();
  }
  EXPECT_TRUE(Impl().GetEntry(kept)->fLoaded);
  EXPECT_EQ(m_layer->Count("fslLoadBufferFromFile"), 1) << "nothing refused reached the library";
}

// The samples of every loaded sound, in every cache mode, stop at kMaxHeldSampleBytes.
// Sounds loaded at one game time cannot unload each other, so without it a pack's group
// of long sounds, all precached together, would take any amount of memory. A load past it
// is refused once decoded, named in one line with the figures, and leaves every loaded
// sound as it was; room an unload gives back is used again.
TEST_F(SoundSystemTest, TheSamplesOfEveryLoadedSoundStopAtTheTotal) {
  constexpr int64_t kTotal = SoundSystemImpl::kMaxHeldSampleBytes;
  // Eight sounds at the ceiling, of every cache mode, played or not, fill it exactly.
  m_layer->m_decodedSize = size_t(SoundSystemImpl::kMaxSoundBytes);
  std::vector<int> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(Add("long" + std::to_string(i) + ".ogg", 4, 1, i % 3));
    if (i % 2 == 0) {
      ASSERT_NE(Play(held.back()), -1) << i;
    } else {
      ASSERT_TRUE(Sound()->LoadSound(held.back())) << i;
    }
  }
  ReadWhole();
  ASSERT_EQ(Impl().GetSampleBytesHeld(), kTotal);
  // One byte more is refused, in every cache mode, and played or loaded.
  m_layer->m_decodedSize = 1;
  cDebugOutputCapture capture;
  for (int cache : {0, 1, 2}) {
    const std::string name = "blip" + std::to_string(cache) + ".wav";
    const int blip = Add(name, 4, 1, cache);
    EXPECT_FALSE(Sound()->LoadSound(blip)) << cache;
    EXPECT_EQ(Play(blip), -1) << cache;
    EXPECT_FALSE(Impl().GetEntry(blip)->fLoaded) << cache;
    const std::string line = "Sound file " + name + " needs 1 bytes, and those loaded hold " +
                             std::to_string(kTotal) + " of the " + std::to_string(kTotal) +
                             " they may hold together; refused\n";
    const std::string log = capture.GetText();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "once, however often it is tried";
  }
  for (int id : held) EXPECT_TRUE(Impl().GetEntry(id)->fLoaded) << id;
  EXPECT_EQ(m_layer->m_buffers.size(), held.size()) << "the refused buffers are gone";
  EXPECT_EQ(Impl().GetSampleBytesHeld(), kTotal);
  // An unloaded sound gives its room back, to a sound as long as it at most.
  ASSERT_TRUE(Sound()->UnloadSound(held[1]));
  EXPECT_EQ(Impl().GetSampleBytesHeld(), kTotal - SoundSystemImpl::kMaxSoundBytes);
  // One that reads past the ceiling is refused where it passes it.
  m_layer->m_decodedSize = size_t(SoundSystemImpl::kMaxSoundBytes) + 1;
  const int longer = Add("longer.ogg", 4);
  ASSERT_TRUE(Sound()->LoadSound(longer)) << "its first part";
  ReadWhole();
  EXPECT_FALSE(Impl().GetEntry(longer)->fLoaded);
  EXPECT_TRUE(
      capture.Contains("Sound file longer.ogg needs 268435457 bytes, more than "
                       "268435456; refused"))
      << capture.GetText();
  m_layer->m_decodedSize = size_t(SoundSystemImpl::kMaxSoundBytes);
  const int fits = Add("fits.ogg", 4);
  EXPECT_TRUE(Sound()->LoadSound(fits));
  ReadWhole();
  EXPECT_EQ(Impl().GetSampleBytesHeld(), kTotal);
  Sound()->UnregisterSound(fits);
  EXPECT_EQ(Impl().GetSampleBytesHeld(), kTotal - SoundSystemImpl::kMaxSoundBytes);
  EXPECT_TRUE(Sound()->LoadSound(Sound()->FindSound(cString(u"blip0.wav"))));
}

TEST_F(SoundSystemTest, AStreamedMusicSoundKeepsOneBufferCountedOnceAcrossBothChannels) {
  // A "streamed_music" sound plays on an effect channel from a buffer and on the music
  // channel as a stream. Idle when the music starts, its buffer goes at once.
  const int song = Add("song.ogg", 7, 30);
  const int effect = Play(song);
  ASSERT_NE(effect, -1);
  Sound()->StopSoundChannel(effect, 0);
  EXPECT_EQ(Impl().GetMemoryUsed(), 30);
  Sound()->PlayMusic(song, 0, false);
  ASSERT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_FALSE(Impl().GetEntry(song)->fLoaded);
  EXPECT_TRUE(m_layer->m_buffers.empty()) << "the buffer is released";
  EXPECT_EQ(Impl().GetMemoryUsed(), 0);

  // Played on an effect channel again, then as music while that channel still plays
  // from the buffer: the buffer stays, once, and is counted once.
  const int again = Play(song);
  ASSERT_NE(again, -1);
  Sound()->StopMusic(0);
  Sound()->PlayMusic(song, 0, false);
  ASSERT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_TRUE(m_layer->Find(Voice(again))->playing) << "the effect channel plays on";
  EXPECT_TRUE(Impl().GetEntry(song)->fLoaded);
  EXPECT_EQ(m_layer->m_buffers.size(), 1u);
  EXPECT_EQ(Impl().GetMemoryUsed(), 30);
  ASSERT_NE(Play(song), -1);
  EXPECT_EQ(m_layer->Count("fslLoadBufferFromFile"), 2) << "no second buffer for one sound";
  EXPECT_EQ(Impl().GetMemoryUsed(), 30);

  // Unloading it stops every channel that plays it, the music channel too.
  EXPECT_TRUE(Sound()->UnloadSound(song));
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  EXPECT_EQ(Sound()->GetChannelOfSound(song), -1);
  EXPECT_EQ(Impl().GetEntry(song)->iPlaying, 0);
  EXPECT_TRUE(m_layer->m_buffers.empty());
  EXPECT_TRUE(m_layer->m_sounds.empty());
  EXPECT_EQ(Impl().GetMemoryUsed(), 0);
}

TEST_F(SoundSystemTest, AMissingSoundFileIsNamedInOneLineHoweverOftenItIsPlayed) {
  const int id = Sound()->RegisterSound(cString(u"nowhere.wav"), cString(), 4, 0, 0, false);
  cDebugOutputCapture capture;
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(Play(id), -1);
  const std::string log = capture.GetText();
  const std::string line = "Could not read file nowhere.wav\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

TEST_F(SoundSystemTest, EffectsTakeTheLowestFreeChannelWithPanAndVolume) {
  const int click = Add("click.wav", 4), hum = Add("hum.wav", 6);
  Sound()->SetSoundVolume(0.5f);
  EXPECT_EQ(Play(click, 0.0f, 0.8f), 0);
  EXPECT_EQ(Play(hum, 1.5f, std::nanf("")), 1);
  const NullFreeSLBackend::Sound* first = m_layer->Find(Voice(0));
  const NullFreeSLBackend::Sound* second = m_layer->Find(Voice(1));
  EXPECT_TRUE(first->playing);
  EXPECT_TRUE(first->relative);
  EXPECT_FLOAT_EQ(first->position[0], -1.0f);
  EXPECT_FLOAT_EQ(first->position[2], 1.0f);
  EXPECT_FLOAT_EQ(first->gain, 0.4f);
  EXPECT_FALSE(first->looping);
  EXPECT_FLOAT_EQ(second->position[0], 1.0f) << "pan 1.5 counts as 1";
  EXPECT_FLOAT_EQ(second->gain, 0.0f) << "NaN volume counts as 0";
  EXPECT_TRUE(second->looping) << "kind 6 loops";
  EXPECT_FLOAT_EQ(Sound()->GetChannelVolume(0), 0.8f);
  EXPECT_FLOAT_EQ(Sound()->GetChannelPan(0), 0.0f);
  EXPECT_FLOAT_EQ(Sound()->GetChannelPan(5), 0.5f);
  EXPECT_FLOAT_EQ(Sound()->GetChannelVolume(5), 0.0f);
  EXPECT_TRUE(Sound()->IsSoundPlaying(hum));
  EXPECT_EQ(Sound()->GetChannelOfSound(hum), 1);

  // A kind-2 sound frees its channel at the first update after its end; kind 6 plays on.
  m_layer->Finish(Voice(0));
  EXPECT_TRUE(Impl().GetChannel(0)->used);
  Sound()->Update();
  EXPECT_FALSE(Impl().GetChannel(0)->used);
  EXPECT_TRUE(Impl().GetChannel(1)->used);
  EXPECT_EQ(Impl().GetEntry(click)->iPlaying, 0);
  EXPECT_EQ(Play(click), 0) << "the lowest free channel again";
}

TEST_F(SoundSystemTest, ChannelOperationsOutsideTheTableAndSetSoundVolume) {
  const int click = Add("click.wav", 4);
  ASSERT_EQ(Play(click), 0);
  const size_t calls = m_layer->m_calls.size();
  for (int channel : {-1, 32, 99, -7}) {
    Sound()->StopSoundChannel(channel, 0);
    Sound()->StopChannel(channel, 100);
    Sound()->SetChannelVolume(channel, 0.3f);
    Sound()->SetChannelPan(channel, 0.3f);
    Sound()->PauseChannel(channel);
    Sound()->ResumeChannel(channel);
  }
  EXPECT_EQ(m_layer->m_calls.size(), calls);
  EXPECT_TRUE(Impl().GetChannel(0)->used);
  Sound()->SetSoundVolume(2.0f);
  EXPECT_FLOAT_EQ(Sound()->GetSoundVolume(), 1.0f);
  Sound()->SetChannelVolume(0, 0.25f);
  EXPECT_FLOAT_EQ(m_layer->Find(Voice(0))->gain, 0.25f);
  Sound()->SetSoundVolume(0.5f);
  EXPECT_FLOAT_EQ(m_layer->Find(Voice(0))->gain, 0.125f);
  Sound()->PauseChannel(0);
  EXPECT_TRUE(m_layer->Find(Voice(0))->paused);
  Sound()->ResumeChannel(0);
  EXPECT_FALSE(m_layer->Find(Voice(0))->paused);
  Sound()->StopAllChannels();
  EXPECT_FALSE(Impl().GetChannel(0)->used);
}

TEST_F(SoundSystemTest, RequestsAreRefusedWhenRepeatedWithin5msAllBusyOrInactive) {
  const int a = Add("a.wav", 4), b = Add("b.wav", 4), music = Add("m.ogg", 0);
  soundtest::SoundWorld::Advance(10);
  EXPECT_EQ(Sound()->PlaySound(a, Params()), 0);
  soundtest::SoundWorld::Advance(4);
  EXPECT_EQ(Sound()->PlaySound(a, Params()), -1) << "4 ms later";
  soundtest::SoundWorld::Advance(1);
  EXPECT_EQ(Sound()->PlaySound(a, Params()), 1) << "5 ms later";
  EXPECT_EQ(Sound()->PlaySound(b, Params()), 2) << "another sound at once";
  EXPECT_EQ(Sound()->PlaySound(a, Params()), 3) << "another sound in between";
  for (int i = 4; i < 32; ++i) ASSERT_EQ(Play(i % 2 ? a : b), i);
  const int playsA = Impl().GetEntry(a)->iPlaying, playsB = Impl().GetEntry(b)->iPlaying;
  EXPECT_EQ(Play(a), -1) << "all 32 busy";
  EXPECT_EQ(Play(b), -1);
  EXPECT_EQ(Impl().GetEntry(a)->iPlaying, playsA);
  EXPECT_EQ(Impl().GetEntry(b)->iPlaying, playsB);

  Sound()->StopAllChannels();
  Sound()->SetApplicationActive(false);
  EXPECT_EQ(Play(a), -1);
  EXPECT_EQ(Sound()->PlaySound(music, Params()), -1);
  EXPECT_FALSE(Sound()->IsMusicPlaying()) << "music is refused too";
  Sound()->SetApplicationActive(true);
  EXPECT_EQ(Play(a), 0);
}

TEST_F(SoundSystemTest, AMusicFadeFallsLinearlyAndTheQueuedTrackStartsAtTheNextUpdate) {
  const int first = Add("first.ogg", 0), second = Add("second.ogg", 0);
  Sound()->SetMusicVolume(0.8f);
  cDebugOutputCapture capture;
  Sound()->PlayMusic(first, 0, true);
  EXPECT_TRUE(capture.Contains("\tPlaying music first.ogg\n"));
  const FSLsound old = MusicVoice();
  EXPECT_EQ(m_layer->Find(old)->stream, "first.ogg");
  EXPECT_TRUE(m_layer->Find(old)->looping);
  EXPECT_FLOAT_EQ(m_layer->Find(old)->gain, 0.8f);
  EXPECT_EQ(Sound()->PlayMusic(first, 2000, false), -1);
  EXPECT_EQ(MusicVoice(), old) << "the same track is not restarted";
  EXPECT_FALSE(Impl().GetMusicChannel().fading);

  Sound()->PlayMusic(second, 2000, false);
  EXPECT_EQ(Impl().GetQueuedMusic(), second);
  soundtest::SoundWorld::Advance(1000);
  Sound()->Update();
  EXPECT_NEAR(m_layer->Find(old)->gain, 0.4f, 1e-4) << "half way: half the music volume";
  EXPECT_TRUE(Sound()->IsMusicPlaying()) << "true while it fades";
  xGetGameClock().Pause();
  soundtest::SoundWorld::Advance(5000);
  Sound()->Update();
  EXPECT_NEAR(m_layer->Find(old)->gain, 0.4f, 1e-4) << "the paused clock holds the fade";
  xGetGameClock().Resume();
  soundtest::SoundWorld::Advance(1000);
  Sound()->Update();
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  EXPECT_EQ(m_layer->Find(old), nullptr);
  Sound()->Update();
  EXPECT_TRUE(Sound()->IsMusicPlaying());
  EXPECT_EQ(Impl().GetMusicChannel().idSound, second);
  EXPECT_FLOAT_EQ(m_layer->Find(MusicVoice())->gain, 0.8f);

  // Without looping the track ends by itself.
  capture.Clear();
  m_layer->Finish(MusicVoice());
  Sound()->Update();
  EXPECT_TRUE(capture.Contains("\tMusic finished playing\n"));
  EXPECT_FALSE(Sound()->IsMusicPlaying());
}

TEST_F(SoundSystemTest, StopsWithAndWithoutFadeAndNegativeFadesEnd) {
  const int first = Add("first.ogg", 0), second = Add("second.ogg", 0);
  // A stop with a fade during a fade empties the queue.
  Sound()->PlayMusic(first, 0, false);
  Sound()->PlayMusic(second, 1000, false);
  Sound()->StopMusic(500);
  EXPECT_EQ(Impl().GetQueuedMusic(), -1);
  soundtest::SoundWorld::Advance(500);
  Sound()->Update();
  Sound()->Update();
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  // A stop without fade leaves the queued track, which starts at the next update.
  Sound()->PlayMusic(first, 0, false);
  Sound()->PlayMusic(second, 1000, false);
  Sound()->StopMusic(0);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  Sound()->Update();
  EXPECT_EQ(Impl().GetMusicChannel().idSound, second);
  // A fade below 0 (a script's StopMusic(-1), or data) counts as 0.
  Sound()->PlayMusic(first, -5, false);
  EXPECT_EQ(Impl().GetMusicChannel().idSound, first) << "switched at once";
  Sound()->StopMusic(-1);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  const int click = Add("click.wav", 4);
  ASSERT_EQ(Play(click), 0);
  Sound()->StopSoundChannel(0, -1);
  EXPECT_FALSE(Impl().GetChannel(0)->used);
  // StopSound of a music sound stops whatever music plays, at once.
  Sound()->PlayMusic(first, 0, false);
  Sound()->StopSound(second, 3000);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  // An effect faded out is freed when the fade is over; half way, half the gain.
  ASSERT_EQ(Play(click, 0.5f, 0.5f), 0);
  Sound()->StopSoundChannel(0, 500);
  soundtest::SoundWorld::Advance(250);
  Sound()->Update();
  EXPECT_NEAR(m_layer->Find(Voice(0))->gain, 0.25f, 1e-4);
  soundtest::SoundWorld::Advance(250);
  Sound()->Update();
  EXPECT_FALSE(Impl().GetChannel(0)->used);
}

// A request queued behind a fade that fails when its channel is free stays queued and is
// tried at every update; it starts once its file appears. A missing file costs a look-up a
// try and is named once.
TEST_F(SoundSystemTest, AQueuedRequestThatFailsStaysQueuedAndStartsOnceItsFileAppears) {
  struct Case {
    const char* what;
    int kind;
    int (SoundSystem::*play)(int, int, bool);
    bool (SoundSystem::*playing)() const;
    int (SoundSystemImpl::*queued)() const;
    const SoundChannel& (SoundSystemImpl::*channel)() const;
  } cases[] = {
      {"music", 0, &SoundSystem::PlayMusic, &SoundSystem::IsMusicPlaying,
       &SoundSystemImpl::GetQueuedMusic, &SoundSystemImpl::GetMusicChannel},
      {"atmosphere", 1, &SoundSystem::PlayAtmosphere, &SoundSystem::IsAtmospherePlaying,
       &SoundSystemImpl::GetQueuedAtmosphere, &SoundSystemImpl::GetAtmosphereChannel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.what;
    const int first = Add(name + "-first.ogg", c.kind), second = Add(name + "-second.ogg", c.kind);
    std::remove(Work(name + "-second.ogg").c_str());
    (Sound()->*c.play)(first, 0, false);
    (Sound()->*c.play)(second, 100, false);
    EXPECT_EQ((Impl().*c.queued)(), second);
    cDebugOutputCapture capture;
    soundtest::SoundWorld::Advance(100);
    for (int i = 0; i < 10; ++i) Sound()->Update();
    EXPECT_FALSE((Sound()->*c.playing)());
    EXPECT_EQ((Impl().*c.queued)(), second) << "still queued";
    filetest::WriteFile(Work(name + "-second.ogg"), "OggS");  // the file appears
    Sound()->Update();
    EXPECT_TRUE((Sound()->*c.playing)());
    EXPECT_EQ(((Impl().*c.channel)()).idSound, second);
    EXPECT_EQ((Impl().*c.queued)(), -1);
    const std::string log = capture.GetText();
    const std::string line = "Could not read file " + name + "-second.ogg\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "once, not at every update";
  }
}

// A music file that is there but cannot be streamed is tried at each request and, queued,
// at every update; what would be refused the same way is not opened again (each opening
// may read up to its bound), and it is named once. Mounting a pack that holds the file,
// it plays.
TEST_F(SoundSystemTest, MusicThatCannotBeStreamedIsTriedAgainOnceAPackMayHoldIt) {
  const int first = Add("first.ogg", 0), broken = Add("Music/theme.ogg", 0);
  m_layer->m_streamSucceeds = false;
  for (int i = 0; i < 10; ++i) {
    soundtest::SoundWorld::Advance(50);
    EXPECT_EQ(Sound()->PlaySound(broken, Params()), -1);
    Sound()->Update();
  }
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  EXPECT_EQ(m_layer->Count("fslStreamSound Music/theme.ogg"), 1);
  // Queued behind another track, it waits and is not opened again either.
  m_layer->m_streamSucceeds = true;
  Sound()->PlayMusic(first, 0, false);
  m_layer->m_streamSucceeds = false;
  Sound()->PlayMusic(broken, 100, true);
  soundtest::SoundWorld::Advance(100);
  for (int i = 0; i < 10; ++i) Sound()->Update();
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  EXPECT_EQ(Impl().GetQueuedMusic(), broken);
  EXPECT_EQ(m_layer->Count("fslStreamSound Music/theme.ogg"), 1);
  // A pack that holds the music is mounted: the next update streams it from there.
  filetest::WriteZip(Work("Patch.zip"), {{"Music/theme.ogg", "OggS"}});
  ASSERT_TRUE(
      cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Patch.zip").c_str()), false));
  m_layer->m_streamSucceeds = true;
  Sound()->Update();
  EXPECT_EQ(Impl().GetMusicChannel().idSound, broken);
  EXPECT_EQ(Impl().GetQueuedMusic(), -1);
  EXPECT_EQ(m_layer->Count("fslStreamSound Music/theme.ogg"), 2);
  const std::string log = Log(), line = "Music file Music/theme.ogg could not be streamed";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  // Requested when the file is missing, then again once a pack brings it: it plays.
  Sound()->StopMusic(0);
  const int later = Sound()->RegisterSound(cString(u"Music/later.ogg"), cString(), 0, 0, 0, false);
  Sound()->PlayMusic(later, 0, false);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
  filetest::WriteZip(Work("Later.zip"), {{"Music/later.ogg", "OggS"}});
  ASSERT_TRUE(
      cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Later.zip").c_str()), false));
  Sound()->PlayMusic(later, 0, false);
  EXPECT_EQ(Impl().GetMusicChannel().idSound, later);
}

// A sound file that is there and cannot be decoded is not read again at each play while it
// stays as it was; replaced by a file of another length, it is.
TEST_F(SoundSystemTest, AnEffectThatCannotBeDecodedIsNotReadAgainUntilItsFileChanges) {
  const int broken = Add("broken.wav", 4, 2);
  m_layer->m_loadSucceeds = false;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Play(broken), -1);
  EXPECT_EQ(m_layer->Count("fslLoadBufferFromFile"), 1);
  m_layer->m_loadSucceeds = true;
  EXPECT_EQ(Play(broken), -1) << "the same file";
  Add("broken.wav", 4, 3);
  EXPECT_NE(Play(Sound()->FindSound(cString(u"broken.wav"))), -1);
}

TEST_F(SoundSystemTest, TheAtmosphereLoopsAtTheEffectVolume) {
  const int wind = Add("wind.wav", 1), rain = Add("rain.wav", 1);
  Sound()->SetSoundVolume(0.6f);
  EXPECT_EQ(Sound()->PlayAtmosphere(wind, 0, false), -1);
  const NullFreeSLBackend::Sound* voice = m_layer->Find(Impl().GetAtmosphereChannel().sound);
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(voice->looping);
  EXPECT_TRUE(voice->relative);
  EXPECT_FLOAT_EQ(voice->gain, 0.6f);
  Sound()->SetSoundVolume(0.3f);
  EXPECT_FLOAT_EQ(voice->gain, 0.3f);
  // Through a play request of kind 1; a cross-fade queues the next one.
  Sound()->PlayAtmosphere(rain, 400, true);
  EXPECT_EQ(Impl().GetQueuedAtmosphere(), rain);
  soundtest::SoundWorld::Advance(400);
  Sound()->Update();
  Sound()->Update();
  EXPECT_EQ(Impl().GetAtmosphereChannel().idSound, rain);
  Sound()->StopAtmosphere(0);
  EXPECT_FALSE(Sound()->IsAtmospherePlaying());
  EXPECT_EQ(Play(wind), -1);
  EXPECT_TRUE(Sound()->IsAtmospherePlaying());
}

TEST_F(SoundSystemTest, PauseAllAndResumeAllLeaveTheMusicChannelFree) {
  const int music = Add("m.ogg", 0), click = Add("click.wav", 4), wind = Add("wind.wav", 1);
  Sound()->PlayMusic(music, 0, true);
  ASSERT_EQ(Play(click), 0);
  Sound()->PlayAtmosphere(wind, 0, true);
  Sound()->PauseAll();
  EXPECT_TRUE(m_layer->Find(Voice(0))->paused);
  EXPECT_TRUE(m_layer->Find(MusicVoice())->paused);
  EXPECT_FALSE(m_layer->Find(Impl().GetAtmosphereChannel().sound)->paused);
  Sound()->ResumeAll();
  EXPECT_FALSE(m_layer->Find(Voice(0))->paused);
  EXPECT_TRUE(m_layer->Find(Voice(0))->playing);
  EXPECT_FALSE(Sound()->IsMusicPlaying());
}

TEST_F(SoundSystemTest, ListenerAndPlacementNeedPositionalSound) {
  Sound()->SetListenerPosition(1, 2, 3);
  Sound()->SetListenerOrientation(1, 0, 0, 0, 1, 0);
  EXPECT_EQ(m_layer->Count("fslSetListener"), 0);
  Sound()->SetOption(1, 1);
  Sound()->SetListenerPosition(1, 2, 3);
  Sound()->SetListenerVelocity(0, 0, 1);
  Sound()->SetListenerOrientation(1, 0, 0, 0, 1, 0);
  EXPECT_EQ(m_layer->Count("fslSetListenerPosition 1 2 3"), 1);
  EXPECT_EQ(m_layer->Count("fslSetListenerVelocity 0 0 1"), 1);
  EXPECT_EQ(m_layer->Count("fslSetListenerOrientation 1 0 0 0 1 0"), 1);
  const int placed = Sound()->RegisterSound(cString(u"p.wav"), cString(), 4, 0, 0, true);
  filetest::WriteFile(Work("p.wav"), "x");
  ASSERT_EQ(Play(placed), 0);
  EXPECT_FALSE(m_layer->Find(Voice(0))->relative);
  Sound()->SetChannelPosition(0, 1, 2, 3);
  EXPECT_FLOAT_EQ(m_layer->Find(Voice(0))->position[2], 4.0f);
}

}  // namespace
