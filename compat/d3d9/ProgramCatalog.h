#pragma once
// The built-in programs that effect files name, with the parameter table each one
// publishes. The table is the contract between an effect file (which only names a
// program) and the engine (which looks parameters up by name); the backends draw
// with the program itself.

#include <string>
#include <utility>
#include <vector>

#include "compat/d3d9/D3D9.h"

namespace plat::d3d9 {

enum class ParameterType { Int, Float, Vector, Matrix, Texture2D, TextureCube };

struct ParameterDesc {
  const char* name;
  ParameterType type;
  unsigned elements;  // 0 for a single value, else the array length
};

// Floats per element of a parameter type (textures have none).
unsigned ComponentsOf(ParameterType type);

// The integer an Int parameter's (or an annotation's) number stands for: cut toward zero,
// NaN as 0, and values beyond the int range held at its ends. The numbers come from effect
// files and from the engine's callers, so a plain conversion could be undefined. (The layer
// stands alone: this is its own copy of the engine's checked conversion.)
inline int NumberToInt(double value) {
  if (!(value == value)) return 0;
  if (value <= -2147483648.0) return -2147483647 - 1;
  if (value >= 2147483647.0) return 2147483647;
  return static_cast<int>(value);
}

// The value an effect holds for one parameter: floats for numbers (ints included),
// a texture for texture parameters.
struct ParameterValue {
  std::vector<float> data;
  IDirect3DBaseTexture9* texture = nullptr;
  bool set = false;
};

using RenderStateList = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;

struct ProgramDesc {
  const char* id;
  std::vector<ParameterDesc> parameters;
  // Render states a pass of this program sets, which may depend on parameter values.
  RenderStateList (*passStates)(const std::vector<ParameterValue>& values) = nullptr;
  int ParameterIndex(const char* name) const;
};

// Null for a program id that does not exist.
const ProgramDesc* FindProgram(const std::string& id);
const std::vector<ProgramDesc>& AllPrograms();

// Default values of a program's parameters (identity matrices, zero elsewhere).
std::vector<ParameterValue> DefaultValues(const ProgramDesc& program);

// What the device draws with while an effect pass is active.
struct ProgramBinding {
  const ProgramDesc* program = nullptr;
  const std::vector<ParameterValue>* values = nullptr;
};

// The program of the antialiased line (not named by effect files).
constexpr const char* kLineProgram = "line";
constexpr unsigned kMaxLights = 4;
constexpr unsigned kMaxSkinTransforms = 40;

}  // namespace plat::d3d9
