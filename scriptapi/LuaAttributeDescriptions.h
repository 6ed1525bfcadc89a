#pragma once
// The schema of an engine object whose class a script defines: the class field
// "AttributeDescriptions" of its script instance.

#include <luabind/wrapper_base.hpp>

#include "game/AttributeDescriptionList.h"

struct lua_State;

// The instance's "AttributeDescriptions" list, read on L (the state the instance
// lives in), as the shared reference its script object holds: a holder bound to it
// keeps it after the script replaces the field. Null when there is no state or no
// instance; a class without the field, or with a field of another type than a list,
// is reported and gives null instead of raising the binding's cast error through the
// engine.
AttributeDescriptionListPtr ReadScriptAttributeDescriptions(lua_State* L,
                                                            const luabind::wrap_base& self);
