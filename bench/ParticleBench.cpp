// Particle update and drawing: the particle bench's scene (tests/render2d/ParticleBenchScene.h:
// 20 seeded systems of 500 particles, half additive sparks, half alpha-blended smoke with
// a 4 x 4 frame sheet, one step each, prepopulated), N times over (default 1), advanced
// through ParticleRenderer::UpdateSystems and drawn through ParticleRenderer::Render with
// a perspective camera at 1366 x 768, frame after frame, vertical sync off. Prints the
// milliseconds per frame of the update, of the drawing calls and of the whole frame
// (clear and present included), the buffers drawn (flushes of up to 512 quads) per
// frame and the live particles, and the frame's particle work beside the bounds of a
// frame (particle steps of the first frame, which prepopulates, and of the others; quads
// and pixels drawn; whether a frame's work was cut at a bound); then the same on the null
// device, which draws nothing, for the engine's own share; then thousands of small
// systems in the renderer's list, updated in one call and in one call each, drawn and
// removed (ManySystems):
//   particle_bench            (FRAMES=n for another frame count than 300; N=8 for the
//                              scene eight times over)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "foundation/Debug.h"
#include "render2d/ParticleRandom.h"
#include "render2d/ParticleRenderer.h"
#include "tests/compat/d3d9/PresentParameters.h"
#include "tests/render2d/ParticleBenchScene.h"
#include "zorn/resource_holder.h"

namespace {

using particlebench::kFrameMs;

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
  bool cut = false;  // a frame's updates or draws were cut at a bound
};

// The first update runs the prepopulation and is not timed; then frames of 16 ms.
template <class Begin, class End>
Figures Run(const std::vector<boost::weak_ptr<ParticleSystem>>& systems,
            const std::vector<boost::shared_ptr<ParticleSystem>>& owned,
            const boost::shared_ptr<zorn::camera>& camera, int frames, Begin begin, End end) {
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  uint32_t now = owned[0]->startTime;
  Figures figures;
  cDebugOutputCapture capture;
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
  figures.cut = capture.Contains("are cut at");
  figures.flushes = double(renderer->GetPlatform().GetFlushCount() - flushesBefore);
  return figures;
}

void Print(const char* device, const Figures& f, int systems, int frames,
           const std::string& renderer) {
  std::printf(
      "particle_bench device=%s systems=%d particles/frame=%.0f frames=%d update=%.3fms "
      "render=%.3fms frame=%.2fms flushes/frame=%.1f %s\n",
      device, systems, double(f.live) / frames, frames, f.updateMs / frames, f.renderMs / frames,
      f.frameMs / frames, f.flushes / frames, renderer.c_str());
  std::printf(
      "particle_bench device=%s first-frame-steps=%lld steps/frame=%.0f quads/frame=%.0f "
      "pixels/frame=%.0f frame-bounds: steps=%lld quads=%lld pixels=%.0f cut=%s\n",
      device, static_cast<long long>(f.firstSteps), double(f.steps) / frames,
      double(f.quads) / frames, f.pixels / frames, static_cast<long long>(kMaxParticleFrameWork),
      static_cast<long long>(kMaxParticleFrameQuads), kMaxParticleFramePixels,
      f.cut ? "yes" : "no");
  std::fflush(stdout);
}

// Thousands of small systems in the renderer's list (the demo's sparks cut to pools of 4),
// on the null device: the median ms per frame of their updates as the world screen makes
// them (one call naming them all), as model attachments make them (one call each), of
// their draw, and ms to remove them one by one; at n and 4n systems, with the ratio of the
// two (about 4 where the time is in proportion to the systems).
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void ManySystems(int frames) {
  struct Figures {
    double together = 0.0, apart = 0.0, render = 0.0, remove = 0.0;
  };
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  if (!renderer->LoadParticleFile(cString(u"Assets/Particles/sparks.xml"))) {
    std::fprintf(stderr, "no Assets/Particles/sparks.xml\n");
    return;
  }
  const boost::shared_ptr<ParticleDescription> sparks =
      renderer->GetDescription(cString(u"sparks.xml"));
  sparks->maxParticles = 4;
  sparks->numToRelease = 1;
  const boost::shared_ptr<zorn::camera> camera = particlebench::Camera();
  const int rounds = std::max(1, frames / 10);
  const auto run = [&](int count) {
    std::vector<boost::weak_ptr<ParticleSystem>> all;
    for (int i = 0; i < count; ++i)
      all.push_back(renderer->CreateParticleSystem(cString(u"sparks.xml")));
    uint32_t now = all.front().lock()->startTime;
    std::vector<double> together, apart, render;
    std::vector<boost::weak_ptr<ParticleSystem>> one(1);
    for (int round = 0; round < rounds; ++round) {
      renderer->BeginFrame();
      now += kFrameMs;
      const bench::Clock::time_point t0 = bench::Clock::now();
      renderer->UpdateSystems(all, now);
      const bench::Clock::time_point t1 = bench::Clock::now();
      renderer->Render(all, camera);
      const bench::Clock::time_point t2 = bench::Clock::now();
      renderer->BeginFrame();
      now += kFrameMs;
      const bench::Clock::time_point t3 = bench::Clock::now();
      for (const boost::weak_ptr<ParticleSystem>& system : all) {
        one[0] = system;
        renderer->UpdateSystems(one, now);
      }
      const bench::Clock::time_point t4 = bench::Clock::now();
      together.push_back(bench::Milliseconds(t1 - t0));
      render.push_back(bench::Milliseconds(t2 - t1));
      apart.push_back(bench::Milliseconds(t4 - t3));
    }
    Figures f;
    f.together = Median(together);
    f.apart = Median(apart);
    f.render = Median(render);
    const bench::Clock::time_point t5 = bench::Clock::now();
    for (const boost::weak_ptr<ParticleSystem>& system : all)
      renderer->RemoveParticleSystem(system);
    f.remove = bench::Milliseconds(bench::Clock::now() - t5);
    return f;
  };
  const int n = 3000;
  const Figures one = run(n);
  const Figures four = run(4 * n);
  const auto line = [&](const char* what, double a, double b) {
    std::printf(
        "particle_bench many systems: %s: %d systems %.3f ms, %d systems %.3f ms (%.1f times)\n",
        what, n, a, 4 * n, b, a > 0.0 ? b / a : 0.0);
  };
  line("update in one call per frame", one.together, four.together);
  line("update in one call per system per frame", one.apart, four.apart);
  line("draw per frame", one.render, four.render);
  line("remove each", one.remove, four.remove);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const int frames = bench::FramesFromEnvironment(300);
  const int copies = std::getenv("N") != nullptr ? std::max(1, std::atoi(std::getenv("N"))) : 1;
  bench::EngineScene scene;
  if (!scene.Open("particle bench")) return 1;
  xSeedParticleRandom(12345);
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  if (!renderer->CreateDeviceObjects()) {
    std::fprintf(stderr, "no particle device objects\n");
    return 1;
  }

  particlebench::Scene particles;
  if (!particles.Make(copies, u"Assets/Particles/spark.png", u"Assets/Particles/smoke.png")) {
    std::fprintf(stderr, "a system did not start (texture missing?)\n");
    return 1;
  }
  const std::vector<boost::shared_ptr<ParticleSystem>>& owned = particles.owned;
  const std::vector<boost::weak_ptr<ParticleSystem>>& systems = particles.systems;
  const int count = int(owned.size());
  const boost::shared_ptr<zorn::camera> camera = particlebench::Camera();

  const Figures gl = Run(
      systems, owned, camera, frames, [&] { scene.BeginFrame(); }, [&] { scene.EndFrame(); });
  scene.Finish();
  Print("OpenGL", gl, count, frames, plat::d3d9::RendererName(scene.device()));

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
  Print("null", bare, count, frames, "no drawing");
  particles = particlebench::Scene();
  ManySystems(frames);
  renderer->ReleaseDeviceObjects();
  zorn::resource_holder::release_all();
  zorn::set_d3d_device(scene.device());
  null->Release();
  direct3d->Release();
  particles = particlebench::Scene();
  ParticleRenderer::DestroyInstance();
  return 0;
}
