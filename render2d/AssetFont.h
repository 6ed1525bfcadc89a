#pragma once
// AssetFont: a font of the font system, named by a tag and holding the font's index.

#include "render2d/Asset.h"

class AssetFont : public Asset {
 public:
  void Init(const cString& name, int32_t fontIndex);
  bool IsFont() const override { return true; }

  int32_t GetFontIndex() const { return m_fontIndex; }

 private:
  int32_t m_fontIndex = 0;
};
