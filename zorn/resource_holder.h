#pragma once
// zorn::resource_holder: the base of every zorn object that owns a device object in
// the default pool (textures, surfaces, vertex buffers, shaders, cameras). Holders
// enter one process-wide list when constructed and leave it when destroyed, so a lost
// device releases all their device objects in one sweep and a reset device re-creates
// the ones that ask for it. The device object runs the two sweeps.
//
// A derived constructor creates its device object itself (the holder starts marked
// created); a derived destructor calls release() first, so its own destroy_device runs
// while the derived part still exists.
//
// The list is guarded by a lock: the loading worker constructs resources while the
// main thread sweeps.

#include <cstddef>

namespace zorn {

class resource_holder {
 public:
  resource_holder();
  virtual ~resource_holder();
  resource_holder(const resource_holder&) = delete;
  resource_holder& operator=(const resource_holder&) = delete;

  virtual void destroy_device() = 0;
  virtual void create_device() = 0;
  virtual bool recreate_on_reset() = 0;
  bool is_created() const { return m_created; }

  // When created: destroy_device, then not created.
  void release();
  // When not created: create_device, then created.
  void create();

  // Device loss: every created entry, first to last, is destroyed.
  static void release_all();
  // Device reset: every entry that asks for it and is not created, first to last, is
  // created (whatever create_device achieved; each kind reports its own failures).
  static void recreate_all();
  // Number of live holders.
  static std::size_t live_count();

 private:
  bool m_created;
};

}  // namespace zorn
