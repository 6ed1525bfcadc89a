#pragma once
// BitmapCache: the images of every 2D bitmap (bitmap assets, sprite sheets, polysprite
// pages, font faces, cursors), loaded from image files into managed textures on demand
// and kept within a budget of estimated image memory (128 MB). Magenta is transparent
// in everything but DDS files; when a file of the same name with the extension "dds"
// exists it is loaded in its place. When a new image does not fit, the least recently
// used ones are evicted, but never one that the frame being drawn or the one before it
// used (the platform facts' frame number; before the first frame nothing is held so):
// when only such images are left, the new one is loaded past the budget, reported once
// by name, and the cache goes back within its budget as the images go idle, evicting the
// least recently used of them at its first look-up of each frame while it is past it.
// Two images that fill the budget together are then each decoded once however many
// frames draw both, instead of evicting each other at every draw.
//
// The loading worker loads bitmaps (asset precache) while the main thread draws, so every
// public operation holds one process-wide mutex, but never through a file read or a
// decode: a load marks its name as being loaded and lets the mutex go while it reads the
// file and makes the texture (the device layer fills a managed texture on any thread and
// uploads it on the device's thread a few rows a frame, or what is left at its first
// draw), and takes it again to make room and
// keep the image. A look-up of a name another thread is loading waits for that load (so
// an image is decoded once) while every other look-up goes on. load hands out a copy of
// the entry with a texture reference of its own, made under the mutex, so the other
// thread can evict the entry at any time without taking the texture away from the
// caller. The cache is created at graphics start-up, before the loader thread exists,
// and lives until exit. An image larger than the whole budget is refused without
// evicting anything, and so is an image file longer than the budget, before it is read
// (reported by name).
//
// An image loaded ahead of its draw (Bitmap::Load: the loader's jobs, an asset's
// precache) stays until a draw has looked it up, whatever frames pass meanwhile: the
// frames of a loading screen would otherwise leave it idle and the next load or trim
// would throw the work away before the game drew it. It may take the cache past its
// budget as images drawn do. Its owner letting it go (remove, Clear) ends that at once,
// and so does a load in flight when it is let go; an owner that ends without a draw (a
// handle destroyed, its asset group unloaded) ends the hold (drop_ahead) and leaves the
// image to go when idle. Images loaded ahead and not yet drawn
// hold at most kAheadBudgets budgets together: past that, the least recently used of
// them are no longer kept for their draw, and go when idle as any other image.
//
// A name whose image can not be had (no file under either name, a file the device can
// not read, an image larger than the whole budget) is remembered as failed: drawing it
// again answers the empty entry at once instead of searching the folders and archives
// on every frame. The name is tried again after remove or forget_failure (a bitmap
// handle letting go of it, unloaded or released), Clear (device loss, graphics shutdown)
// or set_size, and every failure is tried again once the archive search path has
// changed (a pack mounted or unmounted, an archive added). A failure for want of room is
// not remembered.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <set>
#include <thread>

#include "compat/d3d9/D3D9.h"
#include "foundation/DataFileName.h"
#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "zorn/ImageMemory.h"
#include "zorn/cache.h"
#include "zorn/com_ptr.h"

class BitmapCache;

// One loaded image: the source image's size (not the texture's, which the device may
// have rounded up) and its texture. The empty entry has no texture and a size of 0.
struct BitmapEntry {
  uint32_t last_use = 0;  // real milliseconds (it runs on while the game is paused)
  uint32_t frame = 0;     // the frame number of its last look-up (0: before the first frame)
  int32_t size = 0;       // bytes charged
  int16_t width = 0;
  int16_t height = 0;
  zorn::com_ptr<IDirect3DTexture9> texture;
  bool ahead = false;  // loaded ahead of its draw, and not drawn since
};

// What a bitmap load answered the cache (a zorn::cache_load_result), and whether its
// failure is one to remember: a file missing, unreadable or past the budget, not a load
// short of room or of a device, which may pass later.
struct BitmapLoadOutcome {
  int answer = zorn::cache_loaded;
  bool remembered = false;
};

// An image read and made into a texture, with what the cache is told of it.
struct DecodedBitmap {
  BitmapLoadOutcome outcome;
  BitmapEntry entry;   // size, width, height and texture
  cDataFileName file;  // the file the image came from, for the reports
};

class BitmapLoader {
 public:
  // Reads the name's image and makes its texture; run without the cache's mutex. The probe
  // holds what the size probe of the same load found of the image's files; `budget` is
  // the cache's budget when the load began (no file or image larger is read or kept).
  DecodedBitmap load_object(const cString& name, const ImageFileFacts& probed, int32_t budget);
  void unload_object(const cString& name, BitmapEntry& entry);
  uint32_t now() const;
};

class BitmapEvicter {
 public:
  // Evicts idle entries, least recently used first, until the evicted sizes alone reach
  // the need (the free space is not counted); nothing when the need is 0, fits the free
  // space or passes the whole budget.
  void make_room(BitmapCache& cache, uint32_t need);
};

class BitmapCache : public Singleton<BitmapCache> {
 public:
  static constexpr int32_t kDefaultMegabytes = 128;
  // The most the images in use may hold together past the budget: the charges are 32-bit.
  static constexpr int64_t kMostHeldBytes = 0x7FFFFFFF;
  // At most this many failed names are remembered; past it the memory starts afresh.
  static constexpr size_t kMaxFailedNames = 4096;

  // Images loaded ahead of their draw hold at most this many budgets together.
  static constexpr int64_t kAheadBudgets = 4;

  BitmapCache();
  virtual ~BitmapCache() = default;

  // A copy of the name's entry for drawing it, loaded on a miss, its last use stamped; the
  // empty entry when it can not be loaded. An image loaded ahead counts as drawn from now.
  BitmapEntry load(const cString& name);
  // The same, loading the image ahead of its draw: it is kept until a draw looks it up.
  BitmapEntry load_ahead(const cString& name);
  // A copy of the name's entry when it has one, its last use stamped; the empty entry
  // otherwise. Loads nothing (a handle's size).
  BitmapEntry find_loaded(const cString& name);
  // Whether the name has an entry; loads nothing.
  bool is_loaded(const cString& name);
  // The bytes of the name's entry, 0 without one; loads nothing.
  int32_t size_of(const cString& name);
  // The entry's last use (loads on a miss).
  uint32_t last_use_of(const cString& name);
  // Whether the name's last load failed and is remembered (see above); loads nothing.
  bool has_failed(const cString& name);
  // Unloads and erases the name's entry. A name without entry logs its removal all the
  // same and releases nothing. A remembered failure of the name is forgotten, and a load
  // of the name in flight keeps nothing.
  void remove(const cString& name);
  // Forgets a remembered failure of the name, and nothing else.
  void forget_failure(const cString& name);
  // The name's entry, loaded ahead and not drawn since, is no longer kept for its draw; it
  // stays cached. Nothing for a name without entry.
  void drop_ahead(const cString& name);
  // Unloads every entry in key order and forgets every failure; loads in flight keep
  // nothing. (Tests exchange the cache for a double of their own that notes the call.)
  virtual void Clear();
  // The budget in MB. Entries stay charged; the least recently used that the last two
  // frames did not use and that no one waits to draw are evicted until the rest fit the
  // new budget. Failures are forgotten.
  void set_size(int32_t megabytes);
  // Takes the bytes from the free space; false when there is not enough. The caller holds
  // the mutex.
  bool reserve(int32_t bytes);
  // The bytes of the images loaded ahead and not yet drawn.
  int64_t GetAheadBytes();
  // The look-ups waiting for another thread's load of their name.
  int GetWaitingLookups();

  int32_t GetCapacity() const { return m_cacheSize; }
  int32_t GetFreeSpace() const { return m_cacheSpace; }

  // The mutex every operation holds, once, and never through a file read or a decode.
  static cMutex& GetMutex();

 private:
  friend class BitmapLoader;
  friend class BitmapEvicter;

  // How a look-up uses the entry it finds.
  enum class Use { kDraw, kAhead, kSize };
  // A load in flight: the thread that runs it, and whether the entry's owner let it go
  // meanwhile (the load then keeps nothing).
  struct Loading {
    std::thread::id thread;
    bool dropped = false;
  };
  using Cache = zorn::cache<cString, BitmapEntry, BitmapLoader, BitmapEvicter>;

  BitmapEntry Look(const cString& name, Use use, bool loadOnMiss);
  // Loads the name, the mutex held by `lock` and let go while the file is read and the
  // texture made; the name is marked as loading by this thread.
  BitmapEntry LoadMissing(cMutexLock& lock, const cString& name, Use use);
  // Makes room for the decoded image and keeps it (or refuses it); the mutex held.
  BitmapLoadOutcome Keep(const cString& name, DecodedBitmap& decoded);
  // Stamps an entry a look-up found and answers a copy; the mutex held.
  BitmapEntry Stamp(BitmapEntry& entry, Use use);
  // Marks the entry as loaded ahead, or as drawn, keeping the count of bytes loaded ahead;
  // past kAheadBudgets budgets the least recently used of the others are marked drawn.
  void SetAhead(BitmapEntry& entry, bool ahead);
  // Forgets the failures remembered for a search path that has changed since.
  void ForgetStaleFailures();
  // The frame being drawn, from the platform facts.
  static uint32_t CurrentFrame();
  // Whether the entry may not be evicted now: the frame given or the one before it looked
  // it up, or it was loaded ahead and not drawn since.
  static bool IsHeld(const BitmapEntry& entry, uint32_t frame);
  // Leaves in the cache's key list only the entries it may evict now, oldest first.
  void ListIdleKeys();
  // Evicts idle entries, least recently used first, until the cache is within its budget.
  void TrimToBudget();
  // Evicts the least recently used idle entry; false when there is none.
  bool EvictOldestIdle();

  int32_t m_cacheSize = 0;
  int32_t m_cacheSpace = 0;
  std::set<cString> m_failed;
  // The search path's change count when the failures were remembered.
  unsigned m_failedSearchPath = 0;
  // The frame of the last trim of a cache past its budget.
  uint32_t m_trimmedFrame = 0;
  // The bytes of the entries loaded ahead and not yet drawn.
  int64_t m_aheadBytes = 0;
  // The names being loaded, and the signal of a load's end to those who wait for it.
  std::map<cString, Loading> m_loading;
  std::condition_variable_any m_loadEnded;
  int m_waitingLookups = 0;
  Cache m_cache;
};
