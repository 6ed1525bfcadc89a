/*
 * Records which script lines run and writes them out as XML. start puts CoverageLineHook in place
 * of the thread's current hook, the hook marks one bit per executed line of a file's chunk, and
 * stop puts the earlier hook back while the records stay for dump and getstats. They share one
 * CoverageState, whose records are made at the first start or the first recorded line and emptied
 * by reset.
 */
#include "script/LuaCoverage.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/XMLEscape.h"

namespace {

const char* const kVersion = "0.2 alpha";
constexpr std::size_t kTableGrowth = 64;
constexpr std::size_t kInitialWords = 32;
constexpr std::size_t kFileRecordBytes = 264;

// Process-wide records shared by every thread of the state.
struct CoverageState {
  bool exists = false;
  // Held by pointer so that the address in cache stays good when an insert shifts the vector.
  std::vector<std::unique_ptr<CoverageFile>> files;  // sorted by name, byte order
  // A figure for GetStats alone: it grows in steps of kTableGrowth, but the vector is not reserved
  // to it.
  std::size_t room = 0;
  CoverageFile* cache = nullptr;
  lua_Hook savedHook = nullptr;
  int savedMask = 0;
  int savedCount = 0;
};

CoverageState& State() {
  static CoverageState state;
  return state;
}

void ResetRecords() {
  CoverageState& s = State();
  s.files.clear();
  s.room = kTableGrowth;
  s.cache = nullptr;
  s.exists = true;
}

CoverageFile* FindOrAddFile(const char* source) {
  CoverageState& s = State();
  // Names are cut to 255 bytes, so two files that agree that far share one record.
  std::string name(source, std::min(std::strlen(source), CoverageFile::kNameCapacity - 1));
  // Lines that run one after another often belong to one file, so the last record found can save
  // the search.
  if (s.cache != nullptr && s.cache->name == name) return s.cache;
  auto position = std::lower_bound(s.files.begin(), s.files.end(), name,
                                   [](const std::unique_ptr<CoverageFile>& file,
                                      const std::string& key) { return file->name < key; });
  if (position == s.files.end() || (*position)->name != name) {
    if (s.files.size() >= s.room) s.room += kTableGrowth;
    auto file = std::make_unique<CoverageFile>();
    file->name = name;
    file->lines.assign(kInitialWords, 0);
    position = s.files.insert(position, std::move(file));
  }
  s.cache = position->get();
  return s.cache;
}

void MarkLine(CoverageFile* file, int line) {
  if (line < 0) return;
  std::size_t word = static_cast<std::size_t>(line) / 32;
  std::size_t count = file->lines.size();
  if (word + 1 >= count) {
    std::size_t grown = word + 1 >= 2 * count ? 2 * (word + 1) : 2 * count;
    file->lines.resize(grown, 0);
  }
  file->lines[word] |= 1u << (line % 32);
}

int Start(lua_State* L) {
  CoverageState& s = State();
  if (!s.exists) ResetRecords();
  if (lua_isnoneornil(L, 1)) return 0;
  if (!lua_isboolean(L, 1)) return luaL_argerror(L, 1, "expecting boolean or nil");
  if (!lua_toboolean(L, 1)) return 0;
  lua_Hook current = lua_gethook(L);
  // A second start keeps the hook saved by the first, so the hook never chains to itself.
  if (current != CoverageLineHook) {
    s.savedHook = current;
    s.savedMask = lua_gethookmask(L);
    s.savedCount = lua_gethookcount(L);
  }
  // Keeps the earlier hook's events and count, so the chained hook goes on receiving them.
  lua_sethook(L, CoverageLineHook, s.savedMask | LUA_MASKLINE, s.savedCount);
  return 0;
}

int Stop(lua_State* L) {
  CoverageState& s = State();
  // With no saved hook this passes null and a zero mask, which turns hooking off. The records are
  // left for a later dump.
  lua_sethook(L, s.savedHook, s.savedHook != nullptr ? s.savedMask : 0,
              s.savedHook != nullptr ? s.savedCount : 0);
  s.savedHook = nullptr;
  s.savedMask = 0;
  s.savedCount = 0;
  return 0;
}

int Reset(lua_State*) {
  ResetRecords();
  return 0;
}

// Calls out:write(text) for the output object at index 1 with the text at the
// stack top. No C++ object may be alive across the call: an error raised by
// the write method unwinds without destructors.
void WriteTop(lua_State* L) {
  lua_getfield(L, 1, "write");
  lua_insert(L, -2);
  lua_pushvalue(L, 1);
  lua_insert(L, -2);
  lua_call(L, 2, 0);
}

// Kept apart from Dump so that the escaped string is destroyed before WriteTop calls into Lua.
void PushEscaped(lua_State* L, const std::string& text) {
  std::string escaped = EscapeXmlText(text);
  lua_pushlstring(L, escaped.data(), escaped.size());
}

int Dump(lua_State* L) {
  int type = lua_type(L, 1);
  if (type != LUA_TTABLE && type != LUA_TUSERDATA && type != LUA_TNIL && type != LUA_TNONE)
    return luaL_argerror(L, 1, "expected table, userdata or nil for parameter");
  if (type == LUA_TNIL || type == LUA_TNONE) {
    lua_settop(L, 0);
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "stdout");
    lua_replace(L, 1);
  }
  lua_settop(L, 1);
  lua_pushfstring(L, "<lcovtools version=\"%s\">", kVersion);
  WriteTop(L);
  const std::vector<std::unique_ptr<CoverageFile>>& files = State().files;
  // The write method may be Lua code that the hook records, which can add files during the loop;
  // an index survives the vector's growth where an iterator would not.
  for (std::size_t index = 0; index < files.size(); ++index) {
    const CoverageFile* file = files[index].get();
    lua_pushliteral(L, "<file name=\"");
    PushEscaped(L, file->name);
    lua_pushliteral(L, "\">");
    lua_concat(L, 3);
    WriteTop(L);
    for (std::size_t word = 0; word < file->lines.size(); ++word) {
      for (int bit = 0; bit < 32; ++bit) {
        if (file->lines[word] & (1u << bit)) {
          lua_pushfstring(L, "\t<line number=\"%d\"/>", static_cast<int>(word * 32 + bit));
          WriteTop(L);
        }
      }
    }
    lua_pushliteral(L, "</file>");
    WriteTop(L);
  }
  lua_pushliteral(L, "</lcovtools>");
  WriteTop(L);
  return 0;
}

int GetHookFunc(lua_State* L) {
  // The address is stored at the size of a pointer.
  lua_Hook hook = CoverageLineHook;
  void* block = lua_newuserdata(L, sizeof hook);
  std::memcpy(block, &hook, sizeof hook);
  return 1;
}

// One file of 32 words with room 64 gives 4 * 64 + 264 + 4 * 32 = 648 bytes, then the file count
// 1.
int GetStats(lua_State* L) {
  CoverageState& s = State();
  std::size_t bytes = 4 * s.room;
  for (const auto& file : s.files) bytes += kFileRecordBytes + 4 * file->lines.size();
  lua_pushinteger(L, static_cast<lua_Integer>(bytes));
  lua_pushinteger(L, static_cast<lua_Integer>(s.files.size()));
  return 2;
}

const luaL_Reg kFunctions[] = {{"start", Start},
                               {"stop", Stop},
                               {"reset", Reset},
                               {"dump", Dump},
                               {"gethookfunc", GetHookFunc},
                               {"getstats", GetStats},
                               {nullptr, nullptr}};

}  // namespace

void CoverageLineHook(lua_State* L, lua_Debug* ar) {
  lua_Hook saved = State().savedHook;
  if (saved != nullptr && saved != CoverageLineHook) saved(L, ar);
  if (ar->event != LUA_HOOKLINE) return;
  if (!lua_getinfo(L, "Sl", ar)) return;
  // Lua marks the source of a chunk loaded from a file with a leading '@'; sources without it are
  // passed over.
  if (ar->source == nullptr || ar->source[0] != '@') return;
  // Native code can install the hook without start, so the records may not exist yet.
  if (!State().exists) ResetRecords();
  MarkLine(FindOrAddFile(ar->source + 1), ar->currentline);
}

int luaopen_lcovtools(lua_State* L) {
  luaL_register(L, "lcovtools", kFunctions);
  lua_pushstring(L, kVersion);
  lua_setfield(L, -2, "version");
  return 1;
}
