/*
 * Places an object from the time elapsed since Start rather than by adding up steps, so uneven
 * updates don't change the path of the three straight-line movements. Start copies attributes into
 * members and notes the clock; Update subtracts that time from the one it is given, sets the
 * position and returns false when finished. The straight-line kinds finish by setting the exact
 * end point, while the shaking kind takes its last offset off again. Start must run before Update,
 * since durations and start times are set there.
 */
#include "world/TimedMovements.h"

#include <cmath>
#include <limits>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/GameObject.h"
#include "world/MovementAttributes.h"

using movement::AddIntAttribute;
using movement::ReadInt;
using movement::WriteInt;

namespace {

// Milliseconds. Update subtracts this from its own time argument, so both must come from the same
// clock.
std::uint32_t Now() { return std::uint32_t(xGetGameClock().GetTime()); }

// The straight-line distance between two 16-bit points, from 16-bit differences.
float Distance16(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
  // The cast cuts each difference to 16 bits: -20000 to 20000 gives -25536, not 40000. The length
  // is true only for points at most 32767 apart on each axis.
  const double dx = std::int16_t(x1 - x0);
  const double dy = std::int16_t(y1 - y0);
  return float(std::sqrt(dx * dx + dy * dy));
}

std::uint32_t UnsignedDuration(float duration) {
  return checked::FloatToInteger<std::uint32_t>(duration);
}

}  // namespace

// ---------------------------------------------------------------------------
// Linear

LinearMovement::LinearMovement() : GameObjectMovement(TypeName()) {}

const cString& LinearMovement::TypeName() {
  static const cString name("Linear");
  return name;
}

AttributeDescriptionListPtr LinearMovement::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    for (const char* name : {"StartTime", "Duration", "Speed", "StartX", "StartY", "EndX", "EndY"})
      AddIntAttribute(*l, name);
    return l;
  }();
  return list;
}

void LinearMovement::Start() {
  m_startTime = Now();
  // An output: the start time comes from the clock, whatever the attribute held.
  WriteInt(*this, "StartTime", std::int32_t(m_startTime));
  const std::int32_t duration = ReadInt(*this, "Duration");
  // A negative duration counts as 0 (the speed may then give one).
  m_duration = duration < 0 ? 0u : std::uint32_t(duration);
  m_speed = std::uint32_t(ReadInt(*this, "Speed"));
  m_startX = std::int16_t(ReadInt(*this, "StartX"));
  m_startY = std::int16_t(ReadInt(*this, "StartY"));
  m_endX = std::int16_t(ReadInt(*this, "EndX"));
  m_endY = std::int16_t(ReadInt(*this, "EndY"));
  // A positive duration wins over the speed. With neither, the duration stays 0 and the first
  // Update jumps to the end.
  if (m_duration == 0 && m_speed != 0) {
    const float distance = Distance16(m_startX, m_startY, m_endX, m_endY);
    // Units over units per second, in milliseconds: 500 units at speed 200 take 2500.
    m_duration = UnsignedDuration(float(double(distance) * 1000.0 / double(m_speed)));
  }
}

bool LinearMovement::Update(GameObject* object, std::uint32_t now) {
  // A time before the start wraps to a huge value and so normally ends the movement at once.
  const std::uint32_t t = now - m_startTime;
  // The strict comparison also keeps a zero duration away from the division.
  if (t < m_duration) {
    const float f = float(t) / float(m_duration);
    // The 16-bit values are subtracted as int, so the difference can't wrap. From 100 to 300 over
    // 2000 ms, t = 500 gives 150.
    const float x = float(m_startX + double(m_endX - m_startX) * f);
    const float y = float(m_startY + double(m_endY - m_startY) * f);
    object->SetPos(x, y);
    return true;
  }
  object->SetPos(m_endX, m_endY);
  return false;
}

// ---------------------------------------------------------------------------
// Smooth

SmoothMovement::SmoothMovement() : GameObjectMovement(TypeName()) {}

const cString& SmoothMovement::TypeName() {
  static const cString name("Smooth");
  return name;
}

AttributeDescriptionListPtr SmoothMovement::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    for (const char* name : {"StartTime", "Duration", "StartX", "StartY", "EndX", "EndY"})
      AddIntAttribute(*l, name);
    return l;
  }();
  return list;
}

// There is no speed to derive a duration from: zero or less means a jump to the end on the first
// Update.
void SmoothMovement::Start() {
  m_startTime = Now();
  WriteInt(*this, "StartTime", std::int32_t(m_startTime));
  const std::int32_t duration = ReadInt(*this, "Duration");
  m_duration = duration < 0 ? 0u : std::uint32_t(duration);
  m_startX = std::int16_t(ReadInt(*this, "StartX"));
  m_startY = std::int16_t(ReadInt(*this, "StartY"));
  m_endX = std::int16_t(ReadInt(*this, "EndX"));
  m_endY = std::int16_t(ReadInt(*this, "EndY"));
}

// The angle runs from -pi/2 to pi/2, so the sine plus 1 climbs from 0 to 2 and is flat at both
// ends. With c = 100, delta = 200 and a quarter of the time gone, the result is about 129.3,
// against 150 on a linear path. d must not be 0.
float SmoothMovement::Ease(std::uint32_t t, std::uint32_t d, float c, float delta) {
  if (t > d) xAssertFailed("t<=d", "");
  const float pi = 3.14159274f;
  const float halfPi = 1.57079637f;
  const float p = float(t) / float(d);
  const float angle = float(double(p) * double(pi) - double(halfPi));
  const float s = float(std::sin(double(angle)));
  return float(double(c) + double(float(double(delta) * double(float(double(s) + 1.0)))) * 0.5);
}

bool SmoothMovement::Update(GameObject* object, std::uint32_t now) {
  const std::uint32_t t = now - m_startTime;
  // Gives Ease what it needs: t below d, and d above 0.
  if (t < m_duration) {
    const float x = Ease(t, m_duration, m_startX, float(m_endX - m_startX));
    const float y = Ease(t, m_duration, m_startY, float(m_endY - m_startY));
    object->SetPos(x, y);
    return true;
  }
  object->SetPos(m_endX, m_endY);
  return false;
}

// ---------------------------------------------------------------------------
// Gravity

GravityMovement::GravityMovement() : GameObjectMovement(TypeName()) {}

const cString& GravityMovement::TypeName() {
  static const cString name("Gravity");
  return name;
}

AttributeDescriptionListPtr GravityMovement::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    // "Duration" is a result here: Start writes it and Update doesn't read it.
    for (const char* name : {"StartTime", "Accel", "StartX", "StartY", "EndX", "EndY", "Duration"})
      AddIntAttribute(*l, name);
    return l;
  }();
  return list;
}

void GravityMovement::Start() {
  m_startTime = Now();
  WriteInt(*this, "StartTime", std::int32_t(m_startTime));
  m_acceleration = ReadInt(*this, "Accel");
  m_startX = std::int16_t(ReadInt(*this, "StartX"));
  m_startY = std::int16_t(ReadInt(*this, "StartY"));
  // Kept because Update reads the end point again each time.
  m_endXIndex = GetAttributeIndex(cString("EndX"));
  m_endYIndex = GetAttributeIndex(cString("EndY"));
  m_endX = std::int16_t(ReadInt(*this, m_endXIndex));
  m_endY = std::int16_t(ReadInt(*this, m_endYIndex));
  m_duration = 0;
  // Without acceleration Travelled stays 0, so the object rests at its start, and Update returns
  // true unless the end point is there too.
  if (m_acceleration != 0) {
    const double distance = Distance16(m_startX, m_startY, m_endX, m_endY);
    const double accel = double(std::uint32_t(m_acceleration));
    // Solves d = a * t^2 / 2 for t: 200 units at 100 units/s^2 take 2 s, stored as 2000. Travelled
    // gives 200 for that time.
    m_duration = movement::TruncToInt(1000.0 * std::sqrt(2.0 * distance / accel));
  }
  WriteInt(*this, "Duration", m_duration);
}

std::uint64_t GravityMovement::Travelled(std::int32_t acceleration, std::uint32_t t) {
  // The 32-bit product wraps after 6.5 s at 100 units/s^2 and the fall would jump
  // back; 128 bits hold a * t^2 for every 32-bit a and t.
  const unsigned __int128 product =
      (unsigned __int128)std::uint32_t(acceleration) * t * (unsigned __int128)t;
  // One million turns ms^2 into s^2, the 2 is from the formula. Whole units only: at 100 units/s^2
  // the result is 0 after 100 ms and 1 after 150 ms.
  const unsigned __int128 travelled = product / 2000000u;
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  // Needed because the largest inputs give nearly 2^96 / 2,000,000, still past 64 bits.
  return travelled > most ? most : std::uint64_t(travelled);
}

bool GravityMovement::Update(GameObject* object, std::uint32_t now) {
  // The end can be moved during the fall; the published duration keeps its value from Start.
  m_endX = std::int16_t(ReadInt(*this, m_endXIndex));
  m_endY = std::int16_t(ReadInt(*this, m_endYIndex));
  const std::uint32_t t = now - m_startTime;
  const double travelled = double(Travelled(m_acceleration, t));
  // The double factor comes first, so squaring a difference of up to 65535 can't overflow int.
  const float distance = float(std::sqrt(double(m_endX - m_startX) * (m_endX - m_startX) +
                                         double(m_endY - m_startY) * (m_endY - m_startY)));
  // Also catches a distance of 0 before the division below.
  if (travelled >= distance) {
    object->SetPos(m_endX, m_endY);
    return false;
  }
  const float part = float(travelled / distance);
  object->SetPos(float(m_startX + double(m_endX - m_startX) * part),
                 float(m_startY + double(m_endY - m_startY) * part));
  return true;
}

// ---------------------------------------------------------------------------
// Jitter

JitterMovement::JitterMovement() : GameObjectMovement(TypeName()) {}

const cString& JitterMovement::TypeName() {
  static const cString name("Jitter");
  return name;
}

AttributeDescriptionListPtr JitterMovement::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    // No "StartTime" here: Start keeps it only in the member.
    for (const char* name : {"BaseX", "BaseY", "Duration", "Strength"}) AddIntAttribute(*l, name);
    return l;
  }();
  return list;
}

void JitterMovement::Start() {
  m_dice.Seed();
  m_startTime = Now();
  m_baseX = std::int16_t(ReadInt(*this, "BaseX"));
  m_baseY = std::int16_t(ReadInt(*this, "BaseY"));
  // A shake is a distance: held within the positions the engine computes with, so that
  // the base plus the largest shake still fits.
  const std::int32_t strength = ReadInt(*this, "Strength");
  const std::int32_t held = checked::ClampToCoordinate(strength);
  if (held != strength) xDebugPrintf("Jitter: strength %d held at %d\n", int(strength), int(held));
  m_strength = float(held);
  // Zero or less ends the shake on the first Update.
  m_duration = float(ReadInt(*this, "Duration"));
  // Nothing has been added to the position yet, so the first Update must subtract nothing.
  m_offsetX = m_offsetY = 0;
}

bool JitterMovement::Update(GameObject* object, std::uint32_t now) {
  const float elapsed = float(now - m_startTime);
  if (elapsed < m_duration) {
    // Takes the last offset off the current position, so moves made by others meanwhile are kept.
    // Shaken from 100 to 103 and then moved by 10, the object is at 113 and its base becomes 110.
    m_baseX = std::int16_t(movement::TruncToInt(double(object->GetX()) - m_offsetX));
    m_baseY = std::int16_t(movement::TruncToInt(double(object->GetY()) - m_offsetY));
    // Centres the random fraction on 0: 0.75 with strength 10 gives an offset of 5, 0.25 gives -5.
    m_offsetX = movement::TruncToInt((double(m_dice.Fraction()) - 0.5) * 2.0 * m_strength);
    m_offsetY = movement::TruncToInt((double(m_dice.Fraction()) - 0.5) * 2.0 * m_strength);
    object->SetPos(float(m_baseX + m_offsetX), float(m_baseY + m_offsetY));
    return true;
  }
  // Removes the last offset without cutting to whole units. The offsets aren't cleared, so another
  // Update without a new Start would subtract them again.
  object->SetPos(float(double(object->GetX()) - m_offsetX),
                 float(double(object->GetY()) - m_offsetY));
  return false;
}
