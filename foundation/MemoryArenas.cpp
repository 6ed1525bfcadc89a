/*
 * Keeps a small table of name hashes and arena pointers, and routes the Lua state's memory through
 * it. Entry 0 is the built-in heap arena and doubles as the answer for unknown names, so a lookup
 * needs no failure path. Names must be registered before the allocations that rely on them. The
 * free functions allocate and deallocate skip the table, while xLuaAlloc looks its arena up on
 * every call.
 */
#include "foundation/MemoryArenas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/Debug.h"

namespace orin {
namespace mem {

void* DefaultArena::allocate(size_t bytes) { return std::malloc(bytes); }

void* DefaultArena::allocate(size_t bytes, size_t) { return std::malloc(bytes); }

void* DefaultArena::reallocate(void* block, size_t bytes) { return std::realloc(block, bytes); }

void DefaultArena::free(void* block) { std::free(block); }

bool DefaultArena::contains(const void*) const { return true; }

// The function-local static is constructed once even when threads race to the first call. The
// table itself has no lock.
EnumArenas& EnumArenas::instance() {
  // Never destroyed: Lua states closed late at exit still free through it.
  static EnumArenas* arenas = new EnumArenas();
  return *arenas;
}

// The default arena must stay in slot 0, because indexOf and get fall back to it. It takes one of
// the eight slots, leaving seven for arenas and aliases. The entry points into this same object,
// which is why the registry cannot be copied.
EnumArenas::EnumArenas() {
  m_entries[0].hash = cString(u"orin").GetHash();
  m_entries[0].arena = &m_default;
  used_ = 1;
}

// A result of 0 means either "orin" or an unknown name; callers cannot tell the two apart.
uint32_t EnumArenas::indexOf(const cString& name) const {
  const uint32_t hash = name.GetHash();
  for (uint32_t i = 0; i < used_; ++i) {
    if (m_entries[i].hash == hash) {
      return i;
    }
  }
  return 0;
}

Arena* EnumArenas::get(uint32_t index) const {
  if (index >= used_) {
    xAssertFailed("index < used_", "[orin::mem::EnumArenas::get] Error. Invalid arena index.");
    return m_entries[0].arena;
  }
  return m_entries[index].arena;
}

Arena* EnumArenas::getArena(const cString& name) const { return get(indexOf(name)); }

// The first registration of a name wins. The registry stores the pointer without taking ownership
// and never deletes it, so the arena has to outlive its use here. A full table is reported before
// duplicates are looked for.
void EnumArenas::addArena(const cString& name, Arena* arena) {
  if (used_ >= ARENA_LIMIT) {
    xAssertFailedF(
        "ARENA_LIMIT_EXCEEDED",
        "[orin::mem::EnumArenas::addArena] Error. Maximum %u registered arena names allowed.",
        ARENA_LIMIT);
    return;
  }
  const uint32_t hash = name.GetHash();
  for (uint32_t i = 0; i < used_; ++i) {
    if (m_entries[i].hash == hash) {
      xDebugPrintf(
          "[orin::mem::EnumArenas::addArena] Warning. Attempted to add duplicate arena %s.\n",
          name.ToUTF8().c_str());
      return;
    }
  }
  m_entries[used_].hash = hash;
  m_entries[used_].arena = arena;
  ++used_;
}

// Resolves the existing name now and copies its arena pointer, so that name must already be
// registered. It may itself be an alias. The new entry uses up a slot like any arena.
void EnumArenas::addAlias(const cString& alias, const cString& existing) {
  if (used_ >= ARENA_LIMIT) {
    xAssertFailedF(
        "ARENA_LIMIT_EXCEEDED",
        "[orin::mem::EnumArenas::addAlias] Error. Maximum %u registered arena names allowed.",
        ARENA_LIMIT);
    return;
  }
  const uint32_t aliasHash = alias.GetHash();
  const uint32_t existingHash = existing.GetHash();
  Arena* arena = nullptr;
  for (uint32_t i = 0; i < used_; ++i) {
    if (m_entries[i].hash == aliasHash) {
      xDebugPrintf(
          "[orin::mem::EnumArenas::addAlias] Warning. Attempted to use duplicate arena name %s as "
          "an alias.\n",
          alias.ToUTF8().c_str());
      return;
    }
    if (m_entries[i].hash == existingHash) {
      arena = m_entries[i].arena;
      break;
    }
  }
  if (!arena) {
    xDebugPrintf(
        "[orin::mem::EnumArenas::addAlias] Warning. Attempting to create alias %s to non-existent "
        "arena %s.\n",
        alias.ToUTF8().c_str(), existing.ToUTF8().c_str());
    return;
  }
  m_entries[used_].hash = aliasHash;
  m_entries[used_].arena = arena;
  ++used_;
}

Arena* EnumArenas::matchRange(const void* address) const {
  for (uint32_t i = 0; i < used_; ++i) {
    Arena* arena = m_entries[i].arena;
    if (!arena) {
      xAssertFailed("arena", "[orin::mem::EnumArenas::matchRange]: Null arena reference");
      continue;
    }
    if (arena->contains(address)) {
      return arena;
    }
  }
  xAssertFailed("ARENA_INVALID_RANGE",
                "[orin::mem::EnumArenas::matchRange] Error. Could not match address to any arena.");
  return m_entries[0].arena;
}

void* allocate(size_t bytes) { return EnumArenas::instance().defaultArena()->allocate(bytes); }

void deallocate(void* block) { EnumArenas::instance().defaultArena()->free(block); }

}  // namespace mem
}  // namespace orin

void* xLuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize, const char*) {
  return xLuaAlloc(userData, block, oldSize, newSize);
}

// A block is freed through whichever arena "lua" names at that moment, so an arena of that name
// has to be registered before the first Lua allocation.
void* xLuaAlloc(void*, void* block, size_t oldSize, size_t newSize) {
  // A fixed name: its hash is computed once.
  static const cString* kLua = new cString(u"lua");
  orin::mem::Arena* arena = orin::mem::EnumArenas::instance().getArena(*kLua);
  if (newSize == 0) {
    if (block) {
      arena->free(block);
    }
    return nullptr;
  }
  if (!block) {
    return arena->allocate(newSize);
  }
  void* fresh = arena->allocate(newSize);
  if (!fresh) {
    return nullptr;
  }
  // Copying the smaller size stays inside both blocks: growing 16 to 24 copies 16 bytes, shrinking
  // 24 to 16 also copies 16.
  std::memcpy(fresh, block, std::min(oldSize, newSize));
  arena->free(block);
  return fresh;
}
