// Script family: stencil constants: the classes "StencilFunc" and "StencilOp", holding the
// values scripts give views and particle systems for their stencil use.
#include <luabind/luabind.hpp>

#include "scriptapi/ScriptApiRegistrations.h"
#include "zorn/StencilState.h"

namespace {
// Classes that only carry the constants.
struct StencilFunc {};
struct StencilOp {};
}  // namespace

void RegisterStencilScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[class_<StencilFunc>("StencilFunc")
             .enum_("constants")
                 [value("Never", stencil_func::Never), value("Less", stencil_func::Less),
                  value("Equal", stencil_func::Equal), value("LessEqual", stencil_func::LessEqual),
                  value("Greater", stencil_func::Greater),
                  value("NotEqual", stencil_func::NotEqual),
                  value("GreaterEqual", stencil_func::GreaterEqual),
                  value("Always", stencil_func::Always)],
         class_<StencilOp>("StencilOp")
             .enum_("constants")[value("Keep", stencil_op::Keep), value("Zero", stencil_op::Zero),
                                 value("Replace", stencil_op::Replace),
                                 value("IncreaseSaturation", stencil_op::IncreaseSaturation),
                                 value("DecreaseSaturation", stencil_op::DecreaseSaturation),
                                 value("Invert", stencil_op::Invert),
                                 value("IncreaseWrap", stencil_op::IncreaseWrap),
                                 value("DecreaseWrap", stencil_op::DecreaseWrap)]];
}
