/*
 * Builds timed effects from data and plays them: a container holds elements with keyframes, and
 * sound, particle and rumble cues timed from its start. Add and Change calls edit that data by id,
 * Start turns the elements into game objects, and Update applies keyframes, fires due cues and
 * stops containers that have reached their end. Stop removes the container with its id, so playing
 * it again takes a copy made beforehand by DuplicateContainer. One list owns the containers and
 * another keeps the running ids in start order; a map beside each finds an id's place and must
 * change together with it.
 */
#include "world/FXContainerManager.h"

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectView.h"
#include "render2d/AudioAssets.h"
#include "render2d/ParticleRenderer.h"
#include "ui/GamepadManager.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectTextView.h"
#include "world/GameObjectViewManager.h"

using namespace FXContainer;

namespace {

// Times and positions from scripts are held inside the ranges the engine computes with
// (reported when they lay beyond), so that the differences of key times and the sums of
// an origin, an offset and a text's size cannot overflow.
std::int32_t Held(std::int32_t value, std::int32_t held, const char* what) {
  if (held != value)
    xDebugPrintf("FXContainerManager: %s %d held at %d\n", what, int(value), int(held));
  return held;
}
std::int32_t HeldTime(std::int32_t time) { return Held(time, checked::ClampToTime(time), "time"); }
std::int32_t HeldPosition(std::int32_t position) {
  return Held(position, checked::ClampToCoordinate(position), "position");
}

// A cue's offset keeps the low 16 bits of the script's value.
std::int16_t LowBits(std::int32_t value) { return std::int16_t(std::uint16_t(value)); }

}  // namespace

// ---------------------------------------------------------------------------
// The manager

FXContainerManager::FXContainerManager() {
  // The outputs are replaceable functions, and Update tests each for being empty before it calls
  // it. These defaults look up their managers when a cue fires, not when this manager is made.
  m_outputs.playSound = [](const cString& name) { asset::sound::play(name); };
  m_outputs.rumble = [](std::int32_t pad, float strength, std::int32_t duration) {
    GamepadManager::GetInstance()->Rumble(pad, strength, duration);
  };
  m_outputs.createParticles = [](const cString& name) {
    return ParticleRenderer::GetInstance()->CreateParticleSystem(name);
  };
}

FXContainerManager::~FXContainerManager() {
  // Stopping may start containers again (PreDestroy scripts): a few more rounds stop those,
  // and what a script keeps starting past them is let go with the manager.
  for (int round = 0; round < kStopRoundsAtEnd && !m_containers.empty(); ++round) StopAll();
  if (!m_containers.empty())
    xDebugPrintf("FXContainerManager: %d containers still made at its end are let go\n",
                 int(m_containers.size()));
}

// The map holds list iterators, which stay valid while other containers are added or removed. The
// pointer returned is therefore good until this very container is stopped. An unknown id is
// reported, so code that expects one to be missing asks m_containerPlaces instead.
FXContainerData* FXContainerManager::GetContainer(std::int32_t id) {
  const auto place = m_containerPlaces.find(id);
  if (place != m_containerPlaces.end()) return &*place->second;
  xDebugPrintf("Error: FXContainerManager::GetContainer - couldn't find container with id (%d)\n",
               int(id));
  return nullptr;
}

// Elements are numbered from 1 in the order they were added, so element 3 sits at index 2 and no
// search is needed. The final comparison rejects an element whose id does not match its place.
FXContainerElement* FXContainerManager::FindElement(FXContainerData& container, std::int32_t id) {
  if (id < 1 || std::size_t(id) > container.elements.size()) return nullptr;
  FXContainerElement& element = container.elements[std::size_t(id) - 1];
  return element.id == id ? &element : nullptr;
}

// An unknown container is reported by GetContainer; an unknown element gives null without a
// message.
FXContainerElement* FXContainerManager::FindElement(std::int32_t id, std::int32_t element) {
  FXContainerData* container = GetContainer(id);
  return container ? FindElement(*container, element) : nullptr;
}

// Makes an empty container that does not play until Start. Its id comes from a counter that goes
// up by one for each container made or duplicated, so the id of a stopped container does not come
// to mean a newer one.
std::int32_t FXContainerManager::CreateContainer(std::int32_t duration, std::int32_t effectNumber) {
  FXContainerData container;
  container.id = ++m_lastId;
  container.duration = HeldTime(duration);
  container.effectNumber = effectNumber;
  // Adding at the end keeps the list in creation order, which StopAll follows for containers that
  // are not running.
  m_containerPlaces.emplace(container.id, m_containers.insert(m_containers.end(), container));
  return container.id;
}

// Copies elements, keyframes and cues under a new id, and returns 0 when the source is unknown.
// Element ids are kept, so the particle cues of the copy find the matching elements of the copy.
// Cue marks are copied too, and Start clears them.
std::int32_t FXContainerManager::DuplicateContainer(std::int32_t id) {
  FXContainerData* source = GetContainer(id);
  if (!source) return 0;
  FXContainerData copy = *source;
  copy.id = ++m_lastId;
  copy.startTime = copy.endTime = 0;
  // The source's objects stay the source's: a copy that shared them would destroy the
  // running source's objects when it is stopped without having started.
  for (FXContainerElement& element : copy.elements) element.object.reset();
  m_containerPlaces.emplace(copy.id, m_containers.insert(m_containers.end(), copy));
  return copy.id;
}

namespace {

// Marks the channels that a key of this type carries. KEY_ALL stands for x, y, scale, direction
// and alpha; visibility, colour and the distortion values need keys of their own. An unknown type
// marks nothing.
void SetFlagsOf(FXContainerElement& element, std::int32_t keyType) {
  bool* flag = element.flags;
  switch (keyType) {
    case KEY_X:
      flag[FX_CHANNEL_X] = true;
      break;
    case KEY_Y:
      flag[FX_CHANNEL_Y] = true;
      break;
    case KEY_POSITION:
      flag[FX_CHANNEL_X] = flag[FX_CHANNEL_Y] = true;
      break;
    case KEY_SCALE:
      flag[FX_CHANNEL_SCALE] = true;
      break;
    case KEY_DIRECTION:
      flag[FX_CHANNEL_DIRECTION] = true;
      break;
    case KEY_ALPHA:
      flag[FX_CHANNEL_ALPHA] = true;
      break;
    case KEY_VISIBILITY:
      flag[FX_CHANNEL_VISIBILITY] = true;
      break;
    case KEY_ALL:
      flag[FX_CHANNEL_X] = flag[FX_CHANNEL_Y] = flag[FX_CHANNEL_SCALE] = true;
      flag[FX_CHANNEL_DIRECTION] = flag[FX_CHANNEL_ALPHA] = true;
      break;
    case KEY_COLOR:
      flag[FX_CHANNEL_COLOR] = true;
      break;
    case KEY_DISTORTION_WIDTH:
      flag[FX_CHANNEL_DISTORTION_WIDTH] = true;
      break;
    case KEY_DISTORTION_HEIGHT:
      flag[FX_CHANNEL_DISTORTION_HEIGHT] = true;
      break;
    case KEY_CENTER_RADIUS:
      flag[FX_CHANNEL_CENTER_RADIUS] = true;
      break;
    case KEY_RING_WIDTH:
      flag[FX_CHANNEL_RING_WIDTH] = true;
      break;
    case KEY_DISTORTION_STRENGTH:
      flag[FX_CHANNEL_DISTORTION_STRENGTH] = true;
      break;
    default:
      break;
  }
}

// Starts a keyframe with its time held in range; the value fields keep their defaults until the
// caller fills those that belong to the key type.
FXKeyframe Key(std::int32_t time, std::int32_t keyType, std::int32_t curve) {
  FXKeyframe key;
  key.time = HeldTime(time);
  key.keyType = keyType;
  key.curve = curve;
  return key;
}

// Handles the same types as IsFloatKey, which AddFloatKey asks first. A type accepted there but
// absent here would be stored with its value silently dropped.
void SetFloatField(FXKeyframe& key, float value) {
  switch (key.keyType) {
    case KEY_SCALE:
      key.scale = value;
      break;
    case KEY_DIRECTION:
      key.direction = value;
      break;
    case KEY_ALPHA:
      key.alpha = value;
      break;
    case KEY_DISTORTION_WIDTH:
      key.distortionWidth = value;
      break;
    case KEY_DISTORTION_HEIGHT:
      key.distortionHeight = value;
      break;
    case KEY_CENTER_RADIUS:
      key.centerRadius = value;
      break;
    case KEY_RING_WIDTH:
      key.ringWidth = value;
      break;
    case KEY_DISTORTION_STRENGTH:
      key.distortionStrength = value;
      break;
    default:
      break;
  }
}

bool IsFloatKey(std::int32_t keyType) {
  // The range test relies on the distortion key types being numbered in a row, from
  // KEY_DISTORTION_WIDTH to KEY_DISTORTION_STRENGTH.
  return keyType == KEY_SCALE || keyType == KEY_DIRECTION || keyType == KEY_ALPHA ||
         (keyType >= KEY_DISTORTION_WIDTH && keyType <= KEY_DISTORTION_STRENGTH);
}

// The largest id plus one: the ids grow in the order the elements were added.
std::int32_t NextElementId(const FXContainerData& container) {
  // FindElement depends on this numbering: an element removed from the middle, or inserted there,
  // would break the match between id and index.
  return container.elements.empty() ? 1 : container.elements.back().id + 1;
}

}  // namespace

// The common path of AddText, AddImage and AddSprite, which leave the strings they do not use
// empty; SpawnElement later picks the kind of view from the strings that are filled. Returns the
// new element's id, or 0 when the container is unknown.
std::int32_t FXContainerManager::AddElement(std::int32_t id, const cString& font,
                                            const cString& text, const cString& graphicAsset,
                                            const cString& sprite, const cString& animation,
                                            const cString& kind, std::int32_t x, std::int32_t y,
                                            float scale, float direction, float alpha, bool visible,
                                            std::int32_t sortingValue, std::int32_t flip) {
  FXContainerData* container = GetContainer(id);
  if (!container) return 0;
  FXContainerElement element;
  element.id = NextElementId(*container);
  element.fontName = font;
  element.text = text;
  element.graphicAssetName = graphicAsset;
  element.spriteName = sprite;
  element.animationName = animation;
  element.kind = kind;
  element.sortingValue = sortingValue;
  element.flip = flip;
  // This key at time 0 gives the element its base values. It has to stay first in the list,
  // because RemoveKeys keeps the first key and drops the others.
  FXKeyframe first = Key(0, KEY_ALL, CURVE_STEP);
  first.x = HeldPosition(x);
  first.y = HeldPosition(y);
  first.scale = scale;
  first.direction = direction;
  first.alpha = alpha;
  element.keyframes.push_back(first);
  SetFlagsOf(element, KEY_ALL);
  container->elements.push_back(element);
  // Visibility is not part of KEY_ALL, so it gets a second key at time 0. The element must be in
  // the container by now, since AddVisibilityKey looks it up by id.
  AddVisibilityKey(id, element.id, 0, visible);
  return element.id;
}

std::int32_t FXContainerManager::AddText(std::int32_t id, const cString& font, const cString& text,
                                         std::int32_t x, std::int32_t y, float scale,
                                         float direction, float alpha, bool visible,
                                         std::int32_t sortingValue, std::int32_t flip) {
  // If the text is still empty when the container starts, SpawnElement finds nothing to show and
  // makes no object for this element.
  return AddElement(id, font, text, cString(), cString(), cString(), cString(), x, y, scale,
                    direction, alpha, visible, sortingValue, flip);
}

std::int32_t FXContainerManager::AddImage(std::int32_t id, const cString& graphicAsset,
                                          std::int32_t x, std::int32_t y, float scale,
                                          float direction, float alpha, bool visible,
                                          std::int32_t sortingValue, std::int32_t flip) {
  return AddElement(id, cString(), cString(), graphicAsset, cString(), cString(), cString(), x, y,
                    scale, direction, alpha, visible, sortingValue, flip);
}

std::int32_t FXContainerManager::AddSprite(std::int32_t id, const cString& sprite,
                                           const cString& animation, std::int32_t x, std::int32_t y,
                                           float scale, float direction, float alpha, bool visible,
                                           std::int32_t sortingValue, std::int32_t flip) {
  // The animation name is only stored here; SpawnElement begins the animation when the container
  // starts.
  return AddElement(id, cString(), cString(), cString(), sprite, animation, cString(), x, y, scale,
                    direction, alpha, visible, sortingValue, flip);
}

// Adds a ring whose values are separate keys at time 0, one per channel, instead of one KEY_ALL
// key. Direction gets neither a key nor a mark. Returns the new element's id, or 0 when the
// container is unknown.
std::int32_t FXContainerManager::AddRingDistortion(std::int32_t id, std::int32_t x, std::int32_t y,
                                                   float scale, float width, float height,
                                                   float centerRadius, float ringWidth,
                                                   float strength) {
  FXContainerData* container = GetContainer(id);
  if (!container) return 0;
  FXContainerElement element;
  element.id = NextElementId(*container);
  element.kind = cString("Distortion");
  element.sortingValue = 1000;
  // Makes the key, fills its one value, stores it and marks its channel in one go, so that no key
  // added here can lack its mark.
  const auto add = [&element](std::int32_t keyType, const auto& fill) {
    FXKeyframe key = Key(0, keyType, CURVE_STEP);
    fill(key);
    element.keyframes.push_back(key);
    SetFlagsOf(element, keyType);
  };
  add(KEY_X, [x](FXKeyframe& k) { k.x = HeldPosition(x); });
  add(KEY_Y, [y](FXKeyframe& k) { k.y = HeldPosition(y); });
  add(KEY_SCALE, [scale](FXKeyframe& k) { k.scale = scale; });
  add(KEY_DISTORTION_WIDTH, [width](FXKeyframe& k) { k.distortionWidth = width; });
  add(KEY_DISTORTION_HEIGHT, [height](FXKeyframe& k) { k.distortionHeight = height; });
  add(KEY_CENTER_RADIUS, [centerRadius](FXKeyframe& k) { k.centerRadius = centerRadius; });
  add(KEY_RING_WIDTH, [ringWidth](FXKeyframe& k) { k.ringWidth = ringWidth; });
  add(KEY_DISTORTION_STRENGTH, [strength](FXKeyframe& k) { k.distortionStrength = strength; });
  add(KEY_ALPHA, [](FXKeyframe& k) { k.alpha = 1.0f; });
  add(KEY_VISIBILITY, [](FXKeyframe& k) { k.visible = true; });
  // Stored once complete, since the container receives a copy of the local element as it is at
  // this point.
  container->elements.push_back(element);
  return element.id;
}

std::int32_t FXContainerManager::AddDistortion(std::int32_t id, std::int32_t x, std::int32_t y,
                                               float scale) {
  // The same values as the view's constructor sets and SpawnElement falls back on; a change to one
  // calls for a look at the other two.
  return AddRingDistortion(id, x, y, scale, 10.0f, 10.0f, 0.2f, 0.5f, 1.0f);
}

// The key type decides which arguments count: for KEY_SCALE the scale is stored and x, y,
// direction and alpha are ignored. Keys are appended in call order and not sorted by time.
void FXContainerManager::AddKey(std::int32_t id, std::int32_t elementId, std::int32_t time,
                                std::int32_t keyType, std::int32_t x, std::int32_t y, float scale,
                                float direction, float alpha, std::int32_t curve) {
  FXContainerElement* element = FindElement(id, elementId);
  if (!element) return;
  FXKeyframe key = Key(time, keyType, curve);
  switch (keyType) {
    case KEY_X:
      key.x = HeldPosition(x);
      break;
    case KEY_Y:
      key.y = HeldPosition(y);
      break;
    case KEY_POSITION:
      key.x = HeldPosition(x), key.y = HeldPosition(y);
      break;
    case KEY_SCALE:
      key.scale = scale;
      break;
    case KEY_DIRECTION:
      key.direction = direction;
      break;
    case KEY_ALPHA:
      key.alpha = alpha;
      break;
    case KEY_ALL:
      key.x = HeldPosition(x), key.y = HeldPosition(y);
      key.scale = scale, key.direction = direction, key.alpha = alpha;
      break;
    default:
      xAssertFailed("false", "Invalid FXContainer::KEY_TYPE");
      // Visibility, colour and distortion types end up here too, as they have their own calls. The
      // key is stored with its time and type, but no value is filled in and no channel is marked.
      element->keyframes.push_back(key);
      return;
  }
  element->keyframes.push_back(key);
  SetFlagsOf(*element, keyType);
}

// Sets x or y alone, the value being held in the position range. Any other type is asserted on and
// stored without its value or a channel mark.
void FXContainerManager::AddIntegerKey(std::int32_t id, std::int32_t elementId, std::int32_t time,
                                       std::int32_t keyType, std::int32_t value,
                                       std::int32_t curve) {
  FXContainerElement* element = FindElement(id, elementId);
  if (!element) return;
  FXKeyframe key = Key(time, keyType, curve);
  if (keyType != KEY_X && keyType != KEY_Y) {
    xAssertFailed("false", "Wrong key_type for key_value type");
    element->keyframes.push_back(key);
    return;
  }
  (keyType == KEY_X ? key.x : key.y) = HeldPosition(value);
  element->keyframes.push_back(key);
  SetFlagsOf(*element, keyType);
}

// Covers scale, direction, alpha and the five distortion values, which AddKey does not take. A
// type outside these is asserted on and stored without its value or a channel mark.
void FXContainerManager::AddFloatKey(std::int32_t id, std::int32_t elementId, std::int32_t time,
                                     std::int32_t keyType, float value, std::int32_t curve) {
  FXContainerElement* element = FindElement(id, elementId);
  if (!element) return;
  FXKeyframe key = Key(time, keyType, curve);
  if (!IsFloatKey(keyType)) {
    xAssertFailed("false", "Wrong key_type for key_value type");
    element->keyframes.push_back(key);
    return;
  }
  SetFloatField(key, value);
  element->keyframes.push_back(key);
  SetFlagsOf(*element, keyType);
}

void FXContainerManager::AddVisibilityKey(std::int32_t id, std::int32_t elementId,
                                          std::int32_t time, bool visible) {
  FXContainerElement* element = FindElement(id, elementId);
  if (!element) return;
  // Visibility is on or off with nothing in between, so the caller gets no choice of curve.
  FXKeyframe key = Key(time, KEY_VISIBILITY, CURVE_STEP);
  key.visible = visible;
  element->keyframes.push_back(key);
  SetFlagsOf(*element, KEY_VISIBILITY);
}

void FXContainerManager::AddColorKey(std::int32_t id, std::int32_t elementId, std::int32_t time,
                                     float red, float green, float blue) {
  FXContainerElement* element = FindElement(id, elementId);
  if (!element) return;
  // A colour key has no curve argument either: it is made with the linear curve.
  FXKeyframe key = Key(time, KEY_COLOR, CURVE_LINEAR);
  key.red = red, key.green = green, key.blue = blue;
  element->keyframes.push_back(key);
  SetFlagsOf(*element, KEY_COLOR);
}

// The cue's place in the list, counted from 0, is the index ChangeSounds takes later.
void FXContainerManager::AddSound(std::int32_t id, std::int32_t time, const cString& name) {
  FXContainerData* container = GetContainer(id);
  if (!container) return;
  FXSoundCue cue;
  cue.time = HeldTime(time);
  cue.name = name;
  container->soundCues.push_back(cue);
}

void FXContainerManager::AddParticles(std::int32_t id, std::int32_t element, std::int32_t time,
                                      const cString& name, std::int32_t x, std::int32_t y) {
  FXContainerData* container = GetContainer(id);
  if (!container) return;
  FXParticleCue cue;
  cue.time = HeldTime(time);
  cue.name = name;
  // For example, 70000 is stored as 4464 and 40000 as -25536. Unlike an element's position, the
  // offset wraps instead of being held at a limit.
  cue.x = LowBits(x);
  cue.y = LowBits(y);
  // The element id is not checked here. Update looks it up when the cue comes due.
  cue.elementId = element;
  container->particleCues.push_back(cue);
}

void FXContainerManager::AddRumble(std::int32_t id, std::int32_t time, std::int32_t pad,
                                   float strength, std::int32_t duration) {
  FXContainerData* container = GetContainer(id);
  if (!container) return;
  FXRumbleCue cue;
  cue.time = HeldTime(time);
  cue.pad = pad;
  cue.strength = strength;
  // The duration is held in the same range as a time, like the cue's start.
  cue.duration = HeldTime(duration);
  container->rumbleCues.push_back(cue);
}

// Takes effect at once on a running text element as well as in the stored data. Since SpawnElement
// looks at the text first, giving a text to a sprite or image element before the start makes it a
// text element.
void FXContainerManager::ChangeText(std::int32_t id, std::int32_t elementId, const cString& text) {
  FXContainerElement* element = FindElement(id, elementId);
  if (!element) return;
  element->text = text;
  if (element->object) {
    // The cast gives null when the object has no view or was spawned with another kind of view;
    // then just the stored text changes.
    if (auto* view = dynamic_cast<GameObjectTextView*>(element->object->GetView().get()))
      view->SetString(text);
  }
}

// Changes the stored name alone, as ChangeImage, ChangeSprite and ChangeAnimation do. SpawnElement
// reads these names at the start, so an object already spawned keeps what it shows, while a copy
// made afterwards starts with the new name.
void FXContainerManager::ChangeFont(std::int32_t id, std::int32_t elementId, const cString& font) {
  if (FXContainerElement* element = FindElement(id, elementId)) element->fontName = font;
}

void FXContainerManager::ChangeImage(std::int32_t id, std::int32_t elementId,
                                     const cString& graphicAsset) {
  if (FXContainerElement* element = FindElement(id, elementId))
    element->graphicAssetName = graphicAsset;
}

void FXContainerManager::ChangeSprite(std::int32_t id, std::int32_t elementId,
                                      const cString& sprite) {
  if (FXContainerElement* element = FindElement(id, elementId)) element->spriteName = sprite;
}

void FXContainerManager::ChangeAnimation(std::int32_t id, std::int32_t elementId,
                                         const cString& animation) {
  if (FXContainerElement* element = FindElement(id, elementId)) element->animationName = animation;
}

void FXContainerManager::ChangeSounds(std::int32_t id, std::int32_t index, const cString& name,
                                      std::int32_t time) {
  FXContainerData* container = GetContainer(id);
  // The index counts from 0 in the order the sounds were added; one out of range is ignored
  // without a message.
  if (!container || index < 0 || std::size_t(index) >= container->soundCues.size()) return;
  container->soundCues[std::size_t(index)].name = name;
  // The played mark is left alone, so a cue that has already sounded in a running container does
  // not sound again at its new time.
  container->soundCues[std::size_t(index)].time = HeldTime(time);
}

void FXContainerManager::ChangeParticles(std::int32_t id, std::int32_t index, const cString& name,
                                         std::int32_t time, std::int32_t x, std::int32_t y,
                                         std::int32_t element) {
  FXContainerData* container = GetContainer(id);
  if (!container || index < 0 || std::size_t(index) >= container->particleCues.size()) return;
  // As with sounds, a cue that has already started keeps its mark and does not start again. Name,
  // time, offset and element are replaced together, so the caller passes the old values for those
  // it wants to keep.
  FXParticleCue& cue = container->particleCues[std::size_t(index)];
  cue.name = name;
  cue.time = HeldTime(time);
  cue.x = LowBits(x);
  cue.y = LowBits(y);
  cue.elementId = element;
}

void FXContainerManager::ChangeDistortion(std::int32_t id, std::int32_t element) {
  FindElement(id, element);
}

void FXContainerManager::RemoveKeys(std::int32_t id, std::int32_t elementId) {
  FXContainerElement* element = FindElement(id, elementId);
  // The first key stays, which for an element made by AddElement is the one with its base values
  // at time 0. An element with one key or none is left as it is.
  if (element && element->keyframes.size() > 1) element->keyframes.resize(1);
}

// ---------------------------------------------------------------------------
// Playback

bool FXContainerManager::IsActive(std::int32_t id) const { return m_runningPlaces.count(id) != 0; }

// Makes the game object and view of one element. The first filled string wins, in the order text,
// sprite, graphic asset; the kind "Distortion" counts when all three are empty. An element with
// none of these gets no object, and Update then passes over it.
void FXContainerManager::SpawnElement(FXContainerData& container, FXContainerElement& element) {
  const bool text = !element.text.IsEmpty();
  const bool sprite = !text && !element.spriteName.IsEmpty();
  const bool graphic = !text && !sprite && !element.graphicAssetName.IsEmpty();
  const bool distortion = !text && !sprite && !graphic && element.kind == cString("Distortion");
  if (!text && !sprite && !graphic && !distortion) return;
  element.object = GameObjectManager::GetInstance()->ConstructObject(ClassID("FFXT"));
  if (!element.object) return;
  GameObjectViewManager* views = GameObjectViewManager::GetInstance();
  boost::shared_ptr<GameObjectView> view;
  if (text) {
    view = views->Construct(cString("Text"));
    if (auto* textView = dynamic_cast<GameObjectTextView*>(view.get())) {
      textView->SetString(element.text);
      textView->SetFont(element.fontName);
    }
  } else if (sprite) {
    view = views->Construct(cString("Sprite"), element.spriteName);
  } else if (graphic) {
    view = views->Construct(cString("GraphicAsset"), element.graphicAssetName);
  } else {
    view = views->Construct(cString("Distortion"), cString("ring"));
    if (auto* ring = dynamic_cast<DistortionPostProcessView*>(view.get())) {
      // A value without a key keeps the default given here. With several keys of one type, the
      // last in the list sets the value, whatever its time: width keys of 10 and then 40 set the
      // ring to 40 here.
      float width = 10.0f, height = 10.0f, radius = 0.2f, ringWidth = 0.5f, strength = 1.0f;
      for (const FXKeyframe& key : element.keyframes) {
        switch (key.keyType) {
          case KEY_DISTORTION_WIDTH:
            width = key.distortionWidth;
            break;
          case KEY_DISTORTION_HEIGHT:
            height = key.distortionHeight;
            break;
          case KEY_CENTER_RADIUS:
            radius = key.centerRadius;
            break;
          case KEY_RING_WIDTH:
            ringWidth = key.ringWidth;
            break;
          case KEY_DISTORTION_STRENGTH:
            strength = key.distortionStrength;
            break;
          default:
            break;
        }
      }
      ring->SetSize(width, height);
      ring->SetCenterRadius(radius);
      ring->SetRingWidth(ringWidth);
      ring->SetDistortionStrength(strength);
    }
  }
  // Without a view the object is still kept and added to the parent, so Stop destroys it like any
  // other.
  if (view) {
    view->SetSortingValue(element.sortingValue);
    // Flip is passed on for sprites and graphic assets; texts and rings leave it unused.
    if (sprite || graphic) view->SetFlip(element.flip != 0);
    if (sprite) view->StartAnimation(element.animationName);
    element.object->SetView(view);
  }
  if (container.parent) container.parent->AddChild(element.object);
  // Applied for time 0 right away, so the object does not have to wait for the next Update to get
  // its first values.
  ApplyElement(container, element, 0, true);
}

void FXContainerManager::Start(boost::intrusive_ptr<GameObject> parent, std::int32_t id,
                               std::int32_t x, std::int32_t y) {
  // A second start while running would let go of the spawned objects without destroying them, so
  // it is ignored.
  if (IsActive(id)) return;
  FXContainerData* container = GetContainer(id);
  if (!container) return;
  // The origin is limited to 16 bits, not wrapped: 40000 becomes 32767.
  container->originX = checked::ClampToInt16(x);
  container->originY = checked::ClampToInt16(y);
  container->startTime = xGetGameClock().GetTime();
  // Started at 2000 with a duration of 500, the container ends at 2500. A sum past the largest
  // time stays at the limit; wrapped to a negative number, it would end the container at the next
  // Update.
  container->endTime = checked::SaturatingAdd(container->startTime, container->duration);
  // Set before the elements are spawned, because SpawnElement adds the objects to this parent.
  container->parent = parent;
  // A copy of a container that was already playing brings its marks along; uncleared, those cues
  // would stay silent. Cues at time 0 are not fired here but by the next Update.
  for (FXSoundCue& cue : container->soundCues) cue.played = false;
  for (FXParticleCue& cue : container->particleCues) cue.started = false;
  for (FXRumbleCue& cue : container->rumbleCues) cue.done = false;
  for (FXContainerElement& element : container->elements) {
    element.object.reset();
    SpawnElement(*container, element);
  }
  // Added last, so m_running stays in start order, the order in which Update and StopAll go
  // through it.
  m_runningPlaces.emplace(id, m_running.insert(m_running.end(), id));
}

// Expects the time of the game clock that Start reads, as the two are compared and subtracted. The
// work is in two passes: running containers are advanced first, and the ended ones are stopped
// afterwards.
void FXContainerManager::Update(std::int32_t now) {
  bool finished = false;
  // A copy: nothing here runs scripts, but the list must not move under the walk.
  const std::vector<std::int32_t> running(m_running.begin(), m_running.end());
  for (std::int32_t id : running) {
    FXContainerData* container = GetContainer(id);
    if (!container) continue;
    // The end is tested before anything is applied, so no keyframe or cue is handled at or past
    // it. With a start at 1000, a duration of 500 and updates at 1490 and 1510, a cue at 495 does
    // not fire.
    if (now >= container->endTime) {
      finished = true;
      continue;
    }
    // From here on times count from the container's start, as those of keys and cues do.
    const std::int32_t t = checked::SaturatingSubtract(now, container->startTime);
    for (const FXContainerElement& element : container->elements)
      if (element.object) ApplyElement(*container, element, t, false);
    for (FXSoundCue& cue : container->soundCues) {
      // A cue fires at the first update at or after its time, so several that came due during a
      // long frame fire together.
      if (cue.played || cue.time > t) continue;
      // Marked whether or not an output is set, so an output set later does not bring back cues
      // already past.
      cue.played = true;
      if (m_outputs.playSound) m_outputs.playSound(cue.name);
    }
    for (FXRumbleCue& cue : container->rumbleCues) {
      if (cue.done || cue.time > t) continue;
      cue.done = true;
      if (m_outputs.rumble) m_outputs.rumble(cue.pad, cue.strength, cue.duration);
    }
    for (FXParticleCue& cue : container->particleCues) {
      if (cue.started || cue.time > t) continue;
      // Marked before the element is looked up: a cue whose element is missing or has no object is
      // used up, not tried again.
      cue.started = true;
      const FXContainerElement* element = FindElement(*container, cue.elementId);
      if (!element || !element->object || !m_outputs.createParticles) continue;
      element->object->AddParticlesPos(m_outputs.createParticles(cue.name), float(cue.x),
                                       float(cue.y), 0.0f);
    }
  }
  if (!finished) return;
  // The ids are collected first because Stop takes entries out of m_running, which would upset a
  // walk over it.
  std::vector<std::int32_t> ended;
  for (std::int32_t id : m_running) {
    const auto place = m_containerPlaces.find(id);
    if (place != m_containerPlaces.end() && place->second->endTime <= now) ended.push_back(id);
  }
  // A stop's PreDestroy scripts may stop the next ended container first: it is skipped.
  for (std::int32_t id : ended)
    if (m_containerPlaces.count(id) != 0) Stop(id, true);
}

// Destroys the container's objects and removes it, whether it was started or not. With sendEvent
// set, as Update does for an ended container, the parent is told afterwards; StopAll asks for no
// event.
void FXContainerManager::Stop(std::int32_t id, bool sendEvent) {
  if (!GetContainer(id)) return;
  // The container leaves the manager before its objects go: their destruction runs
  // PreDestroy scripts, which may stop this container again or every other one.
  std::list<FXContainerData> stopped;
  const auto place = m_containerPlaces.find(id);
  // Splicing moves the list node without copying it, so the objects and their references stay with
  // the one container, now owned by this call. The map entry supplies the iterator and so has to
  // be erased after the splice.
  stopped.splice(stopped.end(), m_containers, place->second);
  m_containerPlaces.erase(place);
  FXContainerData* container = &stopped.front();
  // A container that was not started has no entry here and goes on to the same clean-up.
  const auto running = m_runningPlaces.find(id);
  if (running != m_runningPlaces.end()) {
    m_running.erase(running->second);
    m_runningPlaces.erase(running);
  }
  for (FXContainerElement& element : container->elements) {
    if (!element.object) continue;
    // At shutdown the object manager may be gone already; destroyed objects are skipped.
    if (GameObjectManager::HasInstance() &&
        element.object->GetGOID() != GameObjectManager::INVALID_GOID)
      GameObjectManager::GetInstance()->DestroyObject(element.object);
    element.object.reset();
  }
  const boost::intrusive_ptr<GameObject> parent = container->parent;
  const std::int32_t effectNumber = container->effectNumber;
  // An effect number of 0 means that no one is to be told. The event also needs a parent to
  // receive it.
  if (!sendEvent || effectNumber == 0 || !parent || !EventManager::HasInstance()) return;
  // Without a script definition of "EndSpecialEffect" there is no event to fill: the
  // event manager has reported the name, and nothing is sent.
  boost::intrusive_ptr<GameEvent> event =
      EventManager::GetInstance()->ConstructEvent(cString("EndSpecialEffect"));
  if (!event) return;
  // Tells the parent which of its effects ended. By now the container is out of the manager and
  // its objects have been handed over for destruction.
  event->SetAttribute(cString("effect_num"), AttributeValue(effectNumber));
  SendEventToObject(event, parent);
}

void FXContainerManager::StopAll() {
  // The containers there are as the stop begins, the running ones in start order and all of
  // them in creation order. Stopping runs PreDestroy scripts, which may stop any of them,
  // stop every container themselves or make and start new ones: a container already gone is
  // skipped, and one made meanwhile is left as it was made, running or not, for its id
  // reaches it as any other container's does.
  const std::vector<std::int32_t> running(m_running.begin(), m_running.end());
  std::vector<std::int32_t> present;
  present.reserve(m_containers.size());
  // Ids are copied rather than iterators, since a script run by a stop may erase a container and
  // leave its iterator dangling.
  for (const FXContainerData& container : m_containers) present.push_back(container.id);
  for (std::int32_t id : running)
    if (m_containerPlaces.count(id) != 0) Stop(id, false);
  for (std::int32_t id : present) {
    const auto place = m_containerPlaces.find(id);
    if (place == m_containerPlaces.end()) continue;
    // Started meanwhile by a script: its objects are in the world, so it stops as the
    // running ones did.
    if (IsActive(id)) {
      Stop(id, false);
      continue;
    }
    // This container is not running and so has no spawned objects, neither its own nor a source's,
    // since DuplicateContainer clears them. It can be erased without going through Stop. The list
    // entry goes first, as its iterator is read from the map entry.
    m_containers.erase(place->second);
    m_containerPlaces.erase(place);
  }
}
