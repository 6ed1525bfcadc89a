#pragma once
// The effect-description file: the text that stands where an effect's source would be.
// It names, per technique, the built-in program that draws it, and carries the
// technique's annotations and the render states of its passes:
//
//   # comment
//   effect 1
//   include "common.fxh"
//   technique level_0 program=skinned_phong passes=1
//     annotation num_lights int 4
//     pass 0 AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=InvSrcAlpha
//
// "effect 1" comes first. Annotations and passes belong to the technique above them.
// Annotation kinds: int, float, bool, string. Pass states take numbers or the names of
// the Direct3D values (case does not matter).

#include <functional>
#include <string>
#include <vector>

#include "compat/d3d9/ProgramCatalog.h"

namespace plat::d3dx9 {

struct EffectAnnotation {
  enum class Kind { Int, Float, Bool, String };
  std::string name;
  Kind kind = Kind::Int;
  double number = 0.0;
  std::string text;
};

struct EffectTechnique {
  std::string name;
  std::string program;
  unsigned passes = 1;
  std::vector<EffectAnnotation> annotations;
  std::vector<plat::d3d9::RenderStateList> passStates;  // one list per pass
};

struct EffectDescription {
  std::vector<EffectTechnique> techniques;
};

// Gives the text of an included file, or false when it can not be opened.
using IncludeReader = std::function<bool(const std::string& name, std::string* text)>;

// False with a message naming the line on a syntax error.
bool ParseEffectDescription(const std::string& text, const IncludeReader& include,
                            EffectDescription* description, std::string* error);

}  // namespace plat::d3dx9
