// Runs the game executable on a copy of the demo data, headless (SDL's offscreen
// driver), as a user would start it, and reads what it left behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "compat/session/Session.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/support/Paths.h"

namespace {

class VantrellRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrell-run-XXXXXX";
    m_root = mkdtemp(pattern);
    m_data = m_root + "/demo";
    const std::string copy =
        "cp -r '" + std::string(vantrelltest::SourceDir()) + "/demo' '" + m_data + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Runs the game in the folder; answers its exit code. The environment text is put
  // before the command (NAME=value ...).
  int Run(const std::string& folder, const std::string& arguments, int frames,
          const std::string& environment = "", int screenshotFrame = 3) {
    return RunWith(folder, arguments,
                   environment + " VANTRELL_FRAME_LIMIT=" + std::to_string(frames) +
                       " VANTRELL_SCREENSHOT_FRAME=" + std::to_string(screenshotFrame));
  }
  // The same, ended and photographed at game times (milliseconds past the load) instead
  // of frame counts: for states the game clock reaches, whatever the frame rate.
  int RunForGameTime(const std::string& folder, const std::string& arguments, int limit,
                     const std::string& environment, int screenshotTime) {
    return RunWith(folder, arguments,
                   environment + " VANTRELL_TIME_LIMIT=" + std::to_string(limit) +
                       " VANTRELL_SCREENSHOT_TIME=" + std::to_string(screenshotTime));
  }
  // Keeps the run's peak resident memory in m_peakKilobytes.
  int RunWith(const std::string& folder, const std::string& arguments,
              const std::string& environment) {
    const std::string command = "cd '" + folder + "' && " + environment +
                                " SDL_VIDEODRIVER=offscreen VANTRELL_DOCUMENTS_DIR='" + m_root +
                                "/docs' XDG_CONFIG_HOME='" + m_root + "/config' XDG_RUNTIME_DIR='" +
                                m_root + "' timeout " + std::to_string(apptest::kGameWaitSeconds) +
                                " '" + vantrelltest::GameProgram() + "' " + arguments +
                                " >/dev/null 2>&1";
    const pid_t shell = fork();
    if (shell == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (shell < 0 || wait4(shell, &status, 0, &usage) != shell) return -1;
    // The shell's peak counts the largest of the processes it waited for: the game's.
    m_peakKilobytes = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Windowed (the setting "screen" 1): in full screen a row the adapter lacks gives way
  // to the adapter's default row.
  void StartWindowed() {
    std::filesystem::create_directories(m_root + "/config/Morvane/Vantrell");
    std::ofstream(m_root + "/config/Morvane/Vantrell/settings")
        << "# settings: kind, name, value; one value a line\nnumber \"screen\" 1\n";
  }
  std::string Log() const {
    return apptest::ReadFile(m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
  // The run's screenshot, in the documents folder's "Vantrell/Screenshots".
  std::string Screenshot() const { return m_root + "/docs/Vantrell/Screenshots/Screen001.bmp"; }

  std::string m_root;
  std::string m_data;
  long m_peakKilobytes = 0;
};

using apptest::ExpectInOrder;
using apptest::Position;

uint32_t U32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// A pixel of a 640 x 480 screenshot (rows bottom first, three bytes a pixel, BGR).
std::string Pixel(const std::string& bmp, int x, int y) {
  return bmp.substr(54 + size_t(479 - y) * 1920 + size_t(x) * 3, 3);
}

// Whether a BGR pixel is within 12 of an ARGB colour in every channel.
bool Near(const std::string& bgr, uint32_t argb) {
  const int wanted[3] = {int(argb & 0xFF), int(argb >> 8 & 0xFF), int(argb >> 16 & 0xFF)};
  for (int channel = 0; channel < 3; ++channel)
    if (std::abs(int(uint8_t(bgr[channel])) - wanted[channel]) > 12) return false;
  return true;
}

}  // namespace

TEST_F(VantrellRunTest, StartsInOrderRendersWritesAScreenshotAndEndsWhenTheWindowCloses) {
  StartWindowed();
  ASSERT_EQ(Run(m_data, "-r 640x480", 10), 0);
  const std::string log = Log();
  ASSERT_EQ(log.rfind(std::string(80, '-'), 0), 0u) << "the log starts with its header";
  // The start-up, the load behind the loading screen and the end, in order: the window and
  // the device, the sound system, the start-up script, the network system, what the
  // loading screen is made of and OnStart before the screen; OnStart's table starts with
  // the program path.
  ExpectInOrder(log, {"found assets at",
                      "SetLanguage to English",
                      "Adding string file English_eu/PlatformText.xml",
                      "Caps\r\n",
                      "Vantrell started",
                      "Sound System inited",
                      "Startup.lua running",
                      "Started CommsSystem",
                      "Started SoundSystem",
                      "Begin preload",
                      "preload completed in",
                      std::string("OnStart: ") + vantrelltest::GameProgram() + " -r 640x480",
                      "Begin load",
                      "loading English_eu/Font.xml took",
                      "loading Assets.xml took",
                      " precaching assets took",
                      " loading particles took",
                      "Loading result 0",
                      "OnLoaded: ",
                      "Frame limit 10 reached",
                      "OrinWinProc() - WM_DESTROY",
                      "OnEnd: "});
  // The start-up script's OnStart logs one answer of each platform-service family.
  const size_t onStart = Position(log, "OnStart: ");
  for (const char* answer : {
           "Platform services: GetPlayerName(1) = Gamertag 1",
           "Platform services: FileSystem.FindFiles(\"Assets/Scripts/*.lua\") = Startup.lua",
           "Platform services: profilerOn() = nil",
           "Platform services: check_nand_space() = true",
           "Platform services: RegisterForEvent_SigninChanged(callback) = nil",
           "Platform services: MsgDialogUtility.DisplayError(1) = true",
           "Platform services: Keyboard.GetResult() = No text was entered",
           "Platform services: HasAchievement(\"ACH_DEMO\") = true",
           "Platform services: show_messagebox_ui(\"Demo\", \"Hello\", \"OK\") = -1",
           "Platform services: XboxContentAvailable() = 0",
           "Platform services: FlushStats() = true",
           "Platform services: FindLeaderboard(callback, \"Demo\") = false",
       })
    EXPECT_LT(onStart, Position(log, answer));
  // The frame, tick and draw globals ran with the game time, which never went back.
  const size_t end = Position(log, "OnEnd: ");
  int frames = 0, ticks = 0, draws = 0, last = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + end, "OnEnd: %d frames, %d ticks, %d draws, last frame at %d",
                        &frames, &ticks, &draws, &last),
            4);
  EXPECT_GT(frames, 10);
  EXPECT_GT(draws, 10);
  EXPECT_GT(ticks, 0);
  EXPECT_GT(last, 500) << "the loading screen stays half a second";
  EXPECT_EQ(log.find("the game time went back"), std::string::npos);
  EXPECT_EQ(log.find("Lua Error"), std::string::npos);

  const std::string bmp = apptest::ReadFile(Screenshot());
  ASSERT_EQ(bmp.size(), 54u + 640u * 3u * 480u);
  EXPECT_FALSE(std::filesystem::exists(m_data + "/Screen001.bmp"))
      << "the data folder is left as it was";
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 18), 640u);
  EXPECT_EQ(U32(bmp, 22), 480u);
  // Rows bottom first, three bytes a pixel: the corners are the black of the cleared frame,
  // the middle shows the sky box's model that Startup.lua loads and switches on.
  auto pixel = [&bmp](int x, int y) { return Pixel(bmp, x, y); };
  EXPECT_EQ(pixel(0, 0), std::string(3, '\0'));
  EXPECT_EQ(pixel(639, 479), std::string(3, '\0'));
  // The sky box's model shows above the main menu, whose 400 x 480 panel is centred on
  // the 1024 x 768 layout (here 0.625 of it): its panel colour beside the buttons, the
  // button colour inside "Widgets" (virtual 412..612 x 424..454) and "Quit" (568..598).
  EXPECT_NE(pixel(320, 60), std::string(3, '\0')) << "the sky box draws its model";
  // Startup.lua lights the model: its ambient colour alone gives no red channel above
  // about 120, the key light doubles that on the faces it meets (above the menu's panel).
  int brightestRed = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 640; ++x)
      brightestRed = std::max(brightestRed, int(static_cast<uint8_t>(pixel(x, y)[2])));
  EXPECT_GT(brightestRed, 180) << "the lights of the start-up script reach the model";
  Position(log, "loaded file Beacon_smf");
  const uint32_t panel = 0xFF28405Cu, button = 0xFF3C6E9Eu;
  EXPECT_TRUE(Near(pixel(220, 256), panel)) << "left of the buttons";
  EXPECT_TRUE(Near(pixel(420, 256), panel)) << "right of the buttons";
  EXPECT_TRUE(Near(pixel(265, 274), button)) << "inside Widgets, clear of its text";
  EXPECT_TRUE(Near(pixel(265, 364), button)) << "inside Quit, clear of its text";
  EXPECT_FALSE(Near(pixel(150, 256), panel)) << "outside the panel";
}

// VANTRELL_DEMO=conversation: the start-up script opens the demo conversation after the
// load. Nobody clicks, so the sage's first page types out and waits; closing the window
// closes the screen, which tells the script.
TEST_F(VantrellRunTest, TheDemoConversationOpensTypesItsFirstLinesAndTellsTheScriptItClosed) {
  StartWindowed();
  // The opening takes 400 ms and the bubble 200 ms; the page then types a character
  // each 30 ms and waits for a click.
  ASSERT_EQ(RunForGameTime(m_data, "-r 640x480", 2200, "VANTRELL_DEMO=conversation", 2000), 0);
  const std::string log = Log();
  ExpectInOrder(
      log, {"OnLoaded: ", "Demo conversation: opening Assets/Conversations/Demo.xml",
            "Bubble BM has been loaded!", "Adding string file English_eu/Conversations/Demo.xml",
            "Loading Assets/Portraits/Hero.png", "BitmapCache: added Assets/Bitmaps/ConvSage.png",
            "BitmapCache: added Assets/Bitmaps/ConvHall.png",
            "BitmapCache: added Assets/Bitmaps/ConvHallAlt.png", "Time limit 2200 reached",
            "Demo conversation: closed (true)", "OnEnd: "});
  for (const char* fault :
       {"Lua Error", "Could not load", "couldnt", "refused", "You need to have"})
    EXPECT_EQ(log.find(fault), std::string::npos) << fault;

  // The screen at 0.625 of its 1024 x 768 layout: the bars, the hall and its companion
  // (the window) side by side, the hero on the left, the sage on the right (his beard),
  // and above them the sage's speech bubble with white text typed into it.
  const std::string bmp = apptest::ReadFile(Screenshot());
  ASSERT_EQ(bmp.size(), 54u + 640u * 3u * 480u);
  EXPECT_TRUE(Near(Pixel(bmp, 320, 20), 0xFF101418u)) << "the top bar";
  EXPECT_TRUE(Near(Pixel(bmp, 320, 460), 0xFF101418u)) << "the bottom bar";
  EXPECT_TRUE(Near(Pixel(bmp, 420, 170), 0xFF90C0F0u)) << "the window of the hall's companion";
  EXPECT_TRUE(Near(Pixel(bmp, 110, 290), 0xFF3A5FAFu)) << "the hero's tunic";
  EXPECT_TRUE(Near(Pixel(bmp, 497, 228), 0xFFE8E8E8u)) << "the sage's beard";
  int bubble = 0, text = 0;
  for (int y = 80; y < 130; ++y) {
    for (int x = 180; x < 420; ++x) {
      const std::string bgr = Pixel(bmp, x, y);
      if (Near(bgr, 0xFF23344Cu)) ++bubble;
      if (uint8_t(bgr[0]) > 200 && uint8_t(bgr[1]) > 200 && uint8_t(bgr[2]) > 200) ++text;
    }
  }
  EXPECT_GT(bubble, 5000) << "the speech bubble's fill";
  EXPECT_GT(text, 20) << "typed text";
}

// VANTRELL_DEMO=nis and =cutscene: the start-up script opens the demo scene (its strings,
// asset group and picture come in; its text box is laid out with its font) or the demo
// cut scene (its two slides load); nobody presses a key, so closing the window ends
// either screen, which tells the script once. (A slow build may reach the cut scene's own
// end before the frame limit, so its row does not order the two.)
TEST_F(VantrellRunTest, TheDemoScenesOpenPlayAndTellTheScriptTheyEnded) {
  struct Row {
    const char* demo;
    std::vector<const char*> lines;
  };
  const Row rows[] = {
      {"nis",
       {"Demo scene: opening Demo", "Adding string file English_eu/NIS/Demo_Text.xml",
        "Loading asset group NIS/Demo_Assets", "BitmapCache: added Assets/Bitmaps/NisSky.png",
        "Frame limit 400 reached", "Unloading asset group NIS/Demo_Assets",
        "Demo scene: ended (true)", "OnEnd: "}},
      {"cutscene",
       {"Demo cut scene: opening CutScenes/Demo.xml", "CUTSCENEMENU: opening CutScenes/Demo.xml",
        "BitmapCache: added Assets/Bitmaps/SlideDawn.png",
        "BitmapCache: added Assets/Bitmaps/SlideDusk.png", "Demo cut scene: ended (true)",
        "OnEnd: "}},
  };
  for (const Row& row : rows) {
    StartWindowed();
    ASSERT_EQ(Run(m_data, "-r 640x480", 400, std::string("VANTRELL_DEMO=") + row.demo), 0)
        << row.demo;
    const std::string log = Log();
    {
      SCOPED_TRACE(row.demo);
      std::vector<std::string> lines{"OnLoaded: "};
      lines.insert(lines.end(), row.lines.begin(), row.lines.end());
      ExpectInOrder(log, lines);
    }
    for (const char* fault : {"Lua Error", "Could not load", "refused", "not laid out",
                              "You need to have", "Cutscenes require"})
      EXPECT_EQ(log.find(fault), std::string::npos) << row.demo << ": " << fault;
    const std::string ended =
        row.demo == std::string("nis") ? "Demo scene: ended" : "Demo cut scene: ended";
    EXPECT_EQ(log.find(ended, log.find(ended) + 1), std::string::npos) << row.demo << ": once";
    std::filesystem::remove(m_root + "/docs/Vantrell/Debug Logs/Vantrell.txt");
  }
}

// Without the lines that wait for a click, the rest plays on its own: the sage leaves,
// the screen fades out, the garden replaces the hall in both panels, fades in and the
// scout (a portrait file under Assets/Portraits/) arrives.
TEST_F(VantrellRunTest, TheDemoConversationChangesRunWithoutClicks) {
  const std::string file = m_data + "/Assets/Conversations/Demo.xml";
  std::string kept;
  {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      bool waits = false;
      for (const char* key :
           {"[CONV_SAGE_1]", "[CONV_HERO_1]", "[CONV_HERO_THINK", "[CONV_SAGE_2]"})
        waits = waits || line.find(key) != std::string::npos;
      if (!waits) kept += line + "\n";
    }
  }
  std::ofstream(file, std::ios::trunc) << kept;
  StartWindowed();
  // The opening, the leaving, both fades and the arrival take 2.6 s of game time; the
  // scout's first line then types and waits for a click.
  ASSERT_EQ(RunForGameTime(m_data, "-r 640x480", 5200, "VANTRELL_DEMO=conversation", 5000), 0);
  const std::string log = Log();
  EXPECT_LT(Position(log, "BitmapCache: added Assets\\Portraits\\Scout.png"),
            Position(log, "Demo conversation: closed (true)"));
  EXPECT_EQ(log.find("Lua Error"), std::string::npos);
  const std::string bmp = apptest::ReadFile(Screenshot());
  ASSERT_EQ(bmp.size(), 54u + 640u * 3u * 480u);
  EXPECT_TRUE(Near(Pixel(bmp, 290, 240), 0xFF58A848u)) << "the garden's lawn in the left panel";
  EXPECT_TRUE(Near(Pixel(bmp, 540, 240), 0xFF58A848u)) << "and in the right one";
  EXPECT_FALSE(Near(Pixel(bmp, 420, 170), 0xFF90C0F0u)) << "the hall's window is gone";
  EXPECT_TRUE(Near(Pixel(bmp, 110, 290), 0xFF3A5FAFu)) << "the hero stays";
}

TEST_F(VantrellRunTest, TheDemoPlaysItsMusicIntoTheSilentOutputWithoutASoundCard) {
  // The capture variable picks the layer's silent output, as a machine without a sound
  // card gets, and keeps what it renders.
  const std::string capture = m_root + "/capture.wav";
  ASSERT_EQ(Run(m_data, "", 60, "VANTRELL_SOUND_CAPTURE='" + capture + "'"), 0);
  const std::string log = Log();
  const size_t inited = Position(log, "Sound System inited");
  const size_t music = Position(log, "\tPlaying music Assets/Sounds/theme1.ogg");
  Position(log, "audio warning: writing the sound output to " + capture);
  EXPECT_LT(inited, music);
  EXPECT_LT(music, Position(log, "Sound System shutdown"));
  EXPECT_EQ(log.find("audio error"), std::string::npos);
  EXPECT_EQ(log.find("Lua Error"), std::string::npos);

  // A 16-bit stereo WAV at 44100 Hz whose sizes match its samples. The output starts
  // with the sound system, before the window opens; from the moment the start-up script
  // starts the music, every 10 ms block sounds.
  const std::string wav = apptest::ReadFile(capture);
  ASSERT_GT(wav.size(), 44u + 4410u * 4u) << "at least a tenth of a second";
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(wav, 24), 44100u);
  EXPECT_EQ(U32(wav, 40), wav.size() - 44);
  const size_t frames = (wav.size() - 44) / 4;
  std::vector<bool> sounding;
  for (size_t block = 0; block + 441 <= frames; block += 441) {
    double sum = 0;
    for (size_t frame = block; frame < block + 441; ++frame) {
      const int16_t left =
          int16_t(uint16_t(uint8_t(wav[44 + frame * 4]) | uint8_t(wav[45 + frame * 4]) << 8));
      sum += double(left) * left;
    }
    sounding.push_back(sum / 441 > 300.0 * 300.0);
  }
  // The output renders at a device's pace, by the clock: a gap means the stream thread fell
  // a second behind it (its queue), which the threads' share of the machine (the test's
  // processors in tests/app/CMakeLists.txt) leaves far off.
  // The blocks after the last sounding one hold the shutdown, which stops the music
  // before the output; how long that takes depends on the machine's load.
  const auto first = std::find(sounding.begin(), sounding.end(), true);
  const auto last = std::find(sounding.rbegin(), sounding.rend(), true).base();
  ASSERT_LT(first, last) << "the music sounds";
  EXPECT_GE(last - first, 10) << "a tenth of a second of music at least";
  EXPECT_EQ(std::count(first, last, false), 0) << "no gap once the music plays";
}

TEST_F(VantrellRunTest, SecondInstanceIsRefused) {
  setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
  ASSERT_EQ(plat::AcquireSingleInstance("Vantrell"), plat::InstanceLock::Acquired);
  EXPECT_EQ(Run(m_data, "", 1000000), 0);
  plat::ReleaseSingleInstance();
  EXPECT_EQ(Log().find("Vantrell started"), std::string::npos);
}

TEST_F(VantrellRunTest, FolderWithoutTheDataIsRefused) {
  const std::string empty = m_root + "/empty";
  apptest::MakeFolders(empty);
  EXPECT_EQ(Run(empty, "", 5), 1) << "a failed start, told apart from a quit";
  const std::string log = Log();
  EXPECT_NE(log.find("Error: Couldnt find assets at " + empty), std::string::npos);
  EXPECT_EQ(log.find("Vantrell started"), std::string::npos);
}

TEST_F(VantrellRunTest, TheWorldDemoOpensTheWorldScreenAndEndsCleanly) {
  ASSERT_EQ(Run(m_data, "", 10, "VANTRELL_DEMO=world"), 0);
  const std::string log = Log();
  const size_t loaded = Position(log, "OnLoaded: ");
  const size_t world = Position(log, "World demo opened");
  EXPECT_LT(loaded, world);
  EXPECT_LT(world, Position(log, "Frame limit 10 reached"));
  EXPECT_LT(world, Position(log, "OnEnd: "));
  EXPECT_EQ(log.find("Lua Error"), std::string::npos);
  // The caption's text view finds the font it starts with ("font_system") and the one the
  // script gives it.
  EXPECT_EQ(log.find("ASSERT FAILED"), std::string::npos) << log;
  const std::string bmp = apptest::ReadFile(Screenshot());
  ASSERT_EQ(bmp.substr(0, 2), "BM") << "the screenshot of the world";
  // The demo beam runs from (100, 300) through (500, 380): its white middle lies over the
  // world (the effect icon draws after the world icon), the sky shows beside it.
  const size_t width = U32(bmp, 18), height = U32(bmp, 22);
  ASSERT_EQ(width, 1024u);
  ASSERT_EQ(height, 768u);
  ASSERT_GE(bmp.size(), 54 + width * height * 3);
  auto pixel = [&](size_t x, size_t y) {
    return bmp.substr(54 + (height - 1 - y) * width * 3 + x * 3, 3);
  };
  const std::string white = "\xFF\xFF\xFF";
  EXPECT_EQ(pixel(200, 320), white) << "the beam over the world";
  EXPECT_EQ(pixel(500, 380), white) << "the beam over the world";
  EXPECT_NE(pixel(300, 300), white) << "the sky beside the beam";
}

// A particle file at the engine's limits, made ten times over by the world's script: a
// pool of 65,536 released at once, a ten-minute life, 64 collision planes and 32,767
// copies of each particle, the size of the screen. Each frame does a frame's particle
// work at most, whatever the systems ask for, and says once where it cut; the run reaches
// its frame limit and ends cleanly. (A frame of a software renderer filling the frame's
// pixels takes seconds: a few frames show it.)
TEST_F(VantrellRunTest, TheWorldsParticlesAreCutToAFramesWorkWithOneReportEach) {
  std::string planes;
  for (int i = 0; i < 64; ++i)
    planes += R"(<Plane px="0" py="-100000" pz="0" nx="0" ny="1" nz="0"/>)";
  apptest::WriteFile(m_data + "/Assets/Particles/flood.xml",
                     R"(<Particle texture="spark.png">
  <Number max="65536" release="65536" interval="1" life="600000"/>
  <Graphics size="100" r="1" g="1" b="1" a="1" blend="add"/>
  <Velocity x="0" y="1" z="0" var="0"/>
  <Shape steps="32767"/>
  <Collision>)" + planes +
                         "</Collision>\n</Particle>\n");
  std::ofstream(m_data + "/Assets/Scripts/Startup.lua", std::ios::app) << R"(
local worldChild = Tour.WorldChild
function Tour.WorldChild(parent, x, y, kind, parameters)
  local thing, view = worldChild(parent, x, y, kind, parameters)
  if kind == 'Model3DView' then
    for i = 1, 10 do
      thing:AddParticlesPos(ParticleRenderer:CreateParticleSystem('flood.xml'), {0, 0}, 0)
    end
    LOG('Flood: ten systems added')
  end
  return thing, view
end
)";
  ASSERT_EQ(Run(m_data, "", 4, "VANTRELL_DEMO=world"), 0);
  const std::string log = Log();
  const size_t added = Position(log, "Flood: ten systems added");
  const size_t end = Position(log, "Frame limit 4 reached");
  for (const char* cut : {"particles: a frame's updates are cut at 16777216 particle steps",
                          "particles: a frame's draws are cut at 1048576 quads"}) {
    const size_t at = Position(log, cut);
    EXPECT_LT(added, at) << cut;
    EXPECT_LT(at, end) << cut;
    EXPECT_EQ(log.find(cut, at + 1), std::string::npos) << cut << ": once";
  }
  EXPECT_EQ(log.find("Lua Error"), std::string::npos);
}

// Every data file the world demo asks for by name and can not read is named in the log,
// once: the beam's texture, the model's description and texture, the particle effect and
// the particles' textures, the shaders. (A model without its description asks for no
// texture, and the spark texture belongs to the effect: two runs.)
TEST_F(VantrellRunTest, EveryMissingDataFileIsNamedOnce) {
  const std::vector<std::vector<std::string>> runs = {
      {"Assets/Beams/Ray.png", "Assets/Model3D/Beacon_smf/textures/beacon.png",
       "Assets/Particles/beacon.xml", "Assets/Particles/glow.png", "Assets/Particles/smoke.png",
       "Assets/Shaders/Shared/beams.fx", "Assets/Shaders/Shared/diffuse_phong_skinned.fx",
       "Assets/Shaders/Shared/distortion_postprocess_effect.fx",
       "Assets/Shaders/Shared/null_postprocess.fx", "Assets/Shaders/Shared/particle.fx",
       "Assets/Shaders/Shared/shadowmap.fx", "Assets/Shaders/Shared/shadowmap_skinned.fx"},
      {"Assets/Model3D/Beacon_smf/Beacon.xml", "Assets/Particles/spark.png"},
  };
  for (const std::vector<std::string>& missing : runs) {
    const std::string data = m_root + "/missing";
    std::filesystem::remove_all(data);
    std::filesystem::copy(m_data, data, std::filesystem::copy_options::recursive);
    for (const std::string& file : missing) ASSERT_TRUE(std::filesystem::remove(data + "/" + file));
    std::filesystem::remove_all(m_root + "/docs");
    ASSERT_EQ(Run(data, "", 30, "VANTRELL_DEMO=world"), 0);
    const std::string log = Log();
    for (const std::string& file : missing) {
      SCOPED_TRACE(file);
      const std::string line = "Could not read file " + file + "\r\n";
      const size_t first = log.find(line);
      EXPECT_NE(first, std::string::npos) << log;
      EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "named once";
    }
  }
}

// A pack (Update.zip, searched first) of files the world demo reads, each longer than its
// kind may be, and one whose directory claims a length its data can not give: each is
// named as refused and none is read, so the game runs in the memory of a run without the
// pack (within 50 MB). Each file is deflated zeros: the pack is small, though the model
// stands for half a gigabyte.
TEST_F(VantrellRunTest, AHostilePackIsRefusedFileByFileInTheMemoryOfAPlainRun) {
  ASSERT_EQ(Run(m_data, "", 30, "VANTRELL_DEMO=world"), 0);
  const long plain = m_peakKilobytes;
  const std::string plainLog = Log();
  std::filesystem::remove_all(m_root + "/docs");
  const size_t MB = 1 << 20;
  const struct {
    std::string name;
    size_t length;
    std::string report;
  } files[] = {
      {"Assets/Sounds/click.wav", 272 * MB + 1,
       "Sound file %s is 285212673 bytes, more than 285212672"},
      {"Assets/Shaders/Shared/particle.fx", 4 * MB + 1,
       "Shader file %s is 4194305 bytes, more than 4194304"},
      {"Assets/Model3D/Beacon_smf/models/Beacon.smf", 512 * MB + 1,
       "Model file %s is 536870913 bytes, more than 536870912"},
      {"Assets/Scripts/Tour/Network.lua", 64 * MB + 1,
       "Script file %s is 67108865 bytes, more than 67108864"},
  };
  {
    // Made and let go before the game runs: a process started from this one begins with
    // this one's memory.
    std::vector<filetest::ZipEntry> pack;
    for (const auto& file : files)
      pack.push_back({file.name, std::string(file.length, '\0'), true});
    pack.push_back({"Assets/Particles/beacon.xml", std::string(5000, ' '), true, 2000000000});
    filetest::WriteZipEntries(m_data + "/Update.zip", pack);
  }
  ASSERT_LT(std::filesystem::file_size(m_data + "/Update.zip"), 1024 * 1024u);
  ASSERT_EQ(Run(m_data, "", 30, "VANTRELL_DEMO=world"), 0);
  const std::string log = Log();
  for (const auto& file : files) {
    std::string line = file.report;
    line.replace(line.find("%s"), 2, file.name);
    EXPECT_NE(log.find(line + "; refused"), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(plainLog.find(file.name + " is "), std::string::npos);
  }
  EXPECT_NE(log.find("Archived file Assets/Particles/beacon.xml in "), std::string::npos) << log;
  EXPECT_NE(log.find("Update.zip claims 2000000000 bytes, more than its "), std::string::npos)
      << log;
  EXPECT_LT(m_peakKilobytes, plain + 50 * 1024) << "without the pack: " << plain << " KB";
}

// VANTRELL_DEMO=dialogs: the start-up script opens the dialogs screen with the yes/no
// screen and a popup up; the question answers itself yes twenty frames later.
TEST_F(VantrellRunTest, TheDialogsDemoOpensTheYesNoScreenAndLogsItsCallback) {
  ASSERT_EQ(Run(m_data, "-r 640x480", 40, "VANTRELL_DEMO=dialogs", 10), 0);
  const std::string log = Log();
  ExpectInOrder(log, {"Dialogs demo opened", "Dialogs demo: yes/no open true",
                      "Dialogs demo: popup open true", "Dialogs demo: yes/no answered true",
                      "Frame limit 40 reached"});
  EXPECT_EQ(log.find("Lua Error"), std::string::npos);
  EXPECT_EQ(log.find("ASSERT FAILED"), std::string::npos);
  const std::string bmp = apptest::ReadFile(Screenshot());
  EXPECT_EQ(bmp.substr(0, 2), "BM") << "the screenshot of the dialogs";
}
