#pragma once
// orin::mem: the named places engine code allocates from. EnumArenas maps arena
// names (by their cString hash; names are not stored) to arenas; a caller looks its
// arena up by name before it allocates. Every name resolves to the default arena
// "orin" (the C runtime heap) unless another arena was registered under it; at
// most eight names, arenas and aliases together, can be registered.
// The Lua state allocates through xLuaAlloc, which looks up the arena "lua".

#include <cstddef>
#include <cstdint>

#include "foundation/String.h"

namespace orin {
namespace mem {

class Arena {
 public:
  virtual ~Arena() = default;
  virtual void* allocate(size_t bytes) = 0;
  virtual void* allocate(size_t bytes, size_t alignment) = 0;
  virtual void* reallocate(void* block, size_t bytes) = 0;
  virtual void free(void* block) = 0;
  virtual bool contains(const void* address) const = 0;
};

// The heap: malloc, realloc and free; the alignment form ignores the alignment
// beyond malloc's own; every address belongs to it.
class DefaultArena : public Arena {
 public:
  void* allocate(size_t bytes) override;
  void* allocate(size_t bytes, size_t alignment) override;
  void* reallocate(void* block, size_t bytes) override;
  void free(void* block) override;
  bool contains(const void* address) const override;
};

class EnumArenas {
 public:
  static constexpr uint32_t ARENA_LIMIT = 8;

  // The process-wide registry, created on first use.
  static EnumArenas& instance();

  // A fresh registry holding only the default arena under "orin" (the process uses
  // instance(); tests build their own).
  EnumArenas();
  EnumArenas(const EnumArenas&) = delete;
  EnumArenas& operator=(const EnumArenas&) = delete;

  // Index of the first entry with the name's hash; 0 (the default arena) when none.
  uint32_t indexOf(const cString& name) const;
  // The arena of the entry; an index not below used() asserts and gives the default arena.
  Arena* get(uint32_t index) const;
  Arena* getArena(const cString& name) const;
  void addArena(const cString& name, Arena* arena);
  void addAlias(const cString& alias, const cString& existing);
  // The first registered arena that contains the address (the default arena when none).
  Arena* matchRange(const void* address) const;
  uint32_t used() const { return used_; }
  Arena* defaultArena() { return &m_default; }

 private:
  struct Entry {
    uint32_t hash = 0;
    Arena* arena = nullptr;
  };

  DefaultArena m_default;
  Entry m_entries[ARENA_LIMIT];
  uint32_t used_ = 0;
};

// Straight to the default arena.
void* allocate(size_t bytes);
void deallocate(void* block);

}  // namespace mem
}  // namespace orin

// The Lua state's allocation function (Lua 5.1's contract): new size 0 frees and
// gives null; otherwise a new block of the new size holding the old block's first
// min(old, new) bytes, the old block freed; on failure null and the old block kept.
// The user data is not used. The second form takes the allocation kind text, which
// it ignores.
void* xLuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize);
void* xLuaAlloc(void* userData, void* block, size_t oldSize, size_t newSize, const char* kind);
