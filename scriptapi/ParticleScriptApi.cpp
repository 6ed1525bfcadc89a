// Script family: particles: the class "ParticleRenderer", whose one instance is the
// global "ParticleRenderer", and the class "ParticleSystem", the weak reference to a
// system the renderer owns. Every ParticleSystem method locks the reference first and
// does nothing once the renderer has let go of the system.
#include <luabind/luabind.hpp>

#include "render2d/ParticleRenderer.h"
#include "script/LuaConverters.h"
#include "scriptapi/ParticleSystemHandle.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

typedef boost::weak_ptr<ParticleSystem> SystemRef;

SystemRef CreateParticleSystem(ParticleRenderer& self, const cString& name) {
  return self.CreateParticleSystem(name);
}

void SetWind(ParticleRenderer& renderer, float minX, float minY, float minZ, float maxX, float maxY,
             float maxZ) {
  renderer.SetWindMinMax(orin::math::vector3f(minX, minY, minZ),
                         orin::math::vector3f(maxX, maxY, maxZ));
}
// ParticleRenderer:SetWindMinMax(...), the method form.
void SetWindMinMax(ParticleRenderer& self, float minX, float minY, float minZ, float maxX,
                   float maxY, float maxZ) {
  SetWind(self, minX, minY, minZ, maxX, maxY, maxZ);
}
// ParticleRenderer.SetWindMinMax(...): called on the global without the instance.
void SetWindMinMaxOnTheRenderer(float minX, float minY, float minZ, float maxX, float maxY,
                                float maxZ) {
  SetWind(*ParticleRenderer::GetInstance(), minX, minY, minZ, maxX, maxY, maxZ);
}

void SetStencilFunction(const SystemRef& self, int32_t function, uint32_t value) {
  if (boost::shared_ptr<ParticleSystem> system = self.lock())
    system->SetStencilFunction(function, int32_t(value));
}
void SetStencilRefValue(const SystemRef& self, uint32_t value) {
  if (boost::shared_ptr<ParticleSystem> system = self.lock())
    system->SetStencilRefValue(int32_t(value));
}
void Restart(const SystemRef& self) {
  if (boost::shared_ptr<ParticleSystem> system = self.lock()) system->Restart();
}
void SetNewParticlesEnabled(const SystemRef& self, bool enabled) {
  if (boost::shared_ptr<ParticleSystem> system = self.lock())
    system->SetNewParticlesEnabled(enabled);
}

}  // namespace

void RegisterParticleScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<ParticleRenderer>("ParticleRenderer")
                .def("CreateParticleSystem", &CreateParticleSystem)
                .def("SetWindMinMax", &SetWindMinMax)
                .def("SetWindMinMax", &SetWindMinMaxOnTheRenderer),
            class_<SystemRef>("ParticleSystem")
                .def("SetStencilFunction", &SetStencilFunction)
                .def("SetStencilRefValue", &SetStencilRefValue)
                .def("Restart", &Restart)
                .def("SetNewParticlesEnabled", &SetNewParticlesEnabled)];
  // A plain pointer: the engine owns the renderer, and Lua never deletes it.
  globals(L)["ParticleRenderer"] = ParticleRenderer::GetInstance();
}
