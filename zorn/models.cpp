#include "zorn/models.h"

#include <algorithm>
#include <boost/weak_ptr.hpp>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "foundation/ArchiveSystem.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Timer.h"
#include "foundation/UnreadableFile.h"
#include "zorn/cache.h"
#include "zorn/model_xml.h"
#include "zorn/shader.h"
#include "zorn/skeletal_model.h"
#include "zorn/skeletal_model_backend.h"
#include "zorn/texture.h"
#include "zorn/texture_cache.h"

namespace zorn {

namespace models {

namespace {

using detail::skeletal_model::backend_t;
using detail::skeletal_model::byte_array;

uint32_t g_capacity = kDefaultModelCacheBytes;
uint32_t g_used = 0;

int kilobytes(uint64_t bytes) { return static_cast<int>(bytes / 1024); }

int32_t now() { return xGetGameClock().GetTime(); }

// Adds to the account, held at its largest value (a cache set near 4 GB).
void charge(uint32_t bytes) {
  g_used = uint32_t(std::min<uint64_t>(uint64_t(g_used) + bytes, 0xFFFFFFFFu));
}

// Effect files live under "Assets/".
bool is_asset_path(const cString& name) {
  return is_confined_path(name) && xNormalizePathSlash(name).CompareNoCase(u"Assets/", 7) == 0;
}

texture_map_type texture_type(const cString& type) {
  if (type == u"diffuse-map") return texture_map_type::diffuse_map;
  if (type == u"specular-map") return texture_map_type::specular_map;
  if (type == u"normal-map") return texture_map_type::normal_map;
  if (type == u"mask-map") return texture_map_type::mask_map;
  if (type == u"environment-map") return texture_map_type::environment_map;
  return texture_map_type::none;
}

orin::math::vector4f colour_of(const boost::shared_ptr<detail::xml::node>& element) {
  return orin::math::vector4f(element->float_attribute(u"r"), element->float_attribute(u"g"),
                              element->float_attribute(u"b"), element->float_attribute(u"a"));
}

// What the texture cache charged each texture a description loaded.
using texture_charges = std::map<const abstract_texture*, uint32_t>;

// What the file's materials keep alive, each texture and effect counted once.
uint64_t held_bytes(const backend_t& backend, const texture_charges& charged) {
  std::set<const abstract_texture*> textures;
  std::set<const abstract_shader*> effects;
  uint64_t sum = 0;
  for (const auto& [material_name, material] : backend.m_materials) {
    if (material.shader && effects.insert(material.shader.get()).second) sum += kEffectCharge;
    for (const auto& [slot, texture] : material.textures) {
      if (!texture || !textures.insert(texture.get()).second) continue;
      const auto found = charged.find(texture.get());
      if (found != charged.end()) sum += found->second;
    }
  }
  return sum;
}

void read_material(const cString& name, backend_t& backend,
                   const boost::shared_ptr<detail::xml::node>& element, texture_charges& charged) {
  detail::skeletal_model::material& material = backend.m_materials[element->attribute(u"name")];
  material = detail::skeletal_model::material();
  const cString shader = element->attribute(u"shader");
  if (!shader.IsEmpty()) {
    if (is_asset_path(shader)) {
      material.shader = get_shader(shader);
    } else {
      xDebugPrintf("zorn::models::load_object: %s: the effect %s is not under Assets/; ignored\n",
                   name.ToUTF8().c_str(), shader.ToUTF8().c_str());
    }
  }
  if (boost::shared_ptr<detail::xml::node> diffuse = element->child(u"diffuse"))
    material.diffuse = colour_of(diffuse);
  if (boost::shared_ptr<detail::xml::node> ambient = element->child(u"ambient"))
    material.ambient = colour_of(ambient);
  for (const boost::shared_ptr<detail::xml::node>& texture : element->children()) {
    if (texture->name() != u"texture") continue;
    const texture_map_type type = texture_type(texture->attribute(u"type"));
    const cString file = texture->attribute(u"filename");
    if (!is_confined_path(file)) {
      xDebugPrintf(
          "zorn::models::load_object: %s: the texture %s leaves the textures folder; "
          "ignored\n",
          name.ToUTF8().c_str(), file.ToUTF8().c_str());
      continue;
    }
    uint32_t bytes = 0;
    boost::shared_ptr<abstract_texture>& held = material.textures[type];
    held = caching::load_texture(
        model_folder(name) + cString(u"/textures/") + file,
        type == texture_map_type::environment_map ? texture_kind::cube : texture_kind::plain,
        &bytes);
    if (held) charged[held.get()] = bytes;
  }
}

void read_animation(backend_t& backend, const boost::shared_ptr<detail::xml::node>& element) {
  detail::skeletal_model::animation& animation = backend.m_animations[element->attribute(u"name")];
  animation = detail::skeletal_model::animation();
  animation.begin = element->int_attribute(u"begin");
  animation.end = element->int_attribute(u"end");
  if (animation.end > backend.frame_count()) {
    xAssertFailedF("animation.end <= new_backend->frame_count()",
                   "zorn::models::load_object: binary file and xml file differ on the number of "
                   "frames. binary file says %d, xml file says %d.",
                   static_cast<int>(backend.frame_count()), static_cast<int>(animation.end));
  }
}

// The files the cache gave up while models made from them lived, with their charges: a
// request for one takes it back rather than reading a second copy of the file, its
// textures and its vertex data. Expired entries are swept whenever the list has doubled.
// Guarded by the cache's lock.
struct given_up_file {
  boost::weak_ptr<backend_t> backend;
  uint32_t size = 0;
};
struct given_up_files {
  std::map<cString, given_up_file> files;
  size_t sweep_at = 64;

  void add(const cString& name, const cache_entry& entry) {
    if (files.size() >= sweep_at) {
      for (auto file = files.begin(); file != files.end();)
        file = file->second.backend.expired() ? files.erase(file) : std::next(file);
      sweep_at = std::max<size_t>(64, 2 * files.size());
    }
    files[name] = given_up_file{entry.backend, entry.size};
  }
  // Whether a file of the name given up still lives: the entry then takes it, with its
  // charge, and the list forgets it.
  bool take(const cString& name, cache_entry& entry) {
    const auto found = files.find(name);
    if (found == files.end()) return false;
    entry.backend = found->second.backend.lock();
    entry.size = found->second.size;
    files.erase(found);
    return bool(entry.backend);
  }
};

given_up_files& given_up() {
  static given_up_files* files = new given_up_files();
  return *files;
}

// The cache's entries are read by fetch, without the cache's lock, and taken in under it;
// the objecter unloads them.
struct model_objecter {
  void unload_object(const cString& name, cache_entry& entry) {
    g_used -= std::min(g_used, entry.size);
    xDebugPrintf(
        "zorn::skeletal_model_loader::objecter::unload_object: cache(%dkb) unloaded %s, size "
        "%dkb\n",
        kilobytes(g_used), name.ToUTF8().c_str(), kilobytes(entry.size));
    if (entry.backend && entry.backend.use_count() > 1) given_up().add(name, entry);
    entry.backend.reset();
    entry.size = 0;
  }

  int32_t now() const { return models::now(); }
};

// Room is made by fetch, which knows the file's length before it takes the lock.
struct model_evicter {};

using model_cache = cache<cString, cache_entry, model_objecter, model_evicter>;

struct cache_state {
  std::recursive_mutex mutex;
  model_cache files;
};

// Made on first use and never destroyed: models may be asked for until exit.
cache_state& state() {
  static cache_state* instance = new cache_state();
  return *instance;
}

const std::vector<boost::shared_ptr<abstract_model_loader>>& loaders() {
  static const std::vector<boost::shared_ptr<abstract_model_loader>>* registered =
      new std::vector<boost::shared_ptr<abstract_model_loader>>{
          boost::shared_ptr<abstract_model_loader>(new skeletal_model_loader())};
  return *registered;
}

}  // namespace

bool is_confined_path(const cString& name) {
  const std::string path = xNormalizePathSlash(name).ToUTF8();
  if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (path.compare(start, slash - start, "..") == 0) return false;
    start = slash + 1;
  }
  return true;
}

cString model_base_name(const cString& name) {
  return name.Left(std::max(name.GetLength() - 4, 0));
}

cString model_folder(const cString& name) {
  const cString folder = cString(u"Assets/Model3D/") + model_base_name(name) + cString(u"_smf");
  // A folder, which the archive search path knows (the file test would not take it).
  return cArchiveSystem::GetInstance()->Exists(folder) ? folder : cString();
}

namespace {

cString last_part(const cString& name) {
  const cString base = model_base_name(name);
  const int slash = base.ReverseFind(u'/');
  return slash < 0 ? base : base.Right(base.GetLength() - slash - 1);
}

}  // namespace

cString binary_file_name(const cString& name) {
  const cString folder = model_folder(name);
  if (folder.IsEmpty()) return cString();
  return folder + cString(u"/models/") + last_part(name) + cString(u".smf");
}

cString xml_file_name(const cString& name) {
  return cString(u"Assets/Model3D/") + model_base_name(name) + cString(u"_smf/") + last_part(name) +
         cString(u".xml");
}

int32_t read_object(const cString& name, cache_entry& entry, uint32_t used) {
  if (!is_confined_path(name)) {
    xDebugPrintf("zorn::models::load_object: the model name %s leaves the model folder; refused\n",
                 name.ToUTF8().c_str());
    return failed;
  }
  cFile file;
  const cString binary = binary_file_name(name);
  if (!file.Open(binary, FILE_MODE_READ)) {
    // Without a model folder there is no file name: the description's reader reported it.
    if (!binary.IsEmpty()) xReportUnreadableFile(binary);
    xDebugTrace("zorn::models::load_object: cache(%dkb) couldn't open file %s. aborting.\n",
                kilobytes(used), name.ToUTF8().c_str());
    return failed;
  }
  const int64_t fileLength = file.GetLength();
  if (fileLength < 0) return failed;
  if (fileLength > kMaxModelFileBytes) {
    xReportOversizedFile("Model", binary, fileLength, kMaxModelFileBytes);
    return failed;
  }
  const int length = int(fileLength);
  byte_array bytes(new (std::nothrow) uint8_t[size_t(std::max(length, 1))]);
  if (!bytes) {
    xDebugTrace(
        "zorn::models::load_object: cache(%dkb) not enough physical memory to allocate buffer for "
        "file %s. retrying.\n",
        kilobytes(used), name.ToUTF8().c_str());
    return not_enough_memory;
  }
  if (file.Read(bytes.get(), length) != length) {
    xReportUnreadableFile(binary);
    xDebugTrace("zorn::models::load_object: cache(%dkb) couldn't read opened file %s. aborting.\n",
                kilobytes(used), name.ToUTF8().c_str());
    return failed;
  }
  file.Close();
  boost::shared_ptr<backend_t> backend;
  try {
    backend.reset(new backend_t(bytes, length));
  } catch (const std::bad_alloc&) {
    xDebugTrace(
        "zorn::models::load_object: cache(%dkb) not enough physical memory to allocate backend "
        "for file %s. retrying.\n",
        kilobytes(used), name.ToUTF8().c_str());
    return not_enough_memory;
  }
  if (!backend->is_valid()) {
    xDebugPrintf(
        "zorn::models::load_object: %s is not a model file this reader accepts (%s); "
        "refused\n",
        name.ToUTF8().c_str(), backend->problem().c_str());
    return failed;
  }
  if (const uint64_t held = backend->held_floats().count) {
    xDebugPrintf(
        "Model file %s: %llu of the floats it reads are not finite numbers from %.0f to %.0f; "
        "each is replaced (the first, at byte %llu, is %g)\n",
        binary.ToUTF8().c_str(), static_cast<unsigned long long>(held), -checked::kFloatLimit,
        checked::kFloatLimit, static_cast<unsigned long long>(backend->held_floats().first_offset),
        double(backend->held_floats().first_value));
  }
  texture_charges charged;
  if (boost::shared_ptr<detail::xml::node> description = detail::xml::load(xml_file_name(name))) {
    for (const boost::shared_ptr<detail::xml::node>& child : description->children()) {
      if (child->name() == u"material") {
        read_material(name, *backend, child, charged);
      } else if (child->name() == u"animation") {
        read_animation(*backend, child);
      }
    }
  }
  // Every mesh's material has its entry now, before models share the file: a name the
  // description lacks gets an empty one, so that building a model reads the table only.
  for (int32_t mesh = 0; mesh < backend->mesh_count(); ++mesh)
    backend->m_materials[backend->mesh(mesh).material_name()];
  // A file is at most kMaxModelFileBytes; with what it holds, the charge is held at the
  // account's largest value rather than wrapped.
  entry.backend = backend;
  entry.size =
      uint32_t(std::min<uint64_t>(uint64_t(length) + held_bytes(*backend, charged), 0xFFFFFFFFu));
  entry.file_length = uint32_t(length);
  return loaded;
}

namespace {

// Says what a file read brought into the cache; under the cache's lock.
void report_loaded(const cString& name, const cache_entry& entry) {
  if (entry.size > entry.file_length) {
    xDebugPrintf(
        "zorn::models::load_object: cache(%dkb) loaded file %s, with size %dkb (and %dkb of "
        "textures and effects it holds)\n",
        kilobytes(g_used), name.ToUTF8().c_str(), kilobytes(entry.file_length),
        kilobytes(entry.size - entry.file_length));
  } else {
    xDebugPrintf("zorn::models::load_object: cache(%dkb) loaded file %s, with size %dkb\n",
                 kilobytes(g_used), name.ToUTF8().c_str(), kilobytes(entry.file_length));
  }
}

// The binary file's length, for the room a read needs: 0 when it can not be opened (the
// read reports that) or is past kMaxModelFileBytes (the read refuses it, with nothing given
// up for it).
uint64_t file_length(const cString& name) {
  cFile file;
  if (!file.Open(binary_file_name(name), FILE_MODE_READ)) return 0;
  const int64_t length = file.GetLength();
  file.Close();
  return length > kMaxModelFileBytes || length < 0 ? 0 : uint64_t(length);
}

// Charges and keeps a file read or taken back. What a file holds is known once it is
// described: then older files are given up until the whole account fits again. The file
// itself stays, however large. Under the lock.
boost::shared_ptr<backend_t> take_in(model_cache& files, const cString& name,
                                     const cache_entry& entry) {
  charge(entry.size);
  const boost::shared_ptr<backend_t> backend = files.insert(name, entry)->backend;
  if (g_used > g_capacity) {
    files.sort_keys_by_last_use();
    const std::vector<cString> oldest_first = files.keys();
    for (const cString& key : oldest_first) {
      if (g_used <= g_capacity) break;
      if (key != name) files.remove(key);
    }
  }
  return backend;
}

// Gives up the least recently used files to make room for `need` bytes; under the lock.
void make_room(model_cache& files, uint64_t need) {
  files.sort_keys_by_last_use();
  const uint64_t free = g_used > g_capacity ? 0 : g_capacity - g_used;
  std::vector<std::pair<cString, uint32_t>> cached;
  for (const cString& key : files.keys()) {
    const cache_entry* entry = files.find(key);
    cached.emplace_back(key, entry ? entry->size : 0);
  }
  for (const cString& victim : top_n_evictees(cached, free, need)) files.remove(victim);
}

}  // namespace

std::vector<cString> top_n_evictees(const std::vector<std::pair<cString, uint32_t>>& oldest_first,
                                    uint64_t free, uint64_t need) {
  std::vector<cString> result;
  if (free >= need) return result;
  uint64_t gathered = 0;
  for (const auto& [name, size] : oldest_first) {
    // A file that makes room by itself is given up alone.
    if (free + size > need) {
      result.clear();
      gathered = 0;
    }
    result.push_back(name);
    gathered += size;
    if (free + gathered >= need) break;
  }
  return result;
}

boost::shared_ptr<backend_t> fetch(const cString& name) {
  cache_state& cache = state();
  std::unique_lock<std::recursive_mutex> lock(cache.mutex);
  if (cache_entry* entry = cache.files.use(name)) return entry->backend;
  cache_entry taken;
  if (given_up().take(name, taken)) {
    xDebugPrintf(
        "zorn::models::load_object: cache(%dkb) took back %s, which models still use, with "
        "size %dkb\n",
        kilobytes(g_used), name.ToUTF8().c_str(), kilobytes(taken.size));
    return take_in(cache.files, name, taken);
  }
  // The file, its description, its textures and effects are read without the lock: the
  // other thread builds and draws models of the cached files meanwhile (the main thread
  // while the loader reads, or the other way round). Two threads asking for one file at
  // once each read it, and the first to finish is kept.
  lock.unlock();
  const uint64_t length = file_length(name);
  lock.lock();
  if (length > 0) make_room(cache.files, length);
  cache_entry read;
  int32_t answer = not_enough_memory;
  for (;;) {
    const uint32_t used = g_used;
    lock.unlock();
    read = cache_entry();
    answer = read_object(name, read, used);
    lock.lock();
    // Short of memory: the least recently used file goes, and the file is read again.
    if (answer != not_enough_memory || cache.files.find(name) || !cache.files.evict_oldest()) break;
  }
  if (cache_entry* entry = cache.files.use(name)) return entry->backend;
  if (answer != loaded) return boost::shared_ptr<backend_t>();
  report_loaded(name, read);
  return take_in(cache.files, name, read);
}

void clear_model_cache() {
  cache_state& cache = state();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  cache.files.clear();
  // A cleared cache reads every file again.
  given_up().files.clear();
}

uint32_t model_cache_capacity() {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  return g_capacity;
}

uint32_t model_cache_used() {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  return g_used;
}

bool is_model_cached(const cString& name) {
  cache_state& cache = state();
  std::lock_guard<std::recursive_mutex> lock(cache.mutex);
  return cache.files.find(name) != nullptr;
}

void set_model_cache_capacity(uint32_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(state().mutex);
  g_capacity = bytes;
}

boost::shared_ptr<abstract_model> load(const cString& name) {
  boost::shared_ptr<abstract_model> result;
  for (const boost::shared_ptr<abstract_model_loader>& loader : loaders())
    if (loader->can_load(name)) result = loader->load(name);
  return result;
}

}  // namespace models

bool skeletal_model_loader::can_load(const cString& name) {
  const int length = name.GetLength();
  if (length < 3 || name.Right(3).CompareNoCase(u"smf") != 0) return false;
  if (length <= 4) {
    xAssertFailed("filename.GetLength() > 4", "bad filename for model");
    return false;
  }
  if (!models::is_confined_path(name)) {
    xDebugPrintf(
        "zorn::skeletal_model_loader: the model name %s leaves the model folder; "
        "refused\n",
        name.ToUTF8().c_str());
    return false;
  }
  const boost::shared_ptr<detail::xml::node> description =
      detail::xml::load(models::xml_file_name(name));
  if (!description) return false;
  const cString version = description->attribute(u"version");
  double value = 0.0;
  return !version.IsEmpty() && detail::xml::read_number(version, value) && value == 2.0;
}

boost::shared_ptr<abstract_model> skeletal_model_loader::load(const cString& name) {
  // Built without the cache's lock: the file's material table is complete before the file
  // is shared, and models only read it (their batches' shapes have a lock of their own).
  const boost::shared_ptr<detail::skeletal_model::backend_t> backend = models::fetch(name);
  if (!backend) return boost::shared_ptr<abstract_model>();
  return boost::shared_ptr<abstract_model>(new skeletal_model(name, backend));
}

}  // namespace zorn
