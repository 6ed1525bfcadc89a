/*
 * Resolves an asset name to a bitmap file, hands that image to the Direct3D device as its cursor,
 * and converts pointer positions between client pixels and virtual-screen units. Cursor guards
 * most calls with the active switch and forwards them to CursorImpl, which holds the state. There,
 * m_shown is what the game wants, while m_deviceCursorSet records that the device has accepted an
 * image. The two can differ when the device is not usable, and Refresh closes that gap later.
 */
#include "ui/Cursor.h"

#include <algorithm>

#include "compat/d3d9/D3D9.h"
#include "compat/window/Window.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "ui/OrinInterface.h"
#include "zorn/BitmapCache.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/com_ptr.h"

namespace {

// a * numerator / denominator, leaving a as it is when the denominator is not positive
// (a minimised window reports no size).
int Scale(int a, int numerator, int denominator) {
  if (denominator <= 0) return a;
  // Multiplies in 64 bits so that the product cannot overflow an int, then truncates: 960 in a
  // client 1920 wide becomes 512 on a virtual width of 1024.
  return static_cast<int>(static_cast<int64_t>(a) * numerator / denominator);
}

}  // namespace

// --- Cursor ---

Cursor::Cursor() : m_impl(std::make_unique<CursorImpl>()) {}
Cursor::~Cursor() = default;

int16_t Cursor::SetGraphic(const cString& name) { return m_impl->SetGraphic(name); }
void Cursor::SetActive(bool active) { m_impl->SetActive(active); }
bool Cursor::IsActive() const { return m_impl->IsActive(); }
bool Cursor::IsVisible() const { return m_impl->IsActive() && m_impl->IsShown(); }

orin::math::vector2s Cursor::GetPosition() {
  return m_impl->IsActive() ? m_impl->GetPosition() : orin::math::vector2s();
}

void Cursor::SetPosition(int16_t x, int16_t y) {
  if (!m_impl->IsActive()) return;
  const orin::math::vector2s current = m_impl->GetPosition();
  // Compares with the live pointer position, so a script that sets the same place repeatedly
  // causes no stream of move messages.
  if (current.x == x && current.y == y) return;
  const orin::math::vector2s placed = m_impl->SetPosition(x, y);
  // The menus get the clamped position, the same one the pointer was moved to, rather than the one
  // asked for.
  OrinInterface::OnMouseMove(placed.x, placed.y);
}

void Cursor::Show() {
  if (m_impl->IsActive()) m_impl->Show();
}

void Cursor::Hide() {
  if (m_impl->IsActive()) m_impl->Hide();
}

void Cursor::Refresh() {
  if (m_impl->IsActive()) m_impl->Refresh();
}

// --- CursorImpl ---

int16_t CursorImpl::SetGraphic(const cString& name) {
  if (name.IsEmpty()) return -1;
  AssetSystem* assets = AssetSystem::GetInstance();
  const std::shared_ptr<Asset> asset = assets->FindAssetRef(name);
  if (!asset) return -1;
  std::shared_ptr<AssetBitmap> bitmapAsset;
  int32_t hotSpotX = 0;
  int32_t hotSpotY = 0;
  // A cursor asset names a bitmap image asset, which in turn leads to the bitmap, and it alone
  // brings a hot spot. The other two types keep the hot spot at (0, 0), the top left corner.
  switch (asset->GetType()) {
    case Asset::ASSET_CURSOR: {
      const AssetCursor* cursor = static_cast<const AssetCursor*>(asset.get());
      const std::shared_ptr<Asset> image = assets->FindAssetRef(cursor->GetImageName());
      if (!image || image->GetType() != Asset::ASSET_BITMAP_IMAGE) return -1;
      bitmapAsset = static_cast<AssetBitmapImage*>(image.get())->GetBitmapAsset();
      hotSpotX = cursor->GetHotSpotX();
      hotSpotY = cursor->GetHotSpotY();
      break;
    }
    case Asset::ASSET_BITMAP_IMAGE:
      bitmapAsset = static_cast<AssetBitmapImage*>(asset.get())->GetBitmapAsset();
      break;
    case Asset::ASSET_BITMAP:
      bitmapAsset = std::static_pointer_cast<AssetBitmap>(asset);
      break;
    default:
      return -1;
  }
  if (!bitmapAsset) return -1;
  boost::shared_ptr<Bitmap> bitmap = bitmapAsset->GetBitmap().lock();
  if (!bitmap || !bitmap->IsLoaded()) return -1;
  // Nothing is stored until every lookup has succeeded, so an early return leaves the old image
  // and hot spot intact.
  m_graphic = bitmap->GetFileName();
  m_hotSpotX = hotSpotX;
  m_hotSpotY = hotSpotY;
  // While hidden, the image is just remembered; Show hands it over.
  if (m_shown) ApplyImage();
  return 0;
}

void CursorImpl::ApplyImage() {
  IDirect3DDevice9* device = zorn::get_d3d_device();
  // On a lost device this returns with m_deviceCursorSet unchanged; if the flag is false, Refresh
  // tries again on its next call.
  if (!device || device->TestCooperativeLevel() != D3D_OK) return;
  // The entry holds a texture reference of its own, released with it.
  const BitmapEntry entry = BitmapCache::GetInstance()->load(m_graphic);
  if (!entry.texture) return;
  IDirect3DSurface9* surface = nullptr;
  if (entry.texture->GetSurfaceLevel(0, &surface) != D3D_OK) return;
  zorn::com_ptr<IDirect3DSurface9> level(surface);
  D3DSURFACE_DESC desc{};
  // The sizes are unsigned: a width of 0 would make the limit below wrap to 4294967295. For a
  // 32-pixel image the limits are 0 to 31, so a hot spot of 40 becomes 31 and one of -3 becomes 0.
  if (level->GetDesc(&desc) != D3D_OK || desc.Width == 0 || desc.Height == 0) return;
  // The device refuses a hot spot outside the image: an asset's is kept inside.
  const UINT hotX = static_cast<UINT>(std::clamp<int64_t>(m_hotSpotX, 0, desc.Width - 1));
  const UINT hotY = static_cast<UINT>(std::clamp<int64_t>(m_hotSpotY, 0, desc.Height - 1));
  if (device->SetCursorProperties(hotX, hotY, level.get()) == D3D_OK) m_deviceCursorSet = true;
}

orin::math::vector2s CursorImpl::GetPosition() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  int32_t x = 0;
  int32_t y = 0;
  plat::GetCursorPosition(facts->GetWindow(), &x, &y);
  m_x = static_cast<int16_t>(Scale(x, facts->GetVirtualWidth(), facts->GetClientWidth()));
  m_y = static_cast<int16_t>(Scale(y, facts->GetVirtualHeight(), facts->GetClientHeight()));
  return orin::math::vector2s(m_x, m_y);
}

orin::math::vector2s CursorImpl::SetPosition(int16_t x, int16_t y) {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const int virtualWidth = facts->GetVirtualWidth();
  const int virtualHeight = facts->GetVirtualHeight();
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires. The far
  // edge itself is allowed: on a virtual width of 1024, 2000 becomes 1024.
  m_x = static_cast<int16_t>(std::clamp<int>(x, 0, std::max(virtualWidth, 0)));
  m_y = static_cast<int16_t>(std::clamp<int>(y, 0, std::max(virtualHeight, 0)));
  const int clientX = Scale(m_x, facts->GetClientWidth(), virtualWidth);
  const int clientY = Scale(m_y, facts->GetClientHeight(), virtualHeight);
  plat::WarpCursor(facts->GetWindow(), clientX, clientY);
  return orin::math::vector2s(m_x, m_y);
}

void CursorImpl::Show() {
  if (!m_shown) {
    // The image goes to the device before the cursor is switched on. If the device refuses it,
    // m_shown is still set below, and Refresh finishes the job once the cursor is active.
    ApplyImage();
    if (m_deviceCursorSet) {
      if (IDirect3DDevice9* device = zorn::get_d3d_device()) device->ShowCursor(TRUE);
    }
  }
  // Without a graphic the cursor stays not shown, so a later Show starts over.
  m_shown = !m_graphic.IsEmpty();
}

void CursorImpl::Hide() {
  if (m_shown) {
    if (m_deviceCursorSet) {
      if (IDirect3DDevice9* device = zorn::get_d3d_device()) device->ShowCursor(FALSE);
    }
    // Forgetting the device image makes the next Show or Refresh hand it over anew.
    m_deviceCursorSet = false;
  }
  m_shown = false;
}

void CursorImpl::SetActive(bool active) {
  if (active) {
    if (!m_shown) Show();
  } else if (m_shown) {
    Hide();
  }
  // CursorImpl's Show and Hide do not look at m_active, so they work here before the switch is
  // stored.
  m_active = active;
}

void CursorImpl::Refresh() {
  // Once the device has the image, a call ends here, which keeps calling it every frame cheap.
  if (!m_active || m_deviceCursorSet) return;
  ApplyImage();
  if (!m_deviceCursorSet) return;
  // Applies the wanted visibility with the new image, so a cursor that is active but hidden stays
  // hidden.
  if (IDirect3DDevice9* device = zorn::get_d3d_device()) device->ShowCursor(m_shown ? TRUE : FALSE);
}
