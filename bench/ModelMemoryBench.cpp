// What models keep in memory, as resident memory. First 2,000 distinct small models are
// loaded in turn, each drawn once and let go (as views made for a moment, or preloads),
// each in a folder of its own with a 256 x 256 texture and an effect file of its own:
// prints the resident memory and the model and texture caches' accounts every 250
// models. Then 50 views of one model of a 40 MB file, half of them animated: prints the
// resident memory before, once the 50 are made and once each has been drawn.
//
//   model_memory_bench [distinct|views]   (both, in that order, when none is named)

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/ModelBenchSupport.h"
#include "bench/ResidentMemory.h"
#include "compat/files/Files.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "tools/SmfWriter.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/environment.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"
#include "zorn/shader.h"
#include "zorn/skeletal_model.h"
#include "zorn/texture_cache.h"

namespace {

using orin::math::vector3f;
using orin::math::vector4f;

constexpr int kDistinctModels = 2000;
// Divides kDistinctModels exactly (2000 / 250 = 8 reports), so the last report falls on the last
// model, before the caches are cleared.
constexpr int kReportEvery = 250;
constexpr int kViews = 50;
constexpr uint64_t kLargeFileBytes = uint64_t(40) << 20;

// Simulated time in ms, read by the timer through Now. Only DrawFrame moves it on, so the game
// time that passes depends on the frames drawn and not on the machine's speed.
uint32_t g_now = 0;
uint32_t Now() { return g_now; }

// WriteData and Distinct both name models through this, so what is written is what is loaded: 7
// gives "M0007".
std::string DistinctName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "M%04d", i);
  return name;
}

// A box on one node, painted with a texture of its own through an effect of its own.
smf::Model DistinctModel(int i) {
  const std::string name = DistinctName(i);
  smf::Model model;
  model.name = name;
  model.nodes = {{"n0"}};
  model.frames.assign(1, std::vector<smf::Frame>(1, smf::IdentityFrame()));
  smf::Mesh mesh;
  mesh.name = "box";
  mesh.material = "skin";
  smf::AddBox(mesh, {-40, -40, -40}, {40, 40, 40}, 1, 0, 0);
  model.meshes.push_back(mesh);
  smf::Material skin;
  skin.name = "skin";
  // Relative to the scratch folder, which main makes the current directory. WriteData writes the
  // effect at this same path, so the two must change together.
  skin.shader = "Assets/Model3D/" + name + "_smf/" + name + ".fx";
  skin.hasDiffuse = skin.hasAmbient = true;
  skin.diffuse = {1, 1, 1, 1};
  skin.ambient = {0.3f, 0.3f, 0.3f, 1};
  skin.textures.push_back({"diffuse-map", name + ".png"});
  model.materials.push_back(skin);
  smf::Image image;
  image.file = name + ".png";
  image.size = 256;
  // From 1 to 7 bands: models 0 and 7 get 1, model 6 gets 7.
  image.bands = 1 + i % 7;
  // The unsigned product wraps at 32 bits, and its upper 24 bits go below a fixed top byte of FF.
  // Model 0 gives 0xFF000000; model 1 gives 0x9E3779B1 >> 8, so 0xFF9E3779.
  image.first = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  model.images.push_back(image);
  return model;
}

bool WriteData(const std::filesystem::path& root, bool distinct, bool views) {
  if (!bench::WriteSharedEffects(root)) return false;
  // With `distinct` false the loop ends before its first round, so a run of the views alone writes
  // none of the small models.
  for (int i = 0; distinct && i < kDistinctModels; ++i) {
    const std::string name = DistinctName(i);
    if (!bench::WriteModel(root, DistinctModel(i)) ||
        !bench::WriteTextFile(root / "Assets/Model3D" / (name + "_smf") / (name + ".fx"),
                              "effect 1\ntechnique level_sm20 program=skinned_phong\n"))
      return false;
  }
  return !views || bench::WriteModel(root, bench::LargeModel("Heavy", kLargeFileBytes, false));
}

// One frame drawing the models through the camera.
void DrawFrame(IDirect3DDevice9* d3d,
               const std::vector<boost::shared_ptr<zorn::abstract_model>>& models,
               const boost::shared_ptr<zorn::camera>& view) {
  const boost::shared_ptr<zorn::abstract_device>& zdevice = zorn::get_device(0);
  // The time moves before the game clock is updated, and the clock before the models, so that each
  // model's update sees this frame's 16 ms.
  g_now += 16;
  xGetGameClock().Update();
  for (const auto& model : models) model->update();
  zdevice->set_render_target(zdevice->render_target(zorn::render_target_id::back_buffer));
  d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF1A1A1Au, 1.0f,
             0);
  zdevice->begin_scene();
  for (const auto& model : models) model->render(view);
  zdevice->end_scene();
  d3d->Present(nullptr, nullptr, nullptr, nullptr);
}

// Each model is held only for its own round of the loop, so growth from one report to the next
// comes from what stays behind, such as the caches' contents. A failed load returns at once and
// leaves the caches to main's teardown.
bool Distinct(IDirect3DDevice9* d3d, const boost::shared_ptr<zorn::camera>& view) {
  std::printf("%d distinct models (a 256 x 256 texture and an effect each), loaded in turn:\n",
              kDistinctModels);
  const double start = bench::ResidentMB();
  std::printf("  %5d models: resident %.0f MB\n", 0, start);
  for (int i = 0; i < kDistinctModels; ++i) {
    const boost::shared_ptr<zorn::abstract_model> model =
        zorn::models::load(cString((DistinctName(i) + "_smf").c_str()));
    if (!model) {
      std::fprintf(stderr, "%s did not load\n", DistinctName(i).c_str());
      return false;
    }
    DrawFrame(d3d, {model}, view);
    // Counts from one: the first report comes at i = 249, after 250 models. The current model is
    // still held here, so the figures include it.
    if ((i + 1) % kReportEvery == 0) {
      std::printf(
          "  %5d models: resident %.0f MB (+%.0f); model cache %u of %u KB, texture cache %u of "
          "%u KB\n",
          i + 1, bench::ResidentMB(), bench::ResidentMB() - start,
          zorn::models::model_cache_used() / 1024, zorn::models::model_cache_capacity() / 1024,
          (zorn::caching::texture_cache_size() - zorn::caching::texture_cache_size_left()) / 1024,
          zorn::caching::texture_cache_size() / 1024);
    }
  }
  // Emptied so that a run of both parts does not start the views with these models cached. The
  // allocator may still keep freed pages, which is why Views takes its own starting figure.
  zorn::models::clear_model_cache();
  zorn::caching::clear_texture_cache();
  return true;
}

// The vector keeps all the views alive through the three measurements, so they show the cost of 50
// at once and not of one after another.
bool Views(IDirect3DDevice9* d3d, const boost::shared_ptr<zorn::camera>& view) {
  const double before = bench::ResidentMB();
  std::vector<boost::shared_ptr<zorn::abstract_model>> models;
  for (int i = 0; i < kViews; ++i) {
    models.push_back(zorn::models::load(u"Heavy_smf"));
    if (!models.back()) {
      std::fprintf(stderr, "the 40 MB model did not load\n");
      return false;
    }
    // Ten columns and five rows, centred on the origin: view 0 stands at (-180, -80) and view 49
    // at (180, 80).
    models.back()->set_position(
        vector3f(float(i % 10) * 40.0f - 180.0f, float(i / 10) * 40.0f - 80.0f, 0.0f));
    if (i % 2 == 1) models.back()->set_animation(u"bob");
  }
  // Read before the first frame, so that what drawing allocates shows up only in the later figure.
  // Both increases are counted from `before`, so the drawn one includes the made one.
  const double made = bench::ResidentMB();
  DrawFrame(d3d, models, view);
  const double drawn = bench::ResidentMB();
  // The cast gives null for a model of another type, and the size is then printed as 0.0 MB.
  const auto first = boost::dynamic_pointer_cast<zorn::skeletal_model>(models.front());
  std::printf(
      "%d views (half animated) of a %.1f MB model: resident %.0f MB before, %.0f MB made "
      "(+%.0f), %.0f MB drawn (+%.0f)\n",
      kViews, first ? double(first->backend()->size()) / double(1 << 20) : 0.0, before, made,
      made - before, drawn, drawn - before);
  // The views go first, so that this function no longer holds the models when the cache is
  // cleared.
  models.clear();
  zorn::models::clear_model_cache();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is looked at; an unknown word leaves both flags false and ends with
  // the usage line and exit code 2.
  const bool distinct = argc < 2 || std::strcmp(argv[1], "distinct") == 0;
  const bool views = argc < 2 || std::strcmp(argv[1], "views") == 0;
  if (!distinct && !views) {
    std::fprintf(stderr, "usage: model_memory_bench [distinct|views]\n");
    return 2;
  }
  // A fixed name, so later runs write over the same folder instead of adding another; nothing here
  // deletes it.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / "vantrell_model_memory_bench";
  if (!WriteData(root, distinct, views) || !plat::SetCurrentDirectory(root.string())) {
    std::fprintf(stderr, "no data folder\n");
    return 1;
  }
  cArchiveSystem::Shutdown();
  xSetDebugOutputSink([](const std::string&) {});
  // Set before the game clock starts, so that the clock begins on the simulated time and never
  // sees a jump from the system's.
  cTimer::SetSystemTimeSource(&Now);
  xGetGameClock().Start();

  bench::BenchDevice device;
  if (!device.Open("model memory bench", true)) return 1;
  OrinPlatformFacts facts;
  facts.RecordResolution(18);
  // The published pointer refers to a local of main, so the previous facts are put back before it
  // goes out of scope.
  OrinPlatformFacts* previousFacts = xPublishPlatformFacts(&facts);
  zorn::set_d3d_device(device.device);
  zorn::get_device(0).reset(new zorn::device());
  const boost::shared_ptr<zorn::abstract_environment>& environment =
      zorn::get_device(0)->current_environment();
  const boost::shared_ptr<zorn::abstract_light> light = environment->light(0);
  light->m_type = zorn::abstract_light::directional;
  light->m_direction = vector3f(0.3f, -0.5f, 1.0f);
  light->m_color = vector4f(1, 1, 1, 1);
  environment->set_light_enabled(0, true);
  const boost::shared_ptr<zorn::camera> view = zorn::create_camera(
      vector3f(0, 0, -600), vector3f(0, 0, 0), vector3f(0, 1, 0), 10.0f, 4000.0f, true);

  // A part not asked for counts as passed, and a failure of the first part skips the second. With
  // "views" alone, `ok` starts true and Views decides the exit code.
  bool ok = !distinct || Distinct(device.device, view);
  ok = ok && (!views || Views(device.device, view));
  std::printf("renderer: %s\n", plat::d3d9::RendererName(device.device).c_str());

  // Reached after a failed part too, since the result is returned only at the end. The renderer's
  // device and resources go while the Direct3D device is still set; `device` itself is destroyed
  // when main returns.
  zorn::get_device(0).reset();
  zorn::resource_holder::release_all();
  zorn::set_d3d_device(nullptr);
  xPublishPlatformFacts(previousFacts);
  cTimer::SetSystemTimeSource(nullptr);
  return ok ? 0 : 1;
}
