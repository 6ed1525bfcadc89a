#pragma once
// Shared pieces of the model tests: models described in code with the model writer
// (tools/SmfWriter.h) and parsed in memory or written as model folders of the scratch
// working folder, a game clock the test moves by hand, and a shader that records what
// the renderables ask and set.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "tests/zorn/ZornTestSupport.h"
#include "tools/SmfWriter.h"
#include "zorn/shader.h"
#include "zorn/skeletal_model.h"
#include "zorn/skeletal_model_backend.h"

namespace modeltest {

using zorn::detail::skeletal_model::backend_t;

inline boost::shared_ptr<backend_t> Parse(const smf::Bytes& bytes) {
  zorn::detail::skeletal_model::byte_array data(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), data.get());
  return boost::shared_ptr<backend_t>(new backend_t(data, int32_t(bytes.size())));
}

inline boost::shared_ptr<backend_t> Parse(const smf::Model& model) {
  return Parse(smf::WriteSmf(model));
}

// A model of the given nodes (named n0, n1, ...) and frames, every node at rest.
inline smf::Model Skeleton(int nodes, int frames) {
  smf::Model model;
  model.name = "Test";
  for (int n = 0; n < nodes; ++n) model.nodes.push_back({"n" + std::to_string(n)});
  model.frames.assign(size_t(frames), std::vector<smf::Frame>(size_t(nodes), smf::IdentityFrame()));
  return model;
}

// Frame f moves node n by (f, 0, 0).
inline void MoveAlongX(smf::Model& model) {
  for (size_t f = 0; f < model.frames.size(); ++f)
    for (smf::Frame& entry : model.frames[f]) entry[9] = float(f);
}

// A triangle of three vertices on one node each (weight 1).
inline void AddTriangle(smf::Mesh& mesh, int a, int b, int c) {
  smf::AddVertex(mesh, {0, 0, 0}, {0, 0, -1}, {0, 0}, {{a, 1.0f}});
  smf::AddVertex(mesh, {0, 1, 0}, {0, 0, -1}, {0, 1}, {{b, 1.0f}});
  smf::AddVertex(mesh, {1, 0, 0}, {0, 0, -1}, {1, 0}, {{c, 1.0f}});
}

// What exporters leave in a model: garbage (NaN, infinities, 1e30, stray bits) in every
// field the engine does not read (each node's int32 and second matrix, each mesh's int32,
// the fourth float of positions and normals, the last two texture coordinates, the slots of
// weights of 0), and at the end of every mesh a triangle collapsed onto its first vertex
// whose normals are NaN: 9 floats the engine reads that are not numbers, a mesh.
inline void AddExporterLeftovers(smf::Model& model) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float garbage[] = {nan, 1e30f, -std::numeric_limits<float>::infinity(), -3.0e38f};
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    model.nodes[n].unreadValue = 0x7FC00000;
    for (size_t k = 0; k < 16; ++k) model.nodes[n].unreadMatrix[k] = garbage[(n + k) % 4];
  }
  for (smf::Mesh& mesh : model.meshes) {
    mesh.unreadValue = -1;
    if (!mesh.vertices.empty()) {
      smf::Vertex collapsed = mesh.vertices.front();
      collapsed.normal = {nan, nan, nan, 0.0f};
      for (int corner = 0; corner < 3; ++corner) mesh.vertices.push_back(collapsed);
    }
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      smf::Vertex& vertex = mesh.vertices[i];
      vertex.position[3] = garbage[i % 4];
      vertex.normal[3] = nan;
      vertex.uv[2] = garbage[(i + 1) % 4];
      vertex.uv[3] = garbage[(i + 2) % 4];
      for (int k = 0; k < 4; ++k)
        if (vertex.weights[size_t(k)] == 0.0f) vertex.bones[size_t(k)] = garbage[size_t(k)];
    }
  }
}

inline boost::shared_ptr<zorn::skeletal_model> Build(const smf::Model& model,
                                                     const cString& name = u"Test_smf") {
  return boost::shared_ptr<zorn::skeletal_model>(new zorn::skeletal_model(name, Parse(model)));
}

// Writes Assets/Model3D/<folder>/ with the model's files; the model's name is the last
// part of the folder without "_smf". Given a length, the ".smf" file is made that long by
// zero bytes at its end, which the reader never reads (a hole on the disk).
inline void WriteModel(const std::string& folder, const smf::Model& model,
                       uint64_t smf_length = 0) {
  std::string error;
  ASSERT_TRUE(smf::WriteModelFolder(model, "Assets/Model3D/" + folder, error)) << error;
  if (smf_length == 0) return;
  const std::string file = "Assets/Model3D/" + folder + "/models/" + model.name + ".smf";
  ASSERT_LE(std::filesystem::file_size(file), smf_length);
  std::filesystem::resize_file(file, smf_length);
}

// The game clock on a counter of the test's own, started at 0.
class ManualClock {
 public:
  ManualClock() {
    now() = 100000;
    cTimer::SetSystemTimeSource(&Now);
    xGetGameClock().Start();
  }
  ~ManualClock() { cTimer::SetSystemTimeSource(nullptr); }
  // Moves the game clock on (in steps the clock takes whole).
  void Advance(int milliseconds) {
    while (milliseconds > 0) {
      const int step = milliseconds > 1000 ? 1000 : milliseconds;
      now() += uint32_t(step);
      xGetGameClock().Update();
      milliseconds -= step;
    }
  }
  int32_t Time() const { return xGetGameClock().GetTime(); }

 private:
  static uint32_t& now() {
    static uint32_t value = 0;
    return value;
  }
  static uint32_t Now() { return now(); }
};

// A shader that answers the lookups of the parameters it declares (name -> element
// count, 0 for a plain parameter) and records every call in order: "find name",
// "int light_used[3] 0", "vector light_position[0] 1 2 3 1", "matrix world_matrix",
// "matrices skin_transforms 2", "texture diffuse_map", "begin", "pass 0", "end pass",
// "end".
class RecordingShader : public zorn::abstract_shader {
 public:
  explicit RecordingShader(std::map<std::string, unsigned> parameters, int num_lights = -1)
      : abstract_shader(u"recording.fx"),
        m_parameters(std::move(parameters)),
        m_num_lights(num_lights) {}

  // The parameters of the built-in skinned_phong program, four light slots.
  static std::map<std::string, unsigned> Phong() {
    return {{"world_matrix", 0},      {"inverse_world_matrix", 0},
            {"view_matrix", 0},       {"projection_matrix", 0},
            {"wvp_matrix", 0},        {"camera_position", 0},
            {"material_diffuse", 0},  {"material_ambient", 0},
            {"material_specular", 0}, {"diffuse_map", 0},
            {"specular_map", 0},      {"normal_map", 0},
            {"mask_map", 0},          {"environment_map", 0},
            {"global_ambient", 0},    {"light_view_projection_matrix", 0},
            {"shadow_map", 0},        {"num_lights", 0},
            {"light_used", 4},        {"light_diffuse", 4},
            {"light_position", 4},    {"light_direction", 4},
            {"skin_transforms", 40}};
  }

  std::vector<std::string> m_calls;
  // The recorded calls that start with the prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : m_calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }
  // The latest value set for a handle's name ("light_used[3]"), or "".
  std::string Value(const std::string& name) const {
    std::string last;
    for (const std::string& call : m_calls) {
      const size_t space = call.find(' ');
      if (space == std::string::npos || call.compare(0, space, "find") == 0) continue;
      const size_t after = call.find(' ', space + 1);
      if (call.compare(space + 1,
                       after == std::string::npos ? std::string::npos : after - space - 1,
                       name) == 0)
        last = after == std::string::npos ? "set" : call.substr(after + 1);
    }
    return last;
  }

  zorn::shader_handle current_technique() override {
    return m_num_lights >= 0 ? Handle("technique", zorn::shader_handle::technique)
                             : zorn::shader_handle();
  }
  zorn::shader_handle annotation_by_name(zorn::shader_handle parent, const char* name) override {
    if (!parent.handle || std::string(name) != "num_lights" || m_num_lights < 0)
      return zorn::shader_handle();
    return Handle("annotation num_lights", zorn::shader_handle::annotation);
  }
  zorn::shader_handle parameter_by_name(zorn::shader_handle, const char* name) override {
    m_calls.push_back(std::string("find ") + name);
    if (!m_parameters.count(name)) return zorn::shader_handle();
    return Handle(name, zorn::shader_handle::parameter);
  }
  zorn::shader_handle parameter_element(zorn::shader_handle parent, unsigned index) override {
    const std::string array = parent.handle;
    const auto found = m_parameters.find(array);
    if (found == m_parameters.end() || index >= found->second) return zorn::shader_handle();
    return Handle(array + "[" + std::to_string(index) + "]", zorn::shader_handle::parameter);
  }
  bool get_int(zorn::shader_handle handle, int32_t* value) override {
    if (!handle.handle || std::string(handle.handle) != "annotation num_lights") return false;
    *value = m_num_lights;
    return true;
  }
  HRESULT set_float(zorn::shader_handle handle, float value) override {
    return Record("float", handle, std::to_string(value));
  }
  HRESULT set_vector3(zorn::shader_handle handle, const orin::math::vector3f& v) override {
    return Record("vector", handle, Numbers({v.x, v.y, v.z, 0.0f}));
  }
  HRESULT set_vector(zorn::shader_handle handle, const D3DXVECTOR4* v) override {
    return Record("vector", handle, Numbers({v->x, v->y, v->z, v->w}));
  }
  void set_texture(zorn::shader_handle handle, const boost::shared_ptr<zorn::abstract_texture>&,
                   zorn::texture_map_type) override {
    Record("texture", handle, "");
  }
  HRESULT set_matrix_array(zorn::shader_handle handle, const D3DXMATRIX* matrices,
                           unsigned count) override {
    m_last_matrices.assign(matrices, matrices + count);
    return Record("matrices", handle, std::to_string(count));
  }
  HRESULT set_matrix(zorn::shader_handle handle, const D3DXMATRIX* matrix) override {
    m_matrices[handle.handle] = *matrix;
    return Record("matrix", handle, "");
  }
  HRESULT set_int(zorn::shader_handle handle, int32_t value) override {
    return Record("int", handle, std::to_string(value));
  }
  unsigned pass_count() override { return 1; }
  HRESULT begin() override { return Note("begin"); }
  HRESULT begin_pass(unsigned pass) override { return Note("pass " + std::to_string(pass)); }
  HRESULT end_pass() override { return Note("end pass"); }
  HRESULT end() override { return Note("end"); }
  void destroy_device() override {}
  void create_device() override {}
  bool recreate_on_reset() override { return false; }

  std::map<std::string, D3DXMATRIX> m_matrices;  // the latest of each matrix parameter
  std::vector<D3DXMATRIX> m_last_matrices;       // the latest matrix array

 private:
  zorn::shader_handle Handle(const std::string& name, int32_t kind) {
    m_names.push_back(name);
    zorn::shader_handle handle;
    handle.kind = kind;
    handle.handle = m_names.back().c_str();
    return handle;
  }
  static std::string Numbers(std::initializer_list<float> values) {
    std::string text;
    char buffer[32];
    for (float value : values) {
      std::snprintf(buffer, sizeof(buffer), "%g", double(value));
      text += (text.empty() ? "" : " ") + std::string(buffer);
    }
    return text;
  }
  HRESULT Record(const char* what, zorn::shader_handle handle, const std::string& value) {
    m_calls.push_back(std::string(what) + " " + (handle.handle ? handle.handle : "(none)") +
                      (value.empty() ? "" : " " + value));
    return D3D_OK;
  }
  HRESULT Note(const std::string& what) {
    m_calls.push_back(what);
    return D3D_OK;
  }

  std::map<std::string, unsigned> m_parameters;
  int m_num_lights;
  std::deque<std::string> m_names;  // keeps the handles' texts in place
};

}  // namespace modeltest
