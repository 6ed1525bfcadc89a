/*
 * Moves two variant types between the Lua stack and the engine, and scores arguments for luabind's
 * overload choice. Each compute_score accepts the Lua types that its from can turn into a value,
 * so the two must change together: a type accepted by the score alone would end in from's assert
 * and become 0. Numbers are clamped to 32 bits before any narrowing cast, and game objects are
 * held as weak references.
 */
#include "scriptapi/AttributeValueConverter.h"

#include <boost/optional.hpp>
#include <climits>
#include <cmath>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "script/LuaCall.h"

namespace {
// The game object of a userdata argument, when it is one.
bool IsGameObject(lua_State* L, int index, GameObject** object) {
  if (lua_type(L, index) != LUA_TUSERDATA) return false;
  luabind::object value(luabind::from_stack(L, index));
  // The cast yields an empty optional for userdata of another class, so a foreign object is
  // refused here without a Lua error.
  boost::optional<GameObject*> p = luabind::object_cast_nothrow<GameObject*>(value);
  if (!p) return false;
  *object = *p;
  return true;
}

std::int32_t ToInt32(lua_State* L, int index) {
  const lua_Number number = lua_tonumber(L, index);
  const float x = static_cast<float>(number);
  // The upper bound is 2147483648 because a float cannot hold 2147483647 and rounds it up; a
  // tighter bound would report INT_MAX itself. A NaN fails both comparisons and is reported too.
  const bool inrange = x >= -2147483648.0f && x <= 2147483648.0f;
  ASSERT(inrange, "Tried to pass an int attribute an out of range value");
  // A number outside the 32-bit range saturates; a NaN gives 0.
  if (std::isnan(number)) return 0;
  if (number >= 2147483647.0) return INT_MAX;
  if (number <= -2147483648.0) return INT_MIN;
  return static_cast<std::int32_t>(lua_tointeger(L, index));
}
}  // namespace

int AttributeValueConverter::compute_score(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
    case LUA_TBOOLEAN:
    case LUA_TSTRING:
    case LUA_TNIL:
      return 0;
    // Tables, functions and userdata of other classes end here with -1.
    default: {
      GameObject* object = nullptr;
      return IsGameObject(L, index, &object) ? 0 : -1;
    }
  }
}

AttributeValue AttributeValueConverter::from(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      return AttributeValue(ToInt32(L, index));
    case LUA_TBOOLEAN:
      return AttributeValue(lua_toboolean(L, index) != 0);
    // A string stays a string even when it looks like a number: "12" is stored as text here,
    // whereas OptionValueConverter makes it the integer 12.
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      return AttributeValue(cString(text, static_cast<int>(length)));
    }
    case LUA_TNIL:
      return AttributeValue(boost::weak_ptr<GameObject>());
    default:
      break;
  }
  GameObject* object = nullptr;
  if (IsGameObject(L, index, &object)) {
    // A reference from the manager's shared pointer, so it expires when the
    // manager destroys the object; empty for an object the manager does not hold.
    boost::shared_ptr<GameObject> shared;
    // A null pointer or an object without a valid id skips the lookup and leaves the reference
    // empty.
    if (object && object->GetGOID() != GameObjectManager::INVALID_GOID)
      shared = GameObjectManager::GetInstance()->GetSharedGameObject(object->GetGOID());
    return AttributeValue(boost::weak_ptr<GameObject>(shared));
  }
  ASSERT(false, "");
  return AttributeValue(std::int32_t(0));
}

void AttributeValueConverter::to(lua_State* L, const AttributeValue& value) {
  // Each case must name the alternative that which() reports, since boost::get by reference throws
  // on a mismatch.
  switch (value.which()) {
    case ATTRIBUTE_INT:
      lua_pushinteger(L, boost::get<std::int32_t>(value));
      break;
    case ATTRIBUTE_STRING:
      push_value<cString>(L, boost::get<cString>(value));
      break;
    case ATTRIBUTE_GAMEOBJECT:
      PushGameObject(L, LockGameObject(boost::get<boost::weak_ptr<GameObject>>(value)));
      break;
    case ATTRIBUTE_BOOL:
      lua_pushboolean(L, boost::get<bool>(value) ? 1 : 0);
      break;
  }
}

void PushGameObject(lua_State* L, const boost::intrusive_ptr<GameObject>& object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  // luabind finds the script instance of a script-defined object; any other
  // object gets a handle that holds a reference of its own.
  luabind::object(L, object).push(L);
}

int OptionValueConverter::compute_score(lua_State* L, int index) {
  const int type = lua_type(L, index);
  return type == LUA_TNUMBER || type == LUA_TSTRING ? 0 : -1;
}

OptionValue OptionValueConverter::from(lua_State* L, int index) {
  // lua_isnumber also accepts numeric strings, so "42" becomes the integer 42 while "4x" goes on
  // to the string branch. Out-of-range numbers are clamped without a report: 3e9 gives INT_MAX.
  if (lua_isnumber(L, index)) {
    const lua_Number number = lua_tonumber(L, index);
    // NaN has to be caught first, as it would pass both range tests below and reach the cast.
    if (std::isnan(number)) return OptionValue(0);
    if (number >= 2147483647.0) return OptionValue(INT_MAX);
    if (number <= -2147483648.0) return OptionValue(INT_MIN);
    return OptionValue(static_cast<int>(lua_tointeger(L, index)));
  }
  if (lua_type(L, index) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return OptionValue(cString(text, static_cast<int>(length)));
  }
  ASSERT(false, "");
  return OptionValue(0);
}

void OptionValueConverter::to(lua_State* L, const OptionValue& value) {
  // Index 0 is the int alternative; anything else is read as cString.
  if (value.which() == 0)
    lua_pushinteger(L, boost::get<int>(value));
  else
    push_value<cString>(L, boost::get<cString>(value));
}
