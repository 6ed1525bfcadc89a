// The world screen's draw of a world of N objects, each with a sprite view of the demo's
// walker at a random place on the screen and a random sorting value (seeded, so every run
// draws the same world), in a 1366x768 world icon: every frame collects the views, sorts
// them stably and draws them through the sprite batcher and the bench device. 30 warm-up
// frames, then FRAMES (300) timed ones; a read-back of one pixel finishes the last. Prints,
// for N = 1,000 and 5,000, ms per frame (wall time), ms of the world pass (collect, sort,
// draw and batching) and draw calls per frame.

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/EngineScene.h"
#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "game/GameObjectView.h"
#include "menus/IGameMenu.h"
#include "render2d/AssetSystem.h"
#include "ui/Pad.h"
#include "ui/StaticIcon.h"
#include "world/GameObjectViewManager.h"

namespace {

constexpr int kWarmUp = 30;
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

class Thing : public GameObject {
 public:
  Thing() : GameObject(ClassID("BNCH")) {}
  AttributeDescriptionList* GetAttributeDescriptionList() override {
    static AttributeDescriptionList list;
    return &list;
  }
};

// A world menu whose pad and icon cover the screen. A menu that read no file has no
// name, so its widgets are "WorldPad" and "WorldIcon".
void AddWorldWidgets(IGameMenu& menu) {
  auto* icon = new cStaticIcon(0, 0, kScreenWidth, kScreenHeight, nullptr);
  icon->SetName(cString(u"WorldIcon"));
  menu.AddChild(icon);
  auto* pad = new cPad(1, 0, 0, kScreenWidth, kScreenHeight);
  pad->SetName(cString(u"WorldPad"));
  menu.AddChild(pad);
}

bool Run(bench::EngineScene& scene, int count, int frames) {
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
      return false;
    }
    thing->SetPos(float(x(random)), float(y(random)));
    view->SetSortingValue(sorting(random));
    view->StartAnimation(cString(u"walk"));
    view->SetDir(float(i % 8) * 0.785398f);
    thing->SetView(view);
    world->AddChild(thing);
  }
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
  for (int i = 0; i < world->GetNumChildren(); ++i) world->GetChild(i)->RemoveView();
  return true;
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
  return 0;
}
