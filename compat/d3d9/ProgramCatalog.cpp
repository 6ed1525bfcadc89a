/*
 * Holds a fixed table of drawing programs and their parameters, and derives starting values and
 * pass render states from it. AllPrograms builds the table once and FindProgram searches it. A
 * parameter's position in its program's list is also its position in the vector from
 * DefaultValues; BeamPassStates relies on that match when it finds a name's index and reads the
 * value there.
 */
#include "compat/d3d9/ProgramCatalog.h"

#include <cstring>

namespace plat::d3d9 {

// Textures give 0, so DefaultValues leaves their data vector empty; their content is the texture
// pointer instead.
unsigned ComponentsOf(ParameterType type) {
  switch (type) {
    case ParameterType::Int:
    case ParameterType::Float:
      return 1;
    case ParameterType::Vector:
      return 4;
    case ParameterType::Matrix:
      return 16;
    default:
      return 0;
  }
}

// Compares names exactly, including case, and returns -1 when none matches, so the result must be
// tested before it is used as an index.
int ProgramDesc::ParameterIndex(const char* name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (std::strcmp(parameters[i].name, name) == 0) return int(i);
  }
  return -1;
}

namespace {

using T = ParameterType;

// Beams blend with alpha (blend_type 0) or add (blend_type 1).
RenderStateList BeamPassStates(const std::vector<ParameterValue>& values) {
  // Looks its own program up in the finished table, so BuildPrograms may store this function's
  // address but not call it: a call at that point would re-enter the initialisation of the static
  // in AllPrograms.
  const ProgramDesc* beam = FindProgram("beam");
  int index = beam->ParameterIndex("blend_type");
  // Exactly 1 means additive; another number or an empty value falls back to alpha blending. The
  // values must follow the order of the beam program's parameter list.
  bool additive = index >= 0 && !values[index].data.empty() && values[index].data[0] == 1.0f;
  return {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA},
          {D3DRS_ZENABLE, FALSE},
          {D3DRS_CULLMODE, D3DCULL_NONE}};
}

// Takes the values only to fit the passStates signature.
RenderStateList FullScreenPassStates(const std::vector<ParameterValue>&) {
  return {{D3DRS_ZENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_NONE}};
}

// The number after each type is the array length, 0 for a single value. A program listed without a
// states function keeps passStates null, so callers must check it before calling.
std::vector<ProgramDesc> BuildPrograms() {
  std::vector<ProgramDesc> programs;
  programs.push_back({"sprite",
                      {{"world_matrix", T::Matrix, 0},
                       {"view_matrix", T::Matrix, 0},
                       {"projection_matrix", T::Matrix, 0},
                       {"diffuse_map", T::Texture2D, 0}}});
  programs.push_back({"skinned_phong",
                      {{"world_matrix", T::Matrix, 0},
                       {"inverse_world_matrix", T::Matrix, 0},
                       {"view_matrix", T::Matrix, 0},
                       {"projection_matrix", T::Matrix, 0},
                       {"wvp_matrix", T::Matrix, 0},
                       {"camera_position", T::Vector, 0},
                       {"material_diffuse", T::Vector, 0},
                       {"material_ambient", T::Vector, 0},
                       {"material_specular", T::Vector, 0},
                       {"diffuse_map", T::Texture2D, 0},
                       {"specular_map", T::Texture2D, 0},
                       {"normal_map", T::Texture2D, 0},
                       {"mask_map", T::Texture2D, 0},
                       {"environment_map", T::TextureCube, 0},
                       {"global_ambient", T::Vector, 0},
                       {"light_view_projection_matrix", T::Matrix, 0},
                       {"shadow_map", T::Texture2D, 0},
                       {"num_lights", T::Int, 0},
                       {"light_used", T::Int, kMaxLights},
                       {"light_diffuse", T::Vector, kMaxLights},
                       {"light_position", T::Vector, kMaxLights},
                       {"light_direction", T::Vector, kMaxLights},
                       {"skin_transforms", T::Matrix, kMaxSkinTransforms}}});
  programs.push_back(
      {"skinned_depth",
       {{"wvp_matrix", T::Matrix, 0}, {"skin_transforms", T::Matrix, kMaxSkinTransforms}}});
  programs.push_back({"rigid_depth", {{"wvp_matrix", T::Matrix, 0}}});
  programs.push_back({"particle_billboard",
                      {{"world_matrix", T::Matrix, 0},
                       {"view_matrix", T::Matrix, 0},
                       {"projection_matrix", T::Matrix, 0},
                       {"camera_up", T::Vector, 0}}});
  programs.push_back({"beam",
                      {{"virtual_resolution_x", T::Float, 0},
                       {"virtual_resolution_y", T::Float, 0},
                       {"detail_texture", T::Texture2D, 0},
                       {"blend_type", T::Int, 0}},
                      BeamPassStates});
  programs.push_back({"null_post",
                      {{"diffuse_texture", T::Texture2D, 0}, {"mutation_texture", T::Texture2D, 0}},
                      FullScreenPassStates});
  programs.push_back({"distortion_ring",
                      {{"controller_distance", T::Float, 0},
                       {"controller_width", T::Float, 0},
                       {"controller_strength", T::Float, 0}},
                      FullScreenPassStates});
  programs.push_back({kLineProgram, {}});
  return programs;
}

}  // namespace

const std::vector<ProgramDesc>& AllPrograms() {
  // Never changed once built, so the pointers FindProgram returns into it stay valid until static
  // objects are destroyed at exit.
  static const std::vector<ProgramDesc> programs = BuildPrograms();
  return programs;
}

const ProgramDesc* FindProgram(const std::string& id) {
  for (const ProgramDesc& program : AllPrograms()) {
    if (id == program.id) return &program;
  }
  return nullptr;
}

std::vector<ParameterValue> DefaultValues(const ProgramDesc& program) {
  std::vector<ParameterValue> values(program.parameters.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ParameterDesc& desc = program.parameters[i];
    // A single value still needs room for one element: num_lights gets 1 float and light_used gets
    // 4.
    unsigned count = desc.elements == 0 ? 1 : desc.elements;
    unsigned components = ComponentsOf(desc.type);
    values[i].data.assign(std::size_t(count) * components, 0.0f);
    if (desc.type == T::Matrix) {
      for (unsigned e = 0; e < count; ++e) {
        // Diagonal entries are 5 apart and matrices 16, so the second matrix of an array has its
        // ones at 16, 21, 26 and 31.
        for (unsigned d = 0; d < 4; ++d) values[i].data[e * 16 + d * 5] = 1.0f;
      }
    }
  }
  return values;
}

}  // namespace plat::d3d9
