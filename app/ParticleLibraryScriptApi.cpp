/*
 * Copies particle descriptions between the engine and Lua by walking one list of key and member
 * pairs, kFields, in both directions. FindDescription passes each member to PushValue, which picks
 * the Lua form from the member's C++ type; UpdateDescription fetches each key raw and hands it to
 * ReadValue, which picks the check and conversion the same way. The target is the registered
 * object itself, so every field takes effect as soon as it is read. Bad input leaves through
 * RaiseError as a C++ exception, with the message on the Lua stack.
 */
#include "app/ParticleLibraryScriptApi.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <limits>
#include <luabind/luabind.hpp>
#include <mutex>
#include <utility>
#include <variant>

#include "foundation/CheckedMath.h"
#include "render2d/ParticleRenderer.h"
#include "script/LuaConverters.h"
#include "scriptapi/ParticleSystemHandle.h"

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

using D = ParticleDescription;
using Member = std::variant<cString D::*, int32_t D::*, int16_t D::*, float D::*, bool D::*,
                            vector4f D::*, vector3f D::*>;

// One row ties a script key to a member of the description. The variant's alternative decides the
// conversion, so a field of a type already listed in Member needs only a row here, while a new
// type also needs a branch in PushValue and in ReadValue.
struct Field {
  const char* key;
  Member member;
};

// The table's keys in the order both directions walk them. The emitter position
// ("position", also written as "offset") and the follow-velocity flag have their own
// handling; the flag comes last.
const Field kFields[] = {
    {"name", &D::name},
    {"filename", &D::filename},
    {"texture", &D::texture},
    {"totalParticles", &D::totalParticles},
    {"maxParticles", &D::maxParticles},
    {"numToRelease", &D::numToRelease},
    {"releaseInterval", &D::releaseInterval},
    {"lifeCycle", &D::lifeCycle},
    {"lifetimeMS", &D::lifetimeMS},
    {"size", &D::size},
    {"colour", &D::colour},
    {"colourVariation", &D::colourVariation},
    {"position", &D::position},
    {"velocity", &D::velocity},
    {"gravity", &D::gravity},
    {"velocityVariation", &D::velocityVariation},
    {"offsetVariation", &D::offsetVariation},
    {"perimeterPosition", &D::perimeterPosition},
    {"positionPlanar", &D::positionPlanar},
    {"positionPlanarX", &D::positionPlanarX},
    {"positionPlanarY", &D::positionPlanarY},
    {"positionPlanarZ", &D::positionPlanarZ},
    {"velocityPlanar", &D::velocityPlanar},
    {"velocityPlanarX", &D::velocityPlanarX},
    {"velocityPlanarY", &D::velocityPlanarY},
    {"velocityPlanarZ", &D::velocityPlanarZ},
    {"steps", &D::steps},
    {"additiveBlend", &D::additiveBlend},
    {"animationStart", &D::animationStart},
    {"animateColor", &D::animateColor},
    {"rgbaTargetColor", &D::rgbaTargetColor},
    {"animateSize", &D::animateSize},
    {"targetSize", &D::targetSize},
    {"gridRadius", &D::gridRadius},
    {"animatePosition", &D::animatePosition},
    {"animatePositionStart", &D::animatePositionStart},
    {"animatePositionEnd", &D::animatePositionEnd},
    {"animatedPosition", &D::animatedPosition},
    {"animatedPositionVariation", &D::animatedPositionVariation},
    {"spiral", &D::spiral},
    {"spiralHeight", &D::spiralHeight},
    {"spiralStartRadius", &D::spiralStartRadius},
    {"spiralEndRadius", &D::spiralEndRadius},
    {"spiralCycles", &D::spiralCycles},
    {"circle", &D::circle},
    {"circleRadius", &D::circleRadius},
    {"circleCycles", &D::circleCycles},
    {"wind", &D::wind},
    {"resistance", &D::resistance},
    {"angularVelocity", &D::angularVelocity},
    {"angularVelocityVariation", &D::angularVelocityVariation},
    {"angularVelocityDrag", &D::angularVelocityDrag},
};

// The order must match the x, y, z, w order in which PushValue lists the components. ReadValue
// spells the same keys out itself, so a renamed key has to change in both places.
const char* const kColourKeys[4] = {"red", "green", "blue", "alpha"};
const char* const kVectorKeys[3] = {"x", "y", "z"};

[[noreturn]] void RaiseError(lua_State* L, const char* function, const char* detail,
                             const char* key) {
  // Level 1 is the caller of the running C function, so the message starts with the script's own
  // position. The concat joins both strings into the single value on top of the stack that goes
  // with the exception.
  luaL_where(L, 1);
  lua_pushfstring(L, "ParticleLibrary.%s: %s \"%s\"", function, detail, key);
  lua_concat(L, 2);
  throw luabind::error(L);
}

// Numbers outside the field's range are held at its ends; not-a-number reads as 0.
template <class T>
T ToInteger(lua_Number value) {
  // For an int16_t field, 40000 is stored as 32767 instead of wrapping to a negative number.
  return checked::FloatToInteger<T>(value);
}

// A float field's number, checked as the particle files' floats are (checked::HoldFloat):
// held inside [-checked::kFloatLimit, checked::kFloatLimit]; not-a-number and the
// infinities are refused with a script error.
float ToFloat(lua_State* L, lua_Number value, const char* key) {
  float held = 0.0f;
  // A false result alone is no error: a finite number outside the limits keeps the held value, and
  // only a non-finite one raises.
  if (!checked::HoldFloat(value, 0.0f, held) && !std::isfinite(value))
    RaiseError(L, "UpdateDescription", "a finite number is wanted at", key);
  return held;
}

// ---- Writing a description into a new table ----

void SetNumber(lua_State* L, const char* key, lua_Number value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

// Leaves the new table on top of the stack, where SetNumber expects it at each step.
void PushComponents(lua_State* L, const float* values, const char* const* keys, int count) {
  lua_createtable(L, 0, count);
  for (int i = 0; i < count; ++i) SetNumber(L, keys[i], values[i]);
}

// Pushes exactly one value. The bool branch has to come before the last one, which takes every
// remaining type as a number and would turn true into 1.
void PushValue(lua_State* L, const D& d, const Member& member) {
  std::visit(
      [&](auto pointer) {
        const auto& value = d.*pointer;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, cString>) {
          push_value<cString>(L, value);
        } else if constexpr (std::is_same_v<T, bool>) {
          lua_pushboolean(L, value ? 1 : 0);
        } else if constexpr (std::is_same_v<T, vector4f>) {
          const float components[4] = {value.x, value.y, value.z, value.w};
          PushComponents(L, components, kColourKeys, 4);
        } else if constexpr (std::is_same_v<T, vector3f>) {
          const float components[3] = {value.x, value.y, value.z};
          PushComponents(L, components, kVectorKeys, 3);
        } else {
          lua_pushnumber(L, lua_Number(value));
        }
      },
      member);
}

// ---- Reading a table into a description ----

// Raw reads: a table with metamethods runs no script code in the middle of an update.
void PushField(lua_State* L, int table, const char* key) {
  // The table index must be absolute: pushing the key moves the top, so a negative index would
  // point at another slot. A missing key yields nil.
  lua_pushstring(L, key);
  lua_rawget(L, table);
}

// The value of a colour or vector table's component key, which must be a number.
float Component(lua_State* L, int table, const char* key, const char* field) {
  PushField(L, table, key);
  // The type itself is compared because lua_isnumber would also accept a string such as "1".
  if (lua_type(L, -1) != LUA_TNUMBER) {
    lua_pop(L, 1);
    RaiseError(L, "UpdateDescription", "a number is wanted under each component of", field);
  }
  const lua_Number number = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return ToFloat(L, number, field);
}

// Reads the value on the top of the stack into the member (see the module's rules).
void ReadValue(lua_State* L, D& d, const Member& member, const char* key) {
  // An absolute index, since Component pushes and pops above this value while it is being read.
  const int at = lua_gettop(L);
  const int type = lua_type(L, at);
  std::visit(
      [&](auto pointer) {
        auto& value = d.*pointer;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>) {
          // Nil is refused here, unlike in the other branches, so a missing boolean key raises an
          // error. A missing number reads as 0, a missing string as empty, a missing colour as all
          // ones and a missing vector as zeros: a partial table therefore does not keep the old
          // values.
          if (type != LUA_TBOOLEAN)
            RaiseError(L, "UpdateDescription", "a boolean is wanted at", key);
          value = lua_toboolean(L, at) != 0;
        } else if constexpr (std::is_same_v<T, vector4f>) {
          // All four components are read before the assignment, so a bad one leaves the old colour
          // whole. Each call leaves the stack as it found it, so the order in which the arguments
          // are evaluated does not matter.
          value = type != LUA_TTABLE
                      ? vector4f(1, 1, 1, 1)
                      : vector4f(Component(L, at, "red", key), Component(L, at, "green", key),
                                 Component(L, at, "blue", key), Component(L, at, "alpha", key));
        } else if constexpr (std::is_same_v<T, vector3f>) {
          value = type != LUA_TTABLE
                      ? vector3f(0, 0, 0)
                      : vector3f(Component(L, at, "x", key), Component(L, at, "y", key),
                                 Component(L, at, "z", key));
        } else if constexpr (std::is_same_v<T, cString>) {
          if (type != LUA_TNIL && type != LUA_TSTRING)
            RaiseError(L, "UpdateDescription", "a string is wanted at", key);
          // Converted before the lock is taken, so the lock covers little more than the move.
          cString text = type == LUA_TNIL ? cString() : get_value_at<cString>(L, at);
          // The loader's worker copies a registered description's texture under the lock.
          const std::unique_lock<std::mutex> lock =
              ParticleRenderer::GetInstance()->LockDescriptions();
          value = std::move(text);
        } else {
          if (type != LUA_TNIL && type != LUA_TNUMBER)
            RaiseError(L, "UpdateDescription", "a number is wanted at", key);
          const lua_Number number = type == LUA_TNIL ? 0 : lua_tonumber(L, at);
          if constexpr (std::is_same_v<T, float>) {
            value = ToFloat(L, number, key);
          } else {
            value = ToInteger<T>(number);
          }
        }
      },
      member);
}

}  // namespace

namespace particle_library {

luabind::object FindDescription(lua_State* L, const cString& name) {
  const boost::shared_ptr<D> d = ParticleRenderer::GetInstance()->GetDescription(name);
  if (!d) {
    lua_pushnil(L);
  } else {
    // The two extra slots are for "offset" and "followVelocity", which have no rows of their own.
    lua_createtable(L, 0, int(sizeof(kFields) / sizeof(kFields[0])) + 2);
    for (const Field& field : kFields) {
      PushValue(L, *d, field.member);
      lua_setfield(L, -2, field.key);
      // The type is tested first because std::get throws on a variant that holds another
      // alternative.
      if (std::holds_alternative<vector3f D::*>(field.member) &&
          std::get<vector3f D::*>(field.member) == &D::position) {
        // Pushed a second time so that "offset" is a table of its own; a script that changes it
        // leaves "position" untouched.
        PushValue(L, *d, field.member);
        lua_setfield(L, -2, "offset");
      }
    }
    lua_pushboolean(L, d->followVelocity ? 1 : 0);
    lua_setfield(L, -2, "followVelocity");
  }
  // The object keeps its own reference to the value, so the stack slot can be popped.
  luabind::object result(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return result;
}

void UpdateDescription(const cString& name, const luabind::object& table) {
  lua_State* L = table.interpreter();
  const boost::shared_ptr<D> d = ParticleRenderer::GetInstance()->GetDescription(name);
  if (!d) {
    // The temporary UTF-8 string outlives the call, and RaiseError copies it into the Lua message
    // before throwing.
    RaiseError(L, "UpdateDescription", "no particle file registered", name.ToUTF8().c_str());
  }
  table.push(L);
  const int at = lua_gettop(L);
  if (!lua_istable(L, at)) {
    lua_pop(L, 1);
    RaiseError(L, "UpdateDescription", "a table is wanted for", name.ToUTF8().c_str());
  }
  for (const Field& field : kFields) {
    PushField(L, at, field.key);
    // Any "position" that is not a table gives way to "offset"; if that is no table either,
    // ReadValue stores zeros. When both are tables "position" wins, so changing only "offset" in a
    // table from FindDescription has no effect.
    if (std::holds_alternative<vector3f D::*>(field.member) &&
        std::get<vector3f D::*>(field.member) == &D::position && !lua_istable(L, -1)) {
      lua_pop(L, 1);
      PushField(L, at, "offset");
    }
    ReadValue(L, *d, field.member, field.key);
    lua_pop(L, 1);
  }
  PushField(L, at, "followVelocity");
  // Tested for nil first, because ReadValue would refuse it as a non-boolean.
  if (!lua_isnil(L, -1)) ReadValue(L, *d, &D::followVelocity, "followVelocity");
  lua_settop(L, at - 1);
}

void RestartParticleSystem(const boost::weak_ptr<ParticleSystem>& system) {
  // The locked pointer keeps the system alive until Restart returns.
  if (const boost::shared_ptr<ParticleSystem> live = system.lock()) live->Restart();
}

luabind::object GetParticleDescription(lua_State* L, const luabind::object&) {
  lua_pushnil(L);
  luabind::object result(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return result;
}

}  // namespace particle_library

void RegisterParticleLibraryScriptApi(lua_State* L) {
  using namespace particle_library;
  // luabind supplies the lua_State argument itself, so a script calls FindDescription with the
  // name alone.
  luabind::module(
      L, "ParticleLibrary")[luabind::def("FindDescription", &FindDescription),
                            luabind::def("UpdateDescription", &UpdateDescription),
                            luabind::def("RestartParticleSystem", &RestartParticleSystem),
                            luabind::def("GetParticleDescription", &GetParticleDescription)];
}
