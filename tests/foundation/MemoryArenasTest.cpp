/*
 * Exercises the registry that maps arena names to allocators, and the allocation callback written
 * for Lua. The registry tests build an EnumArenas of their own, so names added in one are not seen
 * by the next, and they read warnings and asserts through a debug output capture. Refused
 * additions are checked twice, by the message and by an unchanged used() count.
 */
#include "foundation/MemoryArenas.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Debug.h"

namespace {

using orin::mem::Arena;
using orin::mem::EnumArenas;

// An arena that owns one fixed range of addresses.
class RangeArena : public orin::mem::DefaultArena {
 public:
  // The range is one address, that of the arena object itself.
  bool contains(const void* address) const override { return address == this; }
};

TEST(MemoryArenasTest, EveryNameResolvesToTheDefaultArenaInAFreshRegistry) {
  EnumArenas arenas;
  // One name is registered from the start. An unknown name gives index 0, the same as the default
  // arena, so the index alone does not tell a hit from a miss.
  EXPECT_EQ(arenas.used(), 1u);
  EXPECT_EQ(arenas.getArena(cString(u"lua")), arenas.defaultArena());
  EXPECT_EQ(arenas.getArena(cString(u"orin")), arenas.defaultArena());
  EXPECT_EQ(arenas.getArena(cString(u"anything")), arenas.defaultArena());
  EXPECT_EQ(arenas.indexOf(cString(u"anything")), 0u);
  EXPECT_EQ(EnumArenas::instance().getArena(cString(u"lua")),
            EnumArenas::instance().defaultArena());
}

TEST(MemoryArenasTest, RegistryHoldsAtMostEightNames) {
  cDebugOutputCapture capture;
  EnumArenas arenas;
  RangeArena extra;
  // Seven additions join the name already there: 1 + 7 = 8, which reaches the limit without any
  // output.
  for (int i = 1; i < 8; ++i) {
    arenas.addArena(cString().Format(u"arena%d", i), &extra);
  }
  EXPECT_EQ(arenas.used(), 8u);
  EXPECT_EQ(capture.GetText(), "");
  // Both ways of adding a name hit the limit, hence two asserts.
  arenas.addArena(cString(u"ninth"), &extra);
  arenas.addAlias(cString(u"tenth"), cString(u"orin"));
  EXPECT_EQ(arenas.used(), 8u);
  EXPECT_TRUE(
      capture.Contains("ASSERT FAILED: ARENA_LIMIT_EXCEEDED\n\t[orin::mem::EnumArenas::addArena] "
                       "Error. Maximum 8 registered arena names allowed.\n"));
  EXPECT_EQ(capture.CountAsserts(), 2);
  EXPECT_EQ(arenas.getArena(cString(u"arena3")), &extra);
}

TEST(MemoryArenasTest, DuplicatesAndMissingTargetsWarnAndAddNothing) {
  cDebugOutputCapture capture;
  EnumArenas arenas;
  RangeArena lua;
  arenas.addArena(cString(u"lua"), &lua);
  // This offers a different arena under the same name; the lookup through the alias at the end
  // shows that the first arena was kept.
  arenas.addArena(cString(u"lua"), arenas.defaultArena());
  EXPECT_TRUE(capture.Contains(
      "[orin::mem::EnumArenas::addArena] Warning. Attempted to add duplicate arena lua.\n"));
  arenas.addAlias(cString(u"orin"), cString(u"lua"));
  EXPECT_TRUE(
      capture.Contains("[orin::mem::EnumArenas::addAlias] Warning. Attempted to use duplicate "
                       "arena name orin as an alias.\n"));
  arenas.addAlias(cString(u"script"), cString(u"nowhere"));
  EXPECT_TRUE(
      capture.Contains("[orin::mem::EnumArenas::addAlias] Warning. Attempting to create alias "
                       "script to non-existent arena nowhere.\n"));
  EXPECT_EQ(arenas.used(), 2u);
  // The failed attempt left the name free. An alias takes a slot of its own, so the count goes
  // from 2 to 3.
  arenas.addAlias(cString(u"script"), cString(u"lua"));
  EXPECT_EQ(arenas.getArena(cString(u"script")), &lua);
  EXPECT_EQ(arenas.used(), 3u);
}

TEST(MemoryArenasTest, LookupsOutsideTheRegistryAssertAndFallBack) {
  cDebugOutputCapture capture;
  EnumArenas arenas;
  EXPECT_EQ(arenas.get(5), arenas.defaultArena());
  EXPECT_TRUE(
      capture.Contains("ASSERT FAILED: index < used_\n\t[orin::mem::EnumArenas::get] Error. "
                       "Invalid arena index.\n"));
  int local = 0;
  EXPECT_EQ(arenas.matchRange(&local), arenas.defaultArena());
  // The address search has to pass over a registered null arena. The single assert counted below
  // comes from get(5).
  arenas.addArena(cString(u"null"), nullptr);
  EXPECT_EQ(arenas.matchRange(&local), arenas.defaultArena());
  EXPECT_EQ(capture.CountAsserts(), 1);
}

TEST(MemoryArenasTest, LuaAllocatorCopiesFreesAndKeepsNothingInPlace) {
  // The arguments follow Lua's allocator contract: user data, block, old size, new size. A null
  // block asks for memory; a new size of 0 frees the block and returns null.
  char* block = static_cast<char*>(xLuaAlloc(nullptr, nullptr, 0, 10));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abcdefghij", 10);
  // Each call that resizes hands over ownership: the old pointer must not be used again, and the
  // smaller of the two sizes is what gets copied.
  char* smaller = static_cast<char*>(xLuaAlloc(nullptr, block, 10, 4, "string"));
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(std::memcmp(smaller, "abcd", 4), 0);
  char* larger = static_cast<char*>(xLuaAlloc(nullptr, smaller, 4, 64));
  ASSERT_NE(larger, nullptr);
  EXPECT_EQ(std::memcmp(larger, "abcd", 4), 0);
  EXPECT_EQ(xLuaAlloc(nullptr, larger, 64, 0), nullptr);  // freed (the sanitizer build checks)
  EXPECT_EQ(xLuaAlloc(nullptr, nullptr, 0, 0), nullptr);
  void* plain = orin::mem::allocate(16);
  EXPECT_NE(plain, nullptr);
  orin::mem::deallocate(plain);
}

}  // namespace
