// Script family: the sky box: the class "cSkyBox" and the global "cSkyBox", the one sky
// box, on which scripts call Load, SetActive, IsActive and SetView.
#include <luabind/luabind.hpp>

#include "render2d/SkyBox.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSkyBoxScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<cSkyBox>("cSkyBox")
                .def("Load", &cSkyBox::Load)
                .def("SetActive", &cSkyBox::SetActive)
                .def("IsActive", &cSkyBox::IsActive)
                .def("SetView", &cSkyBox::SetView)];
  // A plain pointer: the engine owns the sky box, and Lua never deletes it.
  globals(L)["cSkyBox"] = cSkyBox::GetInstance();
}
