#pragma once
// The game's script module "ParticleLibrary": scripts read the particle descriptions the
// engine loaded as plain tables (FindDescription), write changed tables back field by
// field into the registered description (UpdateDescription), and restart a live system
// so that it picks the change up (RestartParticleSystem). Every system made from a
// description shares it, so a written field acts on them at their next update.
//
// Tables carry one key per field (colours as tables of "red", "green", "blue", "alpha",
// vectors as tables of "x", "y", "z"). The emitter position is written under both
// "position" and "offset" and read from "position", else "offset"; the follow-velocity
// flag travels under "followVelocity" (left as it was when absent). A value of the
// wrong type, or a name no particle file registered, raises a script error; the update
// is not atomic: the fields read before the failing key keep their new values. The
// game's application class registers the module after the engine's script families.

#include <boost/weak_ptr.hpp>
#include <luabind/object.hpp>

#include "foundation/String.h"

class ParticleSystem;
struct lua_State;

// Binds the table "ParticleLibrary" with the functions of particle_library below.
void RegisterParticleLibraryScriptApi(lua_State* L);

namespace particle_library {
// A new table of the registered description of that name; nil when there is none.
luabind::object FindDescription(lua_State* L, const cString& name);
void UpdateDescription(const cString& name, const luabind::object& table);
// Nothing for an expired handle.
void RestartParticleSystem(const boost::weak_ptr<ParticleSystem>& system);
// Nil, whatever the argument.
luabind::object GetParticleDescription(lua_State* L, const luabind::object& system);
}  // namespace particle_library
