/*
 * Tests that Lua's file functions go through a replaceable table of C callbacks, and that binary
 * chunks are refused. The callbacks here count calls, note the names opened and then either serve
 * a file from memory or pass the call to the C runtime. The fixture installs them after the host
 * is up and removes them after the host is down. Scripts leave their results in globals, which the
 * tests read back as text.
 */
#include "script/LuaFileHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "LuaTestSupport.h"

namespace {

// A record over the C runtime that remembers every name opened and counts calls,
// and serves names under "pack/" from memory, as an archive would.
std::vector<std::string> g_opened;
// Raised by each callback, whichever kind of file it handles, so zero means that Lua never entered
// the record.
int g_calls = 0;
std::map<std::string, std::string> g_pack;

// An open in-memory file with its own copy of the contents. The position stays between 0 and
// data.size(), which the unsigned subtraction in CountingRead relies on.
struct PackFile {
  std::string data;
  long position = 0;
};
bool IsPack(void* f);
std::vector<PackFile*> g_packFiles;

// Compares addresses without looking behind the pointer, so it can be asked about a runtime FILE*
// as well as a PackFile*. The other callbacks need this answer before they cast.
bool IsPack(void* f) {
  for (PackFile* p : g_packFiles)
    if (p == f) return true;
  return false;
}

void* CountingOpen(const char* name, const char* mode) {
  ++g_calls;
  // The name is noted before the outcome is known, so failed opens are in g_opened too.
  g_opened.push_back(name);
  auto it = g_pack.find(name);
  if (it != g_pack.end()) {
    // Memory files are for reading: a mode such as "w" has no 'r' in it and fails like an open the
    // system refuses.
    if (std::string(mode).find('r') == std::string::npos) return nullptr;
    PackFile* p = new PackFile{it->second, 0};
    g_packFiles.push_back(p);
    return p;
  }
  return LuaRuntimeFileCallbacks().open(name, mode);
}

int CountingClose(void* f) {
  ++g_calls;
  if (IsPack(f)) {
    // The pointer leaves the list before the memory is freed. A stale entry could match a later
    // runtime file that happens to get the same address, and that file would then be treated as a
    // PackFile.
    g_packFiles.erase(std::find(g_packFiles.begin(), g_packFiles.end(), f));
    delete static_cast<PackFile*>(f);
    return 0;
  }
  return LuaRuntimeFileCallbacks().close(f);
}

std::size_t CountingRead(void* b, std::size_t s, std::size_t n, void* f) {
  ++g_calls;
  if (IsPack(f)) {
    PackFile* p = static_cast<PackFile*>(f);
    std::size_t left = p->data.size() - static_cast<std::size_t>(p->position);
    // Clamps the request to what remains: with 10 bytes of data and position 6, a request for 8
    // bytes copies 4, and the next one copies 0, which tells the caller that the end is reached.
    std::size_t count = std::min(left, s * n);
    p->data.copy(static_cast<char*>(b), count, static_cast<std::size_t>(p->position));
    p->position += static_cast<long>(count);
    return count;
  }
  return LuaRuntimeFileCallbacks().read(b, s, n, f);
}

std::size_t CountingWrite(const void* b, std::size_t s, std::size_t n, void* f) {
  ++g_calls;
  return LuaRuntimeFileCallbacks().write(b, s, n, f);
}

// Follows fgets: takes at most n - 1 characters, keeps the newline, ends the text with a zero and
// gives null when nothing was left. With n = 4, "abcdef" comes as "abc", then "def", then null.
char* CountingGets(char* b, int n, void* f) {
  ++g_calls;
  if (IsPack(f)) {
    PackFile* p = static_cast<PackFile*>(f);
    int i = 0;
    while (i < n - 1 && p->position < static_cast<long>(p->data.size())) {
      char c = p->data[static_cast<std::size_t>(p->position++)];
      b[i++] = c;
      if (c == '\n') break;
    }
    b[i] = '\0';
    return i > 0 ? b : nullptr;
  }
  return LuaRuntimeFileCallbacks().gets(b, n, f);
}

int CountingPuts(const char* t, void* f) {
  ++g_calls;
  return LuaRuntimeFileCallbacks().puts(t, f);
}

int CountingGetc(void* f) {
  ++g_calls;
  if (IsPack(f)) {
    PackFile* p = static_cast<PackFile*>(f);
    if (p->position >= static_cast<long>(p->data.size())) return EOF;
    // Going through unsigned char keeps a byte of 0xFF as 255. As a plain signed char it would
    // become -1 and be taken for EOF.
    return static_cast<unsigned char>(p->data[static_cast<std::size_t>(p->position++)]);
  }
  return LuaRuntimeFileCallbacks().getc(f);
}

int CountingUngetc(int c, void* f) {
  ++g_calls;
  if (IsPack(f)) {
    PackFile* p = static_cast<PackFile*>(f);
    // Only the position moves back; c is not stored. That is enough for a caller that returns the
    // character it has just read. EOF, or a file still at its start, leaves the position alone.
    if (c != EOF && p->position > 0) --p->position;
    return c;
  }
  return LuaRuntimeFileCallbacks().ungetc(c, f);
}

// C++ cannot hand "..." on to the runtime record's own printf, so the arguments go to vfprintf as
// a va_list. This needs f to be a FILE*.
int CountingPrintf(void* f, const char* format, ...) {
  ++g_calls;
  va_list args;
  va_start(args, format);
  int result = std::vfprintf(static_cast<FILE*>(f), format, args);
  va_end(args);
  return result;
}

int CountingScanf(void* f, const char* format, ...) {
  ++g_calls;
  va_list args;
  va_start(args, format);
  // Takes the va_list form for the same reason as CountingPrintf, and likewise treats f as a
  // FILE*.
  int result = std::vfscanf(static_cast<FILE*>(f), format, args);
  va_end(args);
  return result;
}

long CountingTell(void* f) {
  ++g_calls;
  if (IsPack(f)) return static_cast<PackFile*>(f)->position;
  return LuaRuntimeFileCallbacks().tell(f);
}

int CountingSeek(void* f, long offset, int origin) {
  ++g_calls;
  if (IsPack(f)) {
    PackFile* p = static_cast<PackFile*>(f);
    // Origin 1 counts from the current position, 2 from the end and anything else from the start.
    // With 10 bytes and position 4, offset -2 from origin 1 gives 2, while offset 1 from origin 2
    // gives 11 and is refused. Unlike fseek on a disk file, a target past the end fails, and a
    // failed seek leaves the position as it was.
    const long base = origin == 1 ? p->position : origin == 2 ? long(p->data.size()) : 0;
    if (base + offset < 0 || base + offset > long(p->data.size())) return -1;
    p->position = base + offset;
    return 0;
  }
  return LuaRuntimeFileCallbacks().seek(f, offset, origin);
}

int CountingEof(void* f) {
  ++g_calls;
  return LuaRuntimeFileCallbacks().eof(f);
}

int CountingError(void* f) {
  ++g_calls;
  if (IsPack(f)) return 0;
  return LuaRuntimeFileCallbacks().error(f);
}

int CountingFlush(void* f) {
  ++g_calls;
  return LuaRuntimeFileCallbacks().flush(f);
}

// Filled by position, so the order has to follow the fields of LuaFileCallbacks. Close, getc, eof,
// error and flush have the same signature here, so the compiler would not notice two of them being
// swapped.
const LuaFileCallbacks kCounting = {CountingOpen,   CountingClose, CountingRead, CountingWrite,
                                    CountingGets,   CountingPuts,  CountingGetc, CountingUngetc,
                                    CountingPrintf, CountingScanf, CountingTell, CountingSeek,
                                    CountingEof,    CountingError, CountingFlush};

class LuaFileHooksTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    // Cleared after the base set-up, so the counts start from zero for the test body.
    g_opened.clear();
    g_calls = 0;
    g_pack.clear();
    EXPECT_EQ(lua_setfilecallbacks(&kCounting), 1);
  }
  void TearDown() override {
    // The base goes first: a file it closes still reaches the record that opened it. With the
    // record already removed, a PackFile could be handed to the runtime's close.
    LuaHostTest::TearDown();
    lua_setfilecallbacks(nullptr);
  }
  std::string Global(const char* name) {
    lua_getglobal(m_L, name);
    // Nil gives "nil", numbers and strings give their text, and values without a text form, such
    // as booleans and tables, give "?". That is why the scripts wrap booleans in tostring before
    // storing them.
    std::string value = lua_isnil(m_L, -1)      ? "nil"
                        : lua_tostring(m_L, -1) ? lua_tostring(m_L, -1)
                                                : "?";
    lua_pop(m_L, 1);
    return value;
  }
};

TEST_F(LuaFileHooksTest, IoLibraryReadsAndWritesThroughTheRecord) {
  Run(R"(
    local f = assert(io.open('data.txt', 'w'))
    f:write('first line\n', 42, ' tail\n', 'no newline')
    f:close()
    local r = assert(io.open('data.txt', 'r'))
    line = r:read('*l')
    number = r:read('*n')
    rest = r:read('*l')
    last = r:read('*a')
    at_end = tostring(r:read('*l'))
    size = r:seek('end')
    r:seek('set', 6)
    word = r:read(4)
    kind = io.type(r)
    r:close()
    closed_kind = io.type(r)
    count = 0
    for l in io.lines('data.txt') do count = count + 1 end
  )");
  EXPECT_EQ(Global("line"), "first line");
  EXPECT_EQ(Global("number"), "42");
  // The number read stops right after 42, so the line read that follows begins with the space.
  EXPECT_EQ(Global("rest"), " tail");
  EXPECT_EQ(Global("last"), "no newline");
  EXPECT_EQ(Global("at_end"), "nil");
  // The four pieces written are 11, 2, 6 and 10 bytes long, 29 in all. Offset 6 then skips "first
  // ", so the four bytes read there are "line".
  EXPECT_EQ(Global("size"), "29");
  EXPECT_EQ(Global("word"), "line");
  EXPECT_EQ(Global("kind"), "file");
  EXPECT_EQ(Global("closed_kind"), "closed file");
  EXPECT_EQ(Global("count"), "3");
  // One open for writing, one for reading and one by io.lines.
  EXPECT_EQ(std::count(g_opened.begin(), g_opened.end(), "data.txt"), 3);
}

TEST_F(LuaFileHooksTest, OpeningAMissingFileGivesNilAndAMessage) {
  Run("f, message = io.open('missing.txt')");
  EXPECT_EQ(Global("f"), "nil");
  EXPECT_NE(Global("message").find("missing.txt"), std::string::npos);
  // io.open returns nil and a message, but io.lines raises an error, which has to be popped here.
  ASSERT_NE(luaL_dostring(m_L, "for l in io.lines('missing.txt') do end"), 0);
  lua_pop(m_L, 1);
  ASSERT_NE(luaL_dostring(m_L, "local f = io.open('data.txt', 'w') f:close() f:read()"), 0);
  EXPECT_NE(std::string(lua_tostring(m_L, -1)).find("attempt to use a closed file"),
            std::string::npos);
  lua_pop(m_L, 1);
}

TEST_F(LuaFileHooksTest, StandardFilesNeverReachTheRecord) {
  Run(R"(
    io.stdout:write('')
    io.stderr:write('')
    io.stdout:flush()
    kinds = io.type(io.stdin) .. io.type(io.stdout) .. io.type(io.stderr)
    ok, message = io.close(io.stdout)
  )");
  // The writes, the flush and the refused close above must all have bypassed the record.
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(Global("kinds"), "filefilefile");
  EXPECT_EQ(Global("message"), "cannot close standard file");
}

TEST_F(LuaFileHooksTest, DefaultInputAndOutputFollowIoInputAndOutput) {
  Run(R"(
    io.output('out.txt')
    io.write('a', 'b', 1)
    io.close()
    io.input('out.txt')
    text = io.read('*a')
    io.input():close()
  )");
  // io.close() without an argument closes the default output, so the text is on disk before
  // io.input opens the same file.
  EXPECT_EQ(Global("text"), "ab1");
}

TEST_F(LuaFileHooksTest, LoadfileDofileAndRequireReadThroughTheRecord) {
  g_pack["pack/other.lua"] = "#!shebang line\nreturn 'other', debug.getinfo(1, 'l').currentline";
  g_pack["pack/mod/inner.lua"] = "return { name = ... }";
  g_pack["pack/bad.lua"] = "this is not lua";
  Run(R"(
    a, line = dofile('pack/other.lua')
    local chunk = loadfile('pack/other.lua')
    b = chunk()
    package.path = 'nowhere/?.lua;pack/?.lua'
    module_name = require('mod.inner').name
    missing_chunk, missing_message = loadfile('pack/none.lua')
    ok, require_message = pcall(require, 'none')
    ok2, bad_message = pcall(require, 'bad')
  )");
  EXPECT_EQ(Global("a"), "other");
  EXPECT_EQ(Global("line"), "2");
  EXPECT_EQ(Global("b"), "other");
  // The dot in the module name becomes a slash in the path templates, which leads to
  // pack/mod/inner.lua. The chunk receives the module name as its "..." argument.
  EXPECT_EQ(Global("module_name"), "mod.inner");
  EXPECT_EQ(Global("missing_chunk"), "nil");
  EXPECT_EQ(Global("missing_message"), "cannot open pack/none.lua");
  EXPECT_NE(Global("require_message").find("no file 'nowhere/none.lua'"), std::string::npos);
  EXPECT_NE(Global("require_message").find("no file 'pack/none.lua'"), std::string::npos);
  // This file is found but does not compile, so require reports a loading error instead of the
  // list of paths tried.
  EXPECT_NE(Global("bad_message").find("error loading module 'bad' from file 'pack/bad.lua'"),
            std::string::npos);
  EXPECT_NE(std::find(g_opened.begin(), g_opened.end(), "pack/mod/inner.lua"), g_opened.end());
}

TEST_F(LuaFileHooksTest, ChunksLoadedFromFilesAreNamedWithAnAt) {
  g_pack["pack/where.lua"] = "return debug.getinfo(1, 'S').source";
  Run("source = dofile('pack/where.lua')");
  // The '@' marks the rest of the source as a file name, as Lua's own loadfile does.
  EXPECT_EQ(Global("source"), "@pack/where.lua");
}

TEST_F(LuaFileHooksTest, LoadstringAndLoadRefusePrecompiledChunksAndLoadText) {
  Run(R"(
    local binary = string.dump(function() ran = 'binary' end)
    f1, m1 = loadstring(binary)
    f2, m2 = loadstring(binary, 'named')
    local pieces = { binary:sub(1, 3), binary:sub(4) }
    local i = 0
    f3, m3 = load(function() i = i + 1 return pieces[i] end)
    -- An empty first piece does not hide the binary mark of the next.
    local later = { '', binary }
    local j = 0
    f4, m4 = load(function() j = j + 1 return later[j] end, '=pieces')
    text_value = loadstring('return 40 + 2')()
    local parts = { 'return ', '"joined"' }
    local k = 0
    joined = load(function() k = k + 1 return parts[k] end)()
    empty = tostring(load(function() return nil end) ~= nil)
    bad, bad_message = loadstring('this is not lua', 'bad')
    reader_chunk, reader_message = load(function() return {} end)
    named_source = loadstring('return debug.getinfo(1, "S").source', '=given')()
  )");
  EXPECT_EQ(Global("f1"), "nil");
  EXPECT_EQ(Global("m1"), "precompiled chunk refused: (loadstring)");
  EXPECT_EQ(Global("f2"), "nil");
  EXPECT_EQ(Global("m2"), "precompiled chunk refused: named");
  EXPECT_EQ(Global("f3"), "nil");
  // The first piece is three bytes long and ends inside Lua's four-byte binary mark, so the
  // refusal cannot depend on seeing the whole mark in one piece.
  EXPECT_EQ(Global("m3"), "precompiled chunk refused: (load)");
  EXPECT_EQ(Global("f4"), "nil");
  // The leading '=' of a chunk name is dropped in the message, while 'named' above is shown as
  // given.
  EXPECT_EQ(Global("m4"), "precompiled chunk refused: pieces");
  EXPECT_EQ(Global("ran"), "nil");
  // Text chunks load as the library's own functions load them.
  EXPECT_EQ(Global("text_value"), "42");
  EXPECT_EQ(Global("joined"), "joined");
  // A reader that ends at once yields an empty chunk, which is still a function and not an error.
  EXPECT_EQ(Global("empty"), "true");
  EXPECT_EQ(Global("bad"), "nil");
  EXPECT_NE(Global("bad_message").find("[string \"bad\"]:1:"), std::string::npos)
      << Global("bad_message");
  EXPECT_EQ(Global("reader_chunk"), "nil");
  EXPECT_NE(Global("reader_message").find("reader function must return a string"),
            std::string::npos)
      << Global("reader_message");
  // The source field keeps the '=' that messages leave out.
  EXPECT_EQ(Global("named_source"), "=given");
}

}  // namespace
