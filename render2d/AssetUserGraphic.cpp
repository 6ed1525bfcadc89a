#include "render2d/AssetUserGraphic.h"

#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"

void UserAssetBinding::Init(const cString& callbackTag, int32_t data) {
  m_callbackTag = callbackTag;
  m_data = data;
  Bind();
}

void UserAssetBinding::Bind() {
  m_function = AssetSystem::GetInstance()->GetUserFunction(m_callbackTag);
}

void AssetUserGraphic::Init(const cString& name, const cString& callbackTag, int32_t data) {
  Asset::Init(name, ASSET_USER_GRAPHIC);
  m_binding.Init(callbackTag, data);
}

bool AssetUserGraphic::Resolve() {
  m_binding.Bind();
  return true;
}

int AssetUserGraphic::DoDraw(SpriteDrawInfo& info) {
  // The function may draw this graphic again, directly or through what it draws.
  const AssetDrawDepth depth;
  if (!depth.Allowed(*this)) return -1;
  if (!m_binding.IsBound()) m_binding.Bind();
  if (!m_binding.IsBound()) return -1;
  const _xRECT dest = info.GetDestRectShort();
  xUSERASSETCONTEXT context;
  context.x = dest.x;
  context.y = dest.y;
  context.width = dest.w;
  context.height = dest.h;
  context.rotation = info.GetRotation();
  context.alpha = info.GetAlpha();
  // A copy: the function may register another function for this tag while it runs.
  UserAssetFunction function = m_binding.GetFunction();
  function(m_binding.GetData(), &context);
  return 0;
}
