#include "game/ClassID.h"

#include <cstring>

#include "foundation/Debug.h"

ClassID::ClassID(const char* s) : m_value(0) {
  // Only the characters that are there are read: a shorter text leaves the
  // upper bytes zero, a longer one contributes its first four.
  if (!s) s = "";
  const std::size_t length = std::strlen(s);
  ASSERT(4 == strlen(s), "ClassID is not a 4CC");
  for (std::size_t i = 0; i < length && i < 4; ++i)
    m_value |= std::uint32_t(static_cast<unsigned char>(s[i])) << (8 * i);
}

ClassID::ClassID(const cString& s) : m_value(0) {
  const int length = s.GetLength();
  ASSERT(s.GetLength() == 4, "ClassID is not a 4CC");
  const char16_t* units = s.GetString();
  for (int i = 0; i < length && i < 4; ++i) m_value |= (std::uint32_t(units[i]) & 0xFFu) << (8 * i);
}

cString ClassID::ToString() const {
  char text[5] = {};
  for (int i = 0; i < 4; ++i) {
    text[i] = static_cast<char>((m_value >> (8 * i)) & 0xFFu);
    if (text[i] == 0) break;
  }
  // Each byte is one character from 0 to 255, not a UTF-8 unit.
  cString result;
  for (int i = 0; i < 4 && text[i] != 0; ++i)
    result += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  return result;
}
