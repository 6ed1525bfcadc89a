#pragma once
// GLSL sources of the built-in programs and of the fixed-function stand-in, and their
// compilation. Switches (texture present, alpha test function, the fixed-function
// stage's operations) are compiled in, one program per combination. Every vertex
// program ends with d3d_position, which keeps Direct3D 9's
// conventions on OpenGL: clip depth 0..1, the image stored top row first (so textures
// and render targets read the same way as on Direct3D), and pixel centres on integer
// coordinates. Every fragment program ends with d3d_output, which applies the alpha
// test as a discard.

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compat/d3d9/ProgramCatalog.h"

namespace plat::d3d9 {

// Attribute locations by declaration usage.
enum AttributeLocation : GLuint {
  kPositionLocation = 0,
  kBlendWeightLocation = 1,
  kBlendIndicesLocation = 2,
  kNormalLocation = 3,
  kTangentLocation = 4,
  kColor0Location = 5,
  kColor1Location = 6,
  kTexCoord0Location = 7,
  kAttributeCount = 11,
};

// What a fixed-function draw needs of its program: the vertex format (pre-transformed
// or not, colour present), whether stage 0 has a texture, the stage's colour and alpha
// operations with their arguments, and the alpha test function (0 when off). One program
// is compiled per distinct key, so that a pixel runs only what its state asks for.
struct FixedFunctionKey {
  bool pretransformed = false;
  bool colour = false;
  bool texture = false;
  bool floatTexture = false;  // the texture's values may lie outside 0..1
  std::uint8_t colorOp = 0, colorArg1 = 0, colorArg2 = 0;
  std::uint8_t alphaOp = 0, alphaArg1 = 0, alphaArg2 = 0;
  std::uint8_t alphaFunc = 0;
  std::uint32_t Packed() const {
    return std::uint32_t(pretransformed) | std::uint32_t(colour) << 1 |
           std::uint32_t(texture) << 2 | std::uint32_t(colorOp & 31) << 3 |
           std::uint32_t(colorArg1 & 7) << 8 | std::uint32_t(colorArg2 & 7) << 11 |
           std::uint32_t(alphaOp & 31) << 14 | std::uint32_t(alphaArg1 & 7) << 19 |
           std::uint32_t(alphaArg2 & 7) << 22 | std::uint32_t(alphaFunc & 15) << 25 |
           std::uint32_t(floatTexture) << 29;
  }
};

struct GLProgram {
  GLuint name = 0;
  bool failed = false;
  // Common uniforms.
  GLint pixel = -1;       // vec2: 1/width, 1/height of the target
  GLint targetSize = -1;  // vec2: width, height of the target
  GLint flip = -1;        // float: 1 for a texture target, -1 for the window
  GLint alphaRef = -1;    // float: 0..255
  // Fixed-function uniforms.
  GLint wvp = -1;
  GLint textureFactor = -1;
  // Per parameter of a built-in program: value location, and for textures the sampler
  // state its name asks for (clamped or wrapped, point or linear).
  std::vector<GLint> parameters;
  std::vector<bool> clampAddress;
  std::vector<bool> pointFilter;

  // The values last uploaded, so that only changed uniforms reach OpenGL.
  float pixelValue[2] = {-1.0f, -1.0f};
  float targetSizeValue[2] = {-1.0f, -1.0f};
  float flipValue = 0.0f;
  float alphaRefValue = -1.0f;
  float wvpValue[16] = {};
  bool wvpSet = false;
  float textureFactorValue[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  std::vector<std::vector<float>> parameterValues;
  std::vector<GLint> samplerUnits;
};

// Compiles and links a program; failed is set (and the log written to stderr) on error.
GLProgram BuildFixedFunctionProgram(const FixedFunctionKey& key);
// A built-in program with each texture parameter's "has_" switch fixed (bit i of
// boundTextures set when the program's i-th texture parameter has a texture, and
// kStage0Texture when the device's texture stage 0 has one) and the alpha test function
// compiled in (0 for none).
constexpr unsigned kStage0Texture = 1u << 16;
GLProgram BuildProgram(const ProgramDesc& program, unsigned boundTextures, unsigned alphaFunc);

}  // namespace plat::d3d9
