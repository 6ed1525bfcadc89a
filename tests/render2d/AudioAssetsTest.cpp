// The sound asset kinds over the sound system on the audio layer's null backend: what
// each kind asks of the sound system on play, fade-in, user play, stop and volume, the
// play-by-name function, and assets made and deleted again and again.

#include <gtest/gtest.h>

#include "render2d/AudioAssets.h"
#include "tests/render2d/AssetTestSupport.h"

namespace {

using assettest::Index;

// Gives each test one index with a sound of every type it plays, a project, a bitmap and a user
// sound, on a clock that moves only through Advance. The sound files and the index are written
// before the index is added.
class AudioAssetsTest : public assettest::AssetFixture {
 protected:
  void SetUp() override {
    AssetFixture::SetUp();
    Write("Sounds/click.wav", "click");
    Write("Sounds/theme.ogg", "theme");
    Write("Sounds/wind.wav", "wind");
    // "stream" names no fade, which makes its stop immediate, and "a/b" carries a slash so that
    // play by name has to tell it from a project and its event.
    Write("Assets/Index.xml",
          Index("<Sound tag=\"click\" file=\"Sounds/click.wav\" type=\"interface\" fade=\"300\"/>"
                "<Sound tag=\"theme\" file=\"Sounds/theme.ogg\" type=\"music\" fade=\"1500\"/>"
                "<Sound tag=\"stream\" file=\"Sounds/theme.ogg\" type=\"streamed_music\"/>"
                "<Sound tag=\"wind\" file=\"Sounds/wind.wav\" type=\"atmosphere\" fade=\"200\"/>"
                "<Sound tag=\"a/b\" file=\"Sounds/click.wav\" type=\"voice\"/>"
                "<SoundProject tag=\"proj\" file=\"x.proj\"/>"
                "<Bitmap tag=\"pic\">pic.png</Bitmap>"
                "<UserSound tag=\"user\" callback=\"say\" data=\"12\"/>"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    Advance();
  }
  AssetSound* Get(const char16_t* name) { return Assets()->GetAsset<AssetSound>(cString(name)); }
  SoundSystemImpl& Impl() { return m_sounds.GetImpl(); }
  // Past the sound system's repeat guard.
  static void Advance() {
    // Static, so that a lambda without captures can read it and time keeps rising from one test to
    // the next.
    static uint32_t now = 1000;
    now += 10;
    cTimer::SetSystemTimeSource([]() { return now; });
    // The game clock takes the new time only when updated.
    xGetGameClock().Update();
  }
  // The timer gets its own clock back last, so the asset shutdown still runs on the test's time.
  void TearDown() override {
    AssetFixture::TearDown();
    cTimer::SetSystemTimeSource(nullptr);
  }
};

TEST_F(AudioAssetsTest, EachTypeGoesWhereItsKindPlays) {
  AssetSound* click = Get(u"click");
  EXPECT_FALSE(click->IsLoaded());
  EXPECT_EQ(click->Play(), 0) << "loaded on demand, played on the first channel";
  EXPECT_TRUE(click->IsLoaded());
  EXPECT_EQ(click->Acquire(), -1) << "no bank sound";
  click->Unload();
  EXPECT_FALSE(click->IsLoaded());
  EXPECT_FALSE(m_sounds.IsSoundPlaying(click->GetSoundId())) << "unloading stopped it";
  // Without this step the repeat guard would refuse the same sound a second time.
  Advance();
  EXPECT_EQ(click->Play(), 0) << "loaded again";
  EXPECT_TRUE(click->IsLoaded());

  // Music with the sound's fade: the second track waits for the first one's fade.
  AssetSound* theme = Get(u"theme");
  AssetSound* stream = Get(u"stream");
  // Music takes no effect channel, so -1 is no failure here; the music channel's sound id shows
  // that it plays.
  EXPECT_EQ(stream->FadeIn(-1, 0, true), -1);
  EXPECT_EQ(Impl().GetMusicChannel().idSound, stream->GetSoundId());
  EXPECT_EQ(theme->Play(), -1);
  EXPECT_EQ(Impl().GetQueuedMusic(), theme->GetSoundId());
  // The 1500 ms come from "theme", the track waiting to start, as "stream" declares no fade.
  EXPECT_EQ(Impl().GetMusicChannel().fadeTime, 1500);
  // Play of streamed music goes to an effect channel, whole.
  Advance();
  // Channel 0 is still held by the click played above, so the stream gets channel 1.
  EXPECT_EQ(stream->Play(), 1);
  EXPECT_EQ(m_layer->m_loadedFormats.back(), "ogg");

  AssetSound* wind = Get(u"wind");
  EXPECT_EQ(wind->Play(), -1);
  EXPECT_TRUE(m_sounds.IsAtmospherePlaying());
  wind->Stop();
  EXPECT_TRUE(Impl().GetAtmosphereChannel().fading) << "stopped with its fade of 200 ms";
  stream->Stop();
  EXPECT_FALSE(m_sounds.IsMusicPlaying()) << "its own fade is 0: stopped at once";
  // Stopping the current track leaves the queue alone: "theme" still waits although no music
  // plays.
  EXPECT_EQ(Impl().GetQueuedMusic(), theme->GetSoundId());
  click->SetVolume(0.25f);
  // The click sits on channel 0, so its volume shows there.
  EXPECT_FLOAT_EQ(m_sounds.GetChannelVolume(0), 0.25f);
  click->Stop();
  EXPECT_TRUE(Impl().GetChannel(0)->fading) << "effects fade with the sound's fade too";
}

TEST_F(AudioAssetsTest, UserPlayAndPlayWithVolume) {
  AssetSound* click = Get(u"click");
  EXPECT_EQ(click->PlayUserSound(-1), 0);
  EXPECT_EQ(click->PlayUserSound(5), -1) << "the repeat guard: same sound at once";
  Advance();
  // The argument does not pick the channel: 5 lands on channel 1, the next one free after the
  // first play.
  EXPECT_EQ(click->PlayUserSound(5), 1);
  Advance();
  EXPECT_EQ(click->PlayWithVolume(0.5f), 2);
  EXPECT_FLOAT_EQ(m_sounds.GetChannelVolume(2), 0.5f);
  AssetSound* theme = Get(u"theme");
  EXPECT_EQ(theme->PlayWithVolume(0.3f), -1);
  // For music the volume goes to the music channel, and the answer is -1 although the track plays.
  EXPECT_FLOAT_EQ(m_sounds.GetMusicVolume(), 0.3f);
  EXPECT_TRUE(m_sounds.IsMusicPlaying());
}

TEST_F(AudioAssetsTest, PlayByNameTriesProjectsThenTheWholeName) {
  EXPECT_EQ(asset::sound::play(cString(u"click")), 0);
  Advance();
  EXPECT_EQ(asset::sound::play(cString(u"a/b")), 1) << "no project \"a\": the whole name";
  Advance();
  EXPECT_EQ(asset::sound::play(cString(u"proj/click")), -1) << "the project knows no event";
  // The project stays loaded even though the event was not found.
  EXPECT_TRUE(Assets()->GetAsset<AssetSoundProject>(cString(u"proj"))->IsLoaded());
  EXPECT_EQ(asset::sound::play(cString(u"none")), -1);
  cDebugOutputCapture capture;
  // The part before the slash is looked up as a project, and "pic" is a bitmap, hence the report
  // of a wrong type.
  EXPECT_EQ(asset::sound::play(cString(u"pic/x")), -1);
  EXPECT_TRUE(capture.Contains("Tried to get an asset of the wrong type"));
  EXPECT_EQ(asset::sound::play(cString(u"pic")), -1);
}

TEST_F(AudioAssetsTest, UserSoundsCallTheirFunctionAndAnswer0) {
  auto* user = static_cast<AssetUserSound*>(Assets()->FindAsset(cString(u"user")));
  // The answer is 0 with or without a function, so it does not tell whether anything ran.
  EXPECT_EQ(user->Play(), 0) << "nothing to call";
  EXPECT_EQ(user->Acquire(), 0);
  std::vector<int> seen;
  Assets()->AddUserFunction(cString(u"say"), [&seen](int32_t data, xUSERASSETCONTEXT* context) {
    seen = {data, context->x, context->y, context->width, context->height, context->flag};
  });
  EXPECT_EQ(user->Play(), 0);
  // The 12 is the declared data. A sound has no place on screen, so position and size are all -1
  // and the flag is 0.
  EXPECT_EQ(seen, (std::vector<int>{12, -1, -1, -1, -1, 0}));
}

TEST_F(AudioAssetsTest, AGroupLoadedAndUnloadedAgainAndAgainStillPlays) {
  // SetUp has already read the first index, so writing over it only adds the group; "click" stays
  // registered.
  Write("Assets/Index.xml", Index("<Group tag=\"Scene\"/>"));
  // The cue shares its file with "click", so unloading the group must drop the cue's registration
  // and keep the other. Anything left behind by a round would pile up over the 2000 rounds.
  Write("Assets/Scene.xml", Index("<Sound tag=\"cue\" file=\"Sounds/click.wav\" precache=\"1\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  for (int cycle = 0; cycle < 2000; ++cycle) {
    ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"Scene")));
    ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"Scene")));
  }
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"Scene")));
  Advance();
  EXPECT_NE(asset::sound::play(cString(u"cue")), -1);
  ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"Scene")));
  EXPECT_EQ(m_sounds.FindSound(cString(u"Sounds/click.wav")), Get(u"click")->GetSoundId())
      << "only the index's own registration is left";
}

}  // namespace
