#pragma once
// Scripts hold a particle system as the weak reference itself, as the registered class
// "ParticleSystem": the particle renderer owns the system, and a handle whose system the
// renderer has let go answers every method by doing nothing. Where a handle is taken,
// nil stands for a handle of no system. Every unit that passes the reference to or from
// scripts includes this, so that all of them convert it alike.

#include <boost/weak_ptr.hpp>
#include <luabind/detail/policy.hpp>

class ParticleSystem;

namespace luabind {

template <>
struct default_converter<boost::weak_ptr<ParticleSystem>> : detail::value_converter {
  template <class U>
  int match(lua_State* L, U, int index) {
    m_none = lua_isnil(L, index);
    if (m_none) return 0;
    return detail::value_converter::match(L, LUABIND_DECORATE_TYPE(boost::weak_ptr<ParticleSystem>),
                                          index);
  }

  template <class U>
  boost::weak_ptr<ParticleSystem> apply(lua_State* L, U, int index) {
    if (m_none) return boost::weak_ptr<ParticleSystem>();
    return detail::value_converter::apply(L, LUABIND_DECORATE_TYPE(boost::weak_ptr<ParticleSystem>),
                                          index);
  }

  void apply(lua_State* L, const boost::weak_ptr<ParticleSystem>& handle) {
    detail::value_converter::apply(L, handle);
  }

 private:
  bool m_none = false;
};

template <>
struct default_converter<boost::weak_ptr<ParticleSystem> const&>
    : default_converter<boost::weak_ptr<ParticleSystem>> {};

}  // namespace luabind
