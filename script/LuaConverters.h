#pragma once
// Conversions of engine value types that have no Lua class of their own.
// Points, float vectors and rectangles travel as plain Lua tables, lists as Lua
// arrays, engine strings and wide strings as Lua strings. Each luabind
// converter has a push, a match (0 accepts, -1 refuses) and a convert; a value
// of the wrong type is reported through LuaHost::ReportError and replaced by a
// fixed fallback, never raised as a Lua error. The readers work on the value at
// the stack top; a convert at another index reads a copy and restores the stack.
#include <vector>

extern "C" {
#include <lua.h>
}

#include <boost/smart_ptr/weak_ptr.hpp>
#include <luabind/detail/decorate_type.hpp>
#include <luabind/detail/policy.hpp>
#include <luabind/shared_ptr_converter.hpp>

#include "foundation/Rect.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "script/LuaCall.h"

class SaveGame;
class MPAddress;

template <>
orin::math::vector2s get_value<orin::math::vector2s>(lua_State* L);
template <>
orin::math::vector2f get_value<orin::math::vector2f>(lua_State* L);
template <>
orin::math::vector4f get_value<orin::math::vector4f>(lua_State* L);
template <>
_xRECT get_value<_xRECT>(lua_State* L);
template <>
std::vector<float> get_value<std::vector<float>>(lua_State* L);
template <>
std::vector<orin::math::vector2f> get_value<std::vector<orin::math::vector2f>>(lua_State* L);
template <>
std::vector<orin::math::vector4f> get_value<std::vector<orin::math::vector4f>>(lua_State* L);
template <>
cString get_value<cString>(lua_State* L);

template <>
void push_value<orin::math::vector2s>(lua_State* L, const orin::math::vector2s& value);
template <>
void push_value<orin::math::vector2f>(lua_State* L, const orin::math::vector2f& value);
template <>
void push_value<orin::math::vector3f>(lua_State* L, const orin::math::vector3f& value);
template <>
void push_value<orin::math::vector4f>(lua_State* L, const orin::math::vector4f& value);
template <>
void push_value<_xRECT>(lua_State* L, const _xRECT& value);
template <>
void push_value<std::vector<float>>(lua_State* L, const std::vector<float>& value);
template <>
void push_value<std::vector<orin::math::vector2f>>(lua_State* L,
                                                   const std::vector<orin::math::vector2f>& value);
template <>
void push_value<std::vector<orin::math::vector4f>>(lua_State* L,
                                                   const std::vector<orin::math::vector4f>& value);

// Reads the value at any stack index with get_value<T>, leaving the stack as it was.
template <class T>
T get_value_at(lua_State* L, int index) {
  int absolute = index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
  LuaStackGuard guard(L);
  lua_pushvalue(L, absolute);
  return get_value<T>(L);
}

// A luabind converter for a value type read with get_value and written with
// push_value; it accepts Lua values of one type.
template <class T, int LuaType>
struct TableValueConverter : luabind::native_converter_base<T> {
  static int compute_score(lua_State* L, int index) {
    return lua_type(L, index) == LuaType ? 0 : -1;
  }
  T from(lua_State* L, int index) { return get_value_at<T>(L, index); }
  void to(lua_State* L, const T& value) { push_value<T>(L, value); }
};

// A converter that only pushes: the type is a result, never an argument.
template <class T>
struct PushOnlyConverter : luabind::native_converter_base<T> {
  static int compute_score(lua_State*, int) { return -1; }
  T from(lua_State*, int) { return T(); }
  void to(lua_State* L, const T& value) { push_value<T>(L, value); }
};

using PointConverter = TableValueConverter<orin::math::vector2s, LUA_TTABLE>;
using RectConverter = TableValueConverter<_xRECT, LUA_TTABLE>;
using Vector2fConverter = PushOnlyConverter<orin::math::vector2f>;
using Vector3fConverter = PushOnlyConverter<orin::math::vector3f>;

// The engine string: accepts Lua strings only (a number is refused, so scripts
// pass text as strings); the bytes become a cString as narrow text.
struct CStringConverter : luabind::native_converter_base<cString> {
  static int compute_score(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING ? 0 : -1;
  }
  cString from(lua_State* L, int index) { return get_value_at<cString>(L, index); }
  void to(lua_State* L, const cString& value) { push_value<cString>(L, value); }
};

// Wide text for functions taking a `const char16_t*`. Each conversion keeps its
// own copy, which lives as long as the call it serves, so two wide-string
// parameters of one function each get their own text.
struct WideStringConverter {
  typedef boost::mpl::true_ is_native;
  int consumed_args() const { return 1; }

  template <class U>
  static int match(lua_State* L, U, int index) {
    return lua_type(L, index) == LUA_TSTRING ? 0 : -1;
  }

  template <class U>
  const char16_t* apply(lua_State* L, U, int index) {
    m_text = get_value_at<cString>(L, index);
    return m_text.GetString();
  }

  void apply(lua_State* L, const char16_t* value) { push_value<cString>(L, cString(value)); }

  template <class U>
  void converter_postcall(lua_State*, U, int) {}

 private:
  cString m_text;
};

template <class T>
struct ListConverter : TableValueConverter<std::vector<T>, LUA_TTABLE> {};

namespace luabind {

template <>
struct default_converter<orin::math::vector2s> : PointConverter {};
template <>
struct default_converter<orin::math::vector2s const&> : PointConverter {};
template <>
struct default_converter<_xRECT> : RectConverter {};
template <>
struct default_converter<_xRECT const&> : RectConverter {};
template <>
struct default_converter<orin::math::vector2f> : Vector2fConverter {};
template <>
struct default_converter<orin::math::vector2f const&> : Vector2fConverter {};
template <>
struct default_converter<orin::math::vector3f> : Vector3fConverter {};
template <>
struct default_converter<orin::math::vector3f const&> : Vector3fConverter {};
template <>
struct default_converter<cString> : CStringConverter {};
template <>
struct default_converter<cString const> : CStringConverter {};
template <>
struct default_converter<cString const&> : CStringConverter {};
template <>
struct default_converter<const char16_t*> : WideStringConverter {};
template <>
struct default_converter<const char16_t* const> : WideStringConverter {};
template <>
struct default_converter<std::vector<float>> : ListConverter<float> {};
template <>
struct default_converter<std::vector<float> const&> : ListConverter<float> {};
template <>
struct default_converter<std::vector<orin::math::vector2f>> : ListConverter<orin::math::vector2f> {
};
template <>
struct default_converter<std::vector<orin::math::vector2f> const&>
    : ListConverter<orin::math::vector2f> {};
template <>
struct default_converter<std::vector<orin::math::vector4f>> : ListConverter<orin::math::vector4f> {
};
template <>
struct default_converter<std::vector<orin::math::vector4f> const&>
    : ListConverter<orin::math::vector4f> {};

// boost::weak_ptr travels as the object it points to (nil once it has expired),
// through luabind's shared-pointer conversion.
template <class T>
struct default_converter<boost::weak_ptr<T>> {
  typedef boost::mpl::false_ is_native;
  int consumed_args() const { return 1; }

  template <class U>
  int match(lua_State* L, U, int index) {
    if (lua_isnil(L, index)) return 0;
    return m_shared.match(L, LUABIND_DECORATE_TYPE(boost::shared_ptr<T>), index);
  }

  template <class U>
  boost::weak_ptr<T> apply(lua_State* L, U, int index) {
    if (lua_isnil(L, index)) return boost::weak_ptr<T>();
    return m_shared.apply(L, LUABIND_DECORATE_TYPE(boost::shared_ptr<T>), index);
  }

  void apply(lua_State* L, const boost::weak_ptr<T>& pointer) {
    boost::shared_ptr<T> shared = pointer.lock();
    if (!shared)
      lua_pushnil(L);
    else
      m_shared.apply(L, shared);
  }

  template <class U>
  void converter_postcall(lua_State*, U const&, int) {}

 private:
  default_converter<boost::shared_ptr<T>> m_shared;
};

template <class T>
struct default_converter<boost::weak_ptr<T> const&> : default_converter<boost::weak_ptr<T>> {};

// Save slots are the exception: scripts hold the weak reference itself, as the
// registered class "SaveGame", so a slot that has ended still answers IsValid.
template <>
struct default_converter<boost::weak_ptr<SaveGame>> : detail::value_converter {};
template <>
struct default_converter<boost::weak_ptr<SaveGame> const&> : detail::const_ref_converter {};
// So are found network hosts (the class "MPAddress"): an address whose search has been
// replaced stays a value the script can pass back, and joining it reports the failure.
template <>
struct default_converter<boost::weak_ptr<MPAddress>> : detail::value_converter {};
template <>
struct default_converter<boost::weak_ptr<MPAddress> const&> : detail::const_ref_converter {};

}  // namespace luabind
