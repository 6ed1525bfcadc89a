#pragma once
// zorn::cache: the size-bounded cache of the layer, used for textures, bitmaps and
// models. It maps keys to value records that its objecter policy loads and unloads;
// the objecter keeps the size accounting and its clock stamps each entry's last use.
// Before a load the evicter policy makes room by unloading entries it chooses; while
// the objecter still answers "no room", the least recently used entry left goes, one
// at a time, until the load succeeds or nothing is left.
//
// The objecter: int load_object(const Key&, Value&) answering loaded, no_room or
// failed; void unload_object(const Key&, Value&); uint32_t now(). A value record has
// a last_use field. load_object may instead answer a record of its own whose field
// `answer` is one of those, with what else the load found out (why it failed, say):
// get hands the record of a miss's last attempt to a caller that asks for it.
//
// The evicter: make_room(cache&, const Key&), choosing victims from the key list, which
// the cache has sorted oldest first. It answers nothing, or what it learnt of the key on
// its way (the files it found, say): then the cache hands that value to every
// load_object of the same load as a third argument,
// load_object(const Key&, Value&, const Found&), so the objecter need not look again.
//
// The cache takes no lock: its owner serialises access. An owner that reads files without
// its lock loads the record itself and takes it in with insert, finding it with use: its
// objecter then needs no load_object, nor its evicter make_room (only get calls them).

#include <algorithm>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Debug.h"

namespace zorn {

enum cache_load_result { cache_loaded = 0, cache_no_room = 1, cache_failed = 2 };

// The cache_load_result of what an objecter's load_object answered.
inline int load_answer(int answer) { return answer; }
template <class Outcome>
int load_answer(const Outcome& outcome) {
  return outcome.answer;
}

template <class Key, class Value, class Objecter, class Evicter>
class cache {
 public:
  using map_type = std::map<Key, Value>;

  cache() = default;
  ~cache() { clear(); }
  cache(const cache&) = delete;
  cache& operator=(const cache&) = delete;

  // The entry of the key, loaded on a miss, its last use stamped; null when it can not
  // be loaded.
  Value* get(const Key& key) {
    return get_(key, [](const auto&) {});
  }
  // The same; on a miss `outcome` receives what the objecter's last load_object answered
  // (it is left as it is on a hit).
  template <class Outcome>
  Value* get(const Key& key, Outcome& outcome) {
    return get_(key, [&outcome](const auto& answered) { outcome = answered; });
  }

  // Takes in a record its owner loaded outside the cache (without the lock it serialises
  // access with, so that the other threads go on meanwhile): the key's entry, stamped; an
  // entry the key has already stays, and the record is dropped.
  Value* insert(const Key& key, const Value& record) {
    typename map_type::iterator entry = values_.emplace(key, record).first;
    entry->second.last_use = m_objecter.now();
    return &entry->second;
  }

  // The entry without loading or stamping it; null when there is none.
  Value* find(const Key& key) {
    typename map_type::iterator found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
  }

  // The entry, its last use stamped, without loading it; null when there is none (for an
  // owner that loads records itself and takes them in with insert).
  Value* use(const Key& key) {
    Value* found = find(key);
    if (found) found->last_use = m_objecter.now();
    return found;
  }

  // Unloads and erases the key's entry, if it has one.
  void remove(const Key& key) {
    typename map_type::iterator found = values_.find(key);
    if (found == values_.end()) return;
    m_objecter.unload_object(found->first, found->second);
    forget(key);
    values_.erase(found);
  }

  // Every entry unloaded in key order, then the cache is empty.
  void clear() {
    for (auto& [key, value] : values_) m_objecter.unload_object(key, value);
    values_.clear();
    m_keys.clear();
  }

  // Unloads and erases the least recently used entry; false when the cache is empty.
  bool evict_oldest() {
    sort_keys_by_last_use();
    if (m_keys.empty()) return false;
    remove(m_keys.front());
    return true;
  }

  // The key list (sorted oldest first by sort_keys_by_last_use) and the entries, for
  // the evicter.
  std::vector<Key>& keys() { return m_keys; }
  map_type& values() { return values_; }
  const map_type& values() const { return values_; }
  Objecter& objecter() { return m_objecter; }

  // Refills the key list with every key, the least recently used first; keys of equal
  // times keep their map order.
  void sort_keys_by_last_use() {
    m_keys.clear();
    for (const auto& entry : values_) m_keys.push_back(entry.first);
    std::stable_sort(m_keys.begin(), m_keys.end(), [this](const Key& a, const Key& b) {
      return values_.find(a)->second.last_use < values_.find(b)->second.last_use;
    });
  }

 private:
  template <class Answered>
  Value* get_(const Key& key, const Answered& answered) {
    typename map_type::iterator found = values_.find(key);
    if (found == values_.end()) found = load_(key, answered);
    if (found == values_.end()) return nullptr;
    found->second.last_use = m_objecter.now();
    return &found->second;
  }

  template <class Answered>
  typename map_type::iterator load_(const Key& key, const Answered& answered) {
    using found_type = decltype(m_evicter.make_room(*this, key));
    if constexpr (std::is_void_v<found_type>) {
      m_evicter.make_room(*this, key);
      return load_attempts_(
          key, [&](Value& record) { return m_objecter.load_object(key, record); }, answered);
    } else {
      const found_type found = m_evicter.make_room(*this, key);
      return load_attempts_(
          key, [&](Value& record) { return m_objecter.load_object(key, record, found); }, answered);
    }
  }

  // Loads until the load ends otherwise than for want of room, evicting the least
  // recently used entry before each new attempt; the last answer goes to `answered`.
  template <class Load, class Answered>
  typename map_type::iterator load_attempts_(const Key& key, const Load& load,
                                             const Answered& answered) {
    Value record{};
    auto result = load(record);
    while (load_answer(result) == cache_no_room) {
      if (m_keys.empty()) break;
      const Key oldest = m_keys.front();
      remove(oldest);
      record = Value{};
      result = load(record);
    }
    answered(result);
    if (load_answer(result) != cache_loaded) return values_.end();
    std::pair<typename map_type::iterator, bool> inserted = values_.emplace(key, record);
    if (!inserted.second) {
      xAssertFailed("insertion_result.second",
                    "cache::load_: duplicate value when inserting into values_\n");
    }
    return inserted.first;
  }

  void forget(const Key& key) {
    typename std::vector<Key>::iterator listed = std::find(m_keys.begin(), m_keys.end(), key);
    if (listed != m_keys.end()) m_keys.erase(listed);
  }

  map_type values_;
  std::vector<Key> m_keys;
  Evicter m_evicter;
  Objecter m_objecter;
};

}  // namespace zorn
