#pragma once
// Asset: everything that data files and scripts name by a short tag (bitmaps, images cut
// from them, animations, colours, cursors, fonts, sounds, script-drawn graphics). Each
// asset is registered in the AssetSystem under the hash of its name; the kinds derive
// from Asset directly or through GraphicAsset (drawable) and AudioAsset (playable). The
// asset system owns every registered asset and deletes it through the virtual destructor.

#include <boost/function.hpp>
#include <cstdint>

#include "foundation/Rect.h"
#include "foundation/String.h"

class SpriteDrawInfo;

// The asset name hash: h = h * 65599 + c over the UTF-16 units, from 0, wrapping at 32
// bits, read as signed. No case folding; the empty name hashes to 0.
int32_t xHashAssetName(const cString& name);

// What a user function (a script's drawing or playing function) receives.
struct xUSERASSETCONTEXT {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  float rotation = 0.0f;
  float alpha = 0.0f;
  bool flag = false;
};

// A user function: called with the asset's data value and the context.
using UserAssetFunction = boost::function<void(int32_t, xUSERASSETCONTEXT*)>;

class Asset {
 public:
  // The kind codes; sound, sound bank and sound project share 7.
  enum eAssetType : int32_t {
    ASSET_NONE = 0,
    ASSET_ANIMATION = 1,
    ASSET_BITMAP = 2,
    ASSET_BITMAP_IMAGE = 3,
    ASSET_COLOR = 4,
    ASSET_CURSOR = 5,
    ASSET_FONT = 6,
    ASSET_SOUND = 7,
    ASSET_USER_GRAPHIC = 8,
    ASSET_USER_SOUND = 9,
  };

  // No name (tag -1), kind 0.
  Asset() = default;
  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // Sets the tag to the name's hash (-1 for the empty name), the kind and the name.
  void Init(const cString& name, int32_t type);

  // Brings the asset's data into memory / releases it.
  virtual void Load() {}
  virtual void Unload() {}
  virtual bool IsGraphic() const { return false; }
  virtual bool IsAudio() const { return false; }
  virtual bool IsKind5() const { return false; }
  virtual bool IsFont() const { return false; }
  virtual bool IsColor() const { return false; }
  virtual bool IsKind8() const { return false; }
  virtual bool IsUser() const { return false; }
  // Links the asset to the assets it names, once they are registered.
  virtual bool Resolve() { return true; }
  // Loads now when the asset is marked for precaching.
  virtual void Preload() {}

  int32_t GetTag() const { return m_tag; }
  int32_t GetType() const { return m_type; }
  const cString& GetName() const { return m_name; }

 private:
  int32_t m_tag = -1;
  int32_t m_type = ASSET_NONE;
  cString m_name;
};

// A drawable asset. Callers draw through Draw, never DoDraw.
class GraphicAsset : public Asset {
 public:
  bool IsGraphic() const override { return true; }
  // The asset's own rectangle in its image.
  virtual _xRECT GetRect() = 0;
  // Draws with a complete description (its source rectangle set).
  virtual int DoDraw(SpriteDrawInfo& info) = 0;

  // Nothing for a destination of width or height 0 or less (-1); a description without a
  // source rectangle is copied and given the asset's own rectangle. Answers DoDraw's
  // result: 0 when something was queued, -1 when nothing was.
  int Draw(const SpriteDrawInfo& info);
};

// A playable asset.
class AudioAsset : public Asset {
 public:
  bool IsAudio() const override { return true; }
  // Makes the sound ready to play.
  virtual int32_t Acquire() = 0;
  // Starts the sound: a channel, or -1 when nothing was started.
  virtual int32_t Play() = 0;
};

// Whether a file name from a data file stays inside the archive search path: not absolute,
// no drive letter, never climbing above the root with "..". The empty name passes.
bool xIsArchiveRelativeName(const cString& name);
