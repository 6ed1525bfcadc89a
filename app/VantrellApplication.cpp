/*
 * Sets up the game on top of OrinGameApplication: its settings go to the base constructor, the
 * language directory suffix is set before the base initialises, and OnStarted adds two script
 * modules to the Lua state.
 */
#include "app/VantrellApplication.h"

#include "app/AIScriptApi.h"
#include "app/ParticleLibraryScriptApi.h"
#include "foundation/TextLibrary.h"
#include "script/LuaHost.h"

ApplicationSettings VantrellApplication::MakeSettings() {
  ApplicationSettings settings(cString(u"Vantrell"));
  settings.SetCompanyPath(cString(u"Morvane\\Vantrell"))
      .SetSaveExtension(cString(u"vtrsave"))
      .SetSpriteRenderFlag(true);
  return settings;
}

// MakeSettings runs before the base is constructed, so it must not use the object's state.
VantrellApplication::VantrellApplication() : OrinGameApplication(MakeSettings()) {}

VantrellApplication::~VantrellApplication() = default;

int VantrellApplication::Initialize(void* module, int argc, const char16_t** argv) {
  TextLibrary::GetInstance()->SetLanguageDirSuffix(cString(u"_eu"));
  return OrinGameApplication::Initialize(module, argc, argv);
}

void VantrellApplication::OnStarted() {
  RegisterParticleLibraryScriptApi(s_luaState);
  RegisterAIScriptApi(s_luaState);
}
