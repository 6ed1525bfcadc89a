/*
 * Wraps an image file and lets rectangles of it be drawn as graphics. AssetBitmap owns the Bitmap
 * handle and passes Load and Unload on to it, while AssetBitmapImage keeps a name hash and a link
 * to its AssetBitmap. DoDraw first repairs an empty link if it can, then draws through the
 * source's handle. Resolve and LinkToLoadedSource both set the link under the registry's mutex.
 */
#include "render2d/AssetBitmap.h"

#include "foundation/Debug.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "render2d/SpriteDrawInfo.h"

AssetBitmap::AssetBitmap() = default;
AssetBitmap::~AssetBitmap() = default;

void AssetBitmap::Init(const cString& name, const cString& file, bool precache) {
  Asset::Init(name, ASSET_BITMAP);
  m_precache = precache;
  // The handle is made even when the file is refused below, so GetBitmap then refers to a Bitmap
  // without a file, not to null.
  m_bitmap.reset(new Bitmap());
  if (xIsArchiveRelativeName(file)) {
    m_bitmap->SetFile(file, false);
  } else {
    xDebugPrintf("Bitmap %s: the file %s lies outside the archive search path\n",
                 name.ToUTF8().c_str(), file.ToUTF8().c_str());
  }
}

void AssetBitmap::Load() {
  if (m_bitmap) m_bitmap->Load();
}

void AssetBitmap::Unload() {
  if (m_bitmap) m_bitmap->Unload();
}

void AssetBitmap::Preload() {
  if (!m_precache) return;
  xDebugPrintf("preload bitmap: %s\n", GetName().ToUTF8().c_str());
  Load();
}

void AssetBitmapImage::Init(const cString& name, const cString& sourceBitmapName,
                            const _xRECT& rect, float rotationCentreX, float rotationCentreY,
                            uint32_t color, bool autoMirror) {
  Asset::Init(name, ASSET_BITMAP_IMAGE);
  m_sourceHash = xHashAssetName(sourceBitmapName);
  m_source = AssetLink<AssetBitmap>();
  m_rect = rect;
  m_rotationCentreX = rotationCentreX;
  m_rotationCentreY = rotationCentreY;
  m_color = color;
  m_autoMirror = autoMirror;
}

void AssetBitmapImage::Load() {
  // A failed Resolve ends the load even if an earlier link is still held, so only a source the
  // registry finds now is loaded.
  if (!Resolve()) return;
  if (const std::shared_ptr<AssetBitmap> source = m_source.Get()) source->Load();
}

std::shared_ptr<AssetBitmap> AssetBitmapImage::FindSource() const {
  const std::shared_ptr<Asset> source =
      AssetSystem::GetInstance()->FindAssetRefByHash(m_sourceHash);
  // The type check guards the static cast, since the hash may name an asset of another kind.
  if (!source || source->GetType() != ASSET_BITMAP) return nullptr;
  return std::static_pointer_cast<AssetBitmap>(source);
}

bool AssetBitmapImage::Resolve() {
  cMutexLock lock(AssetSystem::GetMutex());
  const std::shared_ptr<AssetBitmap> bitmap = FindSource();
  if (!bitmap) {
    m_source.NoteAttempt();
    return false;
  }
  m_source.Set(bitmap);
  return true;
}

// Stricter than Resolve: it links only when the handle reports its data loaded. It does not note a
// failed attempt, so DoDraw can ask again at each draw until the bitmap is there.
bool AssetBitmapImage::LinkToLoadedSource() {
  cMutexLock lock(AssetSystem::GetMutex());
  const std::shared_ptr<AssetBitmap> bitmap = FindSource();
  if (!bitmap) return false;
  const boost::shared_ptr<Bitmap> loaded = bitmap->GetBitmap().lock();
  if (!loaded || !loaded->IsLoaded()) return false;
  m_source.Set(bitmap);
  return true;
}

int AssetBitmapImage::DoDraw(SpriteDrawInfo& info) {
  // Set before the link is checked, so info carries this image's centre and mirror flag even when
  // the draw returns -1.
  info.SetRotationCentre(m_rotationCentreX, m_rotationCentreY);
  info.SetAutoMirror(m_autoMirror);
  if (m_source.IsGone()) {
    if (!m_source.WasMade()) {
      // Nothing loaded the image (one added after the start-up, whose bitmap a batch
      // loaded): it links to its bitmap once that is loaded, and until then draws nothing,
      // told once for the image (its draws come every frame).
      if (!LinkToLoadedSource()) {
        if (xFirstTelling(m_toldNotLoaded)) {
          xAssertFailedF("source_bitmap_", "AssetBitmapImage::DoDraw : %s : Bitmap not loaded",
                         GetName().ToUTF8().c_str());
        }
        return -1;
      }
    } else if (!m_source.ShouldResolveAgain() || !Resolve()) {
      return -1;
    }
  }
  // The bitmap lives while its asset does (or longer, when another holder keeps it); the
  // link is read once, as the loader thread may resolve it again meanwhile.
  const std::shared_ptr<AssetBitmap> source = m_source.Get();
  boost::shared_ptr<Bitmap> bitmap = source ? source->GetBitmap().lock() : nullptr;
  if (!bitmap) return -1;
  bitmap->Draw(info);
  // 0 means the draw was handed to the bitmap; its outcome is not passed back.
  return 0;
}

boost::weak_ptr<Bitmap> AssetBitmapImage::GetBitmap() const {
  const std::shared_ptr<AssetBitmap> source = m_source.Get();
  return source ? source->GetBitmap() : boost::weak_ptr<Bitmap>();
}
