/*
 * Keeps each colour component both as the given integer and as a fraction of 255, so 51 also reads
 * as 0.2.
 */
#include "render2d/AssetColor.h"

void AssetColor::Init(const cString& name, int32_t red, int32_t green, int32_t blue,
                      int32_t alpha) {
  Asset::Init(name, ASSET_COLOR);
  m_red = red;
  m_green = green;
  m_blue = blue;
  m_alpha = alpha;
  m_redF = float(red) / 255.0f;
  m_greenF = float(green) / 255.0f;
  m_blueF = float(blue) / 255.0f;
  m_alphaF = float(alpha) / 255.0f;
}
