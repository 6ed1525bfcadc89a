#pragma once
// RefCountedBase: the intrusive reference count of game objects and events.

#include <cstdint>

// The intrusive reference count of game objects and game events, held by
// boost::intrusive_ptr through the two hooks below. A new object has count 0:
// nobody owns it until the first intrusive pointer takes it. The count is a
// plain integer because objects and events live on the main thread only.
class RefCountedBase {
 public:
  RefCountedBase() : m_refCount(0) {}
  // A copy is a new object: it starts without owners.
  RefCountedBase(const RefCountedBase&) : m_refCount(0) {}
  RefCountedBase& operator=(const RefCountedBase&) { return *this; }
  virtual ~RefCountedBase();

  int RefCnt() const { return m_refCount; }

 private:
  friend void intrusive_ptr_add_ref(const RefCountedBase* p);
  friend void intrusive_ptr_release(const RefCountedBase* p);

  mutable std::int32_t m_refCount;
};

// Null is ignored by both. The release deletes the object through its virtual
// destructor when the count reaches 0.
void intrusive_ptr_add_ref(const RefCountedBase* p);
void intrusive_ptr_release(const RefCountedBase* p);
