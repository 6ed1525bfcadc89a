// The world screen's draw of a world of N objects, each with a sprite view of the demo's
// walker at a random place on the screen and a random sorting value (seeded, so every run
// draws the same world), in a 1366x768 world icon: every frame collects the views, sorts
// them stably and draws them through the sprite batcher and the bench device. 30 warm-up
// frames, then FRAMES (300) timed ones; a read-back of one pixel finishes the last. Prints,
// for N = 1,000 and 5,000, ms per frame (wall time), ms of the world pass (collect, sort,
// draw and batching) and draw calls per frame.
//
// Then the whole world screen for SCREEN_SECONDS (120) seconds: the demo's screen file
// (the post-process icon first, then the effect and world icons) on the desktop, over a
// world of 1,000 walkers, with the post-process pass set up as the game's device sets it
// up and a ring distortion listed in every frame. Prints frames, ms per frame and the
// process's resident memory: at the start, its peak and its steady state (the median of
// the last minute's samples, one a second).

#include <algorithm>
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "bench/ResidentMemory.h"
#include "foundation/Debug.h"
#include "foundation/SystemInfo.h"
#include "game/GameObject.h"
#include "game/GameObjectView.h"
#include "menus/IGameMenu.h"
#include "render2d/AssetSystem.h"
#include "ui/Desktop.h"
#include "ui/Pad.h"
#include "ui/StaticIcon.h"
#include "world/GameObjectViewManager.h"
#include "zorn/device.h"
#include "zorn/distortion_effect.h"
#include "zorn/postprocess.h"

namespace {

constexpr int kWarmUp = 30;
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

class Thing : public GameObject {
 public:
  Thing() : GameObject(ClassID("BNCH")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

// A world menu whose pad and icon cover the screen. A menu that read no file has no
// name, so its widgets are "WorldPad" and "WorldIcon".
void AddWorldWidgets(IGameMenu& menu) {
  auto* icon = new cStaticIcon(0, 0, kScreenWidth, kScreenHeight, std::shared_ptr<GraphicAsset>());
  icon->SetName(cString(u"WorldIcon"));
  menu.AddChild(icon);
  auto* pad = new cPad(1, 0, 0, kScreenWidth, kScreenHeight);
  pad->SetName(cString(u"WorldPad"));
  menu.AddChild(pad);
}

// A world of `count` walkers at seeded random places; null when the sprite is missing.
boost::intrusive_ptr<Thing> MakeWorld(int count) {
  std::mt19937 random(20261213u);
  std::uniform_int_distribution<int> x(0, kScreenWidth - 1);
  std::uniform_int_distribution<int> y(0, kScreenHeight - 1);
  std::uniform_int_distribution<int> sorting(0, 15);
  boost::intrusive_ptr<Thing> world(new Thing());
  for (int i = 0; i < count; ++i) {
    boost::intrusive_ptr<Thing> thing(new Thing());
    boost::shared_ptr<GameObjectView> view =
        GameObjectViewManager::GetInstance()->Construct(cString(u"Sprite"), cString(u"Walker"));
    if (!view) {
      std::fprintf(stderr, "no walker sprite\n");
      return nullptr;
    }
    thing->SetPos(float(x(random)), float(y(random)));
    view->SetSortingValue(sorting(random));
    view->StartAnimation(cString(u"walk"));
    view->SetDir(float(i % 8) * 0.785398f);
    thing->SetView(view);
    world->AddChild(thing);
  }
  return world;
}

void DropViews(Thing& world) {
  for (int i = 0; i < world.GetNumChildren(); ++i) world.GetChild(i)->RemoveView();
}

bool Run(bench::EngineScene& scene, int count, int frames) {
  boost::intrusive_ptr<Thing> world = MakeWorld(count);
  if (!world) return false;
  IGameMenu menu;
  AddWorldWidgets(menu);
  menu.SetWorld(world);
  menu.BindWorldWidgets();

  double passMs = 0;
  auto frame = [&] {
    scene.BeginFrame();
    const bench::Clock::time_point start = bench::Clock::now();
    menu.DrawWorldPass(menu.GetCamera());
    xGetSpriteBatcher()->EndBatch();
    passMs += bench::Milliseconds(bench::Clock::now() - start);
  };
  for (int i = 0; i < kWarmUp; ++i) {
    frame();
    scene.EndFrame();
  }
  scene.Finish();
  passMs = 0;
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < frames; ++i) {
    frame();
    scene.EndFrame();
  }
  scene.Finish();
  const double wallMs = bench::Milliseconds(bench::Clock::now() - start);
  const double draws = scene.CountDraws([&] {
    frame();
    scene.EndFrame();
  });
  std::printf(
      "world_draw_bench objects=%d frames=%d ms/frame=%.2f world pass (collect, sort, "
      "draw)=%.3fms draws/frame=%.0f %s\n",
      count, frames, wallMs / frames, passMs / frames, draws,
      plat::d3d9::RendererName(scene.device()).c_str());
  DropViews(*world);
  return true;
}

bool RunScreen(bench::EngineScene& scene, int seconds) {
  zorn::set_direct3d(scene.direct3d());
  cSystemInfo::SetVideoMemoryQuery([] { return uint64_t(plat::d3d9::VideoMemoryBytes()); });
  zorn::get_device(0).reset(new zorn::device());
  if (!zorn::postprocess::detail::quad_buffer()) {
    std::fprintf(stderr, "the post-process pass is not supported on this device\n");
    return false;
  }
  boost::intrusive_ptr<Thing> world = MakeWorld(1000);
  if (!world) return false;
  bool drawn = false;
  {
    IGameMenu menu;
    menu.Initialize(cString(u"Assets/Screens/World.xml"));
    menu.SetWorld(world);
    if (menu.Open(0, 0) == 0) {
      drawn = true;
      const double start = bench::ResidentMB();
      std::vector<double> samples;
      long frames = 0;
      const bench::Clock::time_point begin = bench::Clock::now();
      bench::Clock::time_point nextSample = begin;
      while (bench::Clock::now() - begin < std::chrono::seconds(seconds)) {
        scene.BeginFrame();
        zorn::postprocess::effects.push_back(
            zorn::postprocess::create_effect(cString(u"distortion"), cString(u"ring")));
        cDesktop::GetInstance()->Draw();
        scene.EndFrame();
        zorn::postprocess::effects.clear();
        ++frames;
        if (bench::Clock::now() >= nextSample) {
          samples.push_back(bench::ResidentMB());
          nextSample += std::chrono::seconds(1);
        }
      }
      scene.Finish();
      const double wallMs = bench::Milliseconds(bench::Clock::now() - begin);
      const double peak = *std::max_element(samples.begin(), samples.end());
      std::vector<double> last(samples.end() - std::min<std::ptrdiff_t>(60, samples.size()),
                               samples.end());
      std::sort(last.begin(), last.end());
      std::printf(
          "world_draw_bench world screen (post-process pass, ring distortion, 1000 walkers) "
          "%d s: frames=%ld ms/frame=%.2f RSS start=%.0f MB peak=%.0f MB steady=%.0f MB %s\n",
          seconds, frames, wallMs / double(frames), start, peak, last[last.size() / 2],
          plat::d3d9::RendererName(scene.device()).c_str());
    } else {
      std::fprintf(stderr, "the world screen did not open\n");
    }
  }
  cDesktop::DestroyInstance();
  DropViews(*world);
  zorn::get_device(0).reset();
  cSystemInfo::SetVideoMemoryQuery(nullptr);
  zorn::set_direct3d(nullptr);
  return drawn;
}

}  // namespace

int main() {
  const int frames = bench::FramesFromEnvironment(300);
  bench::EngineScene scene;
  if (!scene.Open("world draw bench")) return 1;
  // The index's sounds cannot be registered without the sound system: their reports are
  // dropped with the rest of the debug output.
  xSetDebugOutputSink([](const std::string&) {});
  AssetSystem* assets = AssetSystem::GetInstance();
  assets->AddAssetFile(cString(u"Assets/Assets.xml"));
  assets->ResolveAll();
  for (int count : {1000, 5000}) {
    if (!Run(scene, count, frames)) return 1;
  }
  const char* seconds = std::getenv("SCREEN_SECONDS");
  if (!RunScreen(scene, seconds != nullptr && std::atoi(seconds) > 0 ? std::atoi(seconds) : 120))
    return 1;
  return 0;
}
