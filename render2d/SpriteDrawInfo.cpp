#include "render2d/SpriteDrawInfo.h"

#include "foundation/CheckedMath.h"

void SpriteDrawInfo::SetSourceRect(const _xRECT& rect) {
  m_source = FloatRect(rect.x, rect.y, rect.w, rect.h);
}

void SpriteDrawInfo::SetDestRect(const _xRECT& rect) {
  m_dest = FloatRect(rect.x, rect.y, rect.w, rect.h);
}

_xRECT SpriteDrawInfo::GetDestRectShort() const {
  // Cut toward zero and held to 16 bits (NaN as 0): the float rectangle is unbounded.
  _xRECT rect;
  rect.x = checked::FloatToInt16(m_dest.x);
  rect.y = checked::FloatToInt16(m_dest.y);
  rect.w = checked::FloatToInt16(m_dest.width);
  rect.h = checked::FloatToInt16(m_dest.height);
  return rect;
}

void SpriteDrawInfo::SetAlpha(float alpha) {
  // Truncated toward zero; an alpha outside 0..1 wraps to its low 8 bits rather than
  // reaching an out-of-range conversion.
  const float scaled = alpha * 255.0f;
  const int64_t value = scaled > -1e9f && scaled < 1e9f ? checked::FloatToInt64(scaled) : 0;
  m_color = (m_color & 0x00FFFFFFu) | (uint32_t(value & 0xFF) << 24);
}

StencilState SpriteDrawInfo::DefaultRenderState() {
  StencilState state;
  state.readMask = 0;
  return state;
}

bool xStencilStatesDiffer(const StencilState& a, const StencilState& b) {
  return a.failOp != b.failOp || a.depthFailOp != b.depthFailOp || a.passOp != b.passOp ||
         a.writeMask != b.writeMask || a.compareFunc != b.compareFunc || a.readMask != b.readMask ||
         a.refValue != b.refValue;
}
