#pragma once
// GLSL sources of the built-in programs and of the fixed-function stand-in, and their
// compilation. Every vertex program ends with d3d_position, which keeps Direct3D 9's
// conventions on OpenGL: clip depth 0..1, the image stored top row first (so textures
// and render targets read the same way as on Direct3D), and pixel centres on integer
// coordinates. Every fragment program ends with d3d_output, which applies the alpha
// test as a discard.

#include <epoxy/gl.h>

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

struct GLProgram {
  GLuint name = 0;
  bool failed = false;
  // Common uniforms.
  GLint pixel = -1;       // vec2: 1/width, 1/height of the target
  GLint targetSize = -1;  // vec2: width, height of the target
  GLint alphaFunc = -1;   // int: Direct3D comparison, 8 = off
  GLint alphaRef = -1;    // float: 0..255
  GLint stage0 = -1;      // sampler of texture stage 0
  GLint hasStage0 = -1;
  // Fixed-function uniforms.
  GLint wvp = -1;
  GLint pretransformed = -1;
  GLint colorOp = -1;  // ivec3: op, arg1, arg2
  GLint alphaOp = -1;
  GLint textureFactor = -1;
  GLint hasColor = -1;
  // Per parameter of a built-in program: value location, and for textures whether bound.
  std::vector<GLint> parameters;
  std::vector<GLint> hasTexture;
};

// Compiles and links a program; failed is set (and the log written to stderr) on error.
GLProgram BuildFixedFunctionProgram();
GLProgram BuildProgram(const ProgramDesc& program);

}  // namespace plat::d3d9
