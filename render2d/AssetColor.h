#pragma once
// AssetColor: a named colour, read through its fields: the four components as given (no
// clamping) and as fractions of 255.

#include "render2d/Asset.h"

class AssetColor : public Asset {
 public:
  void Init(const cString& name, int32_t red, int32_t green, int32_t blue, int32_t alpha);
  bool IsColor() const override { return true; }

  int32_t GetRed() const { return m_red; }
  int32_t GetGreen() const { return m_green; }
  int32_t GetBlue() const { return m_blue; }
  int32_t GetAlpha() const { return m_alpha; }
  float GetRedF() const { return m_redF; }
  float GetGreenF() const { return m_greenF; }
  float GetBlueF() const { return m_blueF; }
  float GetAlphaF() const { return m_alphaF; }

 private:
  int32_t m_red = 0;
  int32_t m_green = 0;
  int32_t m_blue = 0;
  int32_t m_alpha = 255;
  float m_redF = 0.0f;
  float m_greenF = 0.0f;
  float m_blueF = 0.0f;
  float m_alphaF = 1.0f;
};
