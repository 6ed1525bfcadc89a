// Script family: beams: the global create_beam (three forms) and the class "beam".
//
// Who owns a beam at the script boundary: the live-beam list owns every beam; a script
// handle holds a counted reference (the shared-pointer holder), so the memory behind a
// handle lives as long as the handle. When the list ends a beam (its time is up, or the
// list is cleared at shutdown) the beam keeps nothing, and a handle kept past that answers
// as an ended beam: every method reports and does nothing (get_point returns nothing,
// points_size 0, the list getters empty lists). A beam's update callback receives the same
// kind of handle, and a script error inside it is reported and ends nothing.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "render2d/Beam.h"
#include "render2d/BeamList.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

typedef boost::shared_ptr<beams::beam> BeamPtr;

// True for a beam still in the list; false after the report for an ended one.
bool Alive(const beams::beam& self) {
  if (self.is_alive()) return true;
  xAssertFailed("is_alive()", "ERROR (beams): the beam has expired");
  return false;
}

BeamPtr MakeBeam(const cString& texture, uint32_t blendType, uint32_t lifetime,
                 const beams::beam::update_callback& callback, uint32_t interval) {
  BeamPtr beam(new beams::beam(texture, lifetime, int32_t(blendType), callback, interval));
  xAddBeam(beam);
  return beam;
}

BeamPtr CreateBeam(const cString& texture, uint32_t blendType, uint32_t lifetime) {
  return MakeBeam(texture, blendType, lifetime, beams::beam::update_callback(), 0);
}

BeamPtr CreateBeamWithCallback(const cString& texture, uint32_t blendType, uint32_t lifetime,
                               const luabind::object& function, uint32_t interval) {
  beams::beam::update_callback callback;
  if (function.is_valid() && luabind::type(function) != LUA_TNIL) {
    callback = [kept = LuaRef(function)](beams::beam* beam) {
      LuaFrameCallbackScope frame;
      LuaFunctionCallback(kept, BeamPtr(beam->weak_from_this().lock()));
    };
  }
  return MakeBeam(texture, blendType, lifetime, callback, interval);
}

void CreateBeamFromLists(const luabind::object&, const luabind::object&, const luabind::object&,
                         const luabind::object&, const luabind::object&, const luabind::object&,
                         const luabind::object&, const luabind::object&) {}

void BeginUpdate(beams::beam& self) {
  if (Alive(self)) self.begin_update();
}
void EndUpdate(beams::beam& self) {
  if (Alive(self)) self.end_update();
}
void ClearPoints(beams::beam& self) {
  if (Alive(self)) self.clear_points();
}
void PushBackPoint(beams::beam& self, float x, float y, float red, float green, float blue,
                   float alpha, float width) {
  if (Alive(self)) self.push_back_point(x, y, red, green, blue, alpha, width);
}
void ResizePoints(beams::beam& self, uint32_t count) {
  if (Alive(self)) self.resize_points(count);
}
void SetPoint(beams::beam& self, uint32_t index, float x, float y, float red, float green,
              float blue, float alpha, float width) {
  if (Alive(self)) self.set_point(index, x, y, red, green, blue, alpha, width);
}
// Seven results (x, y, red, green, blue, alpha, width), or none for a bad index.
void GetPoint(beams::beam& self, uint32_t index, lua_State* L) {
  if (!Alive(self)) return;
  const beams::beam::point* point = self.get_point(index);
  if (!point) return;
  const float values[7] = {point->position.x, point->position.y, point->colour.x, point->colour.y,
                           point->colour.z,   point->colour.w,   point->width};
  for (float value : values) lua_pushnumber(L, value);
}
uint32_t PointsSize(beams::beam& self) { return Alive(self) ? self.points_size() : 0; }

std::vector<orin::math::vector2f> GetVertices(beams::beam& self) {
  return Alive(self) ? self.get_vertices() : std::vector<orin::math::vector2f>();
}
std::vector<orin::math::vector4f> GetColors(beams::beam& self) {
  return Alive(self) ? self.get_colors() : std::vector<orin::math::vector4f>();
}
std::vector<float> GetWidths(beams::beam& self) {
  return Alive(self) ? self.get_widths() : std::vector<float>();
}
// The setters are accepted and change nothing.
void SetList(beams::beam& self, const luabind::object&) { Alive(self); }
void SetColours(beams::beam& self, const luabind::object&, const luabind::object&,
                const luabind::object&) {
  Alive(self);
}

}  // namespace

void RegisterBeamScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<beams::beam, BeamPtr>("beam")
                .def("begin_update", &BeginUpdate)
                .def("end_update", &EndUpdate)
                .def("clear_points", &ClearPoints)
                .def("push_back_point", &PushBackPoint)
                .def("resize_points", &ResizePoints)
                .def("set_point", &SetPoint)
                .def("get_point", &GetPoint)
                .def("points_size", &PointsSize)
                .def("get_vertices", &GetVertices)
                .def("set_vertices", &SetList)
                .def("get_colors", &GetColors)
                .def("set_colors", &SetList)
                .def("set_colors", &SetColours)
                .def("set_colors_all", &SetColours)
                .def("get_widths", &GetWidths)
                .def("set_widths", &SetList),
            def("create_beam", &CreateBeam), def("create_beam", &CreateBeamWithCallback),
            def("create_beam", &CreateBeamFromLists)];
}
