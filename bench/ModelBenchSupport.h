#pragma once
// What the model benchmarks share: the material and the large generated model they draw,
// the writing of model folders and of the effect files the model renderer names, and the
// device and platform facts they load models with.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchDevice.h"
#include "tools/SmfWriter.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/device.h"
#include "zorn/models.h"
#include "zorn/resource_holder.h"

namespace bench {

// The material of the benchmarks' meshes.
inline smf::Material Paint() {
  smf::Material paint;
  paint.name = "paint";
  paint.hasDiffuse = paint.hasAmbient = true;
  paint.diffuse = {0.9f, 0.8f, 0.6f, 1.0f};
  paint.ambient = {1, 1, 1, 1};
  return paint;
}

// Boxes of 36 vertices (2,880 bytes) on two nodes in a square grid, as many as make a
// file of about `bytes`, with every normal NaN when asked; node 1 bobs over two frames
// (the animation "bob").
inline smf::Model LargeModel(const std::string& name, uint64_t bytes, bool nan_normals) {
  smf::Model model;
  model.name = name;
  model.nodes = {{"n0"}, {"n1"}};
  model.frames.assign(2, std::vector<smf::Frame>(2, smf::IdentityFrame()));
  model.frames[1][1][10] = 2.0f;
  smf::Mesh mesh;
  mesh.name = "boxes";
  mesh.material = "paint";
  const int boxes = int(bytes / 2880);
  const int side = int(std::ceil(std::sqrt(double(boxes))));
  for (int i = 0; i < boxes; ++i) {
    const float x = float(i % side) * 6.0f - float(side) * 3.0f;
    const float y = float(i / side) * 6.0f - float(side) * 3.0f;
    smf::AddBox(mesh, {x, y, -2}, {x + 4, y + 4, 2}, 1, 0, 1);
  }
  if (nan_normals)
    for (smf::Vertex& vertex : mesh.vertices) vertex.normal = {NAN, NAN, NAN, NAN};
  model.meshes.push_back(mesh);
  model.materials.push_back(Paint());
  model.animations.push_back({"bob", 0, 2});
  return model;
}

// Writes the model's folder below root's "Assets/Model3D", its ".smf" file padded to the
// length given (0: as written); false with the reason on the error stream.
inline bool WriteModel(const std::filesystem::path& root, const smf::Model& model,
                       uint64_t padded = 0) {
  std::string error;
  const std::filesystem::path folder = root / "Assets/Model3D" / (model.name + "_smf");
  if (!smf::WriteModelFolder(model, folder.string(), error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (padded > 0) {
    std::error_code code;
    std::filesystem::resize_file(folder / "models" / (model.name + ".smf"), padded, code);
    if (code) return false;
  }
  return true;
}

// A text file, with its folders; false when it can not be written.
inline bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::error_code code;
  std::filesystem::create_directories(path.parent_path(), code);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written;
}

// The effect files of "Assets/Shaders/Shared" that the device and the model renderer load.
inline bool WriteSharedEffects(const std::filesystem::path& root) {
  const std::pair<const char*, const char*> effects[] = {
      {"shadowmap.fx", "rigid_depth"},
      {"shadowmap_skinned.fx", "skinned_depth"},
      {"null_postprocess.fx", "null_post"},
      {"diffuse_phong_skinned.fx", "skinned_phong\n  annotation num_lights int 4"}};
  for (const auto& [file, program] : effects) {
    if (!WriteTextFile(root / "Assets/Shaders/Shared" / file,
                       std::string("effect 1\ntechnique level_sm20 program=") + program + "\n"))
      return false;
  }
  return true;
}

// The device (with a depth-stencil surface) and the platform facts of a 1366 x 768 screen
// that a model bench loads with, made by Open and let go, with the model cache, when the
// stage goes.
class ModelStage {
 public:
  ModelStage() = default;
  ModelStage(const ModelStage&) = delete;
  ModelStage& operator=(const ModelStage&) = delete;
  ~ModelStage() {
    if (!m_open) return;
    zorn::models::clear_model_cache();
    zorn::get_device(0).reset();
    zorn::resource_holder::release_all();
    zorn::set_d3d_device(nullptr);
    xPublishPlatformFacts(m_previousFacts);
  }
  bool Open(const char* title) {
    if (!m_device.Open(title, true)) return false;
    m_facts.RecordResolution(18);
    m_previousFacts = xPublishPlatformFacts(&m_facts);
    zorn::set_d3d_device(m_device.device);
    zorn::get_device(0).reset(new zorn::device());
    m_open = true;
    return true;
  }

 private:
  BenchDevice m_device;
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previousFacts = nullptr;
  bool m_open = false;
};

}  // namespace bench
