// Skeletal models: loads a generated model of about 20,000 vertices (185 boxes over 186
// nodes, each box blending two nodes, so a batch closes at every 40-node palette) and
// prints the milliseconds of that first load (file read, checks, description, batches
// and their vertex buffers) and of a load the cache serves. Then 50 instances of it are
// animated and drawn frame after frame at 1366 x 768 with four lights (a directional
// light, two point lights and a spotlight) and the spotlight's shadow pass, vertical sync
// off: prints the milliseconds per frame (clear and present included), of the updates and
// of the drawing calls, the draw calls per frame and the renderer.
//
// Then models past the model cache (32 MB): one of real geometry in a 48 MB file, loaded
// (ms, the cache's account, resident memory) and drawn (ms a frame); the same with every
// normal NaN, as exporters leave degenerate triangles (ms, floats replaced); and a file at
// the longest the loader reads (512 MB, padded), loaded, and one byte longer, refused.
// A model that does not load, or one past the bound that does, ends it with an error.
//
//   model_bench            (FRAMES=n for another frame count than 300)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/ModelBenchSupport.h"
#include "bench/ResidentMemory.h"
#include "compat/files/Files.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Timer.h"
#include "tools/SmfWriter.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"
#include "zorn/skeletal_model.h"
#include "zorn/skeletal_model_backend.h"

namespace {

using Clock = std::chrono::steady_clock;
using orin::math::vector3f;
using orin::math::vector4f;

constexpr int kInstances = 50;
constexpr int kBoxes = 185;
constexpr int kFrames = 10;
constexpr int kWarmUp = 30;
constexpr uint32_t kFrameMs = 16;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

uint32_t g_now = 0;
uint32_t Now() { return g_now; }

// Boxes in a 15-wide grid; box i rides on nodes i (bottom) and i + 1 (top); the nodes
// bob in a wave over 10 frames.
smf::Model BenchModel() {
  smf::Model model;
  model.name = "Bench";
  for (int n = 0; n <= kBoxes; ++n) model.nodes.push_back({"n" + std::to_string(n)});
  model.frames.assign(kFrames, std::vector<smf::Frame>(model.nodes.size(), smf::IdentityFrame()));
  for (int f = 0; f < kFrames; ++f)
    for (size_t n = 0; n < model.nodes.size(); ++n)
      model.frames[size_t(f)][n][10] =
          4.0f * std::sin(6.2831853f * (float(f) / kFrames + float(n) / 20.0f));
  smf::Mesh mesh;
  mesh.name = "boxes";
  mesh.material = "paint";
  for (int i = 0; i < kBoxes; ++i) {
    const float x = float(i % 15) * 12.0f - 84.0f;
    const float y = float(i / 15) * 12.0f - 72.0f;
    smf::AddBox(mesh, {x, y, -4}, {x + 8, y + 8, 4}, 4, i, i + 1);
  }
  model.meshes.push_back(mesh);
  model.materials.push_back(bench::Paint());
  model.animations.push_back({"wave", 0, kFrames});
  return model;
}

bool WriteData(const std::filesystem::path& root) {
  return bench::WriteSharedEffects(root) && bench::WriteModel(root, BenchModel());
}

// ---------------------------------------------------------------------------
// The scene: the bench model's instances in a grid, four lights (the spotlight's camera
// casting the shadows) and the view's camera.

struct Scene {
  std::vector<boost::shared_ptr<zorn::abstract_model>> models;
  boost::shared_ptr<zorn::skeletal_model> first;
  boost::shared_ptr<zorn::camera> spot;
  boost::shared_ptr<zorn::camera> view;
  double firstLoadMs = 0.0;
  double cachedLoadMs = 0.0;
};

// The instances, the first load and one the cache serves timed; false when the model does
// not load.
bool LoadInstances(Scene& scene) {
  const Clock::time_point loadStart = Clock::now();
  scene.models.push_back(zorn::models::load(u"Bench_smf"));
  scene.firstLoadMs = Milliseconds(Clock::now() - loadStart);
  const Clock::time_point cachedStart = Clock::now();
  scene.models.push_back(zorn::models::load(u"Bench_smf"));
  scene.cachedLoadMs = Milliseconds(Clock::now() - cachedStart);
  while (int(scene.models.size()) < kInstances)
    scene.models.push_back(zorn::models::load(u"Bench_smf"));
  scene.first = boost::dynamic_pointer_cast<zorn::skeletal_model>(scene.models[0]);
  if (!scene.first) return false;
  for (int i = 0; i < kInstances; ++i) {
    const auto& model = scene.models[size_t(i)];
    model->set_position(
        vector3f(float(i % 10) * 260.0f - 1170.0f, float(i / 10) * 200.0f - 400.0f, 0.0f));
    model->set_rotation(vector3f(0.0f, 0.3f * float(i % 3), 0.0f));
    model->set_animation(u"wave");
  }
  return true;
}

void Light(Scene& scene) {
  const boost::shared_ptr<zorn::abstract_environment>& environment =
      zorn::get_device(0)->current_environment();
  auto light = [&environment](unsigned slot, int32_t type, const vector3f& position,
                              const vector3f& direction, const vector4f& colour) {
    const boost::shared_ptr<zorn::abstract_light> made = environment->light(slot);
    made->m_type = type;
    made->m_position = position;
    made->m_direction = direction;
    made->m_color = colour;
    environment->set_light_enabled(slot, true);
  };
  light(0, zorn::abstract_light::directional, vector3f(), vector3f(0.3f, -0.5f, 1.0f),
        vector4f(0.5f, 0.5f, 0.5f, 1));
  light(1, zorn::abstract_light::point, vector3f(-600, 200, -300), vector3f(),
        vector4f(0.6f, 0.2f, 0.2f, 1));
  light(2, zorn::abstract_light::point, vector3f(600, -200, -300), vector3f(),
        vector4f(0.2f, 0.2f, 0.6f, 1));
  light(3, zorn::abstract_light::spotlight, vector3f(0, 600, -900), vector3f(0, 0, 0),
        vector4f(0.8f, 0.8f, 0.8f, 1));
  scene.spot = environment->camera();
  scene.spot->set_position(vector3f(0, 600, -900));
  scene.spot->set_target(vector3f(0, 0, 0));
  scene.spot->set_clip_planes(100.0f, 3000.0f);
  scene.view = zorn::create_camera(vector3f(0, 200, -1600), vector3f(0, 0, 0), vector3f(0, 1, 0),
                                   100.0f, 4000.0f, true);
}

// ---------------------------------------------------------------------------
// The run.

struct FrameTimes {
  double updateMs = 0.0;
  double drawMs = 0.0;
};

void ClearBackBuffer(IDirect3DDevice9* d3d) {
  const boost::shared_ptr<zorn::abstract_device>& zdevice = zorn::get_device(0);
  zdevice->set_render_target(zdevice->render_target(zorn::render_target_id::back_buffer));
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF1A1A1Au, 1.0f,
             0);
}

// The shadow pass from the spotlight, as the graphics object switches it on and off, then
// the models through the view.
void DrawModels(const Scene& scene, IDirect3DDevice9* d3d) {
  const boost::shared_ptr<zorn::abstract_device>& zdevice = zorn::get_device(0);
  zdevice->begin_scene();
  zdevice->end_scene();
  IDirect3DSurface9* depth = nullptr;
  d3d->GetDepthStencilSurface(&depth);
  zdevice->set_render_target(zdevice->render_target(zorn::render_target_id::shadow_map));
  d3d->SetDepthStencilSurface(zorn::get_shadow_depthstencil());
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
  zdevice->begin_scene();
  scene.spot->set_shadow_camera(true);
  for (const auto& model : scene.models) model->render(scene.spot);
  scene.spot->set_shadow_camera(false);
  zdevice->end_scene();
  zdevice->set_render_target(zdevice->render_target(zorn::render_target_id::back_buffer));
  d3d->SetDepthStencilSurface(depth);
  if (depth) depth->Release();
  d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  zdevice->begin_scene();
  for (const auto& model : scene.models) model->render(scene.view);
  zdevice->end_scene();
}

void Frame(const Scene& scene, IDirect3DDevice9* d3d, FrameTimes& times) {
  g_now += kFrameMs;
  xGetGameClock().Update();
  const Clock::time_point t0 = Clock::now();
  for (const auto& model : scene.models) model->update();
  const Clock::time_point t1 = Clock::now();
  ClearBackBuffer(d3d);
  const Clock::time_point t2 = Clock::now();
  DrawModels(scene, d3d);
  const Clock::time_point t3 = Clock::now();
  d3d->Present(nullptr, nullptr, nullptr, nullptr);
  times.updateMs += Milliseconds(t1 - t0);
  times.drawMs += Milliseconds(t3 - t2);
}

// The draw calls of one frame, recorded by the device.
int DrawCalls(const Scene& scene, IDirect3DDevice9* d3d) {
  FrameTimes ignored;
  plat::d3d9::SetCallRecording(d3d, true);
  plat::d3d9::ClearRecordedCalls(d3d);
  Frame(scene, d3d, ignored);
  int draws = 0;
  for (const std::string& call : plat::d3d9::RecordedCalls(d3d))
    draws += call.rfind("DrawPrimitive", 0) == 0 ? 1 : 0;
  plat::d3d9::SetCallRecording(d3d, false);
  return draws;
}

// The frames, then one pixel read back, so that the last frame is drawn; the total ms.
double RunFrames(const Scene& scene, IDirect3DDevice9* d3d, int frames, FrameTimes& times) {
  const Clock::time_point started = Clock::now();
  for (int i = 0; i < frames; ++i) Frame(scene, d3d, times);
  bench::FinishByReadBack(d3d);
  return Milliseconds(Clock::now() - started);
}

int Vertices(const zorn::skeletal_model& model) {
  int vertices = 0;
  for (int m = 0; m < model.backend()->mesh_count(); ++m)
    vertices += model.backend()->mesh(m).vertex_count();
  return vertices;
}

// ---------------------------------------------------------------------------
// Models past the cache (a scene, a run and a report each); false when one that should
// load does not, or the one past the bound does.

boost::shared_ptr<zorn::skeletal_model> TimedLoad(const char16_t* name, double& ms) {
  const Clock::time_point start = Clock::now();
  const boost::shared_ptr<zorn::skeletal_model> made =
      boost::dynamic_pointer_cast<zorn::skeletal_model>(zorn::models::load(name));
  ms = Milliseconds(Clock::now() - start);
  return made;
}

// A model of real geometry in a 48 MB file: its load, what it keeps, its frames.
bool LargeModel(const boost::shared_ptr<zorn::camera>& view, int frames, IDirect3DDevice9* d3d) {
  const uint64_t MB = 1 << 20;
  double loadMs = 0.0;
  const double before = bench::ResidentMB();
  boost::shared_ptr<zorn::skeletal_model> large = TimedLoad(u"Large_smf", loadMs);
  if (!large) {
    std::fprintf(stderr, "the 48 MB model did not load\n");
    return false;
  }
  const double loaded = bench::ResidentMB();
  large->set_animation(u"bob");
  const boost::shared_ptr<zorn::abstract_device>& zdevice = zorn::get_device(0);
  const Clock::time_point started = Clock::now();
  for (int i = 0; i < frames; ++i) {
    g_now += kFrameMs;
    xGetGameClock().Update();
    large->update();
    ClearBackBuffer(d3d);
    zdevice->begin_scene();
    large->render(view);
    zdevice->end_scene();
    d3d->Present(nullptr, nullptr, nullptr, nullptr);
  }
  const double frameMs = Milliseconds(Clock::now() - started) / frames;
  std::printf(
      "past the cache: %d vertices in a %.1f MB file: first load %.1f ms, the cache holding %u KB "
      "of %u KB, resident %.0f MB (+%.0f); drawn in %.2f ms a frame (%zu batches)\n",
      Vertices(*large), double(large->backend()->size()) / double(MB), loadMs,
      zorn::models::model_cache_used() / 1024, zorn::models::model_cache_capacity() / 1024, loaded,
      loaded - before, frameMs, large->batches().size());
  return true;
}

// The same with every normal NaN, as exporters leave degenerate triangles.
bool DegenerateModel() {
  double loadMs = 0.0;
  const boost::shared_ptr<zorn::skeletal_model> degenerate = TimedLoad(u"Degenerate_smf", loadMs);
  if (!degenerate) {
    std::fprintf(stderr, "the model with NaN normals did not load\n");
    return false;
  }
  std::printf("the same with every normal NaN: first load %.1f ms, %llu floats replaced\n", loadMs,
              static_cast<unsigned long long>(degenerate->backend()->held_floats().count));
  return true;
}

// A file at the longest the loader reads, loaded, and one byte longer, refused.
bool ModelsAtTheBound(uint64_t bound) {
  zorn::models::clear_model_cache();
  double loadMs = 0.0;
  boost::shared_ptr<zorn::skeletal_model> atBound = TimedLoad(u"Bound_smf", loadMs);
  if (!atBound) {
    std::fprintf(stderr, "the model file at the bound did not load\n");
    return false;
  }
  const double boundResident = bench::ResidentMB();
  double overMs = 0.0;
  const bool overLoaded = bool(TimedLoad(u"Over_smf", overMs));
  std::printf(
      "a file at the bound (%llu bytes, padded): load %.1f ms, resident %.0f MB; one byte "
      "longer: %s in %.3f ms\n",
      static_cast<unsigned long long>(bound), loadMs, boundResident,
      overLoaded ? "LOADED" : "refused", overMs);
  atBound.reset();
  zorn::models::clear_model_cache();
  return !overLoaded;
}

bool PastTheCache(const std::filesystem::path& root, const boost::shared_ptr<zorn::camera>& view,
                  int frames, IDirect3DDevice9* d3d) {
  const uint64_t MB = 1 << 20;
  const uint64_t bound = uint64_t(zorn::models::kMaxModelFileBytes);
  if (!bench::WriteModel(root, bench::LargeModel("Large", 48 * MB, false)) ||
      !bench::WriteModel(root, bench::LargeModel("Degenerate", 48 * MB, true)) ||
      !bench::WriteModel(root, bench::LargeModel("Bound", 0, false), bound) ||
      !bench::WriteModel(root, bench::LargeModel("Over", 0, false), bound + 1))
    return false;
  return LargeModel(view, frames, d3d) && DegenerateModel() && ModelsAtTheBound(bound);
}

int Frames() {
  const char* environmentFrames = std::getenv("FRAMES");
  return environmentFrames && std::atoi(environmentFrames) > 0 ? std::atoi(environmentFrames) : 300;
}

}  // namespace

int main() {
  const int frames = Frames();
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "vantrell_model_bench";
  if (!WriteData(root) || !plat::SetCurrentDirectory(root.string())) {
    std::fprintf(stderr, "no data folder\n");
    return 1;
  }
  cArchiveSystem::Shutdown();
  cTimer::SetSystemTimeSource(&Now);
  xGetGameClock().Start();

  bench::BenchDevice device;
  if (!device.Open("model bench", true)) return 1;
  OrinPlatformFacts facts;
  facts.RecordResolution(18);
  OrinPlatformFacts* previousFacts = xPublishPlatformFacts(&facts);
  zorn::set_d3d_device(device.device);
  zorn::get_device(0).reset(new zorn::device());

  Scene scene;
  if (!LoadInstances(scene)) {
    std::fprintf(stderr, "the model did not load\n");
    return 1;
  }
  Light(scene);

  IDirect3DDevice9* d3d = device.device;
  FrameTimes times;
  for (int i = 0; i < kWarmUp; ++i) Frame(scene, d3d, times);
  const int draws = DrawCalls(scene, d3d);
  times = FrameTimes();
  const double totalMs = RunFrames(scene, d3d, frames, times);

  std::printf("model: %d vertices, %d nodes, %zu batches an instance\n", Vertices(*scene.first),
              scene.first->backend()->node_count(), scene.first->batches().size());
  std::printf("load: %.2f ms the first time, %.3f ms from the cache\n", scene.firstLoadMs,
              scene.cachedLoadMs);
  std::printf(
      "%d instances, 4 lights, shadow pass, %d frames: %.2f ms a frame, updates %.3f ms, drawing "
      "calls %.2f ms, %d draw calls a frame\n",
      kInstances, frames, totalMs / frames, times.updateMs / frames, times.drawMs / frames, draws);
  std::printf("renderer: %s\n", plat::d3d9::RendererName(d3d).c_str());

  const boost::shared_ptr<zorn::camera> view = scene.view;
  scene = Scene();
  zorn::models::clear_model_cache();
  const bool large = PastTheCache(root, view, std::min(frames, 60), d3d);
  zorn::get_device(0).reset();
  zorn::resource_holder::release_all();
  zorn::set_d3d_device(nullptr);
  xPublishPlatformFacts(previousFacts);
  cTimer::SetSystemTimeSource(nullptr);
  return large ? 0 : 1;
}
