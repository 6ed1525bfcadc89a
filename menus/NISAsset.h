#pragma once
// The assets of a scripted scene (images, sounds and text boxes) and the states the
// scene evaluates for them each frame. Each asset embeds an event record with its initial
// values. Assets are values: a copy of a text box carries its layout cache.

#include <cstdint>

#include "foundation/Rect.h"
#include "foundation/String.h"
#include "menus/NISEvent.h"

struct NISAssetBase {
  virtual ~NISAssetBase() = default;
  // The embedded record of the asset's initial values.
  virtual const NISEventBase& GetState() const = 0;
  virtual NISEventBase& GetState() = 0;

  int index = 0;
  cString tag;
  cString asset;
};

struct NISAssetSound : NISAssetBase {
  const NISEventBase& GetState() const override { return state; }
  NISEventBase& GetState() override { return state; }
  NISEventSound state;
};

struct NISAssetImage : NISAssetBase {
  const NISEventBase& GetState() const override { return state; }
  NISEventBase& GetState() override { return state; }
  NISEventImage state;
};

inline _xRECT NISNoRect() {
  _xRECT rect;
  rect.x = rect.y = rect.w = rect.h = -1;
  return rect;
}

struct NISAssetTextbox : NISAssetBase {
  const NISEventBase& GetState() const override { return state; }
  NISEventBase& GetState() override { return state; }

  cString boxGraphic;
  _xRECT textRect = NISNoRect();
  cString caretGraphic;
  float originX = 0.5f;
  float originY = 0.5f;
  int16_t caretX = 0;
  int16_t caretY = 0;
  cString font;
  NISEventText state;
  // What the last layout fixed.
  int layoutBoxWidth = 0;
  int layoutBoxHeight = 0;
  _xRECT layoutTextRect = NISNoRect();
  int layoutX = 0;
  int layoutY = 0;
};

// The evaluated pose of an image.
struct NISImageState {
  cString assetName;
  int x = 0;
  int y = 0;
  float scale = 1.0f;
  float rotation = 0.0f;
  float alpha = 1.0f;
  bool flip = false;
};

// The evaluated state of a text box.
struct NISTextState {
  cString text;
  cString visibleText;
  int x = 0;
  int y = 0;
  int msPerChar = 0;
  int typingLength = 0;
  float alpha = 1.0f;
  bool flip = false;
  cString boxGraphic;
  _xRECT textRect = NISNoRect();
  float originX = 0.5f;
  float originY = 0.5f;
  cString font;
};
