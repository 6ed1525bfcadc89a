// Script family: background loading. The global "BackgroundLoader" is the engine's one
// loader (class "BackgroundLoader", no constructor, pushed by pointer: Lua never owns
// or deletes it); scripts add jobs and run the batch with
// BackgroundLoader:Run(screen, function). The function is kept until the batch ends
// and is then called with the number of jobs; an error inside it is reported and ends
// nothing.
#include <luabind/luabind.hpp>

#include "loading/BackgroundLoader.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

void Run(BackgroundLoader& loader, const cString& screen, const luabind::object& function) {
  BackgroundLoader::CompletionFunction completion;
  if (function.is_valid() && luabind::type(function) == LUA_TFUNCTION) {
    completion = [kept = LuaRef(function)](int32_t result) { LuaFunctionCallback(kept, result); };
  }
  loader.Run(screen, completion);
}

}  // namespace

void RegisterBackgroundLoaderScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<BackgroundLoader>("BackgroundLoader")
                .def("AddAsset", &BackgroundLoader::AddAsset)
                .def("AddAssetGroup", &BackgroundLoader::AddAssetGroup)
                .def("AddSprite", &BackgroundLoader::AddSprite)
                .def("AddPolysprite", &BackgroundLoader::AddPolysprite)
                .def("AddParticles", &BackgroundLoader::AddParticles)
                .def("AddModel", &BackgroundLoader::AddModel)
                .def("Run", &Run)
                .def("Cancel", &BackgroundLoader::Cancel)];
  globals(L)["BackgroundLoader"] = BackgroundLoader::GetInstance();
}
