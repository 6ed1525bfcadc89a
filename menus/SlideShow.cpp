/*
 * Plays a timed sequence of pictures described by an XML document. Loading empties the show and
 * fills lists of bitmaps, image regions, displays and clear rectangles, which are tied together by
 * ids and looked up again on drawing. Begin zeroes the clock and Tick moves it on by the elapsed
 * game time. Draw then shows the displays whose span holds the clock, with position, scale, angle
 * and alpha interpolated from their keys, and paints the clear rectangles over them.
 */
#include "menus/SlideShow.h"

#include <boost/make_shared.hpp>
#include <cstdint>
#include <string_view>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "foundation/XMLFile.h"
#include "menus/DataFileNames.h"
#include "render2d/Asset.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "render2d/SpriteDrawInfo.h"
#include "zorn/PlatformFacts.h"

namespace {

int Now() { return int(xGetGameClock().GetTime()); }

bool Is(const char16_t* text, const char16_t* value) {
  return text && std::u16string_view(text) == value;
}

}  // namespace

// ---------------------------------------------------------------------------
// SlideShowDisplay

bool SlideShowDisplay::IsActive(int t) const {
  // The end is exclusive: start 100 with duration 50 covers 100 to 149, and a duration of 0 is
  // never active. The 64-bit sum keeps a late start with a long duration from overflowing.
  return start <= t && int64_t(t) <= int64_t(start) + duration - 1;
}

// Interpolates linearly between the two keys of this kind around t, whose times count from the
// display's start. Keys at 0 (value 0) and 1000 (value 100) give 25 at local time 250. The search
// takes the last earlier key and the first later one in list order, so it relies on keys of one
// kind standing in ascending time.
float SlideShowDisplay::ValueAt(int kind, int t) const {
  const int64_t local = int64_t(t) - start;
  const SlideShowKey* lower = nullptr;
  const SlideShowKey* upper = nullptr;
  for (const SlideShowKey& key : keys) {
    if (key.kind != kind) continue;
    if (key.time <= local) {
      lower = &key;
    } else if (!upper) {
      upper = &key;
    }
    if (lower && upper) break;
  }
  // Outside the keyed span there is no pair to blend. An active display has one for each kind,
  // since ReadItemAnimation puts keys at 0 and at the duration.
  if (!lower || !upper) return 0.0f;
  // The upper key is strictly later than the lower one, so the divisor is at least 1.
  const float fraction = float(local - lower->time) / float(int64_t(upper->time) - lower->time);
  return lower->value + (upper->value - lower->value) * fraction;
}

void SlideShowDisplay::Draw(int x, int y, int t) const {
  const SlideShowImage* image = owner->FindImage(imageId);
  const SlideShowBitmap* bitmap = image ? owner->FindBitmap(image->bitmapId) : nullptr;
  // An unknown image or bitmap id, or a bitmap left unset by LoadForScreen, draws nothing.
  if (!bitmap || !bitmap->bitmap) return;
  const int dx = checked::FloatToInt32(ValueAt(SLIDESHOW_KEY_X, t));
  const int dy = checked::FloatToInt32(ValueAt(SLIDESHOW_KEY_Y, t));
  const float alpha = ValueAt(SLIDESHOW_KEY_ALPHA, t);
  const float angle = ValueAt(SLIDESHOW_KEY_ANGLE, t) * 3.1415927f / 180.0f;
  const float scale = ValueAt(SLIDESHOW_KEY_SCALE, t);
  const int sw = checked::FloatToInt32(double(width) * scale);
  const int sh = checked::FloatToInt32(double(height) * scale);
  // Despite their names these are the centre of the unscaled picture, so scaling and rotation both
  // work about the middle. With x 0, dx 10, width 100 and scale 0.5 the centre is 60 and the
  // picture spans 35 to 85.
  const int64_t left = int64_t(x) + dx + width / 2;
  const int64_t top = int64_t(y) + dy + height / 2;
  SpriteDrawInfo info;
  // The source is the image's region of the bitmap, while the destination uses the display's own
  // size, so the two may differ and stretch the picture.
  info.SetSourceRectF(float(image->x), float(image->y), float(image->width), float(image->height));
  info.SetDestRectF(float(left - sw / 2), float(top - sh / 2), float(sw), float(sh));
  info.SetRotation(angle);
  info.SetRotationCentre(float(left), float(top));
  info.SetAlpha(alpha);
  bitmap->bitmap->Draw(info);
}

// ---------------------------------------------------------------------------
// SlideShow

SlideShow::SlideShow() {
  Reset();
  if (AssetSystem::HasInstance()) {
    // The cast yields null when the asset is missing or is no GraphicAsset.
    m_blackImage = std::dynamic_pointer_cast<GraphicAsset>(
        AssetSystem::GetInstance()->FindAssetRef(cString(u"img_black")));
  }
  ASSERT(m_blackImage.IsSet(), "Cutscenes require that the bitmapimage asset img_black is defined");
}

SlideShow::~SlideShow() = default;

void SlideShow::SetFile(const cString& name) {
  Reset();
  m_fileName = name;
}

// Leaves m_fileName alone, because LoadForScreen resets first and then reads the file of that
// name.
void SlideShow::Reset() {
  m_x = m_y = m_width = m_height = 0;
  m_loop = false;
  m_loopDuration = 0;
  m_clock = 0;
  m_lastTime = Now();
  m_stopped = false;
  m_bitmaps.clear();
  m_images.clear();
  m_displays.clear();
  m_clearRects.clear();
}

bool SlideShow::Load() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  return LoadForScreen(facts->GetVirtualWidth(), facts->GetVirtualHeight());
}

bool SlideShow::LoadForScreen(int screenWidth, int screenHeight) {
  Reset();
  cXMLFile file;
  // A name that could leave the archive search path is not read.
  if (!xIsSafeDataFileName(m_fileName) || !file.SetFileName(m_fileName) || !file.Load())
    return false;
  if (!ReadDocument(file, screenWidth, screenHeight)) return false;
  // Bitmaps are loaded only after the whole document was read. An entry whose name is refused
  // keeps an empty pointer, and the load as a whole still succeeds.
  for (SlideShowBitmap& entry : m_bitmaps) {
    if (!xIsSafeDataFileName(entry.file)) continue;
    entry.bitmap = boost::make_shared<Bitmap>();
    entry.bitmap->SetFile(entry.file, true);
    entry.bitmap->Load();
  }
  return true;
}

bool SlideShow::ReadDocument(cXMLFile& file, int screenWidth, int screenHeight) {
  Reset();
  XMLElement* root = file.FindElement(u"SlideShow");
  if (!root) return false;
  // Centres a 1024x768 layout on larger screens: a width of 1280 gives dX 128, and a width of 1024
  // or less gives 0.
  const int dX = screenWidth > 1024 ? (screenWidth - 1024) / 2 : 0;
  const int dY = screenHeight > 768 ? (screenHeight - 768) / 2 : 0;
  m_loop = Is(file.GetAttribute(root, u"loop"), u"on");
  m_loopDuration = file.GetAttributeInt(root, u"duration");
  // The origin is held at the int limits where the file's place lies near them.
  m_x = checked::SaturatingAdd(dX, file.GetAttributeInt(root, u"x"));
  m_y = checked::SaturatingAdd(dY, file.GetAttributeInt(root, u"y"));
  m_width = file.GetAttributeInt(root, u"width");
  m_height = file.GetAttributeInt(root, u"height");
  for (XMLElement* child = file.GetFirstChild(root); child; child = file.GetNextChild()) {
    const char16_t* name = file.GetName(child);
    if (Is(name, u"Bitmap")) {
      SlideShowBitmap entry;
      entry.id = file.GetAttributeInt(child, u"id");
      const char16_t* path = file.GetAttribute(child, u"file");
      if (path) entry.file = cString(path);
      m_bitmaps.push_back(entry);
    } else if (Is(name, u"Image")) {
      SlideShowImage image;
      image.id = file.GetAttributeInt(child, u"id");
      image.bitmapId = file.GetAttributeInt(child, u"bitmap");
      image.x = file.GetAttributeInt(child, u"x");
      image.y = file.GetAttributeInt(child, u"y");
      image.width = file.GetAttributeInt(child, u"width");
      image.height = file.GetAttributeInt(child, u"height");
      m_images.push_back(image);
    } else if (Is(name, u"Clear")) {
      _xRECT rect;
      // Clear rectangles are 16-bit: larger numbers are held at the limits.
      rect.x = checked::ClampToInt16(int64_t(file.GetAttributeInt(child, u"x")) + dX);
      rect.y = checked::ClampToInt16(int64_t(file.GetAttributeInt(child, u"y")) + dY);
      rect.w = checked::ClampToInt16(file.GetAttributeInt(child, u"width"));
      rect.h = checked::ClampToInt16(file.GetAttributeInt(child, u"height"));
      m_clearRects.push_back(rect);
    } else if (Is(name, u"Display")) {
      SlideShowDisplay item;
      // The display finds its image and bitmap through this raw pointer, so the show must stay at
      // its address while it holds displays.
      item.owner = this;
      // The default size comes from images read so far, so an Image element has to precede the
      // displays that rely on its size.
      ReadItemAnimation(file, child, item);
      m_displays.push_back(item);
    }
  }
  return true;
}

void SlideShow::ReadItemAnimation(cXMLFile& file, XMLElement* element, SlideShowDisplay& item) {
  item.imageId = file.GetAttributeInt(element, u"image");
  item.start = file.GetAttributeInt(element, u"start");
  item.duration = file.GetAttributeInt(element, u"duration");
  if (const SlideShowImage* image = FindImage(item.imageId)) {
    item.width = image->width;
    item.height = image->height;
  }
  if (file.HasAttribute(element, u"width")) item.width = file.GetAttributeInt(element, u"width");
  if (file.HasAttribute(element, u"height")) item.height = file.GetAttributeInt(element, u"height");
  float last[6] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};  // by kind: x, y, angle, scale, alpha
  // Keeps one key per kind and time: a file key at time 0 replaces the default there instead of
  // standing beside it.
  const auto set = [&item](int kind, int time, float value) {
    for (SlideShowKey& key : item.keys) {
      if (key.kind == kind && key.time == time) {
        key.value = value;
        return;
      }
    }
    item.keys.push_back(SlideShowKey{kind, value, time});
  };
  item.keys.clear();
  set(SLIDESHOW_KEY_X, 0, 0.0f);
  set(SLIDESHOW_KEY_Y, 0, 0.0f);
  set(SLIDESHOW_KEY_SCALE, 0, 1.0f);
  set(SLIDESHOW_KEY_ANGLE, 0, 0.0f);
  set(SLIDESHOW_KEY_ALPHA, 0, 1.0f);
  for (XMLElement* key = file.GetFirstChildNamed(element, u"Key"); key;
       key = file.GetNextChildNamed()) {
    const char16_t* parameter = file.GetAttribute(key, u"parameter");
    // Kind 0 marks an unknown parameter, whose key is skipped; slot 0 of last is therefore never
    // used.
    int kind = 0;
    if (Is(parameter, u"x")) kind = SLIDESHOW_KEY_X;
    if (Is(parameter, u"y")) kind = SLIDESHOW_KEY_Y;
    if (Is(parameter, u"alpha")) kind = SLIDESHOW_KEY_ALPHA;
    if (Is(parameter, u"angle")) kind = SLIDESHOW_KEY_ANGLE;
    if (Is(parameter, u"scale")) kind = SLIDESHOW_KEY_SCALE;
    if (kind == 0) continue;
    const float value = file.GetAttributeFloat(key, u"value");
    set(kind, file.GetAttributeInt(key, u"time"), value);
    last[kind] = value;
  }
  // Holds each parameter's last listed value to the end. With one alpha key of 0 at time 500 and a
  // duration of 2000, alpha falls from 1 to 0 by 500 and stays 0; without keys it stays 1
  // throughout.
  for (int kind : {SLIDESHOW_KEY_X, SLIDESHOW_KEY_Y, SLIDESHOW_KEY_SCALE, SLIDESHOW_KEY_ANGLE,
                   SLIDESHOW_KEY_ALPHA})
    set(kind, item.duration, last[kind]);
}

void SlideShow::Begin() {
  m_clock = 0;
  // Takes a new time base, so that time spent between loading and starting is not counted by the
  // first Tick.
  m_lastTime = Now();
  m_stopped = false;
}

void SlideShow::Tick() {
  const int now = Now();
  if (!m_stopped) {
    int64_t clock = int64_t(m_clock) + (int64_t(now) - m_lastTime);
    // Wrapping: a clock of exactly twice the loop duration becomes the loop duration.
    if (m_loop && m_loopDuration > 0 && clock > m_loopDuration)
      clock = (clock - 1) % m_loopDuration + 1;
    // A show that does not loop runs on past its displays, and its clock stops at the int limit
    // instead of wrapping negative.
    m_clock = checked::ClampToInt32(clock);
  }
  // Updated while stopped too, so the pause is not added to the clock on resuming.
  m_lastTime = now;
}

// Also true in a gap between two displays and for an empty show, not just after the last display.
bool SlideShow::IsIdle() const {
  for (const SlideShowDisplay& item : m_displays)
    if (item.IsActive(m_clock)) return false;
  return true;
}

void SlideShow::Draw() {
  // List order is file order, so later displays cover earlier ones. The clear rectangles follow
  // because they must hide whatever the displays drew beneath them.
  for (const SlideShowDisplay& item : m_displays)
    if (item.IsActive(m_clock)) item.Draw(m_x, m_y, m_clock);
  // Without "img_black" the clear rectangles are skipped.
  const std::shared_ptr<GraphicAsset> black = m_blackImage.Get();
  if (!black) return;
  for (const _xRECT& rect : m_clearRects) {
    SpriteDrawInfo info;
    info.SetDestRect(rect);
    black->Draw(info);
  }
}

// The first entry wins when ids repeat. The pointer leads into the vector, so it holds only until
// the list is next extended or reset.
const SlideShowImage* SlideShow::FindImage(int id) const {
  for (const SlideShowImage& image : m_images)
    if (image.id == id) return &image;
  return nullptr;
}

const SlideShowBitmap* SlideShow::FindBitmap(int id) const {
  for (const SlideShowBitmap& bitmap : m_bitmaps)
    if (bitmap.id == id) return &bitmap;
  return nullptr;
}
