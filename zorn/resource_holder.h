#pragma once
// zorn::resource_holder: the base of every zorn object that owns a device object in
// the default pool (textures, surfaces, vertex buffers, shaders, cameras). Holders are
// listed in one process-wide list while they live whole, so a lost device releases all
// their device objects in one sweep and a reset device re-creates the ones that ask for
// it. The device object runs the two sweeps.
//
// A derived constructor creates its device object itself (the holder starts marked
// created); a derived destructor calls release() first, so its own destroy_device runs
// while the derived part still exists.
//
// The loading worker constructs and destroys holders (a model's vertex buffers, textures
// and effects) while the main thread sweeps, so the list holds only whole objects: a
// holder enters it once its most derived constructor has ended and leaves it before its
// most derived destructor begins, which listed<T> does for the class T (the factories of
// the kinds make their objects so). A sweep therefore never calls into an object still
// being made or already being taken apart on another thread. The list is guarded by a
// lock, which the sweeps hold.

#include <cstddef>
#include <utility>

namespace zorn {

class resource_holder {
 public:
  resource_holder() = default;
  virtual ~resource_holder() = default;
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

  // Device loss: every created entry, first listed to last, is destroyed.
  static void release_all();
  // Device reset: every entry that asks for it and is not created, first listed to last, is
  // created (whatever create_device achieved; each kind reports its own failures).
  static void recreate_all();
  // Number of listed holders.
  static std::size_t live_count();

 protected:
  // Enters the list / leaves it (nothing when not listed); listed<T> calls them.
  void enlist();
  void leave();

 private:
  bool m_created = true;
};

// A T that is listed while it lives whole.
template <class T>
class listed final : public T {
 public:
  template <class... Arguments>
  explicit listed(Arguments&&... arguments) : T(std::forward<Arguments>(arguments)...) {
    this->enlist();
  }
  ~listed() override { this->leave(); }
};

}  // namespace zorn
