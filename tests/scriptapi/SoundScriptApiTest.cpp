// The sound family from Lua, over the sound system on the audio layer's null backend
// and sound assets declared in the test's folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

extern "C" {
#include <lua.h>
}

#include "audio/SoundSystem.h"
#include "compat/freesl/FreeSL.h"
#include "compat/freesl/FreeSLBackend.h"
#include "compat/freesl/null/NullFreeSLBackend.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Timer.h"
#include "render2d/AssetSystem.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/script/LuaTestSupport.h"
#include "tools/SoundWriter.h"

namespace {

uint32_t g_now = 1000;

class SoundScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    cArchiveSystem::Shutdown();
    cTimer::SetSystemTimeSource([] { return g_now; });
    xGetGameClock().Start();
    m_layer = &plat::InstallNullFreeSLBackend();
    SoundSystem::Destroy();
    SoundSystem::GetInstance()->Init(1024, 32, 16384, 0);
    WriteFile("click.wav", "click");
    WriteFile("theme.ogg", "theme");
    WriteFile("Assets/Index.xml",
              "<Assets><Sound tag=\"click\" file=\"click.wav\" type=\"interface\"/>"
              "<Sound tag=\"theme\" file=\"theme.ogg\" type=\"music\"/>"
              "<Bitmap tag=\"pic\">pic.png</Bitmap></Assets>");
    xResetAssetSystem();
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    OpenLuabindOnState(m_L);
    RegisterSoundScriptApi(m_L);
    Advance(10);  // past the repeat guard's start (sound 0 at time 0)
  }
  void TearDown() override {
    xShutdownAssetSystem();
    SoundSystem::Destroy();
    plat::InstallNullFreeSLBackend();
    cTimer::SetSystemTimeSource(nullptr);
    cArchiveSystem::Shutdown();
    LuaHostTest::TearDown();
  }
  // Moves the game clock on and runs the sound system's update.
  static void Advance(int ms) {
    g_now += uint32_t(ms);
    xGetGameClock().Update();
    SoundSystem::GetInstance()->Update();
  }
  double Number(const std::string& expression) {
    Run("value__ = " + expression);
    lua_getglobal(m_L, "value__");
    const double value = lua_tonumber(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }
  bool Truth(const std::string& expression) {
    Run("value__ = (" + expression + ") and true or false");
    lua_getglobal(m_L, "value__");
    const bool value = lua_toboolean(m_L, -1);
    lua_pop(m_L, 1);
    return value;
  }
  SoundSystem* Sounds() { return SoundSystem::GetInstance(); }
  plat::NullFreeSLBackend* m_layer = nullptr;
};

TEST_F(SoundScriptApiTest, TheTableAndTheGlobals) {
  EXPECT_TRUE(Truth("rawequal(PlaySound, Sound.PlaySound)"));
  for (const char* name :
       {"PlaySound", "FadeInSound", "FadeInLoopSound", "LoadSound", "UnloadSound",
        "StopSoundChannel", "FadeOutSoundChannel", "StopMusic", "IsMusicPlaying",
        "SetChannelVolume", "GetChannelVolume", "SetChannelPan", "GetChannelPan"})
    EXPECT_TRUE(Truth(std::string("type(Sound.") + name + ") == 'function'")) << name;
  for (const char* name : {"PlayUserSound", "LoadSound", "UnloadSound"})
    EXPECT_TRUE(Truth(std::string("type(") + name + ") == 'function'")) << name;
}

TEST_F(SoundScriptApiTest, SoundsPlayByAssetNameOnChannels) {
  EXPECT_EQ(Number("PlaySound('click')"), 0);
  EXPECT_EQ(Number("PlaySound('nothing')"), -1);
  Advance(10);
  EXPECT_EQ(Number("PlayUserSound('click', 3)"), 1);
  EXPECT_EQ(Number("PlayUserSound('nothing', 3)"), -1);
  // A name of another kind: reported by the lookup, and no sound is touched.
  const size_t calls = m_layer->m_calls.size();
  EXPECT_EQ(Number("Sound.PlaySound('pic')"), -1);
  Run("LoadSound('pic') UnloadSound('nothing') Sound.LoadSound('nothing')");
  EXPECT_EQ(m_layer->m_calls.size(), calls);
  EXPECT_TRUE(m_capture->Contains("Tried to get an asset of the wrong type"));

  Run("Sound.SetChannelVolume(1, 0.25) Sound.SetChannelPan(1, 0)");
  EXPECT_FLOAT_EQ(float(Number("Sound.GetChannelVolume(1)")), 0.25f);
  EXPECT_FLOAT_EQ(float(Number("Sound.GetChannelPan(1)")), 0.0f);
  EXPECT_FLOAT_EQ(float(Number("Sound.GetChannelPan(7)")), 0.5f) << "a free channel";
  EXPECT_FLOAT_EQ(float(Number("Sound.GetChannelVolume(7)")), 0.0f);
  Run("Sound.StopSoundChannel(-1) Sound.StopSoundChannel(99) Sound.FadeOutSoundChannel(40, 5)");
  EXPECT_TRUE(Sounds()->GetImpl().GetChannel(0)->used);
  Run("Sound.FadeOutSoundChannel(0, 500)");
  Advance(499);
  EXPECT_TRUE(Sounds()->GetImpl().GetChannel(0)->used);
  Advance(1);
  EXPECT_FALSE(Sounds()->GetImpl().GetChannel(0)->used) << "freed 500 ms later";
  Run("Sound.StopSoundChannel(1)");
  EXPECT_FALSE(Sounds()->GetImpl().GetChannel(1)->used);

  Run("UnloadSound('click')");
  EXPECT_FALSE(Sounds()->GetImpl().GetEntry(0)->fLoaded);
  Run("Sound.LoadSound('click')");
  EXPECT_TRUE(Sounds()->GetImpl().GetEntry(0)->fLoaded);
}

TEST_F(SoundScriptApiTest, ChannelNumbersBeyondTheIntegerRangeStopNothing) {
  for (int channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(Number("PlaySound('click')"), channel);
    Advance(10);
  }
  // 4294967299 is 2^32 + 3 and NaN has no integer: neither may reach channel 3 or 0.
  for (const char* channel :
       {"4294967299", "0/0", "2^31", "-2^31 - 1", "2^53", "1e308", "-1e308", "1/0", "-1/0"}) {
    Run(std::string("ok, message = pcall(Sound.StopSoundChannel, ") + channel + ")");
    EXPECT_FALSE(Truth("ok")) << channel << ": a script error";
    EXPECT_NE(GlobalText("message").find("No matching overload"), std::string::npos) << channel;
    Run(std::string("ok = pcall(Sound.FadeOutSoundChannel, 2, ") + channel + ")");
    EXPECT_FALSE(Truth("ok")) << channel;
  }
  for (int channel = 0; channel < 4; ++channel)
    EXPECT_TRUE(Sounds()->GetImpl().GetChannel(channel)->used) << channel;
  // The extremes of the range itself are numbers of no channel: ignored.
  Run("Sound.StopSoundChannel(2^31 - 1) Sound.StopSoundChannel(-2^31)");
  for (int channel = 0; channel < 4; ++channel)
    EXPECT_TRUE(Sounds()->GetImpl().GetChannel(channel)->used) << channel;
  Run("Sound.StopSoundChannel(3.75)");
  EXPECT_FALSE(Sounds()->GetImpl().GetChannel(3)->used) << "a fraction is cut toward zero";
}

TEST_F(SoundScriptApiTest, MusicFadesAndStops) {
  EXPECT_EQ(Number("Sound.FadeInLoopSound('theme', 0)"), -1);
  EXPECT_TRUE(Truth("Sound.IsMusicPlaying()"));
  EXPECT_TRUE(m_layer->Find(Sounds()->GetImpl().GetMusicChannel().sound)->looping);
  Run("Sound.StopMusic(1000)");
  Advance(999);
  EXPECT_TRUE(Truth("Sound.IsMusicPlaying()")) << "true while it fades";
  Advance(1);
  EXPECT_FALSE(Truth("Sound.IsMusicPlaying()"));
  Run("Sound.FadeInSound('theme', 0)");
  EXPECT_FALSE(m_layer->Find(Sounds()->GetImpl().GetMusicChannel().sound)->looping);
  Run("Sound.StopMusic()");
  EXPECT_FALSE(Truth("Sound.IsMusicPlaying()")) << "at once";
  // A negative fade (the unsigned argument takes -1 as it comes) ends at once too.
  Run("Sound.FadeInSound('theme', 0) Sound.StopMusic(-1)");
  EXPECT_FALSE(Truth("Sound.IsMusicPlaying()"));
}

TEST_F(SoundScriptApiTest, ScriptErrorsAndNamesKeptPastTheirAssetsAreHarmless) {
  // Wrong arguments are script errors, caught by the caller's protected call.
  Run("ok1 = pcall(Sound.PlaySound) ok2 = pcall(Sound.SetChannelVolume, 'x', {})");
  EXPECT_FALSE(Truth("ok1"));
  EXPECT_FALSE(Truth("ok2"));
  // Scripts hold names and channel numbers only: after the assets are gone, a name finds
  // nothing and a channel number reaches only the sound system's own table.
  Run("keep = 'click' channel = PlaySound(keep)");
  xResetAssetSystem();
  EXPECT_EQ(Number("PlaySound(keep)"), -1);
  Run("Sound.SetChannelVolume(channel, 1) Sound.StopSoundChannel(channel)");
  EXPECT_EQ(Sounds()->GetChannelOfSound(0), -1) << "the asset's sound went with it";
  SoundSystem::Destroy();
  SoundSystem::GetInstance()->Init(16, 32, 100, 0);
  EXPECT_EQ(Number("PlaySound(keep)"), -1);
  Run("Sound.StopSoundChannel(channel) Sound.StopMusic()");
}

// A long sound played from a script is read while it plays (on OpenAL Soft through a
// loopback device, with the library's decoding thread), and a script that unloads it while
// it is being read, then plays it again, gets it whole.
TEST_F(SoundScriptApiTest, ALongSoundPlaysFromAScriptWhileItIsReadAndUnloadsMidway) {
  SoundSystem::Destroy();
  plat::InstallLoopbackFreeSLBackend(44100);
  SoundSystem::GetInstance()->Init(1024, 32, 16384, 0);
  soundtools::Samples wind;
  wind.channels = 2;
  for (int i = 0; i < 60 * wind.rate; ++i) {
    const int16_t value = soundtools::ToSample(0.3 * std::sin(i * 0.05) * std::sin(i * 1e-4));
    wind.values.insert(wind.values.end(), {value, value});
  }
  const std::vector<uint8_t> ogg = soundtools::MakeOgg(wind, 0.1f);
  WriteFile("wind.ogg", std::string(ogg.begin(), ogg.end()));
  WriteFile("Assets/Long.xml",
            "<Assets><Sound tag=\"wind\" file=\"wind.ogg\" type=\"voice\"/></Assets>");
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Long.xml")));
  const int id = Sounds()->FindSound(cString(u"wind.ogg"));
  ASSERT_GE(id, 0);
  EXPECT_EQ(Number("PlaySound('wind')"), 0);
  EXPECT_NE(fslGetBufferState(Sounds()->GetImpl().GetEntry(id)->buffer), FSL_BUFFER_WHOLE);
  Run("UnloadSound('wind')");
  EXPECT_FALSE(Sounds()->GetImpl().GetEntry(id)->fLoaded);
  EXPECT_EQ(Sounds()->GetImpl().GetFillingCount(), 0);
  Advance(10);
  EXPECT_EQ(Number("PlaySound('wind')"), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (Sounds()->GetImpl().GetFillingCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    Advance(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Sounds()->GetImpl().GetSampleBytesHeld(), int64_t(wind.values.size() * 2));
  EXPECT_TRUE(Truth("Sound.GetChannelVolume(0) == 1")) << "still playing";
}

}  // namespace
