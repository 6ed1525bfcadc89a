#pragma once
// The one way to get a 3D model: zorn::models::load asks every registered model loader
// whether it can load a name and builds the model with the one that can. The one
// loader, the skeletal-model loader, takes names ending in "smf" whose description is a
// version-2 model XML, and shares the parsed ".smf" files through the model cache.
//
// Names: a path below "Assets/Model3D/" with a 4-character suffix ("Hero_smf",
// "Monsters/Orc_smf"); Monsters/Orc_smf reads Assets/Model3D/Monsters/Orc_smf/Orc.xml,
// .../Orc_smf/models/Orc.smf and textures from .../Orc_smf/textures/. Names come from
// scripts and data: an absolute name, a drive letter or a ".." part is refused, and so
// is a material "shader" path outside "Assets/" or a texture file name that leaves the
// model's textures folder.
//
// The model cache holds parsed files up to 32768 KB. Each is charged its length and what
// its materials keep alive while it is cached: each texture at what the texture cache
// charged it (the texture cache may evict it, but the cached file still holds it) and
// each effect at kEffectCharge. Before a file is read, the least recently used files are
// given up until its length fits (the first that makes room on its own goes alone; a
// file longer than the whole cache has every cached file given up and still loads);
// once it is described, older files are given up until the whole charge fits again; and
// when memory runs short the oldest go one by one until the load succeeds. Models made
// from a cached file share it and keep it alive after the cache gives it up; a request
// for a file given up while a model of it lives takes that one back instead of reading a
// second copy. The loader thread and the main thread both load: one recursive lock
// serialises the cache and the building of models (lock order: the model cache, then the
// shader and texture caches).

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/String.h"

namespace zorn {

class abstract_model;

namespace detail::skeletal_model {
class backend_t;
}

class abstract_model_loader {
 public:
  virtual ~abstract_model_loader() = default;
  virtual bool can_load(const cString& name) = 0;
  // A new model, or empty.
  virtual boost::shared_ptr<abstract_model> load(const cString& name) = 0;
};

class skeletal_model_loader : public abstract_model_loader {
 public:
  // The suffix "smf" (any letter case), a name longer than 4 characters that stays
  // below the model folder, and a description whose "version" reads as 2.
  bool can_load(const cString& name) override;
  boost::shared_ptr<abstract_model> load(const cString& name) override;
};

// A deleter that frees nothing, for a shared pointer over an object someone else owns.
struct NoOpDeleter {
  void operator()(const void*) const {}
};

namespace models {

// Empty when no loader accepts the name or the model can not be built.
boost::shared_ptr<abstract_model> load(const cString& name);

cString model_base_name(const cString& name);
// Empty when the folder does not exist.
cString model_folder(const cString& name);
// Empty when the model folder is.
cString binary_file_name(const cString& name);
cString xml_file_name(const cString& name);

// Whether a name from outside stays below its root: relative, no drive letter, no "..".
bool is_confined_path(const cString& name);

// The cache's record of one file.
struct cache_entry {
  int32_t last_use = 0;  // game clock, ms
  boost::shared_ptr<detail::skeletal_model::backend_t> backend;
  uint32_t size = 0;  // bytes charged: the file's length and what its materials hold
  uint32_t file_length = 0;
};

enum load_result : int32_t { loaded = 0, not_enough_memory = 1, failed = 2 };

// Reads, checks and describes one file, loading the textures and effects its materials
// name, without the cache's lock and charging nothing (the cache charges the entry when it
// takes it; `used` is the account when the read began, for the reports); a file failing
// the reader's checks is refused with a report, and the floats it held are reported in
// one line with the file's name.
int32_t read_object(const cString& name, cache_entry& entry, uint32_t used);
// The model cache's capacity at start: 32768 KB.
constexpr uint32_t kDefaultModelCacheBytes = uint32_t(32768) * 1024;
// What a cached file is charged for each effect its materials hold: a compiled effect keeps
// its description and a value for every parameter (the skinned effect's 40 skin matrices
// and light arrays), a few tens of KB.
constexpr uint32_t kEffectCharge = uint32_t(32) * 1024;
// The longest ".smf" file read: 512 MB, sixteen times the cache and far beyond any model a
// game draws, so that a pack can not make the loader take gigabytes for one file. A file
// longer than the cache but inside this loads as the cache's rules say; a longer one is
// refused unread, and named, before anything is given up to make room for it.
constexpr int64_t kMaxModelFileBytes = int64_t(512) << 20;

// The cached file of the name, read into the cache on a miss; empty when it can not be.
boost::shared_ptr<detail::skeletal_model::backend_t> fetch(const cString& name);
// Gives up every cached file.
void clear_model_cache();

// The evicter's choice: from the cached files (name, size), least recently used first,
// the ones to give up for a file of `need` bytes when `free` bytes are free.
std::vector<cString> top_n_evictees(const std::vector<std::pair<cString, uint32_t>>& oldest_first,
                                    uint64_t free, uint64_t need);

// The accounting, in bytes (diagnostics and tests).
uint32_t model_cache_capacity();
uint32_t model_cache_used();
bool is_model_cached(const cString& name);
// Tests run the cache's rules on small files.
void set_model_cache_capacity(uint32_t bytes);

}  // namespace models

}  // namespace zorn
