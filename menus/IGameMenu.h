#pragma once
// IGameMenu: the screen on which the game world is shown. Its screen file holds a pad
// named <menu name>WorldPad that receives the pointer, an icon named <menu name>WorldIcon
// into which the world is drawn and, optionally, an icon named <menu name>EffectIcon into
// which beams and the world's particle systems are drawn (without it they are drawn right
// after the world). The world is one game object, the root of a tree whose views are drawn
// from the highest sorting value to the lowest and, within one sorting value, from the
// highest y to the lowest, so that objects lower in the world cover those above them.
// With an enabled spotlight in the current environment and a perspective camera, the
// world is first drawn from the light into the shadow target.
//
// Coordinates: the world's origin on the screen is O = (icon x + view offset x, icon y +
// icon height - view offset y); world y grows upwards. Pointer moves over the pad send
// "CursorExited" and "CursorEntered" to the objects the pointer leaves and reaches, a
// click sends "CursorAction" to the object under the pointer ("up" false on the press,
// true on the release); every event sent to an object other than the world is sent to
// the world as well.
//
// Life: destroying the menu destroys its world tree, while the object manager still
// exists (a menu a script frees at shutdown, after the manager, only lets its world go).
// The icons draw through user functions of the asset system named "Draw<menu><kind>";
// they reach the menu through a token its destructor invalidates, so an icon that still
// shows the graphic afterwards draws nothing. Main thread only.

#include <boost/intrusive_ptr.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "game/GameObject.h"
#include "render2d/Asset.h"
#include "ui/Menu.h"

class GameObjectView;
class ParticleSystem;
class cPad;
class cStaticIcon;
namespace zorn {
class camera;
}

class IGameMenu : public Menu {
 public:
  // One view to draw, at the world origin moved by the offsets. The entry holds the view:
  // a draw may run a script that removes any view of the list.
  struct DrawEntry {
    boost::shared_ptr<GameObjectView> view;
    float x;
    float y;
  };

  IGameMenu();
  ~IGameMenu() override;

  // --- World ---
  boost::intrusive_ptr<GameObject> GetWorld() const { return m_world; }
  void SetWorld(boost::intrusive_ptr<GameObject> world);
  orin::math::vector2s GetViewOffset() const { return m_viewOffset; }
  void SetViewOffset(int16_t x, int16_t y);
  // The object under the pointer; none once it has been destroyed.
  boost::intrusive_ptr<GameObject> GetSelectedObject() const;

  // --- Coordinates ---
  orin::math::vector2s ConvertScreenCoordsToWorldCoords(int16_t x, int16_t y) const;
  orin::math::vector2s ConvertWorldCoordsToScreenCoords(int16_t x, int16_t y) const;
  // An empty object is reported and gives (0, 0).
  orin::math::vector2s ConvertGameObjectToScreenCoords(
      const boost::intrusive_ptr<GameObject>& object) const;
  // The direct child of the world, accepting the cursor, whose view holds the point and
  // that is drawn last (the lower sorting value, then the lower y); else the world.
  boost::intrusive_ptr<GameObject> ConvertScreenCoordsToGameObject(int16_t x, int16_t y) const;

  // --- Camera ---
  void SetCameraTarget(float x, float y, float z);
  void SetCameraPosition(float x, float y, float z);
  void SetCameraUp(float x, float y, float z);
  void SetCameraPerspective(bool perspective);
  void SetCameraFOV(float radians);
  // Far must lie beyond near (reported otherwise); the planes are set in either case.
  void SetCameraViewDepth(float nearClip, float farClip);
  const boost::shared_ptr<zorn::camera>& GetCamera() const { return m_camera; }

  // --- Widgets and drawing ---
  // Finds the pad and the icons by name, registers the draw functions and stores the pad's
  // id; reports what is missing or mismatched.
  void BindWorldWidgets();
  // Registers the function as "Draw<menu><kind>", makes the user graphic
  // "<menu><kind>Img" that draws through it when none of that name exists, and gives
  // it to the icon. Nothing without an icon.
  void RegisterDrawFunc(const cString& kind, const UserAssetFunction& function, cStaticIcon* icon);
  // The bound widgets that are still in the menu (none before binding).
  cPad* GetPad() const;
  cStaticIcon* GetWorldIcon() const;
  cStaticIcon* GetEffectIcon() const;
  int16_t GetPadId() const { return m_padId; }

  // The world icon's drawing: the shadow pass when it applies, then the world pass. The
  // shadow pass draws only the views that draw through its camera (the 3D models). Neither
  // draws inside the other or inside itself: a world that data draws inside itself (its
  // image the tile of a map shown in that world) is drawn once, and the inner draw is cut
  // and reported once.
  void BuildShadowCameraFromLight(xUSERASSETCONTEXT* context);
  // The world drawn once with the camera (what the world icon's drawing runs).
  void DrawWorldPass(const boost::shared_ptr<zorn::camera>& camera);
  // Beams, then the particle systems collected by the last world pass, each updated and
  // drawn. It does not run inside itself: an effect pass that a script starts from inside
  // it (drawing the effect image from a beam's callback) is cut and reported once.
  void DrawEffects();
  const std::vector<DrawEntry>& GetDrawList() const { return m_drawList; }

  virtual void BeginWorldTransform();
  virtual void EndWorldTransform();
  // An empty hook, run on entry to and exit from every input and draw handler.
  virtual void CheckInvariants();

  // --- Menu ---
  int32_t OnDraw(int32_t time) override;
  int32_t OnTimer(int32_t time) override;
  int32_t OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) override;
  int32_t OnMouseEnter(int32_t id, int32_t x, int32_t y) override;
  int32_t OnMouseLeave(int32_t id, int32_t x, int32_t y) override;
  int32_t OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) override;
  int32_t OnOpen() override;
  void Reload() override;

 private:
  class InvariantScope;
  class PassScope;
  void DrawWorld(const boost::shared_ptr<zorn::camera>& camera);
  struct DrawToken {
    IGameMenu* menu;
  };

  orin::math::vector2s Origin() const;
  void Collect(GameObject* object, const _xRECT& visible);
  void SortDrawList();
  void UpdateCursorObject(int16_t x, int16_t y);
  void ResetCursorObject();
  // Sends the cursor event to the object, and to the world when it is another object.
  // up < 0: the event has no "up".
  void SendCursorEvent(const cString& name, const boost::intrusive_ptr<GameObject>& target, int up);
  int32_t PointerOverPad(int32_t id, int32_t x, int32_t y);
  void SelectObject(const boost::intrusive_ptr<GameObject>& object);

  boost::intrusive_ptr<GameObject> m_world;
  orin::math::vector2s m_viewOffset{0, 0};
  orin::math::vector2s m_lastCursor{0, 0};
  boost::weak_ptr<GameObject> m_selected;
  int16_t m_padId = -1;
  WindowLink<cPad> m_pPad;
  WindowLink<cStaticIcon> m_pIcon;
  WindowLink<cStaticIcon> m_pEffectIcon;
  std::vector<DrawEntry> m_drawList;
  std::vector<boost::weak_ptr<ParticleSystem>> m_particles;
  boost::shared_ptr<zorn::camera> m_camera;
  // What the registered draw functions hold; emptied by the destructor.
  boost::shared_ptr<DrawToken> m_drawToken;
  // A world draw is running (it rebuilds the draw and particle lists, so it never nests).
  bool m_drawingWorld = false;
  bool m_nestedDrawReported = false;
  // An effect pass is running (it updates the beams and particles, so it never nests).
  bool m_drawingEffects = false;
  bool m_nestedEffectsReported = false;
};
