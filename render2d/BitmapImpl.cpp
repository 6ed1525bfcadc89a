/*
 * Ties a file name to the shared bitmap cache and turns draws into sprites for the batcher.
 * Loading and unloading act on the cache by name, and no texture is kept here, so a draw by handle
 * looks the entry up anew. The loaded flag decides whether Unload removes the image and whether
 * the destructor drops one loaded ahead.
 */
#include "render2d/BitmapImpl.h"

#include "foundation/Debug.h"
#include "render2d/OrinSprite.h"
#include "zorn/PlatformFacts.h"

BitmapImpl::~BitmapImpl() {
  // The cache may already be gone when a handle is destroyed, so HasInstance is asked before
  // GetInstance.
  if (m_file.IsEmpty() || !BitmapCache::HasInstance()) return;
  BitmapCache* cache = BitmapCache::GetInstance();
  cache->forget_failure(m_file);
  // Loaded ahead and never drawn through this handle: no draw of it comes now.
  if (m_loaded) cache->drop_ahead(m_file);
}

void BitmapImpl::SetFile(const cString& name, bool loadNow) {
  m_file = name;
  if (loadNow) Load();
}

void BitmapImpl::Load() {
  if (m_file.IsEmpty()) return;
  xDebugPrintf("Loading %s\n", m_file.ToUTF8().c_str());
  BitmapCache::GetInstance()->load_ahead(m_file);
  m_loaded = true;
}

void BitmapImpl::Unload() {
  if (!m_file.IsEmpty()) {
    if (m_loaded)
      BitmapCache::GetInstance()->remove(m_file);
    else
      BitmapCache::GetInstance()->forget_failure(m_file);
  }
  m_loaded = false;
}

int16_t BitmapImpl::GetWidth() const {
  return BitmapCache::GetInstance()->find_loaded(m_file).width;
}

int16_t BitmapImpl::GetHeight() const {
  return BitmapCache::GetInstance()->find_loaded(m_file).height;
}

BitmapEntry BitmapImpl::Lookup() const { return BitmapCache::GetInstance()->load(m_file); }

void BitmapImpl::Draw(const SpriteDrawInfo& info) { Draw(Lookup(), info); }

void BitmapImpl::Draw(const BitmapEntry& entry, const SpriteDrawInfo& info) {
  if (!entry.texture) return;
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const double virtualWidth = facts->GetVirtualWidth();
  const double virtualHeight = facts->GetVirtualHeight();
  // A screen 1920 pixels wide over a virtual width of 1280 gives 1.5; a virtual size of 0 gives 1
  // instead of a division by zero.
  const float scaleX = virtualWidth != 0 ? float(double(facts->GetWidth()) / virtualWidth) : 1.0f;
  const float scaleY =
      virtualHeight != 0 ? float(double(facts->GetHeight()) / virtualHeight) : 1.0f;
  xGetSpriteBatcher()->AddBitmapSprite(entry.texture.get(), info, entry.width, entry.height, scaleX,
                                       scaleY);
}
