#include "menus/NISMenu.h"

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "menus/NISPlayer.h"
#include "menus/NISScene.h"
#include "script/LuaHost.h"
#include "ui/GamepadManager.h"
#include "ui/KeyTranslation.h"
#include "zorn/PlatformFacts.h"

namespace {

constexpr int32_t kEscape = 27;

void LogLuaMemory(const char* when) {
  xDebugPrintf("NISMenu::%s lua mem %d kb (pre)\n", when,
               static_cast<int>(LuaHost::GetMemoryInUse() / 1024));
  LuaHost::CollectGarbage();
  xDebugPrintf("NISMenu::%s lua mem %d kb (post)\n", when,
               static_cast<int>(LuaHost::GetMemoryInUse() / 1024));
}

}  // namespace

NISMenu::NISMenu() = default;

NISMenu::~NISMenu() {
  m_callback.clear();
  m_player.reset();
  m_scene.reset();
}

void NISMenu::OpenScene(const cString& name, const Callback& callback) {
  Initialize(cString(u"Assets\\Screens\\NISMenu.xml"));
  SetCallback(callback);
  SetSceneName(name);
  Open();
}

int32_t NISMenu::OnOpen() {
  LogLuaMemory("OnOpen");
  // A scene still held by an earlier opening goes first.
  m_player.reset();
  m_scene = std::make_unique<NISScene>();
  m_scene->SetName(m_sceneName);
  m_player = std::make_unique<NISPlayer>(m_scene.get());
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  m_offsetX = int16_t((facts->GetVirtualWidth() - GetWidth()) / 2);
  m_offsetY = int16_t((facts->GetVirtualHeight() - GetHeight()) / 2);
  m_player->Start(int(xGetGameClock().GetTime()));
  return 1;
}

int32_t NISMenu::xMessage_Draw() {
  if (m_player) m_player->Draw(m_offsetX, m_offsetY, int(xGetGameClock().GetTime()));
  return Menu::xMessage_Draw();
}

int32_t NISMenu::OnTimer(int32_t time) {
  if (m_player && m_player->IsFinished()) {
    Close();
    return MESSAGE_HANDLED;
  }
  return Menu::OnTimer(time);
}

int32_t NISMenu::OnKey(int32_t key) {
  // Escape comes as a typed character (its kind bit set): the engine number decides.
  if (xKeyNumber(uint32_t(key)) == kEscape) {
    Close();
  } else if (m_player) {
    m_player->Skip();
  }
  return -1;
}

int32_t NISMenu::OnMouseLeftButton(int32_t, int32_t, int32_t, int32_t released) {
  if (!released && m_player) m_player->Skip();
  return -1;
}

int32_t NISMenu::OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) {
  if (!pressed) return MESSAGE_HANDLED;
  GamepadManager* pads = GamepadManager::GetInstance();
  if (input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_OKAY) ||
      input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_START)) {
    if (m_player) m_player->Skip();
  } else if (input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_CANCEL)) {
    Close();
  }
  return MESSAGE_HANDLED;
}

void NISMenu::ReleaseScene() {
  // The player fades the scene's sounds and gives the scene back before it goes.
  m_player.reset();
  m_scene.reset();
  if (m_callback) {
    // Kept after the call until the next opening replaces it; a copy is called, so a
    // callback that opens the screen again replaces the stored one safely.
    Callback called = m_callback;
    called(true);
  }
}

int32_t NISMenu::OnClose() {
  ReleaseScene();
  LogLuaMemory("OnClose");
  return Menu::OnClose();
}
