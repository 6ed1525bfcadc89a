/*
 * Turns XML elements into assets. The factory looks the element's name up in a table of creation
 * functions; the chosen one makes the asset, hands it to the reader of its kind and returns the
 * filled object with its name. Each reader takes the name from "tag", converts the other
 * attributes through three small helpers and passes the lot to the asset's Init. No state is kept
 * between calls, so the one thing a caller must look after is the returned pointer, which it owns.
 */
#include "render2d/AssetReaders.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/AssetAnimation.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetColor.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetUserGraphic.h"
#include "render2d/AudioAssets.h"

namespace {

// Builds a string of its own from the attribute, so a reader can keep the value while it goes on
// asking the file for others.
cString Text(cXMLFile& xml, XMLElement* element, const char16_t* attribute) {
  return cString(xml.GetAttribute(element, attribute));
}

int Int(cXMLFile& xml, XMLElement* element, const char16_t* attribute) {
  return xml.GetAttributeInt(element, attribute);
}

// Any value other than 0 counts as set, so 1, 2 and -1 all give true.
bool Flag(cXMLFile& xml, XMLElement* element, const char16_t* attribute) {
  return xml.GetAttributeInt(element, attribute) != 0;
}

// Makes an asset of one kind and reads its element into it.
template <class Kind, void (*kReader)(XMLElement*, cXMLFile&, Kind&, cString&)>
Asset* Create(cString& name, XMLElement* element, cXMLFile& xml) {
  // The smart pointer owns the asset until the last statement, so an exception from the reader or
  // from copying the name frees it instead of leaking it.
  std::unique_ptr<Kind> asset(new Kind());
  cString read;
  // The reader fills a local string, and the caller's name is assigned only after the reader has
  // returned. An exception in the reader therefore leaves the caller's name as it was.
  kReader(element, xml, *asset, read);
  name = read;
  return asset.release();
}

// A frame count over the bound refuses this declaration only; the file reads on.
Asset* CreateAnimation(cString& name, XMLElement* element, cXMLFile& xml) {
  // The count is checked before anything is built, so an oversized declaration never reaches Init.
  // The null result leaves the name untouched, and AddAssetFile simply moves on to the next
  // element.
  const int frames = Int(xml, element, u"frames");
  if (frames > AssetAnimation::kMaxFrameCount) {
    xDebugPrintf("Animation %s declares %d frames, more than %d; refused\n",
                 Text(xml, element, u"tag").ToUTF8().c_str(), frames,
                 int(AssetAnimation::kMaxFrameCount));
    return nullptr;
  }
  return Create<AssetAnimation, xReadAnimationElement>(name, element, xml);
}

// One row for each asset element: its name and the kind it makes.
struct AssetKindRow {
  // Compared character for character with the element's name, so the spelling and case here are
  // those the index files must use.
  const char16_t* element;
  Asset* (*create)(cString& name, XMLElement* element, cXMLFile& xml);
};

// A new kind of asset needs a row here as well as a reader; without the row its elements are
// passed over with a null result. The order of rows has no effect because the names are distinct.
// Animation is the one kind with a creation function of its own, as it has a bound to check first.
const AssetKindRow kAssetKinds[] = {
    {u"Animation", &CreateAnimation},
    {u"Bitmap", &Create<AssetBitmap, xReadBitmapElement>},
    {u"BitmapImage", &Create<AssetBitmapImage, xReadBitmapImageElement>},
    {u"Color", &Create<AssetColor, xReadColorElement>},
    {u"Cursor", &Create<AssetCursor, xReadCursorElement>},
    {u"Font", &Create<AssetFont, xReadFontElement>},
    {u"Sound", &Create<AssetSound, xReadSoundElement>},
    {u"SoundBank", &Create<AssetSoundBank, xReadSoundBankElement>},
    {u"SoundProject", &Create<AssetSoundProject, xReadSoundProjectElement>},
    {u"UserGraphic", &Create<AssetUserGraphic, xReadUserGraphicElement>},
    {u"UserSound", &Create<AssetUserSound, xReadUserSoundElement>},
};

}  // namespace

Asset* xCreateAssetFromElement(cString& name, XMLElement* element, cXMLFile& xml,
                               const char16_t* elementName) {
  // Must come before the view below is made: building a string view from a null pointer is
  // undefined.
  if (!element || !elementName) return nullptr;
  // The view makes the comparison look at the characters; comparing the two raw pointers would
  // only compare addresses.
  const std::u16string_view kind(elementName);
  for (const AssetKindRow& row : kAssetKinds) {
    if (kind == row.element) return row.create(name, element, xml);
  }
  return nullptr;
}

void xReadAssetGroupElement(cXMLFile& xml, XMLElement* element, AssetGroup& group) {
  group.SetName(Text(xml, element, u"tag"));
}

void xReadAnimationElement(XMLElement* element, cXMLFile& xml, AssetAnimation& asset,
                           cString& name) {
  // Init comes first with the declared frame count, and the frames are then filled in one by one
  // with SetFrame. The declared count and the number of Frame children are read separately and are
  // not compared here.
  name = Text(xml, element, u"tag");
  asset.Init(name, Int(xml, element, u"frames"));
  // The frames go to the asset in rising order of sequence, which it adds at once; a
  // stable sort keeps a later element of one sequence after the earlier, so it replaces
  // it as in document order.
  struct FrameElement {
    int sequence;
    int duration;
    cString image;
  };
  std::vector<FrameElement> frames;
  // The position of the walk is held by the file object, since the call for the next child takes
  // no element. Starting another walk over named children of the same file inside this loop would
  // disturb it.
  for (XMLElement* frame = xml.GetFirstChildNamed(element, u"Frame"); frame;
       frame = xml.GetNextChildNamed()) {
    // The frame's length is read from "duration" when that attribute is present, even if it is 0,
    // and from "time" otherwise. With duration 0 and time 50 the result is 0.
    const int sequence = Int(xml, frame, u"sequence");
    const int duration = xml.HasAttribute(frame, u"duration") ? Int(xml, frame, u"duration")
                                                              : Int(xml, frame, u"time");
    frames.push_back({sequence, duration, Text(xml, frame, u"image")});
  }
  const auto earlier = [](const FrameElement& a, const FrameElement& b) {
    return a.sequence < b.sequence;
  };
  // Frames usually need no sorting when already written in order, and the check then saves the
  // sort. Elements with sequences 2, 0, 2 come out as 0, 2, 2, with the two 2s still in document
  // order.
  if (!std::is_sorted(frames.begin(), frames.end(), earlier))
    std::stable_sort(frames.begin(), frames.end(), earlier);
  for (const FrameElement& frame : frames)
    asset.SetFrame(frame.sequence, frame.image, frame.duration);
}

void xReadBitmapElement(XMLElement* element, cXMLFile& xml, AssetBitmap& asset, cString& name) {
  name = Text(xml, element, u"tag");
  // The bitmap's file comes from the text inside the element, not from an attribute as in most
  // other readers.
  asset.Init(name, cString(xml.GetText(element)), Flag(xml, element, u"precache"));
}

void xReadBitmapImageElement(XMLElement* element, cXMLFile& xml, AssetBitmapImage& asset,
                             cString& name) {
  name = Text(xml, element, u"tag");
  const cString bitmap = Text(xml, element, u"bitmap");
  _xRECT rect;
  // The rectangle must be filled before the centres are worked out, because their defaults are
  // computed from its width and height.
  rect.h = int16_t(Int(xml, element, u"height"));
  rect.w = int16_t(Int(xml, element, u"width"));
  rect.y = int16_t(Int(xml, element, u"y"));
  rect.x = int16_t(Int(xml, element, u"x"));
  const bool autoMirror = Flag(xml, element, u"auto_mirror");
  // Each centre falls back on the middle of the rectangle on its own, so a file may give just one
  // of them. A width of 65 gives 32.5: the multiplication is done in floating point and keeps the
  // half pixel. An explicit 0 is kept as 0, which is why presence is tested and not the value.
  const float centreX = xml.HasAttribute(element, u"rotation_centre_x")
                            ? xml.GetAttributeFloat(element, u"rotation_centre_x")
                            : float(rect.w) * 0.5f;
  const float centreY = xml.HasAttribute(element, u"rotation_centre_y")
                            ? xml.GetAttributeFloat(element, u"rotation_centre_y")
                            : float(rect.h) * 0.5f;
  // A missing component counts as 255, so an image without colour attributes gets full white. The
  // mask keeps the low eight bits so that one component cannot spill into its neighbours: 256
  // becomes 0 and -1 becomes 255.
  auto component = [&](const char16_t* attribute) -> uint32_t {
    const int value = xml.HasAttribute(element, attribute) ? Int(xml, element, attribute) : 255;
    return uint32_t(value) & 0xFFu;
  };
  const uint32_t red = component(u"red");
  const uint32_t green = component(u"green");
  const uint32_t blue = component(u"blue");
  // Alpha is fixed at 255 in the top byte, followed by red, green and blue. Red 255, green 128 and
  // blue 0 give 0xFFFF8000.
  const uint32_t color = 0xFF000000u | (red << 16) | (green << 8) | blue;
  asset.Init(name, bitmap, rect, centreX, centreY, color, autoMirror);
}

void xReadColorElement(XMLElement* element, cXMLFile& xml, AssetColor& asset, cString& name) {
  // Unlike the tint of a bitmap image, the four components are passed on unmasked and unpacked,
  // and alpha is read from the file.
  name = Text(xml, element, u"tag");
  asset.Init(name, Int(xml, element, u"red"), Int(xml, element, u"green"),
             Int(xml, element, u"blue"), Int(xml, element, u"alpha"));
}

void xReadCursorElement(XMLElement* element, cXMLFile& xml, AssetCursor& asset, cString& name) {
  name = Text(xml, element, u"tag");
  asset.Init(name, Text(xml, element, u"image"), Int(xml, element, u"hotx"),
             Int(xml, element, u"hoty"));
}

void xReadFontElement(XMLElement* element, cXMLFile& xml, AssetFont& asset, cString& name) {
  name = Text(xml, element, u"tag");
  asset.Init(name, Int(xml, element, u"index"));
}

// Linear search through the keywords; an empty or unknown text falls out of the loop and is
// treated as an ordinary effect.
int32_t xSoundTypeFromText(const cString& text) {
  static const struct {
    const char16_t* text;
    int32_t code;
  } kTypes[] = {
      {u"atmosphere", AssetSound::SOUND_ATMOSPHERE},
      {u"voice", AssetSound::SOUND_VOICE},
      {u"systemvoice", AssetSound::SOUND_SYSTEM_VOICE},
      {u"interface", AssetSound::SOUND_INTERFACE},
      {u"environment", AssetSound::SOUND_ENVIRONMENT},
      {u"music", AssetSound::SOUND_MUSIC},
      {u"streamed_music", AssetSound::SOUND_STREAMED_MUSIC},
  };
  for (const auto& type : kTypes) {
    if (text == type.text) return type.code;
  }
  return AssetSound::SOUND_EFFECT;
}

int32_t xSoundCacheModeFromText(const cString& text) {
  if (text == u"notcached") return 1;
  if (text == u"cachelocked") return 2;
  return 0;
}

// Level 1 is the lowest. Clamping first keeps the index within 0 to 7: level 3 gives 80, level 0
// is raised to 1 and gives 0, and level 12 is lowered to 8 and gives 255. The steps are even only
// up to level 6.
int32_t xSoundPriorityValue(int32_t level) {
  static const int32_t kValues[8] = {0, 40, 80, 120, 160, 200, 250, 255};
  if (level < 1) level = 1;
  if (level > 8) level = 8;
  return kValues[level - 1];
}

void xReadSoundElement(XMLElement* element, cXMLFile& xml, AssetSound& asset, cString& name) {
  name = Text(xml, element, u"tag");
  cString file = Text(xml, element, u"file");
  // The "file" attribute wins; the element's text is used only when the attribute is empty or
  // absent.
  if (file.IsEmpty()) file = cString(xml.GetText(element));
  const bool precache = Flag(xml, element, u"precache");
  const cString type = Text(xml, element, u"type");
  const int priority = Int(xml, element, u"priority");
  const int fade = Int(xml, element, u"fade");
  const cString bankId = Text(xml, element, u"bankid");
  const cString cache = Text(xml, element, u"cache");
  // The keywords and the priority level are translated here, so the asset receives codes and a
  // value from 0 to 255 and never the file's wording.
  asset.Init(name, file, bankId, precache, xSoundTypeFromText(type), xSoundCacheModeFromText(cache),
             xSoundPriorityValue(priority), fade);
}

void xReadSoundBankElement(XMLElement* element, cXMLFile& xml, AssetSoundBank& asset,
                           cString& name) {
  name = Text(xml, element, u"tag");
  asset.Init(name, Text(xml, element, u"file"), Flag(xml, element, u"precache"),
             Flag(xml, element, u"stream"));
}

void xReadSoundProjectElement(XMLElement* element, cXMLFile& xml, AssetSoundProject& asset,
                              cString& name) {
  name = Text(xml, element, u"tag");
  asset.Init(name, Text(xml, element, u"file"), Flag(xml, element, u"precache"));
}

void xReadUserGraphicElement(XMLElement* element, cXMLFile& xml, AssetUserGraphic& asset,
                             cString& name) {
  name = Text(xml, element, u"tag");
  // Only the callback's tag and its number are stored at this point; no function is looked up
  // while reading.
  asset.Init(name, Text(xml, element, u"callback"), Int(xml, element, u"data"));
}

void xReadUserSoundElement(XMLElement* element, cXMLFile& xml, AssetUserSound& asset,
                           cString& name) {
  name = Text(xml, element, u"tag");
  asset.Init(name, Text(xml, element, u"callback"), Int(xml, element, u"data"));
}
