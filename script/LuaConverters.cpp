/*
 * Reads engine values from Lua tables and strings and writes them back as new tables. A reader
 * checks the type at the stack top, fixes the table's absolute index and fetches the fields
 * through small helpers that leave the stack level; LuaStackGuard drops whatever is left over, so
 * the value read stays on top. A wrong type is reported and reading goes on with a fallback. List
 * readers and writers build on the single-value ones.
 */
#include "script/LuaConverters.h"

#include <cstdint>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "script/LuaHost.h"

namespace {

void Report(const char* message) { LuaHost::ReportError(cString(message)); }

// Pushes t[key] for the table at index stackidx (absolute), checking that it can be indexed.
void PushField(lua_State* l, int stackidx, const char* key) {
  ASSERT(lua_istable(l, stackidx) || lua_isuserdata(l, stackidx), "Lua object not indexable");
  lua_pushstring(l, key);
  // The key is already pushed here, so a relative index would now point one slot off.
  lua_gettable(l, stackidx);
}

void PushEntry(lua_State* l, int stackidx, int entry) {
  ASSERT(lua_istable(l, stackidx) || lua_isuserdata(l, stackidx), "Lua object not indexable");
  lua_pushinteger(l, entry);
  lua_gettable(l, stackidx);
}

// get_value leaves the field on the stack, so it is popped here and the height ends as it began. A
// missing field arrives as nil and is reported like any wrong type.
int IntField(lua_State* L, int table, const char* key) {
  PushField(L, table, key);
  int value = get_value<int>(L);
  lua_pop(L, 1);
  return value;
}

float FloatField(lua_State* L, int table, const char* key) {
  PushField(L, table, key);
  float value = get_value<float>(L);
  lua_pop(L, 1);
  return value;
}

// A 16-bit field of a point or rectangle: a value beyond 16 bits is reported and
// held at the limits instead of wrapping to some other place on the screen.
int16_t Cut16(int value) {
  int16_t result = 0;
  // 300 passes unchanged; 40000 is reported and becomes 32767.
  if (checked::NarrowToInt16(value, result)) return result;
  Report("Number out of range for a 16-bit integer.");
  return checked::ClampToInt16(value);
}

// Expects the table at the top; once the number is pushed the table lies at -2, and lua_setfield
// pops the number again.
void SetNumberField(lua_State* L, const char* key, lua_Number value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

// Reads from entry 1 up to the first nil, so {5, nil, 7} gives one element. An element of the
// wrong type still adds its fallback, which keeps the later ones at their positions.
template <class T>
std::vector<T> ReadList(lua_State* L) {
  std::vector<T> list;
  if (!lua_istable(L, -1)) {
    Report("Expected table");
    return list;
  }
  LuaStackGuard guard(L);
  const int table = lua_gettop(L);
  for (int entry = 1;; ++entry) {
    lua_rawgeti(L, table, entry);
    // The nil is still on the stack at this point; the guard removes it.
    if (lua_isnil(L, -1)) break;
    list.push_back(get_value<T>(L));
    lua_pop(L, 1);
  }
  return list;
}

// Relies on push_value adding exactly one value: lua_rawseti then finds the table at -2 and pops
// the element. An empty list gives an empty table, not nil.
template <class T>
void PushList(lua_State* L, const std::vector<T>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  int entry = 1;
  for (const T& element : list) {
    push_value<T>(L, element);
    lua_rawseti(L, -2, entry++);
  }
}

}  // namespace

template <>
orin::math::vector2s get_value<orin::math::vector2s>(lua_State* L) {
  if (!lua_istable(L, -1)) {
    Report("Expected point.");
    return orin::math::vector2s(0, 0);
  }
  LuaStackGuard guard(L);
  const int table = lua_gettop(L);
  // Each coordinate is checked on its own, so a bad x still leaves y as given.
  int16_t x = Cut16(IntField(L, table, "x"));
  int16_t y = Cut16(IntField(L, table, "y"));
  return orin::math::vector2s(x, y);
}

// Accepts both {3, 4} and {x = 3, y = 4}. The array form is tried first and needs both entries to
// be numbers; otherwise the named fields are read, and their absence is what gets reported.
template <>
orin::math::vector2f get_value<orin::math::vector2f>(lua_State* L) {
  if (!lua_istable(L, -1)) {
    Report("Expected table with get_value<orin::math::vector2f>.");
    return orin::math::vector2f(0.0f, 0.0f);
  }
  LuaStackGuard guard(L);
  const int table = lua_gettop(L);
  PushEntry(L, table, 1);
  PushEntry(L, table, 2);
  if (lua_isnumber(L, -1) && lua_isnumber(L, -2)) {
    // Entry 2 was pushed last, so y is on top and has to be read before x.
    float y = get_value<float>(L);
    lua_pop(L, 1);
    float x = get_value<float>(L);
    return orin::math::vector2f(x, y);
  }
  lua_settop(L, table);
  float x = FloatField(L, table, "x");
  float y = FloatField(L, table, "y");
  return orin::math::vector2f(x, y);
}

// Only the array entries 1 to 4 are read, not named fields. A missing entry is reported by itself
// and the others still count.
template <>
orin::math::vector4f get_value<orin::math::vector4f>(lua_State* L) {
  if (!lua_istable(L, -1)) {
    Report("Expected table with get_value<orin::math::vector4f>.");
    return orin::math::vector4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
  LuaStackGuard guard(L);
  const int table = lua_gettop(L);
  float values[4];
  for (int entry = 1; entry <= 4; ++entry) {
    PushEntry(L, table, entry);
    values[entry - 1] = static_cast<float>(get_value<int>(L));  // integers: fractions are cut
    lua_pop(L, 1);
  }
  return orin::math::vector4f(values[0], values[1], values[2], values[3]);
}

template <>
_xRECT get_value<_xRECT>(lua_State* L) {
  if (!lua_istable(L, -1)) {
    Report("Expected rect.");
    _xRECT none;
    // The -1 fallback is for a value that is no table at all; in a table with one bad field only
    // that field is replaced.
    none.x = none.y = none.w = none.h = -1;
    return none;
  }
  LuaStackGuard guard(L);
  const int table = lua_gettop(L);
  _xRECT rect;
  rect.x = Cut16(IntField(L, table, "x"));
  rect.y = Cut16(IntField(L, table, "y"));
  rect.w = Cut16(IntField(L, table, "w"));
  rect.h = Cut16(IntField(L, table, "h"));
  return rect;
}

template <>
std::vector<float> get_value<std::vector<float>>(lua_State* L) {
  return ReadList<float>(L);
}

template <>
std::vector<orin::math::vector2f> get_value<std::vector<orin::math::vector2f>>(lua_State* L) {
  return ReadList<orin::math::vector2f>(L);
}

template <>
std::vector<orin::math::vector4f> get_value<std::vector<orin::math::vector4f>>(lua_State* L) {
  return ReadList<orin::math::vector4f>(L);
}

// lua_tolstring turns a number into a string in its own stack slot. Callers that must keep the
// original go through get_value_at, which hands over a copy.
template <>
cString get_value<cString>(lua_State* L) {
  std::size_t length = 0;
  const char* bytes = lua_tolstring(L, -1, &length);
  return cString(bytes, static_cast<int>(length));
}

template <>
void push_value<orin::math::vector2s>(lua_State* L, const orin::math::vector2s& value) {
  lua_createtable(L, 0, 2);
  SetNumberField(L, "x", value.x);
  SetNumberField(L, "y", value.y);
}

// Writes the named form, which the vector2f reader takes on its second try.
template <>
void push_value<orin::math::vector2f>(lua_State* L, const orin::math::vector2f& value) {
  lua_createtable(L, 0, 2);
  SetNumberField(L, "x", value.x);
  SetNumberField(L, "y", value.y);
}

template <>
void push_value<orin::math::vector3f>(lua_State* L, const orin::math::vector3f& value) {
  lua_createtable(L, 0, 3);
  SetNumberField(L, "x", value.x);
  SetNumberField(L, "y", value.y);
  SetNumberField(L, "z", value.z);
}

template <>
void push_value<orin::math::vector4f>(lua_State* L, const orin::math::vector4f& value) {
  lua_createtable(L, 0, 4);
  SetNumberField(L, "x", value.x);
  SetNumberField(L, "y", value.y);
  SetNumberField(L, "z", value.z);
  SetNumberField(L, "w", value.w);
}

template <>
void push_value<_xRECT>(lua_State* L, const _xRECT& value) {
  lua_createtable(L, 0, 4);
  SetNumberField(L, "x", value.x);
  SetNumberField(L, "y", value.y);
  SetNumberField(L, "w", value.w);
  SetNumberField(L, "h", value.h);
}

// The elements become plain numbers at entries 1 to n, the layout ReadList expects.
template <>
void push_value<std::vector<float>>(lua_State* L, const std::vector<float>& value) {
  PushList(L, value);
}

// Each point becomes a table of its own with x and y, so changing one in a script does not touch
// the engine's list.
template <>
void push_value<std::vector<orin::math::vector2f>>(lua_State* L,
                                                   const std::vector<orin::math::vector2f>& value) {
  PushList(L, value);
}

// Each element is a separate table with the named fields x, y, z and w.
template <>
void push_value<std::vector<orin::math::vector4f>>(lua_State* L,
                                                   const std::vector<orin::math::vector4f>& value) {
  PushList(L, value);
}
