// Particle update and drawing: 20 seeded systems of 500 particles (half additive sparks,
// half alpha-blended smoke with a 4 x 4 frame sheet, one step each) advanced through
// ParticleRenderer::UpdateSystems and drawn through ParticleRenderer::Render with a
// perspective camera at 1366 x 768, frame after frame, vertical sync off. Prints the
// milliseconds per frame of the update, of the drawing calls and of the whole frame
// (clear and present included), the buffers drawn (flushes of up to 512 quads) per
// frame and the live particles, and the frame's particle work beside the bounds of a
// frame (particle steps of the first frame, which prepopulates, and of the others; quads
// and pixels drawn); then the same on the null device, which draws nothing, for the
// engine's own share:
//   particle_bench            (FRAMES=n for another frame count than 300)

#include <boost/make_shared.hpp>
#include <cstdio>
#include <vector>

#include "bench/EngineScene.h"
#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"
#include "tests/compat/d3d9/PresentParameters.h"
#include "zorn/camera.h"
#include "zorn/resource_holder.h"

namespace {

constexpr int kSystems = 20;
constexpr int kParticlesPerSystem = 500;
constexpr uint32_t kFrameMs = 16;

// 25 particles at least every 80 ms (every 96 ms at 16 ms a frame) living 2 s: a full
// pool of 500 from the start.
boost::shared_ptr<ParticleDescription> Description(bool smoke) {
  auto d = boost::make_shared<ParticleDescription>();
  d->texture = smoke ? u"Assets/Particles/smoke.png" : u"Assets/Particles/spark.png";
  d->name = smoke ? u"bench smoke" : u"bench sparks";
  d->maxParticles = kParticlesPerSystem;
  d->numToRelease = 25;
  d->releaseInterval = 80;
  d->lifeCycle = 2000;
  d->prepopulate = true;
  d->size = smoke ? 0.4f : 0.2f;
  d->colour = smoke ? orin::math::vector4f(0.6f, 0.6f, 0.65f, 0.5f)
                    : orin::math::vector4f(1.0f, 0.8f, 0.4f, 1.0f);
  d->colourVariation = orin::math::vector4f(0.1f, 0.1f, 0.1f, 0.2f);
  d->velocity = orin::math::vector3f(0.0f, smoke ? 0.5f : 2.0f, 0.0f);
  d->velocityVariation = smoke ? 0.3f : 1.5f;
  d->gravity = orin::math::vector3f(0.0f, smoke ? 0.2f : -3.0f, 0.0f);
  d->offsetVariation = 0.1f;
  d->additiveBlend = !smoke;
  d->animateColor = true;
  d->rgbaTargetColor = orin::math::vector4f(d->colour.x, d->colour.y, d->colour.z, 0.0f);
  d->animateSize = smoke;
  d->targetSize = smoke ? 1.0f : d->size;
  d->angularVelocity = smoke ? 0.5f : 0.0f;
  d->angularVelocityVariation = smoke ? 0.5f : 0.0f;
  d->numFrames = smoke ? 16 : 1;
  d->fps = 8.0f;
  return d;
}

struct Figures {
  double updateMs = 0.0;
  double renderMs = 0.0;
  double frameMs = 0.0;
  double flushes = 0.0;
  uint64_t live = 0;
  int64_t firstSteps = 0;
  int64_t steps = 0;
  int64_t quads = 0;
  double pixels = 0.0;
};

// The first update runs the prepopulation and is not timed; then frames of 16 ms.
template <class Begin, class End>
Figures Run(const std::vector<boost::weak_ptr<ParticleSystem>>& systems,
            const std::vector<boost::shared_ptr<ParticleSystem>>& owned,
            const boost::shared_ptr<zorn::camera>& camera, int frames, Begin begin, End end) {
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  uint32_t now = owned[0]->startTime;
  Figures figures;
  renderer->BeginFrame();
  renderer->UpdateSystems(systems, now);
  figures.firstSteps = renderer->GetFrameWork();
  const uint64_t flushesBefore = renderer->GetPlatform().GetFlushCount();
  const bench::Clock::time_point started = bench::Clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    now += kFrameMs;
    renderer->BeginFrame();
    const bench::Clock::time_point t0 = bench::Clock::now();
    renderer->UpdateSystems(systems, now);
    const bench::Clock::time_point t1 = bench::Clock::now();
    begin();
    const bench::Clock::time_point t2 = bench::Clock::now();
    renderer->Render(systems, camera);
    const bench::Clock::time_point t3 = bench::Clock::now();
    end();
    figures.updateMs += bench::Milliseconds(t1 - t0);
    figures.renderMs += bench::Milliseconds(t3 - t2);
    for (const auto& system : owned) figures.live += system->liveCount;
    figures.steps += renderer->GetFrameWork();
    figures.quads += renderer->GetFrameDrawWork().quads;
    figures.pixels += renderer->GetFrameDrawWork().pixels;
  }
  figures.frameMs = bench::Milliseconds(bench::Clock::now() - started);
  figures.flushes = double(renderer->GetPlatform().GetFlushCount() - flushesBefore);
  return figures;
}

void Print(const char* device, const Figures& f, int frames, const std::string& renderer) {
  std::printf(
      "particle_bench device=%s systems=%d particles/frame=%.0f frames=%d update=%.3fms "
      "render=%.3fms frame=%.2fms flushes/frame=%.1f %s\n",
      device, kSystems, double(f.live) / frames, frames, f.updateMs / frames, f.renderMs / frames,
      f.frameMs / frames, f.flushes / frames, renderer.c_str());
  std::printf(
      "particle_bench device=%s first-frame-steps=%lld steps/frame=%.0f quads/frame=%.0f "
      "pixels/frame=%.0f frame-bounds: steps=%lld quads=%lld pixels=%.0f\n",
      device, static_cast<long long>(f.firstSteps), double(f.steps) / frames,
      double(f.quads) / frames, f.pixels / frames, static_cast<long long>(kMaxParticleFrameWork),
      static_cast<long long>(kMaxParticleFrameQuads), kMaxParticleFramePixels);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const int frames = bench::FramesFromEnvironment(300);
  bench::EngineScene scene;
  if (!scene.Open("particle bench")) return 1;
  xSeedParticleRandom(12345);
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  if (!renderer->CreateDeviceObjects()) {
    std::fprintf(stderr, "no particle device objects\n");
    return 1;
  }

  // Sparks and smoke alternating on a 5 x 4 grid over the screen.
  const boost::shared_ptr<ParticleDescription> kinds[2] = {Description(false), Description(true)};
  std::vector<boost::shared_ptr<ParticleSystem>> owned;
  std::vector<boost::weak_ptr<ParticleSystem>> systems;
  for (int i = 0; i < kSystems; ++i) {
    auto system = boost::make_shared<ParticleSystem>(kinds[i % 2]);
    if (system->finished) {
      std::fprintf(stderr, "a system did not start (texture missing?)\n");
      return 1;
    }
    system->emitterPosition =
        orin::math::vector3f(-480.0f + 240.0f * float(i % 5), -270.0f + 180.0f * float(i / 5), 0);
    owned.push_back(system);
    systems.push_back(system);
  }
  const boost::shared_ptr<zorn::camera> camera =
      zorn::create_camera(orin::math::vector3f(0, 0, -700), orin::math::vector3f(0, 0, 0),
                          orin::math::vector3f(0, 1, 0), 1.0f, 2000.0f, true);

  const Figures gl = Run(
      systems, owned, camera, frames, [&] { scene.BeginFrame(); }, [&] { scene.EndFrame(); });
  scene.Finish();
  Print("OpenGL", gl, frames, plat::d3d9::RendererName(scene.device()));

  // The same on the null device, which draws nothing: what the engine's own work costs.
  renderer->ReleaseDeviceObjects();
  plat::d3d9::SetBackend(plat::d3d9::Backend::Null);
  IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS parameters = testing_d3d9::WindowedPresentParameters(
      bench::kWidth, bench::kHeight, D3DPRESENT_INTERVAL_IMMEDIATE);
  IDirect3DDevice9* null = nullptr;
  if (!direct3d ||
      FAILED(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &null))) {
    std::fprintf(stderr, "no null device\n");
    return 1;
  }
  plat::d3d9::SetCallRecording(null, false);
  zorn::set_d3d_device(null);
  zorn::resource_holder::recreate_all();
  renderer->CreateDeviceObjects();
  xSeedParticleRandom(12345);
  for (const auto& system : owned) system->Restart();
  const Figures bare = Run(
      systems, owned, camera, frames, [&] { null->BeginScene(); }, [&] { null->EndScene(); });
  Print("null", bare, frames, "no drawing");
  renderer->ReleaseDeviceObjects();
  zorn::resource_holder::release_all();
  zorn::set_d3d_device(scene.device());
  null->Release();
  direct3d->Release();
  owned.clear();
  ParticleRenderer::DestroyInstance();
  return 0;
}
