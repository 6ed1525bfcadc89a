#pragma once
// The attribute habits shared by the movement kinds: every attribute is a 32-bit
// integer with default 0, not serialised; values are read and written by index.
#include <boost/variant/get.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/CheckedMath.h"
#include "foundation/String.h"
#include "game/AttributeDescriptionList.h"
#include "game/AttributeHolder.h"

namespace movement {

inline void AddIntAttribute(AttributeDescriptionList& list, const char* name) {
  list.AddAttributeDescription(cString(name), AttributeValue(std::int32_t(0)),
                               eReplicationSource(0), false, 32, 0);
}

// The integer at the index; 0 when the index holds none.
inline std::int32_t ReadInt(const AttributeHolder& holder, int index) {
  const std::int32_t* value = holder.GetIntByIndex(index);
  return value ? *value : 0;
}

inline std::int32_t ReadInt(const AttributeHolder& holder, const char* name) {
  return ReadInt(holder, holder.GetAttributeIndex(cString(name)));
}

inline void WriteInt(AttributeHolder& holder, int index, std::int32_t value) {
  holder.SetAttributeByIndex(index, AttributeValue(value));
}

inline void WriteInt(AttributeHolder& holder, const char* name, std::int32_t value) {
  holder.SetAttribute(cString(name), AttributeValue(value));
}

// Truncation toward zero into 32 bits; NaN gives 0 and values past the range the
// nearest end, where a plain conversion would be undefined.
inline std::int32_t TruncToInt(double value) { return checked::FloatToInt32(value); }

}  // namespace movement
