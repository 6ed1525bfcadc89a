/*
 * Reads a sprite's XML file into named animations and computes, for a time and an angle, which
 * rectangle of the sheet to show and at what size and offset. Constructing a SpriteData runs the
 * parser, which finds or registers the sheet's bitmap asset first and then fills the animation
 * map. Users then fetch an animation by name, call GetFrame on it and draw from the bitmap that
 * GetBM returns. The bitmap is held weakly, so GetBM can find it gone and look it up again by the
 * remembered asset name.
 */
#include "render2d/SpriteData.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"

namespace {

// Values from sprite files are untrusted: a product that leaves 16 bits is held at the
// nearest end instead of wrapping, and NaN counts as 0.
int16_t ToInt16(double value) { return checked::FloatToInt16(value); }

// Keeps the low 16 bits, so 65537 reads as 1, whereas ToInt16 holds at the limits.
int16_t AttributeInt16(cXMLFile& xml, XMLElement* element, const char16_t* name) {
  return int16_t(xml.GetAttributeInt(element, name));
}

// Null both when the name is unknown and when the asset is of another kind.
AssetBitmap* FindBitmapAsset(const cString& name) {
  return dynamic_cast<AssetBitmap*>(AssetSystem::GetInstance()->FindAsset(name));
}

}  // namespace

// Turns the angle into whole degrees, reverses the sense and rounds to the nearest step. With 8
// directions the step is 45: 90 degrees gives c = 270 and (270 + 22) / 45 = 6.
int32_t SpriteAnimation::GetDirectionIndex(int32_t directions, float angle) {
  if (directions <= 1) return 0;
  // Only the degrees modulo 360 matter; reducing first keeps any angle inside an int.
  double degrees = std::fmod(std::trunc(double(angle) * 180.0 / 3.1415927), 360.0);
  if (!(degrees == degrees)) degrees = 0.0;  // NaN or an infinite angle
  int32_t c = (360 - checked::FloatToInt32(degrees)) % 360;
  if (c < 0) c += 360;
  // More than 360 directions would make the step 0.
  const int32_t step = std::max(360 / directions, 1);
  // The modulo folds the last half step back onto direction 0: with 8 directions, 20 degrees gives
  // c = 340 and 362 / 45 = 8, which becomes 0.
  return ((c + step / 2) / step) % directions;
}

void SpriteAnimation::AddFrame(const SpriteFrame& frame) {
  m_vFrames.push_back(frame);
  // Summed in 64 bits and then clamped, since durations come straight from the file and could
  // overflow the total.
  const int64_t total = int64_t(m_totalDuration) + frame.duration;
  m_totalDuration = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void SpriteAnimation::GetFrame(int32_t time, SpriteFrameInfo& info) const {
  // The angle is changed in place, so a caller reusing one info must set the facing angle again
  // before each call, or the start direction is subtracted twice.
  info.angle = float(double(info.angle) - double(m_startDirection));
  const int32_t direction = GetDirectionIndex(m_directions, info.angle);

  size_t k = 0;
  if (m_totalDuration > 0 && time > 0) {
    // Time past the end stays on the end of the animation. With durations 100 and 50, time 100
    // still shows frame 0, 101 shows frame 1, and 1000 is cut to 150 and shows frame 1.
    const int64_t t = std::min(time, m_totalDuration);
    int64_t sum = 0;
    // The last frame is the answer if no running sum reaches t, which can happen only when
    // AddFrame clamped the total.
    k = m_vFrames.empty() ? 0 : m_vFrames.size() - 1;
    for (size_t i = 0; i < m_vFrames.size(); ++i) {
      sum += m_vFrames[i].duration;
      if (sum >= t) {
        k = i;
        break;
      }
    }
  }
  if (k >= m_vFrames.size()) {
    xAssertFailed("myFrame<(xINT)m_vFrames.size()", "invalid frame for animation");
    return;
  }
  const SpriteFrame& frame = m_vFrames[k];
  // Cell positions wrap in 16 bits, as the sheet coordinates are 16-bit values.
  const int64_t alongFrames = int64_t(frame.index);
  const int64_t alongDirections = direction;
  // Flipped sheets lay frames along x and directions along y; otherwise directions run along x and
  // frames along y. With flipping, position 10, spacing 64 and index 3 give x = 10 + 192 = 202.
  if (m_flipXY) {
    info.sourceX = int16_t(
        uint16_t(m_positionX + frame.sourceOffsetX + uint64_t(int64_t(m_spacingX) * alongFrames)));
    info.sourceY = int16_t(uint16_t(m_positionY + frame.sourceOffsetY +
                                    uint64_t(int64_t(m_spacingY) * alongDirections)));
  } else {
    info.sourceX = int16_t(uint16_t(m_positionX + frame.sourceOffsetX +
                                    uint64_t(int64_t(m_spacingX) * alongDirections)));
    info.sourceY = int16_t(
        uint16_t(m_positionY + frame.sourceOffsetY + uint64_t(int64_t(m_spacingY) * alongFrames)));
  }
  info.width = m_frameWidth;
  info.height = m_frameHeight;
  // The origin is subtracted before scaling, so it stays on the object's position at any scale:
  // offset 4, origin 20 and scale 0.5 give -8.
  info.offsetX = ToInt16(double(int32_t(frame.offsetX) - m_originX) * frame.scale);
  info.offsetY = ToInt16(double(int32_t(frame.offsetY) - m_originY) * frame.scale);
  info.drawnWidth = ToInt16(double(m_frameWidth) * frame.scale);
  info.drawnHeight = ToInt16(double(m_frameHeight) * frame.scale);
}

SpriteData::SpriteData(const cString& name) : m_name(name) { ParseXMLFile(); }

cString SpriteData::MakePath(const cString& name) {
  return cString(u"Assets/Sprites/") + name + cString(u".xml");
}

boost::weak_ptr<Bitmap> SpriteData::GetBM() const {
  std::lock_guard<std::mutex> lock(m_sheetLock);
  // Read before the look-up: if the tables change during it, the stored count is already old and
  // the next call tries again.
  const uint32_t changes = xGetAssetTableChanges();
  // A missing sheet costs one look-up per table change, not one per call.
  if (m_bitmap.expired() && !m_sheet.IsEmpty() && m_sheetChanges != changes &&
      AssetSystem::HasInstance()) {
    m_sheetChanges = changes;
    // The shared reference keeps the asset alive while its bitmap is fetched.
    const std::shared_ptr<AssetBitmap> sheet =
        std::dynamic_pointer_cast<AssetBitmap>(AssetSystem::GetInstance()->FindAssetRef(m_sheet));
    if (sheet) m_bitmap = sheet->GetBitmap();
  }
  return m_bitmap;
}

const SpriteAnimation* SpriteData::FindAnimation(const cString& name) const {
  auto at = m_animations.find(name);
  // Points into the map, so it is valid only while this sprite data lives; callers must keep their
  // handle.
  return at != m_animations.end() ? &at->second : nullptr;
}

bool SpriteData::ParseXMLFile() {
  const cString path = MakePath(m_name);
  cXMLFile xml;
  if (!xIsArchiveRelativeName(path) || !xml.SetFileName(path) || !xml.Load()) {
    xAssertFailedF("false", "Could not read Sprite file %s\n", path.ToUTF8().c_str());
    return false;
  }
  XMLElement* sprite = xml.FindElement(u"Sprite");
  if (!sprite) return false;

  const cString file(xml.GetAttribute(sprite, u"file"));
  const cString graphic(xml.GetAttribute(sprite, u"graphic"));
  if (!file.IsEmpty()) {
    AssetSystem* assets = AssetSystem::GetInstance();
    Asset* asset = assets->FindAsset(file);
    // An asset of another kind is reported but not replaced, and the sprite goes on without a
    // bitmap from it.
    if (asset && !dynamic_cast<AssetBitmap*>(asset)) {
      xAssertFailedF("dynamic_cast<AssetBitmap*>( asset_system->GetAsset(image_file))",
                     "Sprite %s uses a 'file' (%s) that is not a AssetBitmap",
                     m_name.ToUTF8().c_str(), file.ToUTF8().c_str());
    } else if (!asset) {
      AssetBitmap* bitmap = new AssetBitmap();
      bitmap->Init(file, file, false);
      assets->AddAsset(bitmap, file);
      asset = assets->FindAsset(file);
      if (!asset) {
        xAssertFailedF("retrv_bitmap",
                       "[SpriteData::ParseXMLFile] Couldn't retrieve bitmap '%s' from asset "
                       "system.",
                       file.ToUTF8().c_str());
      }
    }
    if (AssetBitmap* bitmap = dynamic_cast<AssetBitmap*>(asset)) m_bitmap = bitmap->GetBitmap();
    // Remembered even when no bitmap was found, so that GetBM can look for it after the tables
    // change.
    m_sheet = file;
  }
  // Takes precedence over "file", even when its asset is not found: the bitmap is then cleared.
  // Unlike "file", it never registers a new asset.
  if (!graphic.IsEmpty()) {
    AssetBitmap* bitmap = FindBitmapAsset(graphic);
    m_bitmap = bitmap ? bitmap->GetBitmap() : boost::weak_ptr<Bitmap>();
    m_sheet = graphic;
  }
  m_sheetChanges = xGetAssetTableChanges();
  // Without a sheet name the animations are not read at all.
  if (file.IsEmpty() && graphic.IsEmpty()) return false;

  const cString rotate(xml.GetAttribute(sprite, u"rotate"));
  m_rotate = rotate == u"yes" || rotate == u"true";
  ReadAnimations(xml, sprite);
  return !m_animations.empty();
}

void SpriteData::ReadAnimations(cXMLFile& xml, XMLElement* sprite) {
  // The position of this walk is kept in the reader, not in the element, so starting another named
  // walk on it inside the loop would lose the place.
  for (XMLElement* element = xml.GetFirstChildNamed(sprite, u"Animation"); element;
       element = xml.GetNextChildNamed()) {
    cString name(xml.GetAttribute(element, u"name"));
    if (name.IsEmpty()) name = cString(xml.GetAttribute(element, u"type"));
    if (name.IsEmpty()) continue;
    SpriteAnimation animation;
    animation.SetDirections(xml.GetAttributeInt(element, u"directions"));
    if (xml.HasAttribute(element, u"flipxy")) {
      animation.SetFlipXY(xml.GetAttributeInt(element, u"flipxy") != 0);
    }
    if (xml.HasAttribute(element, u"startdir")) {
      // Whole degrees in the file, radians here to match the angle GetFrame subtracts it from: 90
      // becomes about 1.5708.
      animation.SetStartDirection(float(xml.GetAttributeInt(element, u"startdir")) * 3.1415927f /
                                  180.0f);
    }
    for (XMLElement* child = xml.GetFirstChild(element); child; child = xml.GetNextChild()) {
      const char16_t* childName = xml.GetName(child);
      const std::u16string_view kind(childName ? childName : u"");
      if (kind == u"Position") {
        animation.SetPosition(AttributeInt16(xml, child, u"x"), AttributeInt16(xml, child, u"y"));
        animation.SetFrameSize(AttributeInt16(xml, child, u"width"),
                               AttributeInt16(xml, child, u"height"));
        animation.SetSpacing(AttributeInt16(xml, child, u"spacex"),
                             AttributeInt16(xml, child, u"spacey"));
        animation.SetOrigin(AttributeInt16(xml, child, u"originx"),
                            AttributeInt16(xml, child, u"originy"));
        animation.SetBoundPadding(AttributeInt16(xml, child, u"boundpadx"),
                                  AttributeInt16(xml, child, u"boundpady"));
      } else if (kind == u"Frame") {
        SpriteFrame frame;
        // The index picks the cell, while file order decides when the frame plays, so one cell can
        // appear several times.
        frame.index = xml.GetAttributeInt(child, u"index");
        frame.duration = xml.GetAttributeInt(child, u"duration");
        frame.offsetX = AttributeInt16(xml, child, u"offx");
        frame.offsetY = AttributeInt16(xml, child, u"offy");
        // A missing scale has to mean full size, as 0 would give a drawn size of 0.
        frame.scale =
            xml.HasAttribute(child, u"scale") ? xml.GetAttributeFloat(child, u"scale") : 1.0f;
        // Both offsets must be present; one alone is ignored and the cell position stays
        // unshifted.
        if (xml.HasAttribute(child, u"srcoffx") && xml.HasAttribute(child, u"srcoffy")) {
          frame.sourceOffsetX = AttributeInt16(xml, child, u"srcoffx");
          frame.sourceOffsetY = AttributeInt16(xml, child, u"srcoffy");
        }
        animation.AddFrame(frame);
      }
    }
    // Animations with a direction count of 0 or less are dropped, and a repeated name replaces the
    // earlier animation.
    if (animation.GetDirections() > 0) m_animations[name] = std::move(animation);
  }
}
