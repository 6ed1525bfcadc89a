#pragma once
// AssetFont: a font of the font system named by a tag. It owns the cFont handle of its
// font index, which text drawing reaches by the tag (xGetFontFromTag); loading the asset
// loads the font's face.

#include <memory>

#include "render2d/Asset.h"

class cFont;

class AssetFont : public Asset {
 public:
  AssetFont();
  ~AssetFont() override;

  // Stores the index and makes the handle for its low 16 bits.
  void Init(const cString& name, int32_t fontIndex);
  bool IsFont() const override { return true; }
  // Loads the face through the handle; success and failure report nothing.
  void Load() override;

  int32_t GetFontIndex() const { return m_fontIndex; }
  // Null until Init.
  cFont* GetFont() const { return m_font.get(); }

 private:
  int32_t m_fontIndex = 0;
  std::unique_ptr<cFont> m_font;
};

// The font handle of the font asset of that name; null when there is none.
cFont* xGetFontFromTag(const cString& name);

// The paging of a localised text in the font of a tag, as the menu scripts ask for it
// (text key, font tag, width, height[, page]): the number of pages, and one page's lines
// joined by line feeds. A tag without a font is reported.
int get_num_pages(const cString& textKey, const cString& fontTag, int width, int height);
cString get_page(const cString& textKey, const cString& fontTag, int width, int height, int page);
