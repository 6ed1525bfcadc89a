// Script family: views: the class "GameObjectView" (the view's handle, see
// GameObjectViewHandle.h), the class "GameObjectViewManager" and the global of that name
// (the view factory); then, for each kind whose own methods scripts reach, its class and
// its cast, each registered by the kind's VANTRELL_VIEW_KIND_FAMILY row of
// ScriptApiFamilies.def.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "render2d/ParticleSystem.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/GameObjectViewHandle.h"
#include "scriptapi/ParticleSystemHandle.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectLineView.h"
#include "world/GameObjectModel3DView.h"
#include "world/GameObjectTextView.h"
#include "world/GameObjectViewManager.h"
#include "zorn/shader.h"

namespace {

// Lets Lua scripts create and drive views through small free functions that take a handle and
// forward to the view it holds. A view enters Lua from the factory's Construct as a base handle; a
// CastTo call then yields a second handle on the same view, whose class adds the methods of its
// kind. The registration functions at the end bind these functions to script classes. The base
// class has to be registered before the kinds, because each kind's class names it as its base. No
// state is kept here: views live in their shared pointers and the factory is looked up when a view
// is constructed.
typedef GameObjectViewHandle Handle;
// Each kind handle is a separate C++ type, so luabind can check the self argument: a method taking
// a LineHandle is refused for a text view's handle before the function runs. That check, together
// with CastTo being the place that makes these handles, is what makes the static_cast in GetKind
// valid.
typedef ViewKindHandle<GameObjectLineView> LineHandle;
typedef ViewKindHandle<DistortionPostProcessView> DistortionHandle;
typedef ViewKindHandle<GameObjectModel3DView> ModelHandle;
typedef ViewKindHandle<GameObjectTextView> TextHandle;
// A counted reference, so an object handed to a script stays allocated for as long as the script
// keeps the value.
typedef boost::intrusive_ptr<GameObject> ObjectPtr;

// ---------------------------------------------------------------------------
// GameObjectView

float GetDir(const Handle& self) { return self.Get()->GetDir(); }
void SetDir(const Handle& self, float angle) { self.Get()->SetDir(angle); }
void SetAutoDir(const Handle& self, bool on) { self.Get()->SetAutoDir(on); }
void SetMaxRotation(const Handle& self, float rotation) { self.Get()->SetMaxRotation(rotation); }
// Nil for a view without owner.
ObjectPtr GetOwner(const Handle& self) { return ObjectPtr(self.Get()->GetOwner()); }
// Both rectangles come back by value, so a script that changes the result does not move or resize
// the view.
_xRECT GetBoundingRectLocal(const Handle& self) { return self.Get()->GetBoundingRectLocal(); }
_xRECT GetBoundingRectWorld(const Handle& self) { return self.Get()->GetBoundingRectWorld(); }
int GetExtentsX(const Handle& self) { return self.Get()->GetExtentsX(); }
int GetExtentsY(const Handle& self) { return self.Get()->GetExtentsY(); }
bool Intersects(const Handle& self, const orin::math::vector2s& point) {
  return self.Get()->Intersects(point);
}
bool Overlaps(const Handle& self, const _xRECT& rect) { return self.Get()->Overlaps(rect); }
int GetSortingValue(const Handle& self) { return self.Get()->GetSortingValue(); }
void SetSortingValue(const Handle& self, int value) { self.Get()->SetSortingValue(value); }
float GetTimeRate(const Handle& self) { return self.Get()->GetTimeRate(); }
void SetTimeRate(const Handle& self, float rate) { self.Get()->SetTimeRate(rate); }
void StartAnimation(const Handle& self, const cString& name) { self.Get()->StartAnimation(name); }
void SetScale(const Handle& self, float scale) { self.Get()->SetScale(scale); }
float GetScale(const Handle& self) { return self.Get()->GetScale(); }
// Alpha comes first here. Scripts see this function and SetColorRGB under the one name SetColor,
// and luabind picks by argument count: SetColor(128, 255, 0, 0) sets a=128 and r=255, while
// SetColor(255, 0, 0) sets r=255 and passes no alpha.
void SetColorARGB(const Handle& self, int a, int r, int g, int b) {
  self.Get()->SetColor(a, r, g, b);
}
void SetColorRGB(const Handle& self, int r, int g, int b) { self.Get()->SetColor(r, g, b); }
// The colour is returned as a single 32-bit number, whereas SetColor takes separate channels, so a
// script cannot hand this result straight back to SetColor.
std::uint32_t GetColor(const Handle& self) { return self.Get()->GetColor(); }
void SetAlpha(const Handle& self, float alpha) { self.Get()->SetAlpha(alpha); }
float GetAlpha(const Handle& self) { return self.Get()->GetAlpha(); }
void SetFlip(const Handle& self, bool flip) { self.Get()->SetFlip(flip); }
bool GetFlip(const Handle& self) { return self.Get()->GetFlip(); }
void SetStencilWriteOps(const Handle& self, int fail, int depthFail, int pass,
                        std::uint32_t writeMask) {
  // The script's integers are cast to the enum without a range check, so the caller must pass
  // numbers that are values of stencil_op. The order is fail, depth fail, pass, then the write
  // mask.
  self.Get()->SetStencilWriteOps(stencil_op::Enum(fail), stencil_op::Enum(depthFail),
                                 stencil_op::Enum(pass), writeMask);
}
void SetStencilRefValue(const Handle& self, std::uint32_t value) {
  self.Get()->SetStencilRefValue(value);
}
void SetStencilFunction(const Handle& self, int function, std::uint32_t readMask) {
  // As with the stencil operations, the number is cast unchecked and has to be a value of
  // stencil_func.
  self.Get()->SetStencilFunction(stencil_func::Enum(function), readMask);
}
// The script function is called with the owner and three numbers (nothing calls it
// today); its errors are reported by the callback adapter.
void RegisterEventCallback(const Handle& self, const cString& event,
                           const luabind::object& function) {
  // The lambda owns a LuaRef to the function, which keeps the function from being garbage
  // collected while the view holds the callback, even if the script drops its own reference.
  self.Get()->RegisterEventCallback(
      event, [kept = LuaRef(function)](GameObject* owner, float a, float b, float c) {
        // The raw owner pointer is wrapped in a counted one before it crosses into Lua, so the
        // script may store the object beyond the call.
        LuaFunctionCallback(kept, ObjectPtr(owner), a, b, c);
      });
}
void ClearEventCallback(const Handle& self, const cString& event) {
  self.Get()->ClearEventCallback(event);
}

// ---------------------------------------------------------------------------
// GameObjectViewManager: the methods reach the factory alive at the call. A view the factory
// could not make is nil.

luabind::object Construct(lua_State* L, GameObjectViewManager*, const cString& type,
                          const cString& parameters) {
  // The manager argument is ignored; it is there so that luabind can bind this as a method. The
  // script's global keeps the pointer it was given at registration, so asking GetInstance again is
  // what reaches a factory that has replaced the first one.
  boost::shared_ptr<GameObjectView> view =
      GameObjectViewManager::GetInstance()->Construct(type, parameters);
  // The result is a base handle whatever type was asked for. A script that needs the methods of a
  // kind has to pass it through the matching CastTo function first. The null check comes before
  // the handle is made because the forwarding functions dereference the view without testing it.
  return view ? luabind::object(L, Handle(view)) : luabind::object();
}
luabind::object ConstructDefault(lua_State* L, GameObjectViewManager* self, const cString& type) {
  // The short form shares the path above, so the factory lookup and the nil result are the same
  // for both overloads.
  return Construct(L, self, type, cString());
}

// ---------------------------------------------------------------------------
// Casts: the same view as its kind's class, or nil for another kind.

template <class View>
luabind::object CastTo(lua_State* L, const Handle& handle) {
  // The cast checks the view's real type at run time and shares ownership with the original
  // handle. Either handle alone then keeps the view alive, and changes made through one are seen
  // through the other.
  const boost::shared_ptr<View> view = boost::dynamic_pointer_cast<View>(handle.Get());
  if (!view) return luabind::object();
  // luabind can only push this object if the class for this handle type is registered, which is
  // why each cast is registered together with its class.
  return luabind::object(L, ViewKindHandle<View>(view));
}

// ---------------------------------------------------------------------------
// GameObjectLineView

void SetStart(const LineHandle& self, int x, int y) { self.GetKind()->SetStart(x, y); }
void SetEnd(const LineHandle& self, int x, int y) { self.GetKind()->SetEnd(x, y); }
// The end points are set as two integers but read back as one vector, returned by value.
orin::math::vector2s GetStart(const LineHandle& self) { return self.GetKind()->GetStart(); }
orin::math::vector2s GetEnd(const LineHandle& self) { return self.GetKind()->GetEnd(); }
void SetWidth(const LineHandle& self, float width) { self.GetKind()->SetWidth(width); }
float GetWidth(const LineHandle& self) { return self.GetKind()->GetWidth(); }

// ---------------------------------------------------------------------------
// DistortionView: the values are the view's own.

void SetSize(const DistortionHandle& self, float width, float height) {
  self.GetKind()->SetSize(width, height);
}
void SetCenterRadius(const DistortionHandle& self, float radius) {
  self.GetKind()->SetCenterRadius(radius);
}
void SetRingWidth(const DistortionHandle& self, float width) {
  self.GetKind()->SetRingWidth(width);
}
void SetDistortionStrength(const DistortionHandle& self, float strength) {
  self.GetKind()->SetDistortionStrength(strength);
}

// ---------------------------------------------------------------------------
// GameObjectModel3DView

void SetPosition(const ModelHandle& self, float x, float y, float z) {
  self.GetKind()->SetPosition(x, y, z);
}
void Move(const ModelHandle& self, float x, float y, float z) { self.GetKind()->Move(x, y, z); }
orin::math::vector3f GetPosition(const ModelHandle& self) { return self.GetKind()->GetPosition(); }
void SetRotation(const ModelHandle& self, float x, float y, float z) {
  self.GetKind()->SetRotation(x, y, z);
}
void Rotate(const ModelHandle& self, float x, float y, float z) { self.GetKind()->Rotate(x, y, z); }
orin::math::vector3f GetRotation(const ModelHandle& self) { return self.GetKind()->GetRotation(); }
// It has its own C++ name because the base handle already has a SetScale here, and an overloaded
// name could not be passed to def without a cast. Scripts still see it as SetScale.
void SetModelScale(const ModelHandle& self, float scale) { self.GetKind()->SetModelScale(scale); }
void Scale(const ModelHandle& self, float factor) { self.GetKind()->Scale(factor); }
float GetModelScale(const ModelHandle& self) { return self.GetKind()->GetScale(); }
void AttachView(const ModelHandle& self, const boost::shared_ptr<GameObjectView>& other,
                const cString& node) {
  // The view argument goes through the shared pointer converter, so a nil from the script arrives
  // as an empty pointer and is passed on as such.
  self.GetKind()->Attach(other, node);
}
// The system is taken as a weak pointer, so this call by itself does not extend its life. Scripts
// call this and AttachView by the same name, Attach, and luabind chooses between them by the type
// of the first argument.
void AttachParticles(const ModelHandle& self, const boost::weak_ptr<ParticleSystem>& system,
                     const cString& node) {
  self.GetKind()->Attach(system, node);
}
void Detach(const ModelHandle& self, const cString& node) { self.GetKind()->Detach(node); }
void SetTexture(const ModelHandle& self, const cString& material, int type, const cString& file) {
  // The type is cast unchecked. Scripts are meant to pass a constant of the TextureType table:
  // TextureType.normal is 3 and becomes texture_map_type(3).
  self.GetKind()->SetTexture(material, zorn::texture_map_type(type), file);
}
void SetShadowCaster(const ModelHandle& self, bool casts) {
  self.GetKind()->SetShadowCaster(casts);
}
void SetShadowReceiver(const ModelHandle& self, bool receives) {
  self.GetKind()->SetShadowReceiver(receives);
}
void SetLightUsed(const ModelHandle& self, int light, bool on) {
  self.GetKind()->SetLightUsed(light, on);
}

// ---------------------------------------------------------------------------
// GameObjectTextView

void SetFont(const TextHandle& self, const cString& font) { self.GetKind()->SetFont(font); }
void SetString(const TextHandle& self, const cString& text) { self.GetKind()->SetString(text); }
// The alignment method is a template argument, so each instantiation is a plain function that can
// be bound to the handle's class. The methods cannot be bound directly, because they belong to the
// view while the script's self is a TextHandle: AlignText<&GameObjectTextView::AlignLeft> fetches
// the view from the handle and calls AlignLeft on it.
template <void (GameObjectTextView::*Align)()>
void AlignText(const TextHandle& self) {
  (self.GetKind()->*Align)();
}

// The "TextureType" table's class.
struct TextureType {};

}  // namespace

// Needs "GameObjectView" to be registered already, since bases<Handle> is resolved during
// registration; the same holds for the other kinds below.
void RegisterGameObjectLineViewScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<LineHandle, bases<Handle>>("GameObjectLineView")
                .def("SetStart", &SetStart)
                .def("SetEnd", &SetEnd)
                .def("GetStart", &GetStart)
                .def("GetEnd", &GetEnd)
                .def("SetWidth", &SetWidth)
                .def("GetWidth", &GetWidth),
            def("CastToLineView", &CastTo<GameObjectLineView>)];
}

// The script names say DistortionView although the C++ class is DistortionPostProcessView; scripts
// depend on the shorter names.
void RegisterDistortionViewScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<DistortionHandle, bases<Handle>>("DistortionView")
                .def("SetSize", &SetSize)
                .def("SetCenterRadius", &SetCenterRadius)
                .def("SetRingWidth", &SetRingWidth)
                .def("SetDistortionStrength", &SetDistortionStrength),
            def("CastToDistortionView", &CastTo<DistortionPostProcessView>)];
}

void RegisterGameObjectModel3DViewScriptApi(lua_State* L) {
  using namespace luabind;
  // TextureType has no constructor, so scripts use it just for its constants. SetScale and
  // GetScale hide the base methods of the same name: on a base handle SetScale(2) reaches the
  // view's SetScale, but after CastToModel3DView the same call reaches SetModelScale. SetTexture
  // and set_texture are two names for one function.
  module(L)[class_<TextureType>("TextureType")
                .enum_("constants")[value("diffuse", 1), value("specular", 2), value("normal", 3),
                                    value("mask", 4), value("environment", 5)],
            class_<ModelHandle, bases<Handle>>("GameObjectModel3DView")
                .def("SetPosition", &SetPosition)
                .def("Move", &Move)
                .def("GetPosition", &GetPosition)
                .def("SetRotation", &SetRotation)
                .def("Rotate", &Rotate)
                .def("GetRotation", &GetRotation)
                .def("SetScale", &SetModelScale)
                .def("Scale", &Scale)
                .def("GetScale", &GetModelScale)
                .def("Attach", &AttachView)
                .def("Attach", &AttachParticles)
                .def("Detach", &Detach)
                .def("SetTexture", &SetTexture)
                .def("set_texture", &SetTexture)
                .def("SetShadowCaster", &SetShadowCaster)
                .def("SetShadowReceiver", &SetShadowReceiver)
                .def("SetLightUsed", &SetLightUsed),
            def("CastToModel3DView", &CastTo<GameObjectModel3DView>)];
}

// Six script methods come from the one AlignText template, so a new alignment needs just another
// def line with its member pointer.
void RegisterGameObjectTextViewScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<TextHandle, bases<Handle>>("GameObjectTextView")
                .def("SetFont", &SetFont)
                .def("SetString", &SetString)
                .def("AlignLeft", &AlignText<&GameObjectTextView::AlignLeft>)
                .def("AlignRight", &AlignText<&GameObjectTextView::AlignRight>)
                .def("AlignCenter", &AlignText<&GameObjectTextView::AlignCenter>)
                .def("AlignTop", &AlignText<&GameObjectTextView::AlignTop>)
                .def("AlignVCenter", &AlignText<&GameObjectTextView::AlignVCenter>)
                .def("AlignBottom", &AlignText<&GameObjectTextView::AlignBottom>),
            def("CastToTextView", &CastTo<GameObjectTextView>)];
}

// Registers the base class and the factory first and pulls in the kinds last. Moving the include
// at the end above the module call would leave the kinds without a registered base.
void RegisterGameObjectViewScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<Handle>("GameObjectView")
                .def("GetDir", &GetDir)
                .def("SetDir", &SetDir)
                .def("GetOwner", &GetOwner)
                .def("SetAutoDir", &SetAutoDir)
                .def("SetMaxRotation", &SetMaxRotation)
                .def("GetBoundingRectLocal", &GetBoundingRectLocal)
                .def("GetBoundingRectWorld", &GetBoundingRectWorld)
                .def("Intersects", &Intersects)
                .def("Overlaps", &Overlaps)
                .def("GetSortingValue", &GetSortingValue)
                .def("GetTimeRate", &GetTimeRate)
                .def("SetTimeRate", &SetTimeRate)
                .def("SetSortingValue", &SetSortingValue)
                .def("StartAnimation", &StartAnimation)
                .def("SetScale", &SetScale)
                .def("GetScale", &GetScale)
                .def("SetColor", &SetColorARGB)
                .def("SetColor", &SetColorRGB)
                .def("GetColor", &GetColor)
                .def("SetAlpha", &SetAlpha)
                .def("GetAlpha", &GetAlpha)
                .def("SetFlip", &SetFlip)
                .def("GetFlip", &GetFlip)
                .def("SetStencilWriteOps", &SetStencilWriteOps)
                .def("SetStencilRefValue", &SetStencilRefValue)
                .def("SetStencilFunction", &SetStencilFunction)
                .def("RegisterEventCallback", &RegisterEventCallback)
                .def("ClearEventCallback", &ClearEventCallback)
                .def("GetExtentsX", &GetExtentsX)
                .def("GetExtentsY", &GetExtentsY),
            class_<GameObjectViewManager>("GameObjectViewManager")
                .def("Construct", &Construct)
                .def("Construct", &ConstructDefault)];
  // This replaces the class that was just registered under the same global name with the instance,
  // so scripts write GameObjectViewManager:Construct(...) on the object itself. It has to follow
  // the class registration, without which luabind could not push the pointer, and the factory must
  // already exist, as a null pointer would leave the global nil.
  globals(L)["GameObjectViewManager"] = GameObjectViewManager::GetInstance();

  // The view kinds, in the order ScriptApiFamilies.def lists them.
#define VANTRELL_VIEW_KIND_FAMILY(registration) registration(L);
#include "scriptapi/ScriptApiFamilies.def"
}
