// The comparison scene drawn from a Lua script, as a game script draws in its draw
// handler: the script calls Graphics.DrawImage once per sprite per frame with the image's
// asset tag, its place, size, alpha and turn (N 32x32 sprites of one alpha-blended
// texture, placed and turned as the reference scenes do), through the script host of the
// game, the drawing family, the asset registry, the bitmap image asset and the sprite
// batcher, at 1366x768 with no vertical sync. The texture is the reference scenes'.
// Then a world map of 100 x 100 script-drawn tiles of 7 pixels (700 x 700, all on the
// screen): a map view whose tiles are one user graphic, whose script function draws the
// texture into the tile with Graphics.DrawImage.
// 30 warm-up frames, then FRAMES (300) timed ones; a read-back of one pixel finishes the
// last. Prints ms per frame (wall time), ms in the script's frame function or the map
// view's draw (the calls and the queueing), draw calls per frame, and tiles drawn per frame.
//
//   lua_sprite_bench [N...]   (default 2000 10000; N and FRAMES also from the
//                              environment, as the reference takes them)
//
// SCENE=sprites runs the sprite scene alone, SCENE=map the map alone (so that a run's
// processor time is one scene's).

#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "bench/MapHolder.h"
#include "bench/ScriptHost.h"
#include "compat/d3d9/D3D9.h"
#include "render2d/AssetSystem.h"
#include "script/LuaHost.h"

namespace {

constexpr int kWarmUp = 30;
constexpr int kTileColumns = 100;
constexpr int kTileRows = 100;
constexpr int kTileSize = 7;

// The script: one Graphics.DrawImage per sprite, the reference scenes' places and turns.
const char* const kScript = R"(
local DrawImage = Graphics.DrawImage
function DrawFrame(frame, n)
  local t = frame * 0.01
  for i = 1, n do
    DrawImage('BenchSprite', (i * 37 + frame) % 1334, (i * 91) % 736, 32, 32, 1.0, t + i)
  end
end
Graphics.AddUserFunction('bench_tile', function(data, x, y, w, h)
  DrawImage('BenchSprite', x, y, w, h, 1.0, 0)
end)
)";

// The texture, an asset index declaring it as a bitmap and a bitmap image and the tiles'
// user graphic, and the tile map, in a scratch folder that becomes the working folder.
bool WriteAssets() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "vantrell_lua_sprite_bench";
  std::error_code error;
  std::filesystem::create_directories(folder / "Assets", error);
  if (bench::WriteReferenceTexture((folder / "Assets" / "Bench.png").string()).empty())
    return false;
  std::ofstream index(folder / "Assets" / "Bench.xml", std::ios::trunc);
  index << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Assets>\n"
        << "  <Bitmap tag=\"BenchBitmap\">Assets/Bench.png</Bitmap>\n"
        << "  <BitmapImage tag=\"BenchSprite\" bitmap=\"BenchBitmap\" x=\"0\" y=\"0\" "
           "width=\"32\" height=\"32\" rotation_centre_x=\"0\" rotation_centre_y=\"0\"/>\n"
        << "  <UserGraphic tag=\"BenchTile\" callback=\"bench_tile\"/>\n"
        << "</Assets>\n";
  std::filesystem::create_directories(folder / "Assets" / "Maps", error);
  std::ofstream map(folder / "Assets" / "Maps" / "BenchTiles.xml", std::ios::trunc);
  map << "<Map width=\"" << kTileColumns * kTileSize << "\" height=\"" << kTileRows * kTileSize
      << "\">\n<Layer rows=\"" << kTileRows << "\" columns=\"" << kTileColumns << "\" width=\""
      << kTileSize << "\" height=\"" << kTileSize << "\" scroll_x=\"1\" scroll_y=\"1\">\n";
  for (int i = 0; i < kTileColumns * kTileRows; ++i) map << "<Segment graphic=\"BenchTile\"/>\n";
  map << "</Layer>\n</Map>\n";
  return bool(index) && bool(map) && plat::SetCurrentDirectory(folder.string());
}

struct Result {
  double msPerFrame;
  double scriptMsPerFrame;
  double drawsPerFrame;
};

// Times the frames that draw: ms per frame, ms of the draw and the batching, draw calls.
Result Run(bench::EngineScene& scene, int frames, const std::function<void(int)>& draw) {
  double drawMs = 0;
  auto frame = [&](int index) {
    scene.BeginFrame();
    const bench::Clock::time_point start = bench::Clock::now();
    draw(index);
    xGetSpriteBatcher()->EndBatch();
    drawMs += bench::Milliseconds(bench::Clock::now() - start);
    scene.EndFrame();
  };
  for (int i = 0; i < kWarmUp; ++i) frame(i);
  scene.Finish();
  drawMs = 0;
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < frames; ++i) frame(kWarmUp + i);
  scene.Finish();
  const double wallMs = bench::Milliseconds(bench::Clock::now() - start);
  const double script = drawMs / frames;
  const double draws = scene.CountDraws([&] { frame(kWarmUp + frames); });
  return Result{wallMs / frames, script, draws};
}

// The script's frame function for the sprites.
void DrawSprites(lua_State* L, int frame, int sprites) {
  lua_getglobal(L, "DrawFrame");
  lua_pushinteger(L, frame);
  lua_pushinteger(L, sprites);
  if (lua_pcall(L, 2, 0, 0) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty() && std::getenv("N") != nullptr) counts.push_back(std::atoi(std::getenv("N")));
  if (counts.empty()) counts = {2000, 10000};
  const int frames = bench::FramesFromEnvironment(300);

  bench::EngineScene scene;
  if (!scene.Open("lua sprite bench")) return 1;
  if (!WriteAssets()) {
    std::fprintf(stderr, "could not write the bench's assets\n");
    return 1;
  }
  AssetSystem* assets = AssetSystem::GetInstance();
  assets->AddAssetFile(cString(u"Assets/Bench.xml"));
  assets->ResolveAll();
  Asset* bitmap = assets->FindAsset(cString(u"BenchBitmap"));
  if (!bitmap) {
    std::fprintf(stderr, "no bitmap asset\n");
    return 1;
  }
  bitmap->Load();

  lua_State* L = bench::OpenScriptHost(kScript);
  if (!L) return 1;

  const std::string renderer = plat::d3d9::RendererName(scene.device());
  const std::string only = std::getenv("SCENE") != nullptr ? std::getenv("SCENE") : "";
  if (only == "map") counts.clear();
  for (int sprites : counts) {
    const Result result = Run(scene, frames, [&](int frame) { DrawSprites(L, frame, sprites); });
    std::printf("lua_sprite_bench N=%d frames=%d ms/frame=%.2f script=%.2fms draws/frame=%.0f %s\n",
                sprites, frames, result.msPerFrame, result.scriptMsPerFrame, result.drawsPerFrame,
                renderer.c_str());
    std::fflush(stdout);
  }
  if (only == "sprites") {
    LuaHost::DestroyInstance();
    xShutdownAssetSystem();
    return 0;
  }

  bench::HeldMap held = bench::HoldMap(u"BenchTiles");
  if (!held.view) return 1;
  GameObjectMapView& map = *held.view;
  const FloatRect clip(0, 0, 1366, 768);
  const orin::math::vector2s origin(0, 768);
  const std::uint64_t before = map.GetTilesDrawn();
  const Result tiles =
      Run(scene, frames, [&](int) { map.Draw(origin, clip, boost::shared_ptr<zorn::camera>()); });
  std::printf(
      "lua_sprite_bench tiles=%dx%d of %dpx frames=%d ms/frame=%.2f draw=%.2fms "
      "draws/frame=%.0f tiles/frame=%.0f %s\n",
      kTileColumns, kTileRows, kTileSize, frames, tiles.msPerFrame, tiles.scriptMsPerFrame,
      tiles.drawsPerFrame, double(map.GetTilesDrawn() - before) / (kWarmUp + frames + 1),
      renderer.c_str());
  held.owner->RemoveView();
  held = bench::HeldMap();
  GameObjectViewManager::DestroyInstance();
  LuaHost::DestroyInstance();
  xShutdownAssetSystem();
  return 0;
}
