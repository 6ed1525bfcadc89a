#pragma once
// SpriteDrawInfo: the description of one textured quad, as every 2D drawer (widget
// images, cursors, animations, views, text glyphs) hands it to the sprite batcher:
// which part of an image, where on the screen, rotated how, tinted how, mirrored how
// and under which stencil state. A plain value, copied freely.

#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"
#include "zorn/StencilState.h"

class SpriteDrawInfo {
 public:
  SpriteDrawInfo() = default;
  SpriteDrawInfo(const SpriteDrawInfo&) = default;
  SpriteDrawInfo& operator=(const SpriteDrawInfo&) = default;
  ~SpriteDrawInfo() = default;

  // The part of the image in image pixels; all four 0 means that no source is given.
  void SetSourceRectF(float x, float y, float w, float h) { m_source = FloatRect(x, y, w, h); }
  void SetSourceRect(const _xRECT& rect);
  const FloatRect& GetSourceRect() const { return m_source; }
  bool IsSourceRectEmpty() const {
    return m_source.x == 0.0f && m_source.y == 0.0f && m_source.width == 0.0f &&
           m_source.height == 0.0f;
  }

  // Where to draw, in virtual-screen pixels (y downwards) until the bitmap scales it to
  // the screen.
  void SetDestRectF(float x, float y, float w, float h) { m_dest = FloatRect(x, y, w, h); }
  void SetDestRect(const _xRECT& rect);
  const FloatRect& GetDestRect() const { return m_dest; }
  // Each value truncated toward zero.
  _xRECT GetDestRectShort() const;
  // True when the width or the height is 0 or less.
  bool IsDestRectEmpty() const { return m_dest.width <= 0.0f || m_dest.height <= 0.0f; }
  void ScaleDestRect(float sx, float sy) {
    m_dest.x *= sx;
    m_dest.width *= sx;
    m_dest.y *= sy;
    m_dest.height *= sy;
  }
  void OffsetDestRect(const orin::math::vector2f& offset) {
    m_dest.x += offset.x;
    m_dest.y += offset.y;
  }

  // Radians about the rotation centre, counter-clockwise on the screen; 0 is none.
  void SetRotation(float radians) { m_rotation = radians; }
  float GetRotation() const { return m_rotation; }
  // In image pixels from the source rectangle's top-left corner.
  void SetRotationCentre(float x, float y) { m_centre = {x, y}; }
  const orin::math::vector2f& GetRotationCentre() const { return m_centre; }

  // ARGB.
  void SetColor(uint32_t argb) { m_color = argb; }
  uint32_t GetColor() const { return m_color; }
  // Replaces the colour's top byte: alpha x 255, truncated toward zero, low 8 bits.
  void SetAlpha(float alpha);
  float GetAlpha() const { return float(m_color >> 24) / 255.0f; }

  // Carried with the quad; drawing does not depend on it.
  void SetLayer(int16_t layer) { m_layer = layer; }
  int16_t GetLayer() const { return m_layer; }
  // Mirrors the quad left-right.
  void SetFlags(bool flipHorizontal) { m_flipHorizontal = flipHorizontal; }
  bool GetFlipHorizontal() const { return m_flipHorizontal; }
  bool GetFlipVertical() const { return m_flipVertical; }
  // The left half of the source on the left half of the destination and its mirror image
  // on the right half.
  void SetAutoMirror(bool autoMirror) { m_autoMirror = autoMirror; }
  bool GetAutoMirror() const { return m_autoMirror; }
  // Non-zero: the quad always starts a new draw call.
  int32_t GetBatchBreak() const { return m_batchBreak; }
  // A bitmap's quad drawn smaller than its image keeps its edge texels whole (a box's
  // outline one texel thin), by whole pixels; true but for text, whose glyphs are sampled
  // as they fall.
  void SetKeepEdges(bool keep) { m_keepEdges = keep; }
  bool GetKeepEdges() const { return m_keepEdges; }

  void SetRenderState(const StencilState& state) { m_stencil = state; }
  const StencilState& GetRenderState() const { return m_stencil; }
  // The switched-off block a new description carries: operations Keep, compare Always,
  // masks and reference 0.
  static StencilState DefaultRenderState();

 private:
  FloatRect m_source;
  FloatRect m_dest;
  float m_rotation = 0.0f;
  orin::math::vector2f m_centre;
  uint32_t m_color = 0xFFFFFFFFu;
  int32_t m_batchBreak = 0;
  int16_t m_layer = -1;
  bool m_flipHorizontal = false;
  bool m_flipVertical = false;
  bool m_autoMirror = false;
  bool m_keepEdges = true;
  StencilState m_stencil = DefaultRenderState();
};

// Whether two stencil blocks differ in any of their seven words.
bool xStencilStatesDiffer(const StencilState& a, const StencilState& b);
