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

// Charges the entry what the file's header says the image costs; an image larger than the
// whole budget is refused.
LoadStep ChargeEstimate(const ImageSource& source, const std::vector<uint8_t>& data, int32_t budget,
                        BitmapEntry& entry) {
  const uint32_t estimate = xGetImageMemorySizeFromData(source.file.GetGiven(), data.data(),
                                                        static_cast<uint32_t>(data.size()));
  entry.size = static_cast<int32_t>(
      std::min<uint32_t>(estimate, uint32_t(std::numeric_limits<int32_t>::max())));
  if (entry.size > budget) {
    xReportOversizedImage(source.file, int64_t(estimate), budget);
    return kRefused;
  }
  return kGoOnStep;
}

LoadStep CreateImageTexture(const ImageSource& source, const std::vector<uint8_t>& data,
                            D3DXIMAGE_INFO& info, zorn::com_ptr<IDirect3DTexture9>& texture) {
  IDirect3DDevice9* device = zorn::get_d3d_device();
  IDirect3DTexture9* created = nullptr;
  const HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
      device, data.empty() ? nullptr : data.data(), static_cast<UINT>(data.size()), D3DX_DEFAULT,
      D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE,
      source.dds ? 0 : kColourKey, &info, nullptr, &created);
  texture = zorn::com_ptr<IDirect3DTexture9>(created);
  if (result == E_OUTOFMEMORY) return kNoRoom;
  if (!FAILED(result) && texture) return kGoOnStep;
  // Without a device nothing loads: the same file may load once there is one. With one,
  // the file holds no image the device reads.
  if (device == nullptr) return LoadStep{zorn::cache_failed, false};
  xReportUnreadableFile(source.file);
  return kRefused;
}

// An image whose header gave a smaller estimate than its pixels (a format without one,
// a JPEG whose frame header was not found) is charged its decoded pixels: what the
// budget bounds is what images cost, whatever their files say.
LoadStep ChargeDecodedPixels(const ImageSource& source, const D3DXIMAGE_INFO& info, int32_t budget,
                             BitmapEntry& entry) {
  const int64_t decoded = int64_t(info.Width) * int64_t(info.Height) * 4;
  if (source.dds || decoded <= entry.size) return kGoOnStep;
  if (decoded > budget) {
    xReportOversizedImage(source.file, decoded, budget);
    return kRefused;
  }
  entry.size = int32_t(decoded);
  return kGoOnStep;
}

}  // namespace

// ---- Loader ------------------------------------------------------------------------

DecodedBitmap BitmapLoader::load_object(const cString& name, const ImageFileFacts& probed,
                                        int32_t budget) {
  DecodedBitmap decoded;
  if (name.IsEmpty()) {
    xDebugTrace("BitmapLoader::load_object: bad filename specified: %s", name.ToUTF8().c_str());
    decoded.outcome = BitmapLoadOutcome{zorn::cache_failed, false};
    return decoded;
  }
  const ImageSource source = FindImageSource(name, probed);
  decoded.file = source.file;
  BitmapEntry& entry = decoded.entry;
  std::vector<uint8_t> data;
  D3DXIMAGE_INFO info{};
  zorn::com_ptr<IDirect3DTexture9> texture;
  LoadStep step = ReadImageFile(source, budget, data);
  if (step.answer == kGoOn) step = ChargeEstimate(source, data, budget, entry);
  if (step.answer == kGoOn) step = CreateImageTexture(source, data, info, texture);
  if (step.answer == kGoOn) step = ChargeDecodedPixels(source, info, budget, entry);
  if (step.answer != kGoOn) {
    decoded.outcome = step;
    decoded.entry = BitmapEntry();
    return decoded;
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
  entry.width = width;
  entry.height = height;
  decoded.outcome = BitmapLoadOutcome{zorn::cache_loaded, false};
  return decoded;
}

void BitmapLoader::unload_object(const cString& name, BitmapEntry& entry) {
  BitmapCache* cache = BitmapCache::GetInstance();
  cache->m_cacheSpace += entry.size;
  if (entry.ahead) cache->m_aheadBytes -= entry.size;
  entry.ahead = false;
  entry.size = 0;
  xDebugPrintf("BitmapCache removed %s (cache holds %d KB)\n", name.ToUTF8().c_str(),
               UsedKilobytes(*cache));
}

uint32_t BitmapLoader::now() const { return cTimer::GetSystemTime(); }

// ---- Evicter -----------------------------------------------------------------------

// The victims' sizes alone must reach the need: the free space is not counted.
// Only entries that may be evicted now are candidates.
void BitmapEvicter::make_room(BitmapCache& cache, uint32_t need) {
  // Nothing to make room for, room enough, or more than eviction could ever free.
  if (need == 0 || int64_t(need) <= cache.GetFreeSpace() || int64_t(need) > cache.GetCapacity()) {
    return;
  }
  cache.ListIdleKeys();
  std::vector<cString> victims;
  int64_t sum = 0;
  for (const cString& candidate : cache.m_cache.keys()) {
    const int32_t size = cache.m_cache.find(candidate)->size;
    if (int64_t(size) >= need) {
      victims.clear();
      sum = 0;
    }
    victims.push_back(candidate);
    sum += size;
    if (sum >= int64_t(need)) break;
  }
  for (const cString& victim : victims) cache.m_cache.remove(victim);
}

// ---- Cache -------------------------------------------------------------------------

namespace {

// The cache's lock as a condition variable waits with it: let go while waiting, taken
// again before the wait ends.
struct WaitingLock {
  cMutexLock& held;
  void lock() { held.Lock(); }
  void unlock() { held.Unlock(); }
};

}  // namespace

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
  return entry.ahead || (entry.frame != 0 && frame - entry.frame <= 1);
}

void BitmapCache::ListIdleKeys() {
  m_cache.sort_keys_by_last_use();
  const uint32_t frame = CurrentFrame();
  std::vector<cString>& keys = m_cache.keys();
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [&](const cString& key) { return IsHeld(*m_cache.find(key), frame); }),
             keys.end());
}

void BitmapCache::TrimToBudget() {
  if (m_cacheSpace >= 0) return;
  ListIdleKeys();
  const std::vector<cString>& idle = m_cache.keys();
  while (m_cacheSpace < 0 && !idle.empty()) {
    const cString oldest = idle.front();
    m_cache.remove(oldest);
  }
}

bool BitmapCache::EvictOldestIdle() {
  ListIdleKeys();
  if (m_cache.keys().empty()) return false;
  const cString oldest = m_cache.keys().front();
  m_cache.remove(oldest);
  return true;
}

void BitmapCache::SetAhead(BitmapEntry& entry, bool ahead) {
  if (entry.ahead == ahead) return;
  entry.ahead = ahead;
  m_aheadBytes += ahead ? entry.size : -int64_t(entry.size);
  const int64_t most = kAheadBudgets * int64_t(m_cacheSize);
  if (!ahead || m_aheadBytes <= most) return;
  // Past the bound, the least recently used of the others are no longer kept for their
  // draw; alone past it, the entry itself is not.
  std::vector<BitmapEntry*> others;
  for (auto& [key, other] : m_cache.values()) {
    if (other.ahead && &other != &entry) others.push_back(&other);
  }
  std::stable_sort(others.begin(), others.end(), [](const BitmapEntry* a, const BitmapEntry* b) {
    return a->last_use < b->last_use;
  });
  others.push_back(&entry);
  for (BitmapEntry* released : others) {
    if (m_aheadBytes <= most) break;
    released->ahead = false;
    m_aheadBytes -= released->size;
  }
}

BitmapEntry BitmapCache::Stamp(BitmapEntry& entry, Use use) {
  const uint32_t frame = CurrentFrame();
  entry.last_use = m_cache.objecter().now();
  entry.frame = frame;
  if (use != Use::kSize) SetAhead(entry, use == Use::kAhead);
  const BitmapEntry found = entry;
  // Past the budget, what went idle since the last frame goes, this entry aside.
  if (m_cacheSpace < 0 && frame != m_trimmedFrame) {
    m_trimmedFrame = frame;
    TrimToBudget();
  }
  return found;
}

void BitmapCache::ForgetStaleFailures() {
  const unsigned searchPath = cArchiveSystem::SearchPathChanges();
  if (searchPath != m_failedSearchPath) {
    m_failed.clear();
    m_failedSearchPath = searchPath;
  }
}

BitmapEntry BitmapCache::Look(const cString& name, Use use, bool loadOnMiss) {
  cMutexLock lock(GetMutex());
  for (;;) {
    ForgetStaleFailures();
    if (BitmapEntry* entry = m_cache.find(name)) return Stamp(*entry, use);
    if (!loadOnMiss || m_failed.count(name) != 0) return BitmapEntry();
    const std::map<cString, Loading>::const_iterator loading = m_loading.find(name);
    if (loading == m_loading.end()) break;
    // Another thread is loading the image: its load is this one's, and the look-up waits
    // for it (a thread never waits for its own load).
    if (loading->second.thread == std::this_thread::get_id()) return BitmapEntry();
    WaitingLock waiting{lock};
    ++m_waitingLookups;
    m_loadEnded.wait(waiting, [&] { return m_loading.count(name) == 0; });
    --m_waitingLookups;
  }
  return LoadMissing(lock, name, use);
}

BitmapEntry BitmapCache::LoadMissing(cMutexLock& lock, const cString& name, Use use) {
  m_loading[name] = Loading{std::this_thread::get_id(), false};
  // However the load ends (an exception from a decode's allocation too), the name is
  // no longer loading and those who wait for it look again.
  struct LoadEnds {
    BitmapCache& cache;
    cMutexLock& lock;
    const cString& name;
    ~LoadEnds() {
      if (!lock.IsLocked()) lock.Lock();
      cache.m_loading.erase(name);
      cache.m_loadEnded.notify_all();
    }
  } ends{*this, lock, name};
  const unsigned searchPath = cArchiveSystem::SearchPathChanges();

  lock.Unlock();
  // The loader that follows takes over what the probe finds of the files.
  ImageFileFacts probed;
  const uint32_t need = xGetImageMemorySize(name, &probed);
  lock.Lock();
  BitmapEvicter().make_room(*this, need);
  DecodedBitmap decoded;
  for (;;) {
    const int32_t budget = m_cacheSize;
    lock.Unlock();
    decoded = m_cache.objecter().load_object(name, probed, budget);
    lock.Lock();
    // Short of memory: an idle image goes, and the load is tried again.
    if (decoded.outcome.answer != zorn::cache_no_room || m_loading[name].dropped ||
        !EvictOldestIdle()) {
      break;
    }
  }
  // Let go while it loaded (removed, or the cache cleared): nothing is kept, and the
  // caller has the image for its own call.
  if (m_loading[name].dropped) return decoded.entry;
  if (decoded.outcome.answer == zorn::cache_loaded) {
    decoded.outcome = Keep(name, decoded);
    if (decoded.outcome.answer == zorn::cache_loaded) return Stamp(*m_cache.find(name), use);
  }
  // Remembered for the search path it was found on: not when that changed meanwhile.
  if (decoded.outcome.remembered && cArchiveSystem::SearchPathChanges() == searchPath) {
    if (m_failed.size() >= kMaxFailedNames) m_failed.clear();
    m_failed.insert(name);
  }
  return BitmapEntry();
}

// Room is made from the idle entries, least recently used first. With none left, the
// images in use fill the budget and the image goes past it, reported once by name,
// unless the images in use would pass what 32-bit charges hold.
BitmapLoadOutcome BitmapCache::Keep(const cString& name, DecodedBitmap& decoded) {
  BitmapEntry& entry = decoded.entry;
  if (entry.size > m_cacheSpace) {
    xDebugTrace(
        "BitmapLoader::load_object: insufficient memory for bitmap: %s, with size: %d kb. "
        "retrying.\n",
        name.ToUTF8().c_str(), entry.size / 1024);
    ListIdleKeys();
    while (entry.size > m_cacheSpace && !m_cache.keys().empty()) {
      const cString oldest = m_cache.keys().front();
      m_cache.remove(oldest);
    }
  }
  if (!reserve(entry.size)) {
    const int64_t held = int64_t(m_cacheSize) - m_cacheSpace;
    if (held + entry.size > kMostHeldBytes) {
      xReportOverTotalContent("Image", decoded.file.GetGiven(), entry.size, held, kMostHeldBytes);
      return BitmapLoadOutcome{zorn::cache_failed, false};
    }
    xReportPastBudget("Image", decoded.file, entry.size, held, m_cacheSize, "bitmap cache's");
    m_cacheSpace -= entry.size;
  }
  xDebugPrintf("BitmapCache: added %s with size %d kb (cache: %d kb)\n",
               decoded.file.GetGiven().ToAnsi().c_str(), entry.size / 1024, UsedKilobytes(*this));
  const bool inserted = m_cache.values().emplace(name, entry).second;
  if (!inserted) {
    xAssertFailed("insertion_result.second",
                  "cache::load_: duplicate value when inserting into values_\n");
  }
  return BitmapLoadOutcome{zorn::cache_loaded, false};
}

BitmapEntry BitmapCache::load(const cString& name) { return Look(name, Use::kDraw, true); }

BitmapEntry BitmapCache::load_ahead(const cString& name) { return Look(name, Use::kAhead, true); }

BitmapEntry BitmapCache::find_loaded(const cString& name) { return Look(name, Use::kSize, false); }

uint32_t BitmapCache::last_use_of(const cString& name) {
  return Look(name, Use::kSize, true).last_use;
}

bool BitmapCache::has_failed(const cString& name) {
  cMutexLock lock(GetMutex());
  return m_failedSearchPath == cArchiveSystem::SearchPathChanges() && m_failed.count(name) != 0;
}

void BitmapCache::forget_failure(const cString& name) {
  cMutexLock lock(GetMutex());
  m_failed.erase(name);
}

void BitmapCache::drop_ahead(const cString& name) {
  cMutexLock lock(GetMutex());
  if (BitmapEntry* entry = m_cache.find(name)) SetAhead(*entry, false);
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

int64_t BitmapCache::GetAheadBytes() {
  cMutexLock lock(GetMutex());
  return m_aheadBytes;
}

int BitmapCache::GetWaitingLookups() {
  cMutexLock lock(GetMutex());
  return m_waitingLookups;
}

void BitmapCache::remove(const cString& name) {
  cMutexLock lock(GetMutex());
  m_failed.erase(name);
  const std::map<cString, Loading>::iterator loading = m_loading.find(name);
  if (loading != m_loading.end()) loading->second.dropped = true;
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
  for (auto& [name, loading] : m_loading) loading.dropped = true;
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
