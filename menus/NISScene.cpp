/*
 * Reads a scene's XML into a list of assets and a list of events sorted by time, and works out
 * from them what is visible and how it looks at a given time. Each query replays the events from
 * the start and keeps nothing between calls, so times may be asked for in any order. Events point
 * to assets by their place in the asset list, which therefore must not be reordered. Loads are
 * counted: the first reads the file, its texts and its asset group, and the last Release gives
 * them back. The name has to be set before Load and kept until then.
 */
#include "menus/NISScene.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "foundation/XMLFile.h"
#include "menus/DataFileNames.h"
#include "render2d/Asset.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetSystem.h"
#include "ui/GUIAnimation.h"

namespace {

// pi/180 at float precision, applied in double.
constexpr double kDegreesToRadians = 0.01745329238474369;

// Null text matches nothing, so the result of GetAttribute can be passed in unchecked. The views
// compare the characters, not the pointers.
bool Is(const char16_t* text, const char16_t* value) {
  return text && std::u16string_view(text) == value;
}

// An absent attribute and an empty one both give an empty string; callers that must tell them
// apart ask HasAttribute first.
cString Attribute(cXMLFile& file, XMLElement* element, const char16_t* name) {
  const char16_t* text = file.GetAttribute(element, name);
  return text ? cString(text) : cString();
}

int16_t ReadInt16(cXMLFile& file, XMLElement* element, const char16_t* name) {
  // An absent attribute gives 0, which in a text rectangle replaces the -1 set by NISNoRect.
  // LayoutTextbox takes a width or height of 0 as nowhere to put text.
  return file.HasAttribute(element, name) ? int16_t(file.GetAttributeInt(element, name)) : 0;
}

// The keys of an image or text pose; with `keyed`, each key read also sets its flag.
void ReadPose(cXMLFile& file, XMLElement* element, NISEventVisual& event, bool keyed) {
  // A key that is absent leaves both the value and its flag as they were, so an event without
  // "scale" does not take part in the scale's course at all.
  if (file.HasAttribute(element, u"scale")) {
    event.scale = file.GetAttributeFloat(element, u"scale");
    event.hasScale = keyed;
  }
  if (file.HasAttribute(element, u"rotation")) {
    event.rotation = file.GetAttributeFloat(element, u"rotation");
    event.hasRotation = keyed;
  }
  // Read after "rotation", so it wins when an element has both: 180 degrees are stored as about
  // 3.14159.
  if (file.HasAttribute(element, u"rotation_degrees")) {
    event.rotation =
        float(double(file.GetAttributeFloat(element, u"rotation_degrees")) * kDegreesToRadians);
    event.hasRotation = keyed;
  }
  if (file.HasAttribute(element, u"alpha")) {
    event.alpha = file.GetAttributeFloat(element, u"alpha");
    event.hasAlpha = keyed;
  }
  if (file.HasAttribute(element, u"flip")) {
    event.flip = file.GetAttributeInt(element, u"flip") != 0;
    event.hasFlip = keyed;
  }
  if (file.HasAttribute(element, u"x")) {
    event.x = file.GetAttributeInt(element, u"x");
    event.hasX = keyed;
  }
  if (file.HasAttribute(element, u"y")) {
    event.y = file.GetAttributeInt(element, u"y");
    event.hasY = keyed;
  }
  // One mode serves all keys of the event, and it describes the way to this event from the key
  // before it. No mode, or an unknown one, means linear.
  const char16_t* mode = file.GetAttribute(element, u"interpolation");
  if (Is(mode, u"discrete")) {
    event.interpolation = NIS_INTERP_DISCRETE;
  } else if (Is(mode, u"spline")) {
    // A curve needs all four control points; with fewer the key moves linearly.
    double read[4] = {0.0, 0.0, 0.0, 0.0};
    if (XMLReadNumberList(file.GetAttribute(element, u"data"), read, 4) == 4) {
      float points[4];
      for (int i = 0; i < 4; ++i) {
        points[i] = XMLHoldFloat(read[i], -checked::kFloatLimit, checked::kFloatLimit, 0.0f,
                                 file.GetFileName(), element->name, u"data");
      }
      event.interpolation = NIS_INTERP_SPLINE;
      event.spline =
          boost::make_shared<OrinSplineController>(points[0], points[1], points[2], points[3]);
    } else {
      event.interpolation = NIS_INTERP_LINEAR;
    }
  } else {
    event.interpolation = NIS_INTERP_LINEAR;
  }
}

// Whether the event acts on an asset of its own kind.
bool SameKind(const NISEventBase& event, const NISAssetBase& asset) {
  // The three kinds of event do not derive from one another, so the order of the tests does not
  // matter. Control events act on no asset and end at false.
  if (dynamic_cast<const NISEventImage*>(&event))
    return dynamic_cast<const NISAssetImage*>(&asset) != nullptr;
  if (dynamic_cast<const NISEventText*>(&event))
    return dynamic_cast<const NISAssetTextbox*>(&asset) != nullptr;
  if (dynamic_cast<const NISEventSound*>(&event))
    return dynamic_cast<const NISAssetSound*>(&asset) != nullptr;
  return false;
}

// The keyed value of one key: the events of the kind for the asset that carry the key,
// walked in time order up to the first at or after `now`, which is reached by its mode
// (or by `forced` when that is not negative).
template <class Event, class T, class Has, class Value, class Mix>
T EvaluateKey(const NISScene::EventList& events, int index, int now, T v, int forced, Has has,
              Value value, Mix mix) {
  // v comes in as the asset's initial value and takes the value of each key already passed. With x
  // = 10 at 1000 and x = 20 at 2000, a query for 1250 reaches the second event with v = 10 and
  // previous = 1000. After the last key its value stays.
  bool first = true;
  int previous = 0;
  for (const boost::shared_ptr<NISEventBase>& base : events) {
    const Event* event = dynamic_cast<const Event*>(base.get());
    if (!event || event->assetIndex != index || !has(*event)) continue;
    // The first key counts as its own predecessor, so there is no span before it: linear and
    // spline keys then give their value from the scene's start, while a discrete one leaves the
    // asset's initial value until its time has passed.
    if (first) {
      previous = event->time;
      first = false;
    }
    if (event->time < now) {
      v = value(*event);
      previous = event->time;
      continue;
    }
    // The mode is that of the event being approached. An event exactly at now ends up here too, so
    // a discrete key still gives the old value at its own time and changes it from the next
    // millisecond on.
    const int mode = forced >= 0 ? forced : event->interpolation;
    return mix(mode, *event, v, value(*event), previous, now);
  }
  return v;
}

// Integer keys: the product first, then a division that truncates toward zero; the
// result is held at the int limits.
int MixInt(int mode, const NISEventVisual& target, int v, int to, int previous, int now) {
  if (mode == NIS_INTERP_DISCRETE) return v;
  // Spline mode without a curve falls through to the linear way below.
  if (mode == NIS_INTERP_SPLINE && target.spline) {
    const float f = target.time == previous
                        ? 1.0f
                        : target.spline->Evaluate(float(previous), float(target.time), float(now));
    const long double result = (long double)v + (long double)f * ((long double)to - v);
    return checked::FloatToInteger<int>(result);
  }
  // Keeps the division below from a span of 0.
  if (target.time == previous) return to;
  const int64_t span = int64_t(target.time) - previous;
  const int64_t distance = int64_t(to) - v;
  const int64_t elapsed = int64_t(now) - previous;
  // Each factor needs up to 33 bits: where their product leaves 64 bits, the step is
  // taken in long double (the result is held at the int limits either way).
  int64_t product = 0;
  // From 10 at 1000 to 20 at 2000, time 1250 gives 10 * 250 / 1000 = 2 and so 12; on the way from
  // 20 to 10 the step is -2 and the result 18. Dividing before multiplying would lose the step
  // altogether.
  long double step = 0;
  if (__builtin_mul_overflow(distance, elapsed, &product))
    step = (long double)distance * (long double)elapsed / (long double)span;
  else
    step = (long double)(product / span);
  const long double result = (long double)v + step;
  return checked::FloatToInteger<int>(result);
}

float MixFloat(int mode, const NISEventVisual& target, float v, float to, int previous, int now) {
  if (mode == NIS_INTERP_DISCRETE) return v;
  if (mode == NIS_INTERP_SPLINE && target.spline) {
    const float f = target.time == previous
                        ? 1.0f
                        : target.spline->Evaluate(float(previous), float(target.time), float(now));
    return float((long double)v + (long double)f * ((long double)to - v));
  }
  if (target.time == previous) return to;
  // Both differences are taken in 64 bits, where they cannot overflow. From 0 at 1000 to 1 at
  // 2000, time 1500 gives 0.5.
  const double done = double(float(int64_t(now) - previous));
  const double span = double(float(int64_t(target.time) - previous));
  return float(double(v) + (double(to) - double(v)) * done / span);
}

// A flip has nothing between its two values: the old one holds until the event's time has passed,
// when EvaluateKey takes over the new one.
bool MixFlip(int, const NISEventVisual&, bool v, bool, int, int) { return v; }

}  // namespace

namespace {

// The name between a fixed head and tail, built in one piece.
cString Surround(std::u16string_view head, const cString& name, std::u16string_view tail) {
  std::u16string units;
  // GetString is appended by its length, so the name is copied whole without a search for its end.
  units.reserve(head.size() + size_t(name.GetLength()) + tail.size());
  units.append(head).append(name.GetString(), size_t(name.GetLength())).append(tail);
  return cString(units);
}

}  // namespace

// For a scene named "intro" the three names are Assets/NIS/intro.xml, NIS/intro_Text.xml and
// NIS/intro_Assets.
cString NISScene::MakePath(const cString& name) { return Surround(u"Assets/NIS/", name, u".xml"); }
cString NISScene::MakeTextFileName(const cString& name) {
  return Surround(u"NIS/", name, u"_Text.xml");
}
cString NISScene::MakeGroupName(const cString& name) { return Surround(u"NIS/", name, u"_Assets"); }

bool NISScene::Load() {
  // The count goes up before anything can fail, so each call needs its Release whatever it
  // returned. Later calls only add to the count and return true without reading again.
  if (++m_loadCount > 1) return true;
  const cString path = MakePath(m_name);
  cXMLFile file;
  // A name that could leave the archive search path (absolute, a drive, climbing) is not
  // read.
  if (!xIsSafeDataFileName(m_name) || !file.SetFileName(path) || !file.Load()) return false;
  if (!ReadDocument(file)) return false;
  TextLibrary::GetInstance()->AddStringFile(MakeTextFileName(m_name));
  AssetSystem::GetInstance()->LoadAssetGroup(MakeGroupName(m_name));
  return true;
}

bool NISScene::ReadDocument(cXMLFile& file) {
  XMLElement* root = file.FindElement(u"NIS");
  if (!root) return false;
  // GetNextChild takes no element, so the file object itself keeps the place of the walk. The
  // inner loops use the Named pair of calls and leave this walk to the plain pair.
  for (XMLElement* child = file.GetFirstChild(root); child; child = file.GetNextChild()) {
    const char16_t* name = file.GetName(child);
    if (Is(name, u"Data")) {
      m_x = file.GetAttributeInt(child, u"x");
      m_y = file.GetAttributeInt(child, u"y");
      m_width = file.GetAttributeInt(child, u"width");
      m_height = file.GetAttributeInt(child, u"height");
      m_duration = file.GetAttributeInt(child, u"duration");
    } else if (Is(name, u"Assets")) {
      for (XMLElement* entry = file.GetFirstChildNamed(child, u"Asset"); entry;
           entry = file.GetNextChildNamed())
        ReadAsset(file, entry);
    } else if (Is(name, u"Events")) {
      for (XMLElement* entry = file.GetFirstChildNamed(child, u"Event"); entry;
           entry = file.GetNextChildNamed())
        ReadEvent(file, entry);
    }
  }
  // Equal times keep their file order, so every run plays them alike.
  std::stable_sort(m_events.begin(), m_events.end(),
                   [](const boost::shared_ptr<NISEventBase>& a,
                      const boost::shared_ptr<NISEventBase>& b) { return a->time < b->time; });
  return true;
}

void NISScene::ReadAsset(cXMLFile& file, XMLElement* element) {
  const cString type = Attribute(file, element, u"type");
  boost::shared_ptr<NISAssetBase> asset;
  // Stays null for a sound, which has no pose. For the other kinds it points into the asset made
  // below, which the shared pointer keeps alive.
  NISEventVisual* pose = nullptr;
  if (type == u"sound") {
    asset = boost::make_shared<NISAssetSound>();
  } else if (type == u"textbox") {
    auto box = boost::make_shared<NISAssetTextbox>();
    box->boxGraphic = Attribute(file, element, u"box_graphic");
    box->textRect.x = ReadInt16(file, element, u"box_x");
    box->textRect.y = ReadInt16(file, element, u"box_y");
    box->textRect.w = ReadInt16(file, element, u"box_width");
    box->textRect.h = ReadInt16(file, element, u"box_height");
    box->caretGraphic = Attribute(file, element, u"caret_graphic");
    box->caretX = ReadInt16(file, element, u"caret_x");
    box->caretY = ReadInt16(file, element, u"caret_y");
    box->font = Attribute(file, element, u"font");
    if (file.HasAttribute(element, u"origin_x"))
      box->originX = file.GetAttributeFloat(element, u"origin_x");
    if (file.HasAttribute(element, u"origin_y"))
      box->originY = file.GetAttributeFloat(element, u"origin_y");
    pose = &box->state;
    asset = box;
  } else {
    // Every type other than "sound" and "textbox" ends up here, an absent one included.
    auto image = boost::make_shared<NISAssetImage>();
    pose = &image->state;
    asset = image;
  }
  ASSERT(file.HasAttribute(element, u"tag"), "Every asset needs a tag in the XML!");
  ASSERT(file.HasAttribute(element, u"asset"), "Every asset needs an asset field in the XML!");
  // The index is the place the asset takes at the push_back below, so nothing may be added to the
  // list in between. Events, visibility and the player's per-asset lists all rely on it.
  asset->index = int(m_assets.size());
  asset->tag = Attribute(file, element, u"tag");
  asset->asset = Attribute(file, element, u"asset");
  NISEventBase& state = asset->GetState();
  state.time = 0;
  state.assetName = asset->asset;
  state.assetIndex = asset->index;
  state.text = Attribute(file, element, u"text");
  // Assets begin hidden, as Visibility also assumes; an event with "show" has to bring them up.
  state.show = false;
  state.hasShow = true;
  // Read without flags: these are the values EvaluateKey starts from, not keys on the time line.
  if (pose) ReadPose(file, element, *pose, false);
  m_assets.push_back(asset);
}

void NISScene::ReadEvent(cXMLFile& file, XMLElement* element) {
  const cString type = Attribute(file, element, u"type");
  boost::shared_ptr<NISEventBase> event;
  if (type == u"image") {
    auto image = boost::make_shared<NISEventImage>();
    ReadPose(file, element, *image, true);
    event = image;
  } else if (type == u"sound") {
    event = boost::make_shared<NISEventSound>();
  } else if (type == u"text") {
    auto text = boost::make_shared<NISEventText>();
    ReadPose(file, element, *text, true);
    // The flag is set even for an empty text, which so still counts as a change of text.
    if (file.HasAttribute(element, u"text")) {
      text->text = Attribute(file, element, u"text");
      text->hasText = true;
    }
    if (file.HasAttribute(element, u"ms_per_char")) {
      text->msPerChar = file.GetAttributeInt(element, u"ms_per_char");
      text->hasMsPerChar = true;
    }
    event = text;
  } else if (type == u"control") {
    // The kind is not read from the file, so every control event keeps the default, a hold.
    event = boost::make_shared<NISEventControl>();
  } else {
    // An event of unknown type is reported and left out; the rest of the file is still read.
    xAssertFailed("0", "Unknown XML tag in NISEvent");
    return;
  }
  ASSERT(file.HasAttribute(element, u"time"), "Every event needs a time!");
  event->time = file.GetAttributeInt(element, u"time");
  if (!dynamic_cast<NISEventControl*>(event.get())) {
    ASSERT(file.HasAttribute(element, u"asset"), "Every event needs an asset!");
    // The event's "asset" attribute carries the tag of the asset, not the name in the asset's own
    // "asset" attribute.
    event->assetName = Attribute(file, element, u"asset");
    if (file.HasAttribute(element, u"show")) {
      event->show = file.GetAttributeInt(element, u"show") != 0;
      event->hasShow = true;
    }
    // Only assets read before the event are searched.
    for (const boost::shared_ptr<NISAssetBase>& asset : m_assets) {
      // The first asset with the tag wins when several share it. Without a match the index stays
      // -1, and the event is passed over by the visibility and by the keys.
      if (asset->tag == event->assetName) {
        event->assetIndex = asset->index;
        break;
      }
    }
  }
  m_events.push_back(event);
}

void NISScene::Release() {
  if (--m_loadCount > 0) return;
  // A Release without a Load would leave the count at -1, and the next Load would then bring it to
  // 0 and the Release after that would free nothing. It is set back to 0 instead.
  if (m_loadCount < 0) {
    m_loadCount = 0;
    return;
  }
  m_events.clear();
  m_assets.clear();
  // Both names are built from m_name again, which is why the name must still be the one that was
  // loaded.
  TextLibrary::GetInstance()->RemoveStringFile(MakeTextFileName(m_name));
  AssetSystem* assets = AssetSystem::GetInstance();
  const cString group = MakeGroupName(m_name);
  if (AssetGroup* loaded = assets->FindAssetGroup(group)) loaded->Flush();
  assets->UnloadAssetGroup(group);
}

boost::shared_ptr<NISAssetBase> NISScene::GetAsset(int index) const {
  // Covers the -1 of an event without an asset as well; callers get a null pointer, which their
  // dynamic_cast passes on as null.
  if (index < 0 || index >= int(m_assets.size())) return boost::shared_ptr<NISAssetBase>();
  return m_assets[size_t(index)];
}

std::vector<bool> NISScene::Visibility(int now) const {
  // All assets start hidden and each event up to now overwrites the one before it; of two at the
  // same time, the later in the file decides.
  std::vector<bool> visible(m_assets.size(), false);
  for (const boost::shared_ptr<NISEventBase>& event : m_events) {
    // Ends the walk at the first later event, which is right only because the list is sorted. An
    // event exactly at now still counts: hidden at 2000 means gone at 2000.
    if (event->time > now) break;
    if (!event->hasShow || event->assetIndex < 0 || event->assetIndex >= int(m_assets.size()))
      continue;
    // Events naming an asset of another kind are ignored.
    if (!SameKind(*event, *m_assets[size_t(event->assetIndex)])) continue;
    visible[size_t(event->assetIndex)] = event->show;
  }
  return visible;
}

namespace {
// Asset is the template's parameter here, not the class from render2d. The result holds copies in
// the order of the file, so images and boxes further down the file are drawn over earlier ones.
template <class Asset>
std::vector<Asset> CollectVisible(const NISScene::AssetList& assets,
                                  const std::vector<bool>& visible) {
  std::vector<Asset> result;
  for (size_t i = 0; i < assets.size(); ++i) {
    const Asset* asset = dynamic_cast<const Asset*>(assets[i].get());
    if (asset && visible[i]) result.push_back(*asset);
  }
  return result;
}
}  // namespace

std::vector<NISAssetImage> NISScene::CollectVisibleImages(int now) const {
  return CollectVisible<NISAssetImage>(m_assets, Visibility(now));
}
std::vector<NISAssetSound> NISScene::CollectVisibleSounds(int now) const {
  return CollectVisible<NISAssetSound>(m_assets, Visibility(now));
}
std::vector<NISAssetTextbox> NISScene::CollectVisibleTextboxes(int now) const {
  return CollectVisible<NISAssetTextbox>(m_assets, Visibility(now));
}

NISScene::AssetList NISScene::CollectHiddenAssets(int previous, int now) const {
  // Only the two ends are compared. An asset hidden and shown again within one step is not
  // reported, so its sound plays on.
  const std::vector<bool> before = Visibility(previous);
  const std::vector<bool> after = Visibility(now);
  AssetList hidden;
  for (size_t i = 0; i < m_assets.size(); ++i)
    if (before[i] && !after[i]) hidden.push_back(m_assets[i]);
  return hidden;
}

NISScene::EventList NISScene::CollectControlEvents(int previous, int now) const {
  EventList controls;
  // The start of the span is left out and its end belongs to it, so steps that follow each other
  // meet an event once: a hold at 1000 falls in 900 to 1000, not in 1000 to 1100.
  for (const boost::shared_ptr<NISEventBase>& event : m_events)
    if (dynamic_cast<const NISEventControl*>(event.get()) && previous < event->time &&
        event->time <= now)
      controls.push_back(event);
  return controls;
}

NISImageState NISScene::EvaluateImage(int index, int now) const {
  NISImageState s;
  const NISAssetImage* image = dynamic_cast<const NISAssetImage*>(GetAsset(index).get());
  // The default state has an empty asset name, for which the player finds no bitmap and draws
  // nothing.
  if (!image) return s;
  const NISEventImage& start = image->state;
  s.assetName = image->asset;
  using E = NISEventImage;
  // Each value is walked on its own, so an event without "x" does not interrupt the course of x
  // between its neighbours. The -1 leaves the mode to the event.
  s.x = EvaluateKey<E>(
      m_events, index, now, start.x, -1, [](const E& e) { return e.hasX; },
      [](const E& e) { return e.x; }, MixInt);
  s.y = EvaluateKey<E>(
      m_events, index, now, start.y, -1, [](const E& e) { return e.hasY; },
      [](const E& e) { return e.y; }, MixInt);
  s.alpha = EvaluateKey<E>(
      m_events, index, now, start.alpha, -1, [](const E& e) { return e.hasAlpha; },
      [](const E& e) { return e.alpha; }, MixFloat);
  s.rotation = EvaluateKey<E>(
      m_events, index, now, start.rotation, -1, [](const E& e) { return e.hasRotation; },
      [](const E& e) { return e.rotation; }, MixFloat);
  s.scale = EvaluateKey<E>(
      m_events, index, now, start.scale, -1, [](const E& e) { return e.hasScale; },
      [](const E& e) { return e.scale; }, MixFloat);
  s.flip = EvaluateKey<E>(
      m_events, index, now, start.flip, NIS_INTERP_DISCRETE, [](const E& e) { return e.hasFlip; },
      [](const E& e) { return e.flip; }, MixFlip);
  return s;
}

NISTextState NISScene::EvaluateTextbox(int index, int now, int typingClock) const {
  NISTextState s;
  const NISAssetTextbox* box = dynamic_cast<const NISAssetTextbox*>(GetAsset(index).get());
  if (!box) return s;
  const NISEventText& start = box->state;
  TextLibrary* texts = TextLibrary::GetInstance();
  // The file holds keys into the text library, not the wording itself. An empty key is not looked
  // up.
  if (!start.text.IsEmpty()) s.text = texts->GetText(start.text);
  s.boxGraphic = box->boxGraphic;
  s.textRect = box->textRect;
  s.originX = box->originX;
  s.originY = box->originY;
  s.font = box->font;
  using E = NISEventText;
  // The mode is forced here: position and alpha of a text box always move linearly, whatever
  // "interpolation" its events carry.
  s.x = EvaluateKey<E>(
      m_events, index, now, start.x, NIS_INTERP_LINEAR, [](const E& e) { return e.hasX; },
      [](const E& e) { return e.x; }, MixInt);
  s.y = EvaluateKey<E>(
      m_events, index, now, start.y, NIS_INTERP_LINEAR, [](const E& e) { return e.hasY; },
      [](const E& e) { return e.y; }, MixInt);
  s.alpha = EvaluateKey<E>(
      m_events, index, now, start.alpha, NIS_INTERP_LINEAR, [](const E& e) { return e.hasAlpha; },
      [](const E& e) { return e.alpha; }, MixFloat);
  s.flip = EvaluateKey<E>(
      m_events, index, now, start.flip, NIS_INTERP_DISCRETE, [](const E& e) { return e.hasFlip; },
      [](const E& e) { return e.flip; }, MixFlip);
  // Text and speed are not blended: the last event up to now that carries one sets it. Assets give
  // no speed, so without an event it stays 0 and the text shows whole at once.
  for (const boost::shared_ptr<NISEventBase>& base : m_events) {
    if (base->time > now) break;
    const NISEventText* event = dynamic_cast<const NISEventText*>(base.get());
    if (!event || event->assetIndex != index) continue;
    if (event->hasText) s.text = texts->GetText(event->text);
    if (event->hasMsPerChar) s.msPerChar = event->msPerChar;
  }
  // Typing: ms per char times the characters, in 64 bits.
  const int64_t n = s.text.GetLength();
  const int64_t length = int64_t(s.msPerChar) * n;
  s.typingLength = int(std::min<int64_t>(std::max<int64_t>(length, INT_MIN), INT_MAX));
  // A speed of 0, a negative one or an empty text leaves nothing to type; this also keeps the
  // division below from a length of 0.
  if (length <= 0) {
    s.visibleText = s.text;
  } else {
    // Ten characters at 50 ms make a length of 500; a clock of 260 shows 10 * 260 / 500 = 5 of
    // them. Holding the clock at the length keeps the count from passing the end of the text.
    const int64_t clock = std::min<int64_t>(std::max(typingClock, 0), length);
    s.visibleText = s.text.Left(int(n * clock / length));
  }
  return s;
}
