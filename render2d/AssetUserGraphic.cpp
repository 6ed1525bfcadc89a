/*
 * Binds a user asset to the function that AssetSystem holds for its callback tag, and calls that
 * function to draw. Init and Resolve fetch the function through Bind; DoDraw takes a copy through
 * Bound, which tries the binding once more when it is empty. The mutex covers only the bound
 * function, not the tag or the data.
 */
#include "render2d/AssetUserGraphic.h"

#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"

void UserAssetBinding::Init(const cString& callbackTag, int32_t data) {
  m_callbackTag = callbackTag;
  m_data = data;
  Bind();
}

void UserAssetBinding::Bind() {
  UserAssetFunction function = AssetSystem::GetInstance()->GetUserFunction(m_callbackTag);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The lock is declared after the local function and so is released first: the replaced function
  // is destroyed outside the mutex.
  m_function.swap(function);
}

bool UserAssetBinding::IsBound() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_function.empty();
}

UserAssetFunction UserAssetBinding::GetFunction() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_function;
}

UserAssetFunction UserAssetBinding::Bound() {
  UserAssetFunction function = GetFunction();
  if (function.empty()) {
    Bind();
    function = GetFunction();
  }
  return function;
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
  const UserAssetFunction function = m_binding.Bound();
  if (function.empty()) return -1;
  const _xRECT dest = info.GetDestRectShort();
  xUSERASSETCONTEXT context;
  context.x = dest.x;
  context.y = dest.y;
  context.width = dest.w;
  context.height = dest.h;
  context.rotation = info.GetRotation();
  context.alpha = info.GetAlpha();
  function(m_binding.GetData(), &context);
  return 0;
}
