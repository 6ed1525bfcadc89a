// Reading menu screens and drawing an open one: Menu::Parse of the demo's widget gallery
// ("Assets/Screens/Widgets.xml", one of each widget with the demo's skins and fonts) and
// of a generated screen of 500 widgets of mixed kinds with skins, then the desktop's draw
// of the open gallery (every widget, its text, the menu's batch) through the sprite
// batcher and the bench device. Prints ms per Parse of each screen and ms per desktop draw
// (CPU side: the draw calls queued, the device's work waited for once at the end). Then
// large screens of 2,500 to 20,000 text buttons under 50 names, each naming its four pad
// neighbours, once by names the screen has and once by names it has not: ms to read
// each (one Parse) and to open and close it, with ms per thousand widgets, which stays
// about the same from size to size when opening costs time in proportion to the widgets.
// Then screens of other shapes at N and 4N elements, ms to read, open and close each and
// the ratio of the two (about 4 when the time is in proportion): animation tracks naming
// widgets the screen has not, many animations, and a chain of groups each adopting the
// next, listed from the outermost in and from the innermost out. Last, the desktop with
// 3,000 and 12,000 small menus open at once: ms to open them, per frame of the timer
// broadcast, of the draw broadcast and of the desktop's draw, and to close them. Then the
// same desktops in the main loop's order, on the window layer's 50 ms timer: each turn
// pumps until the pump goes idle (each timer tick a timer broadcast, every menu's OnTimer
// doing a few microseconds of work as a script's handler does), then draws a frame; OnTimer
// calls per menu per frame and the median ms per frame. A timer broadcast of 3,000 such
// menus takes about half the period, of 12,000 about twice it.
//
//   menu_screen_bench          the figures; PARSES (50) and FRAMES (300) set the counts

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinFontSystem.h"
#include "ui/Desktop.h"
#include "ui/Menu.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/OrinInterface.h"

namespace {

constexpr int kWarmUp = 10;

// 500 widgets: rows of buttons, text buttons, check boxes, strings, icons, list boxes
// with their scrollbars, drop lists and progress bars, each with the demo's skins.
std::string GeneratedScreen() {
  std::string text = "<Menu graphic=\"ui_panel\" width=\"1024\" height=\"768\" modal=\"yes\">\n";
  for (int i = 0; i < 500; ++i) {
    const std::string name = "w" + std::to_string(i);
    const std::string at = " x=\"" + std::to_string((i % 25) * 40) + "\" y=\"" +
                           std::to_string((i / 25) * 36) + "\" width=\"38\" height=\"30\"";
    const std::string near =
        " gp_right=\"w" + std::to_string(i + 1) + "\" gp_left=\"w" + std::to_string(i - 1) + "\"";
    switch (i % 8) {
      case 0:
        text += "  <Button name=\"" + name + "\"" + at + near +
                " graphic=\"btn_std\" sound=\"snd_std\"/>\n";
        break;
      case 1:
        text += "  <TextButton name=\"" + name + "\"" + at + near +
                " text=\"[WIDGETS_OK]\" font=\"MenuFont\" graphic=\"btn_std\"/>\n";
        break;
      case 2:
        text += "  <Checkbox name=\"" + name + "\"" + at + near +
                " text=\"[WIDGETS_SOUND]\" font=\"MenuFont\" buttonwidth=\"16\" "
                "graphic_off=\"box_off\" graphic_on=\"box_on\"/>\n";
        break;
      case 3:
        text += "  <String name=\"" + name + "\"" + at +
                " text=\"[WIDGETS_TITLE]\" font=\"MenuFont\" justify=\"center\"/>\n";
        break;
      case 4:
        text += "  <Icon name=\"" + name + "\"" + at + " graphic=\"ui_box_on\"/>\n";
        break;
      case 5:
        text += "  <VScrollbar name=\"" + name + "\"" + at +
                " min=\"0\" max=\"10\" buttonsize=\"8\" graphic=\"scroll_std\"/>\n";
        break;
      case 6:
        text += "  <Listbox name=\"" + name + "\"" + at + near +
                " lineheight=\"10\" font=\"MenuFont\" list=\"list_std\" scrollbar=\"w" +
                std::to_string(i - 1) + "\"/>\n";
        break;
      default:
        text +=
            "  <Droplist name=\"" + name + "\"" + at + near +
            " lineheight=\"10\" font=\"MenuFont\" font_hi=\"MenuFont\" font_dis=\"MenuFontDim\" "
            "graphic=\"btn_std\" list=\"list_std\"/>\n";
        break;
    }
  }
  return text + "</Menu>\n";
}

// n text buttons named b0 to b49 in turn, each naming its neighbours: among those names
// (the buttons 1 and 5 away in the cycle of names), or by names no widget has (the
// positions 1 and 25 away, "p<index>").
std::string LargeScreen(int n, bool namesItHas) {
  std::string text = "<Menu width=\"1024\" height=\"768\" modal=\"yes\">\n";
  const auto name = [&](int i) {
    return namesItHas ? "b" + std::to_string(((i % 50) + 50) % 50) : "p" + std::to_string(i);
  };
  const int across = namesItHas ? 5 : 25;
  for (int i = 0; i < n; ++i) {
    text += "  <TextButton name=\"b" + std::to_string(i % 50) + "\" x=\"" +
            std::to_string((i % 25) * 40) + "\" y=\"" + std::to_string((i / 25) % 50 * 15) +
            "\" width=\"38\" height=\"14\" text=\"[WIDGETS_OK]\" font=\"MenuFont\" "
            "graphic=\"btn_std\" gp_up=\"" +
            name(i - across) + "\" gp_down=\"" + name(i + across) + "\" gp_left=\"" + name(i - 1) +
            "\" gp_right=\"" + name(i + 1) + "\"/>\n";
  }
  return text + "</Menu>\n";
}

// n elements of one shape: "tracks" (n text buttons and one animation of n tracks, nine
// in ten naming widgets the screen has not), "animations" (one button and n animations of
// distinct names, each a track on it), "chain" (n groups, each naming the next as its
// member) and "reversed chain" (the same groups listed from the innermost out).
std::string ShapeScreen(const std::string& shape, int n) {
  std::string text = "<Menu width=\"1024\" height=\"768\" modal=\"yes\">\n";
  const auto button = [](int i) {
    return "  <TextButton name=\"b" + std::to_string(i) + "\" x=\"" +
           std::to_string((i % 25) * 40) + "\" y=\"" + std::to_string((i / 25) % 50 * 15) +
           "\" width=\"38\" height=\"14\" text=\"[WIDGETS_OK]\" font=\"MenuFont\" "
           "graphic=\"btn_std\"/>\n";
  };
  const auto group = [](int i, int n) {
    std::string member =
        i + 1 < n ? "<Entry name=\"g" + std::to_string(i + 1) + "\"/>" : std::string();
    return "  <Group name=\"g" + std::to_string(i) +
           "\" x=\"1\" y=\"1\" width=\"10\" height=\"10\">" + member + "</Group>\n";
  };
  if (shape == "tracks") {
    for (int i = 0; i < n; ++i) text += button(i);
    text += "  <Animations name=\"sweep\" totaltime=\"100\">\n";
    for (int i = 0; i < n; ++i) {
      const std::string id = (i % 10 == 0 ? "b" : "missing") + std::to_string(i);
      text += "    <Animation id=\"" + id +
              "\" start=\"0\" end=\"100\" startalpha=\"0\" endalpha=\"1\"/>\n";
    }
    text += "  </Animations>\n";
  } else if (shape == "animations") {
    text += button(0);
    for (int i = 0; i < n; ++i) {
      text += "  <Animations name=\"a" + std::to_string(i) +
              "\" totaltime=\"100\"><Animation id=\"b0\" start=\"0\" end=\"100\" "
              "startx=\"0\" endx=\"10\"/></Animations>\n";
    }
  } else if (shape == "chain") {
    for (int i = 0; i < n; ++i) text += group(i, n);
  } else {
    for (int i = n - 1; i >= 0; --i) text += group(i, n);
  }
  return text + "</Menu>\n";
}

// A scratch file of the temporary folder holding the text; its path.
std::string WriteScratch(const char* name, const std::string& text) {
  const std::string file = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return file;
}

// Writes the screen, then reads, opens and closes it once: ms.
double OpenOnceMs(const std::string& screenText) {
  const std::string file = WriteScratch("vantrell-menu-screen-bench-shape.xml", screenText);
  Menu screen(cString(file.c_str()));
  const bench::Clock::time_point start = bench::Clock::now();
  screen.Parse();
  screen.Open();
  screen.CancelAnimations();
  screen.Close();
  const double ms = bench::Milliseconds(bench::Clock::now() - start);
  std::remove(file.c_str());
  return ms;
}

// The desktop with n small menus open at once (a panel with a line of text each): ms to
// open them all, the median ms per frame of the timer broadcast, of the draw broadcast
// and of the desktop's draw (CPU side, the device's work waited for once at the end),
// and ms to close them all.
struct DesktopFigures {
  double openMs = 0.0, timerMs = 0.0, animateMs = 0.0, drawMs = 0.0, listMs = 0.0, closeMs = 0.0;
};

// A small menu's screen: a line of text, and a panel behind it when asked for.
std::string SmallScreen(bool panel) {
  return std::string(
             "<Menu x=\"10\" y=\"10\" width=\"40\" height=\"20\" modal=\"no\">\n"
             "  <String name=\"str\" text=\"[WIDGETS_OK]\" x=\"2\" y=\"2\" width=\"36\" "
             "height=\"16\" font=\"MenuFont\"/>\n") +
         (panel ? "  <Icon name=\"icon\" graphic=\"ui_panel\" x=\"0\" y=\"0\" width=\"40\" "
                  "height=\"20\"/>\n"
                : "") +
         "</Menu>\n";
}

// n menus of the class, each read from the screen.
template <class MenuClass>
std::vector<std::unique_ptr<Menu>> ParsedMenus(const std::string& screen, int n) {
  const std::string file = WriteScratch("vantrell-menu-screen-bench-small.xml", screen);
  std::vector<std::unique_ptr<Menu>> menus;
  for (int i = 0; i < n; ++i) {
    menus.emplace_back(new MenuClass(cString(file.c_str())));
    menus.back()->Parse();
  }
  std::remove(file.c_str());
  return menus;
}

DesktopFigures DesktopOfMenus(bench::EngineScene& scene, int n, int frames) {
  std::vector<std::unique_ptr<Menu>> menus = ParsedMenus<Menu>(SmallScreen(true), n);
  DesktopFigures figures;
  const bench::Clock::time_point opening = bench::Clock::now();
  for (const std::unique_ptr<Menu>& menu : menus) {
    menu->Open();
    menu->CancelAnimations();
  }
  figures.openMs = bench::Milliseconds(bench::Clock::now() - opening);
  cDesktop* desktop = cDesktop::GetInstance();
  int32_t time = 0;
  std::vector<double> timer, animate, draw;
  auto frame = [&](bool timed) {
    time += 16;
    const bench::Clock::time_point t0 = bench::Clock::now();
    desktop->BroadcastTimer(time);
    const bench::Clock::time_point t1 = bench::Clock::now();
    desktop->BroadcastDraw(time);
    const bench::Clock::time_point t2 = bench::Clock::now();
    scene.BeginFrame();
    desktop->Draw();
    scene.EndFrame();
    const bench::Clock::time_point t3 = bench::Clock::now();
    if (!timed) return;
    timer.push_back(bench::Milliseconds(t1 - t0));
    animate.push_back(bench::Milliseconds(t2 - t1));
    draw.push_back(bench::Milliseconds(t3 - t2));
  };
  for (int i = 0; i < 2; ++i) frame(false);
  scene.Finish();
  for (int i = 0; i < frames; ++i) frame(true);
  scene.Finish();
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  figures.timerMs = median(timer);
  figures.animateMs = median(animate);
  figures.drawMs = median(draw);
  // Every other menu listed twice among the first one's child menus, as a script may.
  const bench::Clock::time_point listing = bench::Clock::now();
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 1; i < menus.size(); ++i) menus.front()->AddChildMenu(menus[i].get());
  }
  figures.listMs = bench::Milliseconds(bench::Clock::now() - listing);
  const bench::Clock::time_point closing = bench::Clock::now();
  desktop->CloseAllMenus();
  figures.closeMs = bench::Milliseconds(bench::Clock::now() - closing);
  return figures;
}

// A menu whose OnTimer counts its calls and does as much work as a short script handler.
class TickedMenu : public Menu {
 public:
  using Menu::Menu;
  int32_t OnTimer(int32_t time) override {
    ++s_calls;
    // A few microseconds of arithmetic the compiler cannot drop.
    uint32_t hash = uint32_t(time) ^ s_sink;
    for (int i = 0; i < kHandlerSteps; ++i) hash = (hash ^ uint32_t(i)) * 16777619u;
    s_sink = hash;
    return Menu::OnTimer(time);
  }
  static constexpr int kHandlerSteps = 4000;
  static inline uint64_t s_calls = 0;
  static inline uint32_t s_sink = 0;
};

struct LoopFigures {
  double callsPerMenuPerFrame = 0.0, frameMs = 0.0, handlerUs = 0.0;
};

// The main loop over n open menus on the window layer's timer, for the given frames after
// a warm-up of a second: each turn pumps until idle (a tick is a timer broadcast), then
// draws the frame (the draw broadcast and the desktop's draw).
LoopFigures MainLoopOfMenus(bench::EngineScene& scene, int n, int frames) {
  std::vector<std::unique_ptr<Menu>> menus = ParsedMenus<TickedMenu>(SmallScreen(false), n);
  for (const std::unique_ptr<Menu>& menu : menus) {
    menu->Open();
    menu->CancelAnimations();
  }
  cDesktop* desktop = cDesktop::GetInstance();
  LoopFigures figures;
  {
    const bench::Clock::time_point start = bench::Clock::now();
    TickedMenu probe(cString(u""));
    for (int i = 0; i < 1000; ++i) probe.OnTimer(i);
    figures.handlerUs = bench::Milliseconds(bench::Clock::now() - start);
  }
  const uint32_t kTimerId = 77;
  plat::StartTimer(scene.window(), kTimerId, OrinInterface::kTimerPeriodMs);
  const bench::Clock::time_point began = bench::Clock::now();
  int32_t time = 0;
  std::vector<double> frameMs;
  uint64_t calls = 0;
  for (int frame = 0; int(frameMs.size()) < frames; ++frame) {
    const bool warm = bench::Milliseconds(bench::Clock::now() - began) >= 1000.0;
    const bench::Clock::time_point t0 = bench::Clock::now();
    const uint64_t callsBefore = TickedMenu::s_calls;
    plat::Message taken;
    while (plat::PumpMessage(&taken) == plat::PumpResult::Dispatched) {
      if (taken.kind == plat::MessageKind::Timer && taken.timerId == kTimerId)
        desktop->BroadcastTimer(time);
    }
    time += 16;
    desktop->BroadcastDraw(time);
    scene.BeginFrame();
    desktop->Draw();
    scene.EndFrame();
    scene.Finish();
    if (!warm) continue;
    frameMs.push_back(bench::Milliseconds(bench::Clock::now() - t0));
    calls += TickedMenu::s_calls - callsBefore;
  }
  plat::StopTimer(scene.window(), kTimerId);
  desktop->CloseAllMenus();
  std::sort(frameMs.begin(), frameMs.end());
  figures.frameMs = frameMs[frameMs.size() / 2];
  figures.callsPerMenuPerFrame = double(calls) / double(n) / double(frames);
  return figures;
}

double ParseMs(Menu& menu, int parses) {
  for (int i = 0; i < kWarmUp; ++i) menu.Parse();
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < parses; ++i) menu.Parse();
  return bench::Milliseconds(bench::Clock::now() - start) / parses;
}

// ---------------------------------------------------------------------------
// The scene: the demo's fonts, texts, assets and menu skins.

void LoadDemoMenus() {
  // The index's sounds cannot be registered without the sound system: their reports are
  // dropped with the rest of the debug output.
  xSetDebugOutputSink([](const std::string&) {});
  xGetFontSystem()->LoadFontFile(cString(u"English_eu/Font.xml"));
  TextLibrary::GetInstance()->AddStringFile(cString(u"English_eu/GameText.xml"));
  AssetSystem* assets = AssetSystem::GetInstance();
  assets->AddAssetFile(cString(u"Assets/Assets.xml"));
  assets->ResolveAll();
  if (Asset* sheet = assets->FindAsset(cString(u"DemoUi"))) sheet->Load();
  MenuAssetLibrary::GetInstance()->LoadFile(cString(u"Assets/AssetGroups.xml"));
}

int Widgets(Menu& menu) {
  int widgets = 0;
  for (cWindow* w = menu.GetFirstChild(); w; w = w->GetNextSibling()) ++widgets;
  return widgets;
}

// ---------------------------------------------------------------------------
// The runs, each with its report.

// The gallery and the generated screen read, then the open gallery drawn by the desktop.
void GalleryAndGeneratedScreen(bench::EngineScene& scene, int parses, int frames) {
  const std::string generated = WriteScratch("vantrell-menu-screen-bench.xml", GeneratedScreen());
  Menu gallery(cString(u"Assets/Screens/Widgets.xml"));
  Menu large(cString(generated.c_str()));
  const double galleryMs = ParseMs(gallery, parses);
  const double largeMs = ParseMs(large, parses);
  std::remove(generated.c_str());

  gallery.Open();
  gallery.CancelAnimations();
  auto frame = [&] {
    scene.BeginFrame();
    cDesktop::GetInstance()->Draw();
    scene.EndFrame();
  };
  for (int i = 0; i < kWarmUp; ++i) frame();
  scene.Finish();
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < frames; ++i) frame();
  const double drawMs = bench::Milliseconds(bench::Clock::now() - start) / frames;
  scene.Finish();
  const double draws = scene.CountDraws(frame);
  gallery.Close();

  std::printf("parse gallery (%d widgets): %.3f ms\n", Widgets(gallery), galleryMs);
  std::printf("parse generated screen (%d widgets): %.3f ms\n", Widgets(large), largeMs);
  std::printf("desktop draw of the open gallery: %.3f ms per frame, %.0f draw calls\n", drawMs,
              draws);
}

// Large screens of text buttons naming their neighbours by names they have or have not.
void LargeScreens() {
  for (const bool namesItHas : {true, false}) {
    for (const int n : {2500, 5000, 10000, 20000}) {
      const std::string file =
          WriteScratch("vantrell-menu-screen-bench-large.xml", LargeScreen(n, namesItHas));
      Menu screen(cString(file.c_str()));
      const bench::Clock::time_point t0 = bench::Clock::now();
      screen.Parse();
      const bench::Clock::time_point t1 = bench::Clock::now();
      screen.Open();
      screen.CancelAnimations();
      screen.Close();
      const bench::Clock::time_point t2 = bench::Clock::now();
      std::remove(file.c_str());
      const double readMs = bench::Milliseconds(t1 - t0);
      const double openMs = bench::Milliseconds(t2 - t1);
      std::printf(
          "large screen of %d text buttons, neighbours named by names it %s: read %.1f ms, "
          "open and close %.1f ms (%.2f ms per thousand widgets)\n",
          n, namesItHas ? "has" : "has not", readMs, openMs, (readMs + openMs) * 1000.0 / n);
      std::fflush(stdout);
    }
  }
}

// Screens of the other shapes at N and 4N elements.
void ShapeScreens() {
  struct Shape {
    const char* name;
    int n;
  };
  for (const Shape& shape : {Shape{"tracks", 2500}, Shape{"animations", 2500}, Shape{"chain", 1000},
                             Shape{"reversed chain", 250}}) {
    const double once = OpenOnceMs(ShapeScreen(shape.name, shape.n));
    const double four = OpenOnceMs(ShapeScreen(shape.name, 4 * shape.n));
    std::printf("screen of %s: %d elements %.1f ms, %d elements %.1f ms (%.1f times)\n", shape.name,
                shape.n, once, 4 * shape.n, four, four / once);
    std::fflush(stdout);
  }
}

constexpr int kOpenMenus = 3000;

// The desktop with n and 4n small menus open at once.
void DesktopsOfMenus(bench::EngineScene& scene, int frames) {
  const int n = kOpenMenus;
  const int desktopFrames = std::max(1, frames / 10);
  const DesktopFigures one = DesktopOfMenus(scene, n, desktopFrames);
  const DesktopFigures four = DesktopOfMenus(scene, 4 * n, desktopFrames);
  const auto line = [&](const char* what, double a, double b) {
    std::printf("desktop of open menus: %s: %d menus %.2f ms, %d menus %.2f ms (%.1f times)\n",
                what, n, a, 4 * n, b, a > 0.0 ? b / a : 0.0);
  };
  line("open all", one.openMs, four.openMs);
  line("timer broadcast per frame", one.timerMs, four.timerMs);
  line("draw broadcast per frame", one.animateMs, four.animateMs);
  line("desktop draw per frame", one.drawMs, four.drawMs);
  line("list the others twice as the first's child menus", one.listMs, four.listMs);
  line("close all", one.closeMs, four.closeMs);
  std::fflush(stdout);
}

// The same desktops in the main loop's order, on the window layer's timer.
void MainLoopsOfMenus(bench::EngineScene& scene, int frames) {
  const int n = kOpenMenus;
  const int loopFrames = std::max(10, frames / 10);
  const LoopFigures loopOne = MainLoopOfMenus(scene, n, loopFrames);
  const LoopFigures loopFour = MainLoopOfMenus(scene, 4 * n, loopFrames);
  std::printf("main loop on the 50 ms timer, each OnTimer %.1f us of work:\n", loopOne.handlerUs);
  std::printf(
      "  %d menus: %.2f OnTimer calls per menu per frame, %.1f ms per frame\n"
      "  %d menus: %.2f OnTimer calls per menu per frame, %.1f ms per frame (%.1f times)\n",
      n, loopOne.callsPerMenuPerFrame, loopOne.frameMs, 4 * n, loopFour.callsPerMenuPerFrame,
      loopFour.frameMs, loopOne.frameMs > 0.0 ? loopFour.frameMs / loopOne.frameMs : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const char* parsesText = std::getenv("PARSES");
  const int parses = parsesText && std::atoi(parsesText) > 0 ? std::atoi(parsesText) : 50;
  const int frames = bench::FramesFromEnvironment(300);

  bench::EngineScene scene;
  if (!scene.Open("menu screen bench")) return 1;
  LoadDemoMenus();
  GalleryAndGeneratedScreen(scene, parses, frames);
  LargeScreens();
  ShapeScreens();
  DesktopsOfMenus(scene, frames);
  MainLoopsOfMenus(scene, frames);
  cDesktop::DestroyInstance();
  MenuAssetLibrary::DestroyInstance();
  return 0;
}
