// Script family: the input service and its cursors. The global "Interface" is the
// engine's one input service (class "Interface", no constructor, pushed by pointer, so
// Lua never owns or deletes it; scripts call Interface:GetCurrentCursor()). A cursor
// reaches scripts as a value of class "Cursor" that holds a weak reference: the input
// service owns its cursors, and a handle kept past the cursor's end (the input service
// shut down) reports "Invalid Cursor" at every call and does nothing, answering false
// or (0, 0).
#include <luabind/luabind.hpp>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "ui/Cursor.h"
#include "ui/OrinInterface.h"

namespace {

// What the global "Interface" points at: the input service's functions are static.
struct InterfaceObject {};

struct CursorHandle {
  boost::weak_ptr<Cursor> cursor;
};

boost::shared_ptr<Cursor> Lock(const CursorHandle& handle) {
  boost::shared_ptr<Cursor> cursor = handle.cursor.lock();
  if (!cursor) xAssertFailed("false", "Invalid Cursor");
  return cursor;
}

CursorHandle GetCurrentCursor(InterfaceObject&) {
  xDebugPrintf(
      "NOTE: Gamepads will soon have their own Cursors and no longer share the one "
      "Cursor\n");
  return CursorHandle{OrinInterface::GetCurrentCursor()};
}

CursorHandle GetCursor(InterfaceObject&, int id) {
  return CursorHandle{OrinInterface::GetCursor(id)};
}

// Scripts get nothing back; an empty name changes nothing.
void SetGraphic(CursorHandle& handle, const cString& name) {
  boost::shared_ptr<Cursor> cursor = Lock(handle);
  if (cursor && !name.IsEmpty()) cursor->SetGraphic(name);
}

bool IsActive(CursorHandle& handle) {
  boost::shared_ptr<Cursor> cursor = Lock(handle);
  return cursor && cursor->IsActive();
}

void SetActive(CursorHandle& handle, bool active) {
  if (boost::shared_ptr<Cursor> cursor = Lock(handle)) cursor->SetActive(active);
}

bool IsVisible(CursorHandle& handle) {
  boost::shared_ptr<Cursor> cursor = Lock(handle);
  return cursor && cursor->IsVisible();
}

void Show(CursorHandle& handle) {
  if (boost::shared_ptr<Cursor> cursor = Lock(handle)) cursor->Show();
}

void Hide(CursorHandle& handle) {
  if (boost::shared_ptr<Cursor> cursor = Lock(handle)) cursor->Hide();
}

orin::math::vector2s GetPosition(CursorHandle& handle) {
  boost::shared_ptr<Cursor> cursor = Lock(handle);
  return cursor ? cursor->GetPosition() : orin::math::vector2s(0, 0);
}

void SetPosition(CursorHandle& handle, int x, int y) {
  if (boost::shared_ptr<Cursor> cursor = Lock(handle))
    cursor->SetPosition(checked::ClampToInt16(x), checked::ClampToInt16(y));
}

InterfaceObject g_interface;

}  // namespace

void RegisterInterfaceScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<InterfaceObject>("Interface")
                .def("GetCurrentCursor", &GetCurrentCursor)
                .def("GetCursor", &GetCursor),
            class_<CursorHandle>("Cursor")
                .def("SetGraphic", &SetGraphic)
                .def("IsActive", &IsActive)
                .def("SetActive", &SetActive)
                .def("IsVisible", &IsVisible)
                .def("Show", &Show)
                .def("Hide", &Hide)
                .def("GetPosition", &GetPosition)
                .def("SetPosition", &SetPosition)];
  globals(L)["Interface"] = &g_interface;
}
