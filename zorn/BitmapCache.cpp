#include "zorn/BitmapCache.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "compat/d3dx9/D3DX9.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/DataFileName.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Timer.h"
#include "foundation/UnreadableFile.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/ImageMemory.h"

namespace {

constexpr D3DCOLOR kColourKey = 0xFFFF00FFu;  // opaque magenta

int32_t UsedKilobytes(const BitmapCache& cache) {
  return (cache.GetCapacity() - cache.GetFreeSpace()) / 1024;
}

bool IsPowerOfTwo(int16_t value) { return (value & (value - 1)) == 0; }

int32_t MegabytesToBytes(int32_t megabytes) {
  const int64_t bytes = int64_t(std::max(megabytes, 0)) * 1048576;
  return static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ---- Loader ------------------------------------------------------------------------

int BitmapLoader::load_object(const cString& name, BitmapEntry& entry) {
  entry = BitmapEntry();
  BitmapCache* cache = BitmapCache::GetInstance();
  cache->m_lastLoadFailed = false;
  // What the evicter's size probe found of this image's files just before, if it did.
  ImageFileFacts probed;
  if (cache->m_hasProbed && cache->m_probedName == name) probed = cache->m_probed;
  cache->m_hasProbed = false;
  if (name.IsEmpty()) {
    xDebugTrace("BitmapLoader::load_object: bad filename specified: %s", name.ToUTF8().c_str());
    return zorn::cache_failed;
  }

  // The name is prepared once (by the probe, when it ran) for the opens and reports below
  // (its "dds" twin when that is what is read).
  const cDataFileName image = probed.name.IsEmpty() ? cDataFileName(name) : probed.name;
  const cString extension = image.GetExtension();
  const cString alternative = name.Left(name.GetLength() - extension.GetLength()) + cString(u"dds");
  const bool twin = probed.ddsAsked ? probed.ddsExists : xFileExists(alternative);
  if (twin) xDebugPrintf("using alternative file: %s\n", alternative.ToAnsi().c_str());
  const cDataFileName file = twin ? cDataFileName(alternative) : image;

  cFile input;
  const bool opened = file.GetGiven() == name && probed.nameNowhere
                          ? input.OpenNotOnSearchPath(file)
                          : input.Open(file, FILE_MODE_READ);
  if (!opened) {
    xReportUnreadableFile(file);
    xDebugTrace("BitmapLoader::load_object: couldn't open file: %s\n", file.GetGivenUTF8().c_str());
    cache->m_lastLoadFailed = true;
    return zorn::cache_failed;
  }
  const int64_t fileLength = std::max<int64_t>(input.GetLength(), 0);
  // The budget bounds what one image may cost, its file included: a file longer than the
  // whole budget is refused before it is read.
  if (fileLength > cache->m_cacheSize) {
    input.Close();
    xReportOversizedFile("Image", file, fileLength, cache->m_cacheSize);
    cache->m_lastLoadFailed = true;
    return zorn::cache_failed;
  }
  const int length = int(fileLength);
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    input.Close();
    xDebugTrace(
        "BitmapLoader::load_object: memory allocation fail for file: %s, with size: %d kb\n",
        file.GetGivenUTF8().c_str(), length / 1024);
    return zorn::cache_no_room;
  }
  if (length > 0 && input.Read(data.data(), length) != length) {
    input.Close();
    xReportUnreadableFile(file);
    xDebugTrace("BitmapLoader::load_object: couldn't read file: %s\n", file.GetGivenUTF8().c_str());
    cache->m_lastLoadFailed = true;
    return zorn::cache_failed;
  }
  input.Close();

  if (extension.CompareNoCase(u"dsf") == 0) {
    ASSERT(0, "DS files cannot be loaded on PC unless it is running the DS_EMU!");
    data.clear();
  }

  const uint32_t estimate =
      xGetImageMemorySizeFromData(file.GetGiven(), data.data(), static_cast<uint32_t>(data.size()));
  entry.size = static_cast<int32_t>(
      std::min<uint32_t>(estimate, uint32_t(std::numeric_limits<int32_t>::max())));
  if (entry.size > cache->m_cacheSize) {
    xReportOversizedImage(file, int64_t(estimate), cache->m_cacheSize);
    cache->m_lastLoadFailed = true;
    return zorn::cache_failed;
  }
  if (entry.size > cache->m_cacheSpace) {
    xDebugTrace(
        "BitmapLoader::load_object: insufficient memory for bitmap: %s, with size: %d kb. "
        "retrying.\n",
        name.ToUTF8().c_str(), entry.size / 1024);
    return zorn::cache_no_room;
  }

  const bool dds = (twin ? file.GetExtension() : extension).CompareNoCase(u"dds") == 0;
  const D3DCOLOR key = dds ? 0 : kColourKey;
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* created = nullptr;
  const HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
      zorn::get_d3d_device(), data.empty() ? nullptr : data.data(), static_cast<UINT>(data.size()),
      D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
      D3DX_FILTER_NONE, key, &info, nullptr, &created);
  zorn::com_ptr<IDirect3DTexture9> texture(created);
  if (result == E_OUTOFMEMORY) return zorn::cache_no_room;
  if (FAILED(result) || !texture) {
    // Without a device nothing loads: the same file may load once there is one. With one,
    // the file holds no image the device reads.
    cache->m_lastLoadFailed = zorn::get_d3d_device() != nullptr;
    if (cache->m_lastLoadFailed) xReportUnreadableFile(file);
    return zorn::cache_failed;
  }

  // An image whose header gave a smaller estimate than its pixels (a format without one,
  // a JPEG whose frame header was not found) is charged its decoded pixels: what the
  // budget bounds is what images cost, whatever their files say.
  if (!dds) {
    const int64_t decoded = int64_t(info.Width) * int64_t(info.Height) * 4;
    if (decoded > entry.size) {
      if (decoded > cache->m_cacheSize) {
        xReportOversizedImage(file, decoded, cache->m_cacheSize);
        cache->m_lastLoadFailed = true;
        return zorn::cache_failed;
      }
      if (decoded > cache->m_cacheSpace) return zorn::cache_no_room;
      entry.size = int32_t(decoded);
    }
  }
  if (!cache->reserve(entry.size)) {
    xDebugPrintf(
        "BitmapLoader::load_object: we said we could allocate memory from the pool, but we "
        "couldn't. retrying. (please report)\n");
    return zorn::cache_no_room;
  }

  const int16_t width = static_cast<int16_t>(info.Width);
  const int16_t height = static_cast<int16_t>(info.Height);
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
    xDebugTrace(
        "Warning: %s is nonstandard size (%d, %d) - Texture dimensions should each be a power of "
        "2\n",
        file.GetGivenUTF8().c_str(), width, height);
  }
  entry.texture = std::move(texture);
  entry.last_use = now();
  entry.width = width;
  entry.height = height;
  xDebugPrintf("BitmapCache: added %s with size %d kb (cache: %d kb)\n",
               file.GetGiven().ToAnsi().c_str(), entry.size / 1024, UsedKilobytes(*cache));
  return zorn::cache_loaded;
}

void BitmapLoader::unload_object(const cString& name, BitmapEntry& entry) {
  BitmapCache* cache = BitmapCache::GetInstance();
  cache->m_cacheSpace += entry.size;
  entry.size = 0;
  xDebugPrintf("BitmapCache removed %s (cache holds %d KB)\n", name.ToUTF8().c_str(),
               UsedKilobytes(*cache));
}

uint32_t BitmapLoader::now() const { return cTimer::GetSystemTime(); }

// ---- Evicter -----------------------------------------------------------------------

// The victims' sizes alone must reach the need: the free space is not counted.
template <class Cache>
void BitmapEvicter::make_room(Cache& cache, const cString& name) {
  cache.sort_keys_by_last_use();
  BitmapCache* bitmaps = BitmapCache::GetInstance();
  // The loader that follows takes over what the probe found of the files.
  bitmaps->m_probedName = name;
  bitmaps->m_probed = ImageFileFacts();
  const uint32_t need = xGetImageMemorySize(name, &bitmaps->m_probed);
  bitmaps->m_hasProbed = true;
  // Nothing to make room for, room enough, or more than eviction could ever free.
  if (need == 0 || int64_t(need) <= bitmaps->GetFreeSpace() ||
      int64_t(need) > bitmaps->GetCapacity()) {
    return;
  }
  std::vector<cString> victims;
  int64_t sum = 0;
  for (const cString& candidate : cache.keys()) {
    const int32_t size = cache.find(candidate)->size;
    if (int64_t(size) >= need) {
      victims.clear();
      sum = 0;
    }
    victims.push_back(candidate);
    sum += size;
    if (sum >= int64_t(need)) break;
  }
  for (const cString& victim : victims) cache.remove(victim);
}

// ---- Cache -------------------------------------------------------------------------

cMutex& BitmapCache::GetMutex() {
  static cMutex* mutex = new cMutex();  // outlives every user
  return *mutex;
}

BitmapCache::BitmapCache() {
  m_cacheSize = MegabytesToBytes(kDefaultMegabytes);
  m_cacheSpace = m_cacheSize;
}

BitmapEntry BitmapCache::load(const cString& name) {
  cMutexLock lock(GetMutex());
  const unsigned searchPath = cArchiveSystem::SearchPathChanges();
  if (searchPath != m_failedSearchPath) {
    m_failed.clear();
    m_failedSearchPath = searchPath;
  }
  if (m_cache.find(name) == nullptr && m_failed.count(name) != 0) return BitmapEntry();
  m_lastLoadFailed = false;
  if (BitmapEntry* entry = m_cache.get(name)) return *entry;
  // Remembered for the search path it was found on: not when that changed meanwhile.
  if (m_lastLoadFailed && cArchiveSystem::SearchPathChanges() == searchPath) {
    if (m_failed.size() >= kMaxFailedNames) m_failed.clear();
    m_failed.insert(name);
  }
  return BitmapEntry();
}

bool BitmapCache::has_failed(const cString& name) {
  cMutexLock lock(GetMutex());
  return m_failedSearchPath == cArchiveSystem::SearchPathChanges() && m_failed.count(name) != 0;
}

void BitmapCache::forget_failure(const cString& name) {
  cMutexLock lock(GetMutex());
  m_failed.erase(name);
}

bool BitmapCache::is_loaded(const cString& name) {
  cMutexLock lock(GetMutex());
  return m_cache.find(name) != nullptr;
}

int32_t BitmapCache::size_of(const cString& name) {
  cMutexLock lock(GetMutex());
  const BitmapEntry* entry = m_cache.find(name);
  return entry ? entry->size : 0;
}

uint32_t BitmapCache::last_use_of(const cString& name) {
  cMutexLock lock(GetMutex());
  const BitmapEntry* entry = m_cache.find(name);
  if (!entry) entry = m_cache.get(name);
  return entry ? entry->last_use : 0;
}

void BitmapCache::remove(const cString& name) {
  cMutexLock lock(GetMutex());
  m_failed.erase(name);
  if (m_cache.find(name)) {
    m_cache.remove(name);
  } else {
    BitmapEntry empty;
    m_cache.objecter().unload_object(name, empty);
  }
}

void BitmapCache::Clear() {
  cMutexLock lock(GetMutex());
  m_failed.clear();
  m_cache.clear();
}

void BitmapCache::set_size(int32_t megabytes) {
  cMutexLock lock(GetMutex());
  m_failed.clear();
  const int32_t size = MegabytesToBytes(megabytes);
  while (m_cacheSize - m_cacheSpace > size && m_cache.evict_oldest()) {
  }
  const int32_t used = m_cacheSize - m_cacheSpace;
  m_cacheSize = size;
  m_cacheSpace = size - used;
}

bool BitmapCache::reserve(int32_t bytes) {
  if (m_cacheSpace < bytes) return false;
  m_cacheSpace -= bytes;
  return true;
}
