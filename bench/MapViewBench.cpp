// The demo's tile map ("Assets/Maps/Demo.xml": a sky that stays, half-speed hills that
// repeat sideways, ground of 64-pixel tiles) drawn by a map view across a 1366x768 screen
// while its owner scrolls it from one end to the other and back, 4 pixels a frame, through
// the asset registry, the sprite batcher and the bench device. 30 warm-up frames, then
// FRAMES (300) timed ones; a read-back of one pixel finishes the last. Prints ms per frame
// (wall time), ms of the view's draw and the batching, tiles and draw calls per frame.
//
//   map_view_bench                      the figures
//   map_view_bench --screenshot out.png a frame of the map, scrolled a third of the way

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/EngineScene.h"
#include "bench/MapHolder.h"
#include "compat/d3d9/D3D9.h"
#include "foundation/Debug.h"
#include "render2d/AssetSystem.h"

namespace {

constexpr int kWarmUp = 30;
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
constexpr int kStep = 4;

// The owner's x at a frame: the map's left edge runs from the screen's left edge to where
// its right edge meets the screen's, and back.
float ScrollAt(int frame, int mapWidth) {
  const int travel = mapWidth > kScreenWidth ? mapWidth - kScreenWidth : 0;
  if (travel == 0) return 0.0f;
  const int at = (frame * kStep) % (2 * travel);
  return -float(at <= travel ? at : 2 * travel - at);
}

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  if (argc > 2 && std::string(argv[1]) == "--screenshot") screenshot = argv[2];
  if (!screenshot.empty() && screenshot[0] != '/')
    screenshot = plat::CurrentDirectory() + "/" + screenshot;
  const int frames = bench::FramesFromEnvironment(300);

  bench::EngineScene scene;
  if (!scene.Open("map view bench")) return 1;
  // The index's sounds cannot be registered without the sound system: their reports are
  // dropped with the rest of the debug output.
  xSetDebugOutputSink([](const std::string&) {});
  AssetSystem* assets = AssetSystem::GetInstance();
  assets->AddAssetFile(cString(u"Assets/Assets.xml"));
  assets->ResolveAll();
  if (Asset* tiles = assets->FindAsset(cString(u"DemoMapTiles"))) tiles->Load();

  const bench::HeldMap held = bench::HoldMap(u"Demo");
  if (!held.view) return 1;
  const boost::intrusive_ptr<bench::MapHolder>& owner = held.owner;
  const boost::shared_ptr<GameObjectMapView>& view = held.view;
  const int mapWidth = view->GetData()->GetWidth();
  const FloatRect clip(0, 0, kScreenWidth, kScreenHeight);
  const orin::math::vector2s origin(0, kScreenHeight);

  double drawMs = 0;
  auto frame = [&](int index) {
    owner->SetPos(ScrollAt(index, mapWidth), 0.0f);
    scene.BeginFrame();
    const bench::Clock::time_point start = bench::Clock::now();
    view->Draw(origin, clip, boost::shared_ptr<zorn::camera>());
    xGetSpriteBatcher()->EndBatch();
    drawMs += bench::Milliseconds(bench::Clock::now() - start);
  };

  if (!screenshot.empty()) {
    const int third = (mapWidth - kScreenWidth) / 3 / kStep;
    frame(third);
    scene.device()->EndScene();
    const bool written = scene.Screenshot(screenshot);
    scene.device()->Present(nullptr, nullptr, nullptr, nullptr);
    std::printf("%s %s\n", written ? "wrote" : "could not write", screenshot.c_str());
    owner->RemoveView();
    return written ? 0 : 1;
  }

  for (int i = 0; i < kWarmUp; ++i) {
    frame(i);
    scene.EndFrame();
  }
  scene.Finish();
  drawMs = 0;
  const std::uint64_t tilesBefore = view->GetTilesDrawn();
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < frames; ++i) {
    frame(kWarmUp + i);
    scene.EndFrame();
  }
  scene.Finish();
  const double wallMs = bench::Milliseconds(bench::Clock::now() - start);
  const double tiles = double(view->GetTilesDrawn() - tilesBefore) / frames;
  const double draws = scene.CountDraws([&] {
    frame(kWarmUp + frames);
    scene.EndFrame();
  });
  std::printf(
      "map_view_bench frames=%d ms/frame=%.2f draw+batch=%.3fms tiles/frame=%.1f "
      "draws/frame=%.0f %s\n",
      frames, wallMs / frames, drawMs / frames, tiles, draws,
      plat::d3d9::RendererName(scene.device()).c_str());
  owner->RemoveView();
  return 0;
}
