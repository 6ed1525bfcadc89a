// Script family: FX containers: the fxc_ functions, each a forwarder to the one
// FXContainerManager. Scripts address containers and elements by id only, so nothing a
// script holds can outlive what it names: an id of a stopped container finds nothing and
// is logged. The parent given to fxc_start is held by the container while it runs.
#include <boost/intrusive_ptr.hpp>
#include <luabind/luabind.hpp>
#include <string>

#include "game/GameObject.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "world/FXContainerManager.h"

namespace {

// Exposes the engine's FX containers to Lua as plain global functions. A script call lands in one
// of the small functions below, which turns strings into engine strings, hands the ids and numbers
// on, and passes back what the manager returns. The integer from a create or duplicate call names
// the container in later calls, and the keys, particles and changes take an element id beside it.
// No state is kept here between calls. A few functions also read the container itself, to give the
// script a count, a position or a yes or no.
typedef std::int32_t Int;

// The instance is fetched anew on every call and never stored, so no pointer to it is carried from
// one script call to the next. GetInstance must give a non-null pointer, because it is
// dereferenced at once.
FXContainerManager& Manager() { return *FXContainerManager::GetInstance(); }
// The bound functions take std::string, which luabind converts from a Lua string by itself; the
// engine's string type is made only here.
cString Text(const std::string& text) { return cString(text); }

Int CreateContainer(Int duration, Int effect) {
  return Manager().CreateContainer(duration, effect);
}
Int DuplicateContainer(Int id) { return Manager().DuplicateContainer(id); }
void Start(GameObject* parent, Int id, Int x, Int y) {
  // The smart pointer can be built from a plain pointer because the count lives in the object, so
  // this adds a reference to the existing count. A nil parent arrives as null and makes an empty
  // pointer.
  Manager().Start(boost::intrusive_ptr<GameObject>(parent), id, x, y);
}
void Stop(Int id, bool notify) { Manager().Stop(id, notify); }
void StopAll() { Manager().StopAll(); }
bool IsActive(Int id) { return Manager().IsActive(id); }

Int AddText(Int id, const std::string& font, const std::string& text, Int x, Int y, float scale,
            float direction, float alpha, Int sorting, Int flip) {
  // The literal true between alpha and sorting is fixed here and in the image and sprite forms, so
  // scripts have no argument for it and their argument lists are one shorter than the manager's.
  return Manager().AddText(id, Text(font), Text(text), x, y, scale, direction, alpha, true, sorting,
                           flip);
}
Int AddImage(Int id, const std::string& asset, Int x, Int y, float scale, float direction,
             float alpha, Int sorting, Int flip) {
  return Manager().AddImage(id, Text(asset), x, y, scale, direction, alpha, true, sorting, flip);
}
Int AddSprite(Int id, const std::string& sprite, const std::string& animation, Int x, Int y,
              float scale, float direction, float alpha, Int sorting, Int flip) {
  return Manager().AddSprite(id, Text(sprite), Text(animation), x, y, scale, direction, alpha, true,
                             sorting, flip);
}
Int AddRingDistortion(Int id, Int x, Int y, float scale, float width, float height, float radius,
                      float ringWidth, float strength) {
  return Manager().AddRingDistortion(id, x, y, scale, width, height, radius, ringWidth, strength);
}
Int AddDistortion(Int id, Int x, Int y, float scale) {
  return Manager().AddDistortion(id, x, y, scale);
}

void AddKey(Int id, Int element, Int time, Int kind, Int x, Int y, float scale, float direction,
            float alpha, Int curve) {
  Manager().AddKey(id, element, time, kind, x, y, scale, direction, alpha, curve);
}
void AddIntegerKey(Int id, Int element, Int time, Int kind, Int value, Int curve) {
  Manager().AddIntegerKey(id, element, time, kind, value, curve);
}
void AddFloatKey(Int id, Int element, Int time, Int kind, float value, Int curve) {
  Manager().AddFloatKey(id, element, time, kind, value, curve);
}
void AddVisibilityKey(Int id, Int element, Int time, Int visible) {
  // Scripts pass a number for the flag: 0 gives false, and any other value, such as 1 or -1, gives
  // true.
  Manager().AddVisibilityKey(id, element, time, visible != 0);
}
void AddColorKey(Int id, Int element, Int time, float red, float green, float blue) {
  Manager().AddColorKey(id, element, time, red, green, blue);
}
// The number of keys left: 1, or 0 when the element is missing or has none. Each look-up
// logs a missing container once, as the manager's own does.
Int RemoveKeys(Int id, Int elementId) {
  // Looking the container up first lets a missing one end the call before the manager's RemoveKeys
  // would look it up, and log it, a second time.
  FXContainerData* container = Manager().GetContainer(id);
  if (!container) return 0;
  Manager().RemoveKeys(id, elementId);
  // The element is searched for after the removal, so the count below is the one the removal left.
  FXContainerElement* element = FXContainerManager::FindElement(*container, elementId);
  return element ? Int(element->keyframes.size()) : 0;
}

void AddSound(Int id, Int time, const std::string& name) {
  Manager().AddSound(id, time, Text(name));
}
void AddUserSound(Int a, Int b, Int c, Int d) { Manager().AddUserSound(a, b, c, d); }
void AddRumble(Int id, Int time, Int pad, float strength, Int duration) {
  Manager().AddRumble(id, time, pad, strength, duration);
}
void AddParticles(Int id, Int element, Int time, const std::string& name, Int x, Int y) {
  Manager().AddParticles(id, element, time, Text(name), x, y);
}

// This and the four functions after it return nothing, so a script gets no result that tells
// whether the element was found. The cue changes further down do answer.
void ChangeText(Int id, Int element, const std::string& text) {
  Manager().ChangeText(id, element, Text(text));
}
void ChangeFont(Int id, Int element, const std::string& font) {
  Manager().ChangeFont(id, element, Text(font));
}
void ChangeImage(Int id, Int element, const std::string& asset) {
  Manager().ChangeImage(id, element, Text(asset));
}
void ChangeSprite(Int id, Int element, const std::string& sprite) {
  Manager().ChangeSprite(id, element, Text(sprite));
}
void ChangeAnimation(Int id, Int element, const std::string& animation) {
  Manager().ChangeAnimation(id, element, Text(animation));
}

// The position changed, or the cue count when the position lies outside the list (0 for
// a missing container).
template <class Cues>
Int ChangedPosition(const Cues& cues, Int index) {
  // Positions count from 0, unlike Lua's own lists. With 3 cues, index 2 gives 2, while 3 or -1
  // gives 3. A result of 0 can therefore mean the first cue, an empty list or a missing container.
  return index >= 0 && std::size_t(index) < cues.size() ? index : Int(cues.size());
}
Int ChangeSounds(Int id, Int index, const std::string& name, Int time) {
  FXContainerData* container = Manager().GetContainer(id);
  if (!container) return 0;
  Manager().ChangeSounds(id, index, Text(name), time);
  // The index is judged against the list as it stands after the change, not before it.
  return ChangedPosition(container->soundCues, index);
}
Int ChangeParticles(Int id, Int index, const std::string& name, Int time, Int x, Int y,
                    Int element) {
  FXContainerData* container = Manager().GetContainer(id);
  if (!container) return 0;
  Manager().ChangeParticles(id, index, Text(name), time, x, y, element);
  return ChangedPosition(container->particleCues, index);
}
// Nonzero when the element exists.
Int ChangeDistortion(Int id, Int element) {
  FXContainerData* container = Manager().GetContainer(id);
  // The null test must come first, since FindElement takes the container by reference. A missing
  // container and a missing element both give 0.
  return container && FXContainerManager::FindElement(*container, element) ? 1 : 0;
}

}  // namespace

void RegisterFXContainerScriptApi(lua_State* L) {
  using namespace luabind;
  // A module without a name puts the functions in Lua's global table. Each name has one signature
  // and no default arguments, so a script must pass every argument. Some script names differ in
  // word order from the functions behind them: fxc_add_key_vis is AddVisibilityKey and
  // fxc_add_key_color is AddColorKey.
  module(
      L)[def("fxc_create_container", &CreateContainer),
         def("fxc_duplicate_container", &DuplicateContainer), def("fxc_start", &Start),
         def("fxc_stop", &Stop), def("fxc_stop_all", &StopAll), def("fxc_is_active", &IsActive),
         def("fxc_add_ring_distortion", &AddRingDistortion),
         def("fxc_add_distortion", &AddDistortion), def("fxc_add_text", &AddText),
         def("fxc_add_image", &AddImage), def("fxc_add_sprite", &AddSprite),
         def("fxc_add_key", &AddKey), def("fxc_add_integer_key", &AddIntegerKey),
         def("fxc_add_float_key", &AddFloatKey), def("fxc_add_key_vis", &AddVisibilityKey),
         def("fxc_add_key_color", &AddColorKey), def("fxc_add_sound", &AddSound),
         def("fxc_add_user_sound", &AddUserSound), def("fxc_add_rumble", &AddRumble),
         def("fxc_add_particles", &AddParticles), def("fxc_change_distortion", &ChangeDistortion),
         def("fxc_change_text", &ChangeText), def("fxc_change_font", &ChangeFont),
         def("fxc_change_image", &ChangeImage), def("fxc_change_sprite", &ChangeSprite),
         def("fxc_change_animation", &ChangeAnimation), def("fxc_change_sounds", &ChangeSounds),
         def("fxc_change_particles", &ChangeParticles), def("fxc_remove_keys", &RemoveKeys)];
}
