#pragma once
// The movements that follow a law of elapsed time: "Linear" (straight line at a constant
// speed), "Smooth" (straight line eased in and out), "Gravity" (straight line from rest
// under constant acceleration) and "Jitter" (random shaking for a while). Start and end
// points keep the low 16 bits of their attributes; elapsed times are unsigned 32-bit
// differences of the game clock.
#include <cstdint>

#include "foundation/Dice.h"
#include "game/GameObjectMovement.h"

class LinearMovement : public GameObjectMovement {
 public:
  LinearMovement();
  static const cString& TypeName();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void Start() override;
  bool Update(GameObject* object, std::uint32_t now) override;

 private:
  std::uint32_t m_startTime = 0;
  std::uint32_t m_duration = 0;
  std::uint32_t m_speed = 0;
  std::int16_t m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
};

class SmoothMovement : public GameObjectMovement {
 public:
  SmoothMovement();
  static const cString& TypeName();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void Start() override;
  bool Update(GameObject* object, std::uint32_t now) override;

  // c + delta * (1 - cos(pi * t / d)) / 2 in single precision; t past d is reported.
  static float Ease(std::uint32_t t, std::uint32_t d, float c, float delta);

 private:
  std::uint32_t m_startTime = 0;
  std::uint32_t m_duration = 0;
  std::int16_t m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
};

class GravityMovement : public GameObjectMovement {
 public:
  GravityMovement();
  static const cString& TypeName();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void Start() override;
  bool Update(GameObject* object, std::uint32_t now) override;

  // a * t^2 / 2,000,000 (world units after t ms at a units/s^2, the acceleration taken
  // as unsigned) in wide arithmetic, saturating instead of wrapping.
  static std::uint64_t Travelled(std::int32_t acceleration, std::uint32_t t);

 private:
  std::uint32_t m_startTime = 0;
  std::int32_t m_acceleration = 0;
  std::int16_t m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
  int m_endXIndex = -1, m_endYIndex = -1;
  std::int32_t m_duration = 0;
};

class JitterMovement : public GameObjectMovement {
 public:
  JitterMovement();
  static const cString& TypeName();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void Start() override;
  bool Update(GameObject* object, std::uint32_t now) override;

 private:
  std::int16_t m_baseX = 0, m_baseY = 0;
  float m_strength = 0.0f;
  float m_duration = 0.0f;
  std::uint32_t m_startTime = 0;
  std::int32_t m_offsetX = 0, m_offsetY = 0;
  cDice m_dice;
};
