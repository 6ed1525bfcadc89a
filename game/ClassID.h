#pragma once
// ClassID: the four-character code naming a class of game object.

#include <cstdint>

#include "foundation/String.h"

// A class of game object named by a four-character code packed into one
// 32-bit word: character i sits in byte i, so the first character is the
// lowest byte ("FFXT" is 0x54584646). The game-object manager constructs
// objects by it, save games store it before each object and scripts pass it
// as a number or a four-character string.
class ClassID {
 public:
  ClassID() : m_value(0) {}
  ClassID(const char* s);
  ClassID(const cString& s);

  // The four characters, lowest byte first; a zero byte ends the text.
  cString ToString() const;

  std::uint32_t GetValue() const { return m_value; }
  void SetValue(std::uint32_t value) { m_value = value; }

  bool operator==(const ClassID& other) const { return m_value == other.m_value; }
  bool operator!=(const ClassID& other) const { return m_value != other.m_value; }
  // Unsigned order of the packed value, so the last character weighs most.
  bool operator<(const ClassID& other) const { return m_value < other.m_value; }

 private:
  std::uint32_t m_value;
};
