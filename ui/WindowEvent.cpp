/*
 * Fills the record that carries a widget's event, and packs four small signed numbers into one
 * 32-bit id and reads them back.
 */
#include "ui/WindowEvent.h"

#include <cstdlib>

void cWindowEvent::Init(int32_t type, cWindow* source, int32_t id, int32_t value, int32_t x,
                        int32_t y, int32_t localX, int32_t localY, int32_t extra) {
  m_type = static_cast<int16_t>(type);
  m_source = source;
  m_id = id;
  m_value = value;
  m_x = static_cast<int16_t>(x);
  m_y = static_cast<int16_t>(y);
  m_localX = static_cast<int16_t>(localX);
  m_localY = static_cast<int16_t>(localY);
  m_extra = extra;
  m_text = nullptr;
}

namespace {

uint32_t PackByte(int32_t value) {
  // The magnitude in 64 bits, so that the most negative value has one too.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
  // For example, -5 packs as 0x85, while -300 is cut to 0xFF and so unpacks as -127.
  const uint32_t low = static_cast<uint32_t>(magnitude > 127 ? 127 : magnitude);
  return value < 0 ? (low | 0x80u) : low;
}

}  // namespace

int32_t xPackGamepadValues(int32_t first, int32_t second, int32_t third, int32_t fourth) {
  const uint32_t packed =
      PackByte(first) | PackByte(second) << 8 | PackByte(third) << 16 | PackByte(fourth) << 24;
  return static_cast<int32_t>(packed);
}

int32_t xUnpackGamepadValue(int32_t packed, int index) {
  // Any other index would shift by a negative count or by 32 bits and more, which C++ leaves
  // undefined.
  if (index < 0 || index > 3) return 0;
  const uint32_t byte = (static_cast<uint32_t>(packed) >> (8 * index)) & 0xFFu;
  return (byte & 0x80u) ? -static_cast<int32_t>(byte & 0x7Fu) : static_cast<int32_t>(byte);
}
