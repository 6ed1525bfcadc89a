#pragma once
// The stock screen that plays one scripted scene: opening creates the scene and its
// player, centres the scene on the screen and starts it; each frame the player draws
// under the screen's own background and widgets; keys, the left button and pad buttons
// skip holds and typing or end the scene; a finished scene closes the screen, and
// closing gives the scene back and tells the script's callback.

#include <boost/function.hpp>
#include <memory>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "ui/Menu.h"

class NISScene;
class NISPlayer;

class NISMenu : public Menu, public Singleton<NISMenu> {
 public:
  using Callback = boost::function<void(bool)>;

  NISMenu();
  ~NISMenu() override;

  // The body of open_nis_menu: the screen file, the callback (replacing an earlier one,
  // dropped uncalled), the scene name, then the opening.
  void OpenScene(const cString& name, const Callback& callback);

  void SetSceneName(const cString& name) { m_sceneName = name; }
  const cString& GetSceneName() const { return m_sceneName; }
  void SetCallback(const Callback& callback) { m_callback = callback; }
  NISPlayer* GetPlayer() const { return m_player.get(); }
  int GetOffsetX() const { return m_offsetX; }
  int GetOffsetY() const { return m_offsetY; }

  int32_t xMessage_Draw() override;
  int32_t OnTimer(int32_t time) override;
  int32_t OnKey(int32_t key) override;
  int32_t OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) override;
  int32_t OnOpen() override;
  int32_t OnClose() override;
  int32_t OnGamepadButton(int32_t pad, int32_t input, int32_t pressed) override;

 private:
  void ReleaseScene();

  cString m_sceneName;
  std::unique_ptr<NISScene> m_scene;
  std::unique_ptr<NISPlayer> m_player;
  Callback m_callback;
  int16_t m_offsetX = 0;
  int16_t m_offsetY = 0;
};
