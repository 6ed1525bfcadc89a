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

struct texture_objecter {
  int load_object(const texture_key& key, texture_value& record) {
    cString name = key.name;
    const cString alternative = dds_alternative(xSimplifyPath(name));
    if (xFileExists(alternative)) {
      xDebugPrintf(
          "zorn::caching::detail::texture_objecter::load_object: using alternative file: %s\n",
          alternative.ToAnsi().c_str());
      name = alternative;
    }
    ImageFileFacts facts;
    const uint32_t size = xGetImageMemorySize(name, &facts);
    if (size == 0) {
      // A file that is nowhere is named; one that is there could not be estimated. (The
      // probe of a name without "dds" twin did not look for it.)
      const bool missing =
          facts.ddsAsked ? facts.nameNowhere && !facts.ddsExists : !xFileExists(name);
      if (missing) xReportUnreadableFile(name);
      return cache_failed;
    }
    if (size > g_cache_size) {
      // Named once: a model or beam asks for its texture again at every use.
      if (refused_names().insert(name).second) {
        xDebugPrintf(
            "Texture %s needs %u KB, more than the whole texture cache of %u KB; it is not "
            "loaded (the setting \"TextureCacheSize\" sets the capacity in KB)\n",
            name.ToUTF8().c_str(), size >> 10, g_cache_size >> 10);
      }
      return cache_failed;
    }
    if (size > g_size_left) {
      xDebugTrace(
          "zorn::caching::detail::texture_objecter::load_object: (%dkb) not enough memory for "
          "%s, with size %dkb\n",
          used_kilobytes(), name.ToUTF8().c_str(), size >> 10);
      return cache_no_room;
    }
    boost::shared_ptr<texture> made = create_texture_from_file(name, key.kind);
    // A texture without Direct3D object is a failed load: it is charged nothing.
    if (!made || (!made->d3d_texture() && !made->d3d_cube_texture())) {
      xDebugTrace(
          "zorn::caching::detail::texture_objecter::load_object: (%dkb:%s) - just couldn't load "
          "that texture\n",
          used_kilobytes(), name.ToUTF8().c_str());
      return cache_failed;
    }
    g_size_left -= size;
    record.texture = made;
    record.size = size;
    record.last_use = now();
    xDebugPrintf(
        "zorn::caching::detail::texture_objecter::load_object: (%dkb) loaded file %s, with size "
        "%dkb\n",
        used_kilobytes(), name.ToUTF8().c_str(), size >> 10);
    return cache_loaded;
  }

  void unload_object(const texture_key& key, texture_value& record) {
    xDebugPrintf("zorn::caching::detail::texture_objecter::unload_object: (%dkb) %s\n",
                 used_kilobytes(), key.name.ToUTF8().c_str());
    g_size_left += record.size;
    record.size = 0;
  }

  uint32_t now() const { return static_cast<uint32_t>(xGetGameClock().GetTime()); }
};

struct texture_evicter {
  template <class Cache>
  void make_room(Cache& cache, const texture_key& key) {
    cache.sort_keys_by_last_use();
    const uint32_t need = xGetImageMemorySize(key.name);
    // Nothing to make room for, room enough, or more than eviction could ever free.
    if (need == 0 || need <= g_size_left || need > g_cache_size) return;
    std::vector<texture_key> victims;
    uint64_t sum = 0;
    for (const texture_key& candidate : cache.keys()) {
      const uint32_t size = cache.find(candidate)->size;
      // The oldest entry that alone makes room is taken by itself.
      if (uint64_t(g_size_left) + size > need) {
        victims.clear();
        sum = 0;
      }
      victims.push_back(candidate);
      sum += size;
      if (uint64_t(g_size_left) + sum >= need) break;
    }
    for (const texture_key& victim : victims) cache.remove(victim);
  }
};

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

}  // namespace

boost::shared_ptr<abstract_texture> load_texture(const cString& name, texture_kind kind,
                                                 uint32_t* charged_bytes) {
  cache_state& cache = state();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  texture_value* value = cache.textures.get(texture_key{xSimplifyPath(name), kind});
  if (charged_bytes) *charged_bytes = value ? value->size : 0;
  return value ? value->texture : boost::shared_ptr<abstract_texture>();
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
