#include "render2d/AssetFont.h"

void AssetFont::Init(const cString& name, int32_t fontIndex) {
  Asset::Init(name, ASSET_FONT);
  m_fontIndex = fontIndex;
}
