// The comparison scene through the engine's sprite path: N 32x32 sprites of one
// alpha-blended texture, each with its own position and rotation, both changing every
// frame, queued with Bitmap::Draw inside the frame's sprite batch and drawn by the sprite
// batcher, at 1366x768 (row 18, virtual size = screen size) with no vertical sync. The
// texture is the reference scenes' (colour from the position, alpha in eight steps);
// positions and turns follow them too. 30 warm-up frames, then FRAMES (300) timed ones;
// a read-back of one pixel finishes the last. Prints ms per frame (wall time), ms of
// queueing and batching (from the batch's start to the end of its drawing), draw calls
// per frame and the renderer.
//
//   sprite_bench [N...]                 (default 2000 10000 50000; N and FRAMES also
//                                        from the environment, as the reference takes them;
//                                        DEPTH_STENCIL=1 adds the game's depth-stencil
//                                        surface)
//   sprite_bench --screenshot out.png   a frame of sprites and text in the demo's font

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "compat/d3d9/D3D9.h"
#include "render2d/Bitmap.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"

namespace {

constexpr int kWarmUp = 30;

// Sprite i of frame f as the reference scenes place and turn it.
void QueueSprites(Bitmap& bitmap, int sprites, int frame) {
  SpriteDrawInfo info;
  info.SetSourceRectF(0, 0, 32, 32);
  info.SetRotationCentre(16, 16);
  const float t = float(frame) * 0.01f;
  for (int i = 0; i < sprites; ++i) {
    info.SetDestRectF(float((i * 37 + frame) % 1334), float((i * 91) % 736), 32, 32);
    info.SetRotation(t + float(i));
    bitmap.Draw(info);
  }
}

struct Result {
  double msPerFrame;
  double batchMsPerFrame;
  double drawsPerFrame;
};

Result Run(bench::EngineScene& scene, Bitmap& bitmap, int sprites, int frames) {
  double batchMs = 0;
  auto frame = [&](int index) {
    scene.BeginFrame();
    const bench::Clock::time_point start = bench::Clock::now();
    QueueSprites(bitmap, sprites, index);
    xGetSpriteBatcher()->EndBatch();
    batchMs += bench::Milliseconds(bench::Clock::now() - start);
    scene.EndFrame();
  };
  for (int i = 0; i < kWarmUp; ++i) frame(i);
  scene.Finish();
  batchMs = 0;
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < frames; ++i) frame(kWarmUp + i);
  scene.Finish();
  const double wallMs = bench::Milliseconds(bench::Clock::now() - start);
  const double batch = batchMs / frames;
  const double draws = scene.CountDraws([&] { frame(kWarmUp + frames); });
  return Result{wallMs / frames, batch, draws};
}

int Screenshot(bench::EngineScene& scene, Bitmap& bitmap, const std::string& path) {
  cOrinFontSystem* fonts = xGetFontSystem();
  fonts->LoadFontFile(cString(u"English_eu/StartupFont.xml"));
  fonts->LoadFontFile(cString(u"English_eu/Font.xml"));
  Bitmap orb(cString(u"Assets/Sprites/Orb.png"), true);
  scene.BeginFrame();
  QueueSprites(bitmap, 400, 0);
  SpriteDrawInfo info;
  info.SetSourceRectF(0, 0, 32, 32);
  for (int i = 0; i < 12; ++i) {
    info.SetDestRectF(float(120 + i * 90), 560, 64, 64);
    info.SetRotation(float(i) * 0.4f);
    info.SetRotationCentre(16, 16);
    info.SetFlags(i % 2 == 1);
    info.SetColor(i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? 0xC080C0FFu : 0xFFFFA0A0u);
    orb.Draw(info);
  }
  fonts->DrawText(1, cString(u"Vantrell: sprites and text"), 120, 60);
  fonts->DrawText(0,
                  cString(u"The quick brown fox jumps over the lazy dog. "
                          u"{255,120,080,255}Colour codes{default} change the colour mid-line; "
                          u"\u00e9t\u00e9, na\u00efve, *"),
                  120, 120);
  const uint8_t fade[] = {255, 230, 205, 180, 155, 130, 105, 80, 55, 30};
  fonts->DrawText(2, cString(u"Per-character alpha fades"), 120, 150, 1.0f, 1.0f, fade,
                  sizeof fade);
  fonts->DrawText(0, cString(u"Scaled one and a half times"), 120, 180, 1.5f, 1.5f);
  fonts->DrawBatchText();
  xGetSpriteBatcher()->EndBatch();
  scene.device()->EndScene();
  const bool written = scene.Screenshot(path);
  scene.device()->Present(nullptr, nullptr, nullptr, nullptr);
  fonts->UnloadAllFonts();
  std::printf("%s %s\n", written ? "wrote" : "could not write", path.c_str());
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else {
      counts.push_back(std::max(1, std::atoi(argv[i])));
    }
  }
  if (counts.empty() && std::getenv("N") != nullptr) counts.push_back(std::atoi(std::getenv("N")));
  if (counts.empty()) counts = {2000, 10000, 50000};
  const int frames = bench::FramesFromEnvironment(300);
  if (!screenshot.empty() && screenshot[0] != '/')
    screenshot = plat::CurrentDirectory() + "/" + screenshot;

  bench::EngineScene scene;
  if (!scene.Open("sprite bench")) return 1;
  const std::string texture =
      bench::WriteReferenceTexture("/tmp/vantrell_sprite_bench_texture.png");
  Bitmap bitmap(cString(texture.c_str()), true);
  if (bitmap.GetWidth() != 32) {
    std::fprintf(stderr, "no texture\n");
    return 1;
  }
  if (!screenshot.empty()) return Screenshot(scene, bitmap, screenshot);
  const std::string renderer = plat::d3d9::RendererName(scene.device());
  for (int sprites : counts) {
    const Result result = Run(scene, bitmap, sprites, frames);
    std::printf(
        "sprite_bench N=%d frames=%d depth-stencil=%s ms/frame=%.2f queue+batch=%.2fms "
        "draws/frame=%.0f %s\n",
        sprites, frames, scene.HasDepthStencil() ? "yes" : "no", result.msPerFrame,
        result.batchMsPerFrame, result.drawsPerFrame, renderer.c_str());
    std::fflush(stdout);
  }
  return 0;
}
