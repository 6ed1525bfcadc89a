#pragma once
// The luabind converters of the two engine value types that cross the script
// boundary in many bindings: AttributeValue (attribute holders, save games) and
// OptionValue (options). match scores an argument (0 accepted, -1 refused),
// from builds the engine value, to pushes one Lua value. No converter raises a
// Lua error of its own: a value that cannot be taken is reported and replaced.

extern "C" {
#include <lua.h>
}

#include <luabind/detail/policy.hpp>

#include "foundation/OptionValue.h"
#include "game/AttributeValue.h"
#include "game/GameObject.h"

struct AttributeValueConverter : luabind::native_converter_base<AttributeValue> {
  static int compute_score(lua_State* L, int index);
  AttributeValue from(lua_State* L, int index);
  void to(lua_State* L, const AttributeValue& value);
};

struct OptionValueConverter : luabind::native_converter_base<OptionValue> {
  static int compute_score(lua_State* L, int index);
  OptionValue from(lua_State* L, int index);
  void to(lua_State* L, const OptionValue& value);
};

namespace luabind {
template <>
struct default_converter<AttributeValue> : AttributeValueConverter {};
template <>
struct default_converter<AttributeValue const&> : AttributeValueConverter {};
template <>
struct default_converter<OptionValue> : OptionValueConverter {};
template <>
struct default_converter<OptionValue const&> : OptionValueConverter {};
}  // namespace luabind

// Pushes a game object as its script object: a script-defined object as its own
// script instance, any other as a new handle holding a reference; nil for none.
void PushGameObject(lua_State* L, const boost::intrusive_ptr<GameObject>& object);
