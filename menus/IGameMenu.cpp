/*
 * Shows a game world inside a menu and lets the pointer act on its objects. OnOpen finds the pad
 * and icons by name and registers draw functions, through which the icons' graphics call back to
 * draw the world and its effects. DrawWorld gathers views and particle systems from the object
 * tree, sorts the views and draws them; DrawEffects then uses the particle list that pass left
 * behind. The mouse handlers turn pad positions into world positions, keep the object under the
 * pointer and send it cursor events. Drawing can run scripts, so the passes refuse to nest and
 * hold the menu alive.
 */
#include "menus/IGameMenu.h"

#include <algorithm>
#include <memory>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Singleton.h"
#include "foundation/Timer.h"
#include "foundation/WideFormat.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectView.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetUserGraphic.h"
#include "render2d/BeamList.h"
#include "render2d/OrinSprite.h"
#include "render2d/ParticleRenderer.h"
#include "ui/Desktop.h"
#include "ui/Pad.h"
#include "ui/StaticIcon.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"
#include "zorn/camera.h"
#include "zorn/device.h"
#include "zorn/environment.h"

namespace {

const cString& CursorEnteredName() {
  static const cString name("CursorEntered");
  return name;
}
const cString& CursorExitedName() {
  static const cString name("CursorExited");
  return name;
}
const cString& CursorActionName() {
  static const cString name("CursorAction");
  return name;
}

// Takes two strings in all cases; a format with a single %s ignores the second, and callers then
// pass an empty one.
cString Format(const char* format, const cString& a, const cString& b) {
  return cString(xFormatNarrow(format, a.ToUTF8().c_str(), b.ToUTF8().c_str()));
}

// A float position cut towards zero into 16 bits.
int16_t Cut(float value) { return int16_t(checked::FloatToInt32(value)); }

// Names a stretch of Direct3D calls for graphics debuggers. Ending the event in the destructor
// keeps nested markers paired on an early return as well.
class PixMarker {
 public:
  explicit PixMarker(const wchar_t* name) { D3DPERF_BeginEvent(0xFFFFFFFFu, name); }
  ~PixMarker() { D3DPERF_EndEvent(); }
};

}  // namespace

// Runs the invariant check on entry and on every way out.
class IGameMenu::InvariantScope {
 public:
  explicit InvariantScope(IGameMenu& menu) : m_menu(menu) { m_menu.CheckInvariants(); }
  ~InvariantScope() { m_menu.CheckInvariants(); }

 private:
  IGameMenu& m_menu;
};

// Marks one of the menu's passes (the world's draw, or the effects' update and draw) as
// running for its length, and holds the menu over it: the pass runs scripts, which may let
// go of the menu. A pass that finds itself running is not entered (Entered false), and
// the first such pass is reported.
class IGameMenu::PassScope {
 public:
  enum Pass { kWorld, kEffects };
  // m_running refers to the menu's own flag, and m_entered remembers what it held before this
  // scope sets it. The initialisers rely on the members' order of declaration.
  PassScope(IGameMenu& menu, Pass pass)
      : m_menu(menu),
        m_hold(menu.HoldForCall()),
        m_running(pass == kWorld ? menu.m_drawingWorld : menu.m_drawingEffects),
        m_entered(!m_running) {
    bool& reported = pass == kWorld ? menu.m_nestedDrawReported : menu.m_nestedEffectsReported;
    if (m_entered) {
      m_running = true;
    } else if (!reported) {
      reported = true;
      const cString name(m_menu.GetName());
      if (pass == kWorld) {
        xAssertFailed("the world is not drawn inside itself",
                      Format("%s: its world is drawn inside itself (through %sWorldImg); the "
                             "inner draw is cut",
                             name, name));
      } else {
        xAssertFailed("the effects are not drawn inside themselves",
                      Format("%s: its beams and particles are updated and drawn inside their "
                             "own pass (through %sEffectImg); the inner pass is cut",
                             name, name));
      }
    }
  }
  ~PassScope() {
    // Only the scope that set the mark clears it. An inner scope that was refused must leave the
    // outer pass marked as running.
    if (m_entered) m_running = false;
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;
  bool Entered() const { return m_entered; }

 private:
  IGameMenu& m_menu;
  // Let go of after the mark is cleared.
  const std::shared_ptr<void> m_hold;
  bool& m_running;
  const bool m_entered;
};

// The token holds a plain pointer back to the menu. Registered draw functions refer to the token
// weakly, so they neither keep the menu alive nor reach it once it is gone.
IGameMenu::IGameMenu()
    : Menu(),
      m_camera(zorn::create_camera(orin::math::vector3f(0.0f, 0.0f, 0.0f),
                                   orin::math::vector3f(0.0f, 0.0f, 1.0f),
                                   orin::math::vector3f(0.0f, 1.0f, 0.0f), -200.0f, 200.0f, false)),
      m_drawToken(boost::make_shared<DrawToken>(DrawToken{this})) {}

IGameMenu::~IGameMenu() {
  // A draw function still registered for this menu draws nothing from now on.
  m_drawToken->menu = nullptr;
  // Emptying the token above matters as well as releasing it, since a draw function that is
  // running may hold a locked reference of its own.
  m_drawToken.reset();
  // At shutdown the manager may be gone already; asking for it would make a new one.
  if (m_world && Singleton<GameObjectManager>::HasInstance() && m_world->GetGOID() != -1)
    GameObjectManager::GetInstance()->DestroyObject(m_world);
  m_world.reset();
}

void IGameMenu::SetWorld(boost::intrusive_ptr<GameObject> world) { m_world = std::move(world); }

void IGameMenu::SetViewOffset(int16_t x, int16_t y) { m_viewOffset = {x, y}; }

// The selection is held weakly. An object that still exists but is marked destroyed counts as no
// selection, so callers need only test for null.
boost::intrusive_ptr<GameObject> IGameMenu::GetSelectedObject() const {
  boost::intrusive_ptr<GameObject> object = LockGameObject(m_selected);
  if (object && object->IsDestroyed()) return nullptr;
  return object;
}

// ---------------------------------------------------------------------------
// Coordinates

orin::math::vector2s IGameMenu::Origin() const {
  // The world's zero point on the screen is the icon's bottom left corner moved by the view
  // offset; y grows upwards in the world and downwards on the screen. An icon at (100, 50) with
  // height 400 and an offset of (20, 30) gives (120, 420).
  const cStaticIcon* icon = GetWorldIcon();
  const int x = icon ? icon->GetAbsoluteX() : 0;
  const int y = icon ? icon->GetAbsoluteY() + icon->GetHeight() : 0;
  return {int16_t(x + m_viewOffset.x), int16_t(y - m_viewOffset.y)};
}

// With the origin at (120, 420), the screen point (150, 400) becomes (30, 20) in the world.
orin::math::vector2s IGameMenu::ConvertScreenCoordsToWorldCoords(int16_t x, int16_t y) const {
  const orin::math::vector2s origin = Origin();
  return {int16_t(x - origin.x), int16_t(origin.y - y)};
}

// The inverse of the conversion above: (30, 20) goes back to (150, 400) with the same origin.
orin::math::vector2s IGameMenu::ConvertWorldCoordsToScreenCoords(int16_t x, int16_t y) const {
  const orin::math::vector2s origin = Origin();
  return {int16_t(x + origin.x), int16_t(origin.y - y)};
}

orin::math::vector2s IGameMenu::ConvertGameObjectToScreenCoords(
    const boost::intrusive_ptr<GameObject>& object) const {
  if (!object) {
    xAssertFailed("pobject", "pobject");
    return {0, 0};
  }
  return ConvertWorldCoordsToScreenCoords(Cut(object->GetX()), Cut(object->GetY()));
}

// Tests the world's direct children only, not objects hanging deeper. A point that hits none of
// them gives the world itself, so the answer is null only when there is no world.
boost::intrusive_ptr<GameObject> IGameMenu::ConvertScreenCoordsToGameObject(int16_t x,
                                                                            int16_t y) const {
  if (!m_world) return nullptr;
  const orin::math::vector2s point = ConvertScreenCoordsToWorldCoords(x, y);
  boost::intrusive_ptr<GameObject> best;
  int32_t bestValue = 0;
  float bestY = 0.0f;
  for (int i = 0; i < m_world->GetNumChildren(); ++i) {
    boost::intrusive_ptr<GameObject> child = m_world->GetChild(i);
    if (!child || !child->CanCursorInteract()) continue;
    boost::shared_ptr<GameObjectView> view = child->GetView();
    if (!view || !view->Intersects(point)) continue;
    // The child drawn last: the lower sorting value, then the lower y; the first of equals.
    const int32_t value = view->GetSortingValue();
    // Agrees with SortDrawList, so the object picked is the one seen on top: of the values 5 and
    // 3, the 3 is drawn later and wins here. The strict comparisons keep the earlier child on a
    // full tie.
    if (!best || value < bestValue || (value == bestValue && child->GetY() < bestY)) {
      best = child;
      bestValue = value;
      bestY = child->GetY();
    }
  }
  return best ? best : m_world;
}

// ---------------------------------------------------------------------------
// Camera

void IGameMenu::SetCameraTarget(float x, float y, float z) {
  m_camera->set_target(orin::math::vector3f(x, y, z));
}

void IGameMenu::SetCameraPosition(float x, float y, float z) {
  m_camera->set_position(orin::math::vector3f(x, y, z));
}

void IGameMenu::SetCameraUp(float x, float y, float z) {
  m_camera->set_up(orin::math::vector3f(x, y, z));
}

void IGameMenu::SetCameraPerspective(bool perspective) { m_camera->set_perspective(perspective); }

void IGameMenu::SetCameraFOV(float radians) { m_camera->set_fov(radians); }

void IGameMenu::SetCameraViewDepth(float nearClip, float farClip) {
  // Written as a negation so that a NaN on either side is reported too.
  if (!(nearClip < farClip))
    xAssertFailed("near_clip < far_clip", "Near view depth must be closer than far!");
  m_camera->set_clip_planes(nearClip, farClip);
}

// ---------------------------------------------------------------------------
// Widgets

namespace {

// The linked widget while it is one of the menu's (its tree may have been read again).
template <class T>
T* WidgetOf(const WindowLink<T>& link, const cWindow* menu) {
  T* widget = link.Get();
  return widget && static_cast<const cWindow*>(widget)->IsInside(menu) ? widget : nullptr;
}

}  // namespace

cPad* IGameMenu::GetPad() const { return WidgetOf(m_pPad, this); }

cStaticIcon* IGameMenu::GetWorldIcon() const { return WidgetOf(m_pIcon, this); }

cStaticIcon* IGameMenu::GetEffectIcon() const { return WidgetOf(m_pEffectIcon, this); }

// For a menu named Town the widgets are TownWorldPad, TownWorldIcon and TownEffectIcon. The first
// two are required and reported when missing; the effect icon is optional. Called again after a
// reload, because the old widgets are then no longer the menu's.
void IGameMenu::BindWorldWidgets() {
  const cString menuName(GetName());
  const cString padName = Format("%sWorldPad", menuName, cString());
  const cString iconName = Format("%sWorldIcon", menuName, cString());
  const cString effectName = Format("%sEffectIcon", menuName, cString());
  // The casts give null both for a missing widget and for one of the wrong type, and the code
  // below treats the two alike.
  cPad* pad = dynamic_cast<cPad*>(FindChildByHash(HashName(padName)));
  cStaticIcon* icon = dynamic_cast<cStaticIcon*>(FindChildByHash(HashName(iconName)));
  cStaticIcon* effect = dynamic_cast<cStaticIcon*>(FindChildByHash(HashName(effectName)));
  m_pPad = WindowLink<cPad>(pad);
  m_pIcon = WindowLink<cStaticIcon>(icon);
  m_pEffectIcon = WindowLink<cStaticIcon>(effect);

  // The functions capture this weak token instead of the menu, because the asset system may still
  // hold them after the menu is destroyed.
  boost::weak_ptr<DrawToken> token = m_drawToken;
  RegisterDrawFunc(
      cString("World"),
      [token](int32_t, xUSERASSETCONTEXT* context) {
        boost::shared_ptr<DrawToken> live = token.lock();
        if (live && live->menu) live->menu->BuildShadowCameraFromLight(context);
      },
      icon);
  // Without an effect icon nothing is registered here, and DrawWorld draws the effects itself at
  // its end.
  RegisterDrawFunc(
      cString("Effect"),
      [token](int32_t, xUSERASSETCONTEXT*) {
        boost::shared_ptr<DrawToken> live = token.lock();
        if (live && live->menu) live->menu->DrawEffects();
      },
      effect);

  if (!pad || !icon) {
    xAssertFailed("m_pPad && m_pIcon",
                  Format("Menu is missing %s or %s elements", padName, iconName));
  }
  // The mouse handlers compare a message's widget id with this one. Without a pad the old id
  // stays, but PointerOverPad asks for the pad first.
  if (pad) m_padId = pad->GetId();
  if (!pad) {
    xAssertFailed("m_pPad", Format("%s doesnt have a pad with name %s. Cant interact with world",
                                   menuName, padName));
  }
  if (!icon) {
    xAssertFailed("m_pIcon", Format("%s doesnt have an icon with name %s. Cant draw world",
                                    menuName, iconName));
  }
  // The comparisons below read both widgets.
  if (!pad || !icon) return;

  const cString position =
      Format("%s world icon and pad are at different positions", menuName, cString());
  const cString size = Format("%s world icon and pad are different sizes", menuName, cString());
  // The pad takes the pointer and the icon shows the world. With unequal rectangles, part of the
  // picture would not answer to the pointer, or the pointer would act outside the picture.
  if (pad->GetX() != icon->GetX()) xAssertFailed("m_pPad->xGetX() == m_pIcon->xGetX()", position);
  if (pad->GetY() != icon->GetY()) xAssertFailed("m_pPad->xGetY() == m_pIcon->xGetY()", position);
  if (pad->GetWidth() != icon->GetWidth())
    xAssertFailed("m_pPad->xGetWidth() == m_pIcon->xGetWidth()", size);
  if (pad->GetHeight() != icon->GetHeight())
    xAssertFailed("m_pPad->xGetHeight() == m_pIcon->xGetHeight()", size);
  if (!m_world) xAssertFailed("GetWorld()", "Game Menu didnt set a world");
}

// The menu Town and the kind World give the function DrawTownWorld and the image TownWorldImg. The
// function is registered at each binding, but the image is made only if none of that name is
// found, so opening the menu again reuses it.
void IGameMenu::RegisterDrawFunc(const cString& kind, const UserAssetFunction& function,
                                 cStaticIcon* icon) {
  if (!icon) return;
  const cString menuName(GetName());
  const cString functionName = Format("Draw%s%s", menuName, kind);
  const cString imageName = Format("%s%sImg", menuName, kind);
  xDebugPrintf("Registered draw func %s for menu %s\n", functionName.ToUTF8().c_str(),
               menuName.ToUTF8().c_str());
  AssetSystem* assets = AssetSystem::GetInstance();
  assets->AddUserFunction(functionName, function);
  if (!assets->FindAssetRef(imageName)) {
    auto* user = new AssetUserGraphic();
    user->Init(imageName, functionName, 0);
    // The table owns it from here: a name whose hash is taken is reported and the graphic
    // freed there, and the icon then has none.
    assets->AddAsset(user);
  }
  // Looked up again instead of using the new pointer, which AddAsset may already have freed. The
  // cast gives the icon no graphic if the name belongs to another kind of asset.
  icon->SetGraphic(std::dynamic_pointer_cast<GraphicAsset>(assets->FindAssetRef(imageName)));
}

// ---------------------------------------------------------------------------
// Drawing

void IGameMenu::BuildShadowCameraFromLight(xUSERASSETCONTEXT*) {
  // Draws the whole world, not just a camera: once from the spotlight's place when there is one to
  // use, then once through the menu's own camera. One scope covers both passes.
  const PassScope scope(*this, PassScope::kWorld);
  if (!scope.Entered()) return;
  boost::shared_ptr<zorn::abstract_environment> environment;
  // Without a device or an environment there is no light, and only the normal pass at the end
  // runs.
  if (boost::shared_ptr<zorn::abstract_device>& device = zorn::get_device(0))
    environment = device->current_environment();
  boost::shared_ptr<zorn::abstract_light> light;
  if (environment) {
    // The first slot that is enabled and holds a spotlight.
    for (const zorn::light_slot& slot : environment->lights()) {
      if (slot.enabled && slot.light && slot.light->m_type == zorn::abstract_light::spotlight) {
        light = slot.light;
        break;
      }
    }
  }
  // The shadow pass needs a spotlight, a perspective view and a camera in the environment to
  // borrow; if one is lacking, it is left out.
  if (light && m_camera->is_perspective() && environment->camera()) {
    const boost::shared_ptr<zorn::camera>& shadow = environment->camera();
    // DrawWorld reads this flag to leave out flat views, sprite flushes, particles and effects.
    shadow->set_shadow_camera(true);
    shadow->set_position(light->m_position);
    // The direction field of a spotlight holds the point it aims at.
    shadow->set_target(light->m_direction);
    shadow->set_fov(light->m_beam_angle);
    PixMarker pass(L"Shadow rendering pass.");
    OrinGraphics* graphics = xGetGraphics();
    {
      PixMarker marker(L"Set shadow render target.");
      if (graphics) graphics->SetShadowPass(true);
    }
    {
      PixMarker marker(L"Rendering scene from light POV.");
      // Calls DrawWorld directly: the mark is already set by this function's scope, so
      // DrawWorldPass would be refused and draw nothing.
      DrawWorld(shadow);
    }
    {
      PixMarker marker(L"Set normal render target.");
      // Must be switched back before the final DrawWorld, which draws for the screen.
      if (graphics) graphics->SetShadowPass(false);
    }
  }
  DrawWorld(m_camera);
}

void IGameMenu::Collect(GameObject* world, const _xRECT& visible) {
  // Depth first from the world, each object before its children and the children in
  // order, on a stack of the walk's own: a script may hang its objects as deep as it likes.
  // Nothing here runs a script, so the tree holds still while it is walked.
  std::vector<GameObject*> pending(1, world);
  while (!pending.empty()) {
    GameObject* object = pending.back();
    pending.pop_back();
    // An object's own view is listed without a visibility test; only the overlays below are tested
    // against the visible area.
    if (boost::shared_ptr<GameObjectView> view = object->GetView())
      m_drawList.push_back({view, 0.0f, 0.0f});
    for (const boost::weak_ptr<ParticleSystem>& system : object->GetParticles())
      m_particles.push_back(system);
    for (const GameObject::OverlayEntry& entry : object->GetOverlays()) {
      const GameObjectOverlay& overlay = entry.second;
      if (!overlay.view) continue;
      // The offsets are held inside the range of positions (GameObject::AddOverlay); an
      // area shifted out of the 16-bit screen space lies where nothing is drawn, and is
      // not wrapped back into it.
      _xRECT area = visible;
      // The visible area is moved against the offset instead of moving the overlay: with x at 100
      // and an offset of 30, the view is tested at 70.
      if (!checked::Narrow(int32_t(visible.x) - checked::FloatToInt32(overlay.offsetX), area.x) ||
          !checked::Narrow(int32_t(visible.y) - checked::FloatToInt32(overlay.offsetY), area.y))
        continue;
      if (overlay.view->Overlaps(area))
        m_drawList.push_back({overlay.view, overlay.offsetX, overlay.offsetY});
    }
    const std::vector<boost::intrusive_ptr<GameObject>>& children = object->GetChildren();
    // Pushed last to first, so the first child is popped next and its whole subtree is listed
    // before its sibling's.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(child->get());
  }
}

// Puts the view to be drawn first at the front: the highest sorting value, then the highest y.
// Because the ascending order is stable and then reversed, of two equal entries the one collected
// first is drawn last and lies on top, which a stable descending sort would turn round.
void IGameMenu::SortDrawList() {
  std::stable_sort(m_drawList.begin(), m_drawList.end(),
                   [](const DrawEntry& a, const DrawEntry& b) {
                     const int32_t va = a.view->GetSortingValue();
                     const int32_t vb = b.view->GetSortingValue();
                     if (va != vb) return va < vb;
                     // A view that has lost its owner sorts as if at y 0; DrawWorld skips it
                     // later.
                     const float ya = a.view->GetOwner() ? a.view->GetOwner()->GetY() : 0.0f;
                     const float yb = b.view->GetOwner() ? b.view->GetOwner()->GetY() : 0.0f;
                     return ya < yb;
                   });
  std::reverse(m_drawList.begin(), m_drawList.end());
}

// The guarded way into DrawWorld, which has no nesting check of its own. A call made while the
// world is being drawn does nothing beyond the report.
void IGameMenu::DrawWorldPass(const boost::shared_ptr<zorn::camera>& camera) {
  const PassScope scope(*this, PassScope::kWorld);
  if (scope.Entered()) DrawWorld(camera);
}

void IGameMenu::DrawWorld(const boost::shared_ptr<zorn::camera>& camera) {
  InvariantScope invariants(*this);
  // Both lists are rebuilt by each draw. The particle list stays filled afterwards, because
  // DrawEffects may run later from the effect icon's graphic.
  m_drawList.clear();
  m_particles.clear();
  const cStaticIcon* icon = GetWorldIcon();
  const int16_t width = icon ? icon->GetWidth() : 0;
  const int16_t height = icon ? icon->GetHeight() : 0;
  if (m_world) {
    _xRECT visible;
    // The icon's area in world coordinates: its bottom left corner lies at minus the view offset,
    // so an offset of (20, 30) gives (-20, -30).
    visible.x = int16_t(-m_viewOffset.x);
    visible.y = int16_t(-m_viewOffset.y);
    visible.w = width;
    visible.h = height;
    Collect(m_world.get(), visible);
  }
  SortDrawList();

  const orin::math::vector2s origin = Origin();
  // In screen coordinates, unlike the visible area above. Without an icon it is an empty
  // rectangle.
  const FloatRect clip(icon ? float(icon->GetAbsoluteX()) : 0.0f,
                       icon ? float(icon->GetAbsoluteY()) : 0.0f, float(width), float(height));
  const bool shadow = camera && camera->is_shadow_camera();
  // The pass from a light draws only the views that draw through its camera: a flat view
  // would put its quads over the shadow map, and call its script-drawn graphics (a map's
  // tiles) a second time in the frame.
  auto drawn = [shadow](const GameObjectView& view) {
    return !shadow || view.DrawsThroughCamera();
  };
  if (cDesktop::IsFrameCutShort()) return;
  if (m_world) {
    if (boost::shared_ptr<GameObjectView> worldView = m_world->GetView()) {
      // The world's own view is drawn first, as the ground for all others, whatever its sorting
      // value. Its entry is then taken out of the list, or the loop below would draw it again.
      if (drawn(*worldView)) worldView->Draw(origin, clip, camera);
      auto it = std::find_if(m_drawList.begin(), m_drawList.end(),
                             [&](const DrawEntry& entry) { return entry.view == worldView; });
      if (it != m_drawList.end()) m_drawList.erase(it);
    }
  }
  // Sends out the quads queued so far before the objects' views are drawn.
  if (!shadow) xGetSpriteBatcher()->Flush();
  // A snapshot: a view's draw may run scripts (user graphics) that remove views, destroy
  // objects or draw this world again. A view that lost its owner on the way is skipped.
  const std::vector<DrawEntry> drawList = m_drawList;
  for (const DrawEntry& entry : drawList) {
    // The window asked to close meanwhile: the frame is given up (a world's first frame
    // may take long to draw).
    if (cDesktop::IsFrameCutShort()) return;
    if (!entry.view->GetOwner() || !drawn(*entry.view)) continue;
    // An object's own view has offset 0 and is drawn at the origin; an overlay's is added, with y
    // subtracted because world y points up. From (120, 420) an overlay at (10, 5) is drawn at
    // (130, 415).
    const orin::math::vector2s at(int16_t(origin.x + checked::FloatToInt32(entry.x)),
                                  int16_t(origin.y - checked::FloatToInt32(entry.y)));
    entry.view->Draw(at, clip, camera);
  }
  if (!shadow) {
    if (camera) camera->render_particles();
    // With an effect icon its own graphic calls DrawEffects, and drawing them here too would show
    // them twice.
    if (!GetEffectIcon()) DrawEffects();
  }
}

void IGameMenu::DrawEffects() {
  const PassScope scope(*this, PassScope::kEffects);
  if (!scope.Entered()) return;
  // Queued sprites go out first, so the effects lie over them.
  xGetSpriteBatcher()->Flush();
  const int32_t now = xGetGameClock().GetTime();
  UpdateBeams(now);
  DrawBeams();
  // Beams are updated and drawn before this test, so a world without particles still shows them.
  if (m_particles.empty()) return;
  ParticleRenderer* renderer = ParticleRenderer::GetInstance();
  renderer->UpdateSystems(m_particles, uint32_t(now));
  // A flat view needs the particles moved to the world's origin on the screen. The choice is
  // stored once, so that the push and the pop stay paired even if the camera changes in between.
  const bool flat = !m_camera->is_perspective();
  if (flat) BeginWorldTransform();
  renderer->Render(m_particles, m_camera);
  if (flat) EndWorldTransform();
}

void IGameMenu::BeginWorldTransform() {
  const orin::math::vector2s origin = Origin();
  const float width = float(xGetPlatformFacts()->GetVirtualWidth());
  const float height = float(xGetPlatformFacts()->GetVirtualHeight());
  D3DXMATRIX transform{};
  transform._11 = transform._22 = transform._33 = transform._44 = 1.0f;
  // Moves world positions into a space centred on the screen with y pointing up. On a 1024 by 768
  // screen, the origin (120, 420) gives 120 - 512 = -392 and (768 - 420) - 384 = -36.
  transform._41 = float(origin.x) - width * 0.5f;
  transform._42 = (height - float(origin.y)) - height * 0.5f;
  ParticleRenderer::GetInstance()->PushTransform(transform);
}

void IGameMenu::EndWorldTransform() { ParticleRenderer::GetInstance()->PopTransform(); }

void IGameMenu::CheckInvariants() {}

// ---------------------------------------------------------------------------
// Cursor

void IGameMenu::SelectObject(const boost::intrusive_ptr<GameObject>& object) {
  // Kept as a weak pointer, so being selected does not keep an object alive.
  m_selected = object ? boost::weak_ptr<GameObject>(SharedGameObjectOf(object))
                      : boost::weak_ptr<GameObject>();
}

void IGameMenu::UpdateCursorObject(int16_t x, int16_t y) {
  m_lastCursor = {x, y};
  boost::intrusive_ptr<GameObject> old = GetSelectedObject();
  boost::intrusive_ptr<GameObject> now = ConvertScreenCoordsToGameObject(x, y);
  // The new selection is stored before the events go out, so a handler that asks for the selected
  // object gets the new one. The local pointers hold both objects meanwhile.
  SelectObject(now);
  if (old == now) return;
  if (old) SendCursorEvent(CursorExitedName(), old, -1);
  if (now) SendCursorEvent(CursorEnteredName(), now, -1);
}

// Selects the world and announces it at the last known pointer position, without an exit event for
// the object selected before.
void IGameMenu::ResetCursorObject() {
  SelectObject(m_world);
  if (m_world) SendCursorEvent(CursorEnteredName(), m_world, -1);
}

// A negative value of up leaves that attribute out, as for enter and exit events; 0 and 1 send it
// as false and true.
void IGameMenu::SendCursorEvent(const cString& name, const boost::intrusive_ptr<GameObject>& target,
                                int up) {
  if (!target || target->IsDestroyed()) return;
  boost::intrusive_ptr<GameEvent> event = EventManager::GetInstance()->ConstructEvent(name);
  if (!event) return;
  const orin::math::vector2s point =
      ConvertScreenCoordsToWorldCoords(m_lastCursor.x, m_lastCursor.y);
  if (up >= 0) event->SetAttribute(cString("up"), AttributeValue(up != 0));
  // Stays empty when the target has no id or the manager is gone; the event is sent all the same.
  boost::weak_ptr<GameObject> object;
  if (Singleton<GameObjectManager>::HasInstance() && target->GetGOID() != -1)
    object = GameObjectManager::GetInstance()->GetSharedGameObject(target->GetGOID());
  event->SetAttribute(cString("object"), AttributeValue(object));
  event->SetAttribute(cString("x"), AttributeValue(int32_t(point.x)));
  event->SetAttribute(cString("y"), AttributeValue(int32_t(point.y)));
  SendEventToObject(event, target);
  // The world hears of its objects' events too, after the object itself. The comparison keeps it
  // from getting an event twice when it is the target.
  if (target != m_world && m_world) SendEventToObject(event, m_world);
}

// ---------------------------------------------------------------------------
// Handlers

int32_t IGameMenu::OnDraw(int32_t time) {
  InvariantScope invariants(*this);
  return Menu::OnDraw(time);
}

int32_t IGameMenu::OnTimer(int32_t time) {
  InvariantScope invariants(*this);
  return Menu::OnTimer(time);
}

// Messages from other widgets give 0 and change nothing. For the pad, its relative position
// becomes a screen position: a pad at (100, 50) and a pointer at (30, 40) give (130, 90).
int32_t IGameMenu::PointerOverPad(int32_t id, int32_t x, int32_t y) {
  const cPad* pad = GetPad();
  if (!pad || id != m_padId) return 0;
  UpdateCursorObject(int16_t(pad->GetAbsoluteX() + x), int16_t(pad->GetAbsoluteY() + y));
  return 1;
}

int32_t IGameMenu::OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) {
  InvariantScope invariants(*this);
  if (!PointerOverPad(id, x, y)) return 0;
  return Menu::OnMouseMove(id, x, y, plain);
}

int32_t IGameMenu::OnMouseEnter(int32_t id, int32_t x, int32_t y) {
  InvariantScope invariants(*this);
  if (!PointerOverPad(id, x, y)) return 0;
  return Menu::OnMouseEnter(id, x, y);
}

int32_t IGameMenu::OnMouseLeave(int32_t id, int32_t x, int32_t y) {
  InvariantScope invariants(*this);
  if (!PointerOverPad(id, x, y)) return 0;
  return Menu::OnMouseLeave(id, x, y);
}

int32_t IGameMenu::OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) {
  InvariantScope invariants(*this);
  if (!PointerOverPad(id, x, y)) return 0;
  // The selection was just refreshed from this position, so a click reaches the object under the
  // pointer even without a move before it. Press and release both send the event, with up false
  // and then true.
  if (boost::intrusive_ptr<GameObject> selected = GetSelectedObject())
    SendCursorEvent(CursorActionName(), selected, released != 0 ? 1 : 0);
  return 1;
}

int32_t IGameMenu::OnOpen() {
  // Binding comes first, because the cursor event sent next works out its position from the world
  // icon.
  BindWorldWidgets();
  ResetCursorObject();
  return Menu::OnOpen();
}

void IGameMenu::Reload() {
  // The links are dropped before the widgets are read again. A closed menu is not bound here; its
  // next OnOpen does that.
  m_pPad.Reset();
  m_pIcon.Reset();
  m_pEffectIcon.Reset();
  Menu::Reload();
  if (IsOpen()) BindWorldWidgets();
}
