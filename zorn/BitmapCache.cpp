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
#include "zorn/PlatformFacts.h"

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

// How a step of a load ended: kGoOn to go on, else the load's outcome.
constexpr int kGoOn = -1;
using LoadStep = BitmapLoadOutcome;
constexpr LoadStep kGoOnStep{kGoOn, false};
constexpr LoadStep kNoRoom{zorn::cache_no_room, false};
constexpr LoadStep kRefused{zorn::cache_failed, true};

// The file an image is read from: the name asked for, prepared once (by the probe, when it
// ran) for the opens and reports, or its "dds" twin.
struct ImageSource {
  cDataFileName file;
  bool offSearchPath = false;  // the search path has it in no letter case: the disk alone
  bool dds = false;            // read without colour key
  bool dsf = false;
};

ImageSource FindImageSource(const cString& name, const ImageFileFacts& probed) {
  const cDataFileName image = probed.name.IsEmpty() ? cDataFileName(name) : probed.name;
  const cString extension = image.GetExtension();
  const cString alternative = name.Left(name.GetLength() - extension.GetLength()) + cString(u"dds");
  const bool twin = probed.ddsAsked ? probed.ddsExists : xFileExists(alternative);
  if (twin) xDebugPrintf("using alternative file: %s\n", alternative.ToAnsi().c_str());
  ImageSource source;
  source.file = twin ? cDataFileName(alternative) : image;
  source.offSearchPath = source.file.GetGiven() == name && probed.nameNowhere;
  source.dds = (twin ? source.file.GetExtension() : extension).CompareNoCase(u"dds") == 0;
  source.dsf = extension.CompareNoCase(u"dsf") == 0;
  return source;
}

// The budget bounds what one image may cost, its file included: a file longer than the
// whole budget is refused before it is read.
LoadStep ReadImageFile(const ImageSource& source, int32_t budget, std::vector<uint8_t>& data) {
  const cDataFileName& file = source.file;
  cFile input;
  const bool opened =
      source.offSearchPath ? input.OpenNotOnSearchPath(file) : input.Open(file, FILE_MODE_READ);
  if (!opened) {
    xReportUnreadableFile(file);
    xDebugTrace("BitmapLoader::load_object: couldn't open file: %s\n", file.GetGivenUTF8().c_str());
    return kRefused;
  }
  const int64_t fileLength = std::max<int64_t>(input.GetLength(), 0);
  if (fileLength > budget) {
    input.Close();
    xReportOversizedFile("Image", file, fileLength, budget);
    return kRefused;
  }
  const int length = int(fileLength);
  try {
    data.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    input.Close();
    xDebugTrace(
        "BitmapLoader::load_object: memory allocation fail for file: %s, with size: %d kb\n",
        file.GetGivenUTF8().c_str(), length / 1024);
    return kNoRoom;
  }
  if (length > 0 && input.Read(data.data(), length) != length) {
    input.Close();
    xReportUnreadableFile(file);
    xDebugTrace("BitmapLoader::load_object: couldn't read file: %s\n", file.GetGivenUTF8().c_str());
    return kRefused;
  }
  input.Close();
  if (source.dsf) {
    ASSERT(0, "DS files cannot be loaded on PC unless it is running the DS_EMU!");
    data.clear();
  }
  return kGoOnStep;
}

// Whether the image's bytes fit: in the free space, else after the cache evicts the idle
// entries it has left (no room: it evicts one and asks again). With none left, the images
// the last two frames used fill the budget and the image goes past it (`pastBudget`),
// reported once by name, unless the images in use would pass what 32-bit charges hold.
LoadStep RoomFor(const ImageSource& source, int64_t bytes, const BitmapCache& cache, bool idleLeft,
                 bool& pastBudget) {
  pastBudget = false;
  if (bytes <= cache.GetFreeSpace()) return kGoOnStep;
  if (idleLeft) return kNoRoom;
  const int64_t held = int64_t(cache.GetCapacity()) - cache.GetFreeSpace();
  if (held + bytes > BitmapCache::kMostHeldBytes) {
    xReportOverTotalContent("Image", source.file.GetGiven(), bytes, held,
                            BitmapCache::kMostHeldBytes);
    return LoadStep{zorn::cache_failed, false};
  }
  xReportPastBudget("Image", source.file, bytes, held, cache.GetCapacity());
  pastBudget = true;
  return kGoOnStep;
}

// Charges the entry what the file's header says the image costs.
LoadStep ChargeEstimate(const cString& name, const ImageSource& source,
                        const std::vector<uint8_t>& data, const BitmapCache& cache, bool idleLeft,
                        BitmapEntry& entry) {
  const uint32_t estimate = xGetImageMemorySizeFromData(source.file.GetGiven(), data.data(),
                                                        static_cast<uint32_t>(data.size()));
  entry.size = static_cast<int32_t>(
      std::min<uint32_t>(estimate, uint32_t(std::numeric_limits<int32_t>::max())));
  if (entry.size > cache.GetCapacity()) {
    xReportOversizedImage(source.file, int64_t(estimate), cache.GetCapacity());
    return kRefused;
  }
  if (entry.size > cache.GetFreeSpace() && idleLeft) {
    xDebugTrace(
        "BitmapLoader::load_object: insufficient memory for bitmap: %s, with size: %d kb. "
        "retrying.\n",
        name.ToUTF8().c_str(), entry.size / 1024);
    return kNoRoom;
  }
  return kGoOnStep;
}

LoadStep CreateImageTexture(const ImageSource& source, const std::vector<uint8_t>& data,
                            D3DXIMAGE_INFO& info, zorn::com_ptr<IDirect3DTexture9>& texture) {
  IDirect3DTexture9* created = nullptr;
  const HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
      zorn::get_d3d_device(), data.empty() ? nullptr : data.data(), static_cast<UINT>(data.size()),
      D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
      D3DX_FILTER_NONE, source.dds ? 0 : kColourKey, &info, nullptr, &created);
  texture = zorn::com_ptr<IDirect3DTexture9>(created);
  if (result == E_OUTOFMEMORY) return kNoRoom;
  if (!FAILED(result) && texture) return kGoOnStep;
  // Without a device nothing loads: the same file may load once there is one. With one,
  // the file holds no image the device reads.
  if (zorn::get_d3d_device() == nullptr) return LoadStep{zorn::cache_failed, false};
  xReportUnreadableFile(source.file);
  return kRefused;
}

// An image whose header gave a smaller estimate than its pixels (a format without one,
// a JPEG whose frame header was not found) is charged its decoded pixels: what the
// budget bounds is what images cost, whatever their files say.
LoadStep ChargeDecodedPixels(const ImageSource& source, const D3DXIMAGE_INFO& info,
                             const BitmapCache& cache, BitmapEntry& entry) {
  const int64_t decoded = int64_t(info.Width) * int64_t(info.Height) * 4;
  if (source.dds || decoded <= entry.size) return kGoOnStep;
  if (decoded > cache.GetCapacity()) {
    xReportOversizedImage(source.file, decoded, cache.GetCapacity());
    return kRefused;
  }
  entry.size = int32_t(decoded);
  return kGoOnStep;
}

}  // namespace

// ---- Loader ------------------------------------------------------------------------

BitmapLoadOutcome BitmapLoader::load_object(const cString& name, BitmapEntry& entry,
                                            const ImageFileFacts& probed) {
  entry = BitmapEntry();
  BitmapCache* cache = BitmapCache::GetInstance();
  if (name.IsEmpty()) {
    xDebugTrace("BitmapLoader::load_object: bad filename specified: %s", name.ToUTF8().c_str());
    return BitmapLoadOutcome{zorn::cache_failed, false};
  }
  // The cache's key list holds the entries it may still evict for this load.
  const bool idleLeft = !cache->m_cache.keys().empty();
  const ImageSource source = FindImageSource(name, probed);
  std::vector<uint8_t> data;
  LoadStep step = ReadImageFile(source, cache->GetCapacity(), data);
  if (step.answer != kGoOn) return step;
  step = ChargeEstimate(name, source, data, *cache, idleLeft, entry);
  if (step.answer != kGoOn) return step;
  D3DXIMAGE_INFO info{};
  zorn::com_ptr<IDirect3DTexture9> texture;
  step = CreateImageTexture(source, data, info, texture);
  if (step.answer != kGoOn) return step;
  step = ChargeDecodedPixels(source, info, *cache, entry);
  if (step.answer != kGoOn) return step;
  bool pastBudget = false;
  step = RoomFor(source, entry.size, *cache, idleLeft, pastBudget);
  if (step.answer != kGoOn) return step;
  if (pastBudget) {
    cache->m_cacheSpace -= entry.size;
  } else if (!cache->reserve(entry.size)) {
    xDebugPrintf(
        "BitmapLoader::load_object: we said we could allocate memory from the pool, but we "
        "couldn't. retrying. (please report)\n");
    return kNoRoom;
  }

  const int16_t width = static_cast<int16_t>(info.Width);
  const int16_t height = static_cast<int16_t>(info.Height);
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
    xDebugTrace(
        "Warning: %s is nonstandard size (%d, %d) - Texture dimensions should each be a power of "
        "2\n",
        source.file.GetGivenUTF8().c_str(), width, height);
  }
  entry.texture = std::move(texture);
  entry.last_use = now();
  entry.width = width;
  entry.height = height;
  xDebugPrintf("BitmapCache: added %s with size %d kb (cache: %d kb)\n",
               source.file.GetGiven().ToAnsi().c_str(), entry.size / 1024, UsedKilobytes(*cache));
  return BitmapLoadOutcome{zorn::cache_loaded, false};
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
// Only entries the last two frames did not use are candidates.
template <class Cache>
ImageFileFacts BitmapEvicter::make_room(Cache& cache, const cString& name) {
  cache.sort_keys_by_last_use();
  BitmapCache* bitmaps = BitmapCache::GetInstance();
  bitmaps->KeepOnlyIdleKeys();
  // The loader that follows takes over what the probe found of the files.
  ImageFileFacts probed;
  const uint32_t need = xGetImageMemorySize(name, &probed);
  // Nothing to make room for, room enough, or more than eviction could ever free.
  if (need == 0 || int64_t(need) <= bitmaps->GetFreeSpace() ||
      int64_t(need) > bitmaps->GetCapacity()) {
    return probed;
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
  return probed;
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

uint32_t BitmapCache::CurrentFrame() { return xGetPlatformFacts()->GetFrameNumber(); }

bool BitmapCache::IsHeld(const BitmapEntry& entry, uint32_t frame) {
  return entry.frame != 0 && frame - entry.frame <= 1;
}

void BitmapCache::KeepOnlyIdleKeys() {
  const uint32_t frame = CurrentFrame();
  std::vector<cString>& keys = m_cache.keys();
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const cString& key) { return IsHeld(*m_cache.find(key), frame); }),
             keys.end());
}

void BitmapCache::TrimToBudget() {
  if (m_cacheSpace >= 0) return;
  m_cache.sort_keys_by_last_use();
  KeepOnlyIdleKeys();
  const std::vector<cString>& idle = m_cache.keys();
  while (m_cacheSpace < 0 && !idle.empty()) {
    const cString oldest = idle.front();
    m_cache.remove(oldest);
  }
}

BitmapEntry BitmapCache::load(const cString& name) {
  cMutexLock lock(GetMutex());
  const unsigned searchPath = cArchiveSystem::SearchPathChanges();
  if (searchPath != m_failedSearchPath) {
    m_failed.clear();
    m_failedSearchPath = searchPath;
  }
  if (m_cache.find(name) == nullptr && m_failed.count(name) != 0) return BitmapEntry();
  BitmapLoadOutcome outcome;
  if (BitmapEntry* entry = m_cache.get(name, outcome)) {
    const uint32_t frame = CurrentFrame();
    entry->frame = frame;
    const BitmapEntry found = *entry;
    // Past the budget, what went idle since the last frame goes, this entry aside.
    if (m_cacheSpace < 0 && frame != m_trimmedFrame) {
      m_trimmedFrame = frame;
      TrimToBudget();
    }
    return found;
  }
  // Remembered for the search path it was found on: not when that changed meanwhile.
  if (outcome.remembered && cArchiveSystem::SearchPathChanges() == searchPath) {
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
  const int32_t used = m_cacheSize - m_cacheSpace;
  m_cacheSize = size;
  m_cacheSpace = size - used;
  TrimToBudget();
}

bool BitmapCache::reserve(int32_t bytes) {
  if (m_cacheSpace < bytes) return false;
  m_cacheSpace -= bytes;
  return true;
}
