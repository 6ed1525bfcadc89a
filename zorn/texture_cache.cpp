#include "zorn/texture_cache.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/Timer.h"
#include "foundation/UnreadableFile.h"
#include "zorn/ImageMemory.h"
#include "zorn/cache.h"

namespace zorn::caching {

namespace {

struct texture_key {
  cString name;  // after xSimplifyPath
  texture_kind kind;

  bool operator<(const texture_key& other) const {
    if (name < other.name) return true;
    if (other.name < name) return false;
    return kind < other.kind;
  }
  bool operator==(const texture_key& other) const {
    return name == other.name && kind == other.kind;
  }
};

struct texture_value {
  boost::shared_ptr<abstract_texture> texture;
  uint32_t size = 0;      // bytes charged
  uint32_t last_use = 0;  // game clock, ms
};

// The capacity and the free bytes.
uint32_t g_cache_size = 4096u * 1024u;
uint32_t g_size_left = 4096u * 1024u;

uint32_t used_kilobytes() { return (g_cache_size - g_size_left) >> 10; }

// The files refused for being larger than the whole cache, each reported once. Guarded
// by the cache's lock.
std::set<cString>& refused_names() {
  static std::set<cString>* names = new std::set<cString>();
  return *names;
}

cString dds_alternative(const cString& name) {
  const cString extension = xGetFileExtension(name);
  return name.Left(name.GetLength() - extension.GetLength()) + cString(u"dds");
}

// A texture file's size and the texture made of it, found without the cache's lock.
struct texture_read {
  cString name;       // the file read: the name asked for, or its "dds" twin
  uint32_t size = 0;  // bytes to charge; 0 when the file could not be estimated
  boost::shared_ptr<texture> made;
};

// Looks at the file (its "dds" twin, its size); names a file that is nowhere.
texture_read look_at(const texture_key& key) {
  texture_read read;
  read.name = key.name;
  const cString alternative = dds_alternative(xSimplifyPath(read.name));
  if (xFileExists(alternative)) {
    xDebugPrintf(
        "zorn::caching::detail::texture_objecter::load_object: using alternative file: %s\n",
        alternative.ToAnsi().c_str());
    read.name = alternative;
  }
  ImageFileFacts facts;
  read.size = xGetImageMemorySize(read.name, &facts);
  if (read.size == 0) {
    // A file that is nowhere is named; one that is there could not be estimated. (The
    // probe of a name without "dds" twin did not look for it.)
    const bool missing =
        facts.ddsAsked ? facts.nameNowhere && !facts.ddsExists : !xFileExists(read.name);
    if (missing) xReportUnreadableFile(read.name);
  }
  return read;
}

// The textures are read by load_texture, without the cache's lock, and taken in under it;
// the objecter unloads them.
struct texture_objecter {
  void unload_object(const texture_key& key, texture_value& record) {
    xDebugPrintf("zorn::caching::detail::texture_objecter::unload_object: (%dkb) %s\n",
                 used_kilobytes(), key.name.ToUTF8().c_str());
    g_size_left += record.size;
    record.size = 0;
  }

  uint32_t now() const { return static_cast<uint32_t>(xGetGameClock().GetTime()); }
};

// Room is made by load_texture, which knows the file's size before it takes the lock.
struct texture_evicter {};

using texture_cache = cache<texture_key, texture_value, texture_objecter, texture_evicter>;

struct cache_state {
  std::recursive_mutex mutex;
  texture_cache textures;
};

// Made on first use and never destroyed: textures may be asked for until exit.
cache_state& state() {
  static cache_state* instance = new cache_state();
  return *instance;
}

// Gives up textures for `need` bytes, least recently used first: the oldest entry that
// alone makes room is taken by itself. Under the lock.
void make_room(texture_cache& textures, uint32_t need) {
  if (need <= g_size_left) return;
  textures.sort_keys_by_last_use();
  std::vector<texture_key> victims;
  uint64_t sum = 0;
  for (const texture_key& candidate : textures.keys()) {
    const uint32_t size = textures.find(candidate)->size;
    if (uint64_t(g_size_left) + size > need) {
      victims.clear();
      sum = 0;
    }
    victims.push_back(candidate);
    sum += size;
    if (uint64_t(g_size_left) + sum >= need) break;
  }
  for (const texture_key& victim : victims) textures.remove(victim);
}

}  // namespace

boost::shared_ptr<abstract_texture> load_texture(const cString& name, texture_kind kind,
                                                 uint32_t* charged_bytes) {
  cache_state& cache = state();
  const texture_key key{xSimplifyPath(name), kind};
  if (charged_bytes) *charged_bytes = 0;
  // A texture the cache has (its use stamped). Under the lock.
  const auto kept = [charged_bytes](const texture_value& value) {
    if (charged_bytes) *charged_bytes = value.size;
    return value.texture;
  };
  std::unique_lock<std::recursive_mutex> lock(cache.mutex);
  if (texture_value* value = cache.textures.use(key)) return kept(*value);
  // The file is looked at and decoded without the lock: the other thread goes on meanwhile
  // (the main thread builds a beam or a model while the loader reads a model's textures).
  // Two threads asking for one texture at once each read it, and the first to finish is
  // kept.
  lock.unlock();
  texture_read read = look_at(key);
  if (read.size == 0) return boost::shared_ptr<abstract_texture>();
  lock.lock();
  if (read.size > g_cache_size) {
    // Named once: a model or beam asks for its texture again at every use.
    if (refused_names().insert(read.name).second) {
      xDebugPrintf(
          "Texture %s needs %u KB, more than the whole texture cache of %u KB; it is not "
          "loaded (the setting \"TextureCacheSize\" sets the capacity in KB)\n",
          read.name.ToUTF8().c_str(), read.size >> 10, g_cache_size >> 10);
    }
    return boost::shared_ptr<abstract_texture>();
  }
  make_room(cache.textures, read.size);
  lock.unlock();
  read.made = create_texture_from_file(read.name, kind);
  lock.lock();
  if (texture_value* value = cache.textures.use(key)) return kept(*value);
  // A texture without Direct3D object is a failed load: it is charged nothing.
  if (!read.made || (!read.made->d3d_texture() && !read.made->d3d_cube_texture())) {
    xDebugTrace(
        "zorn::caching::detail::texture_objecter::load_object: (%dkb:%s) - just couldn't load "
        "that texture\n",
        used_kilobytes(), read.name.ToUTF8().c_str());
    return boost::shared_ptr<abstract_texture>();
  }
  // Room taken meanwhile, or the capacity made smaller: the least recently used go.
  while (read.size > g_size_left && cache.textures.evict_oldest()) {
  }
  if (read.size > g_size_left) return boost::shared_ptr<abstract_texture>();
  g_size_left -= read.size;
  cache.textures.insert(key, texture_value{read.made, read.size, 0});
  xDebugPrintf(
      "zorn::caching::detail::texture_objecter::load_object: (%dkb) loaded file %s, with size "
      "%dkb\n",
      used_kilobytes(), read.name.ToUTF8().c_str(), read.size >> 10);
  if (charged_bytes) *charged_bytes = read.size;
  return read.made;
}

void set_texture_cache_size(uint32_t kilobytes) {
  cache_state& cache = state();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  // 24 bits of KB can exceed 32 bits of bytes: held at the largest capacity, not wrapped.
  const uint32_t size = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t(kilobytes & 0xFFFFFFu) * 1024u, 0xFFFFFFFFu));
  while (g_cache_size - g_size_left > size && cache.textures.evict_oldest()) {
  }
  const uint32_t used = g_cache_size - g_size_left;
  g_cache_size = size;
  g_size_left = size - used;
}

void clear_texture_cache() {
  cache_state& cache = state();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  cache.textures.clear();
}

uint32_t texture_cache_size() {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  return g_cache_size;
}

uint32_t texture_cache_size_left() {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  return g_size_left;
}

bool is_texture_cached(const cString& name, texture_kind kind) {
  cache_state& cache = state();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  return cache.textures.find(texture_key{xSimplifyPath(name), kind}) != nullptr;
}

}  // namespace zorn::caching
