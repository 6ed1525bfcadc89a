/*
 * Counts an object's owners; the last release deletes it.
 */
#include "game/RefCountedBase.h"

RefCountedBase::~RefCountedBase() = default;

void intrusive_ptr_add_ref(const RefCountedBase* p) {
  if (p) ++p->m_refCount;
}

void intrusive_ptr_release(const RefCountedBase* p) {
  // Decrements before testing: 2 becomes 1 and p survives.
  if (p && --p->m_refCount == 0) delete p;
}
