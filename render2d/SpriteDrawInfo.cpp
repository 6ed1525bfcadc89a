#include "render2d/SpriteDrawInfo.h"

void SpriteDrawInfo::SetSourceRect(const _xRECT& rect) {
  m_source = FloatRect(rect.x, rect.y, rect.w, rect.h);
}

void SpriteDrawInfo::SetDestRect(const _xRECT& rect) {
  m_dest = FloatRect(rect.x, rect.y, rect.w, rect.h);
}

_xRECT SpriteDrawInfo::GetDestRectShort() const {
  _xRECT rect;
  rect.x = static_cast<int16_t>(static_cast<int32_t>(m_dest.x));
  rect.y = static_cast<int16_t>(static_cast<int32_t>(m_dest.y));
  rect.w = static_cast<int16_t>(static_cast<int32_t>(m_dest.width));
  rect.h = static_cast<int16_t>(static_cast<int32_t>(m_dest.height));
  return rect;
}

void SpriteDrawInfo::SetAlpha(float alpha) {
  // Truncated toward zero; an alpha outside 0..1 wraps to its low 8 bits rather than
  // reaching an out-of-range conversion.
  const float scaled = alpha * 255.0f;
  const int64_t value = scaled > -1e9f && scaled < 1e9f ? int64_t(scaled) : 0;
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
