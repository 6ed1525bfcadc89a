/*
 * Gives fonts a name: Init makes the cFont handle, Load passes on to it, and the free functions
 * turn a tag into that handle, or null, for the paging calls.
 */
#include "render2d/AssetFont.h"

#include "render2d/AssetSystem.h"
#include "render2d/Font.h"

// Defined here because the unique_ptr needs the complete cFont to destroy it.
AssetFont::AssetFont() = default;
AssetFont::~AssetFont() = default;

void AssetFont::Init(const cString& name, int32_t fontIndex) {
  Asset::Init(name, ASSET_FONT);
  m_fontIndex = fontIndex;
  // The cast keeps the low 16 bits: 65537 makes the handle for font 1, while GetFontIndex still
  // returns 65537.
  m_font.reset(new cFont(int16_t(fontIndex)));
}

void AssetFont::Load() {
  if (m_font) m_font->Load();
}

cFont* xGetFontFromTag(const cString& name) {
  AssetFont* asset = AssetSystem::GetInstance()->GetAsset<AssetFont>(name);
  return asset ? asset->GetFont() : nullptr;
}

int get_num_pages(const cString& textKey, const cString& fontTag, int width, int height) {
  return xGetNumPages(textKey, xGetFontFromTag(fontTag), width, height);
}

cString get_page(const cString& textKey, const cString& fontTag, int width, int height, int page) {
  return xGetPage(textKey, xGetFontFromTag(fontTag), width, height, page);
}
