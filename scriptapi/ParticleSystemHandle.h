#pragma once
// Scripts hold a particle system as the weak reference itself, as the registered class
// "ParticleSystem": the particle renderer owns the system, and a handle whose system the
// renderer has let go answers every method by doing nothing. Every unit that passes the
// reference to or from scripts includes this, so that all of them convert it alike.

#include <boost/weak_ptr.hpp>
#include <luabind/detail/policy.hpp>

class ParticleSystem;

namespace luabind {

template <>
struct default_converter<boost::weak_ptr<ParticleSystem>> : detail::value_converter {};
template <>
struct default_converter<boost::weak_ptr<ParticleSystem> const&> : detail::const_ref_converter {};

}  // namespace luabind
