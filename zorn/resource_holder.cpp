/*
 * Keeps one locked list of holders and moves their device objects between created and destroyed,
 * one at a time or in a sweep. The created flag gates every transition, so repeating a release or
 * a create does nothing.
 */
#include "zorn/resource_holder.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zorn {

namespace {

struct resource_list {
  // Recursive because a destroy_device called inside a sweep may end another holder, whose leave()
  // locks again on the same thread; a plain mutex would deadlock there.
  std::recursive_mutex mutex;
  std::vector<resource_holder*> entries;
};

resource_list& resources() {
  static resource_list* list = new resource_list();  // outlives every static holder
  return *list;
}

}  // namespace

void resource_holder::enlist() {
  resource_list& list = resources();
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  list.entries.push_back(this);
}

void resource_holder::leave() {
  resource_list& list = resources();
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  auto it = std::find(list.entries.begin(), list.entries.end(), this);
  if (it != list.entries.end()) list.entries.erase(it);
}

void resource_holder::release() {
  // Lets a destructor call this after a sweep has already destroyed the device object.
  if (is_created()) {
    destroy_device();
    m_created = false;
  }
}

void resource_holder::create() {
  if (!is_created()) {
    create_device();
    m_created = true;
  }
}

void resource_holder::release_all() {
  resource_list& list = resources();
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  // By index: a destroy_device may end another holder, which leaves the list.
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    resource_holder* entry = list.entries[i];
    if (entry->is_created()) {
      entry->destroy_device();
      entry->m_created = false;
    }
  }
}

void resource_holder::recreate_all() {
  resource_list& list = resources();
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  // The size is read afresh each round, so a holder appended by a create_device is visited too; it
  // starts created and is passed over.
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    resource_holder* entry = list.entries[i];
    if (entry->recreate_on_reset() && !entry->is_created()) {
      entry->create_device();
      entry->m_created = true;
    }
  }
}

std::size_t resource_holder::live_count() {
  resource_list& list = resources();
  std::lock_guard<std::recursive_mutex> lock(list.mutex);
  return list.entries.size();
}

}  // namespace zorn
