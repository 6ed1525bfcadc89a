/*
 * Swaps the Lua state's allocation function for a recording one and later swaps it back. While
 * installed, MemLeakAlloc drops the record of the block it is given, then captures the call stack
 * and adds a record for the block it returns. The records and the replaced function sit in one
 * process-wide TrackerState, so one analysis runs at a time. Ending it restores the old function,
 * writes the remaining records as XML and empties the list.
 */
#include "script/LuaMemoryTracker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" {
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "foundation/XMLEscape.h"
#include "script/LuaHost.h"

// The header's extern declaration gives this constant external linkage; a const pointer would
// otherwise be local to its source.
const char* const kMemLeakReportName = "LuaMem.xml-leaks";

namespace {

struct TrackerState {
  std::vector<LuaAllocRecord> records;
  lua_Alloc savedAlloc = nullptr;
  void* savedUserData = nullptr;
};

TrackerState& Tracker() {
  static TrackerState state;
  return state;
}

// Bound to the two cpp analysis names, so scripts can call them without effect.
void DoNothing() {}

// With folder "C:/game", "@ui/menu.lua" becomes "C:/game/ui/menu.lua"; C functions have no file
// and keep "[C]".
std::string SourceFileText(const std::string& source, const std::string& folder) {
  if (source == "[C]" || source == "=[C]") return "[C]";
  std::string file = source;
  if (!file.empty() && file[0] == '@') file.erase(0, 1);
  return folder + "/" + file;
}

void WriteReport(std::FILE* f) {
  const std::string folder = std::filesystem::current_path().generic_string();
  std::fputs("<MEMREPORT date=\"01/01/08\" time=\"12:00:00\">\r\n", f);
  unsigned requestId = 0;
  for (const LuaAllocRecord& record : Tracker().records) {
    // Numbers follow the order of the list, starting at 00000001, and are given at writing time,
    // not at allocation.
    std::fprintf(f, "<LEAK requestID=\"%08X\" size=\"%zu\" type=\"%s\" >\r\n", ++requestId,
                 record.size, EscapeXmlText(record.kind != nullptr ? record.kind : "").c_str());
    for (const LuaStackEntry& entry : record.stack) {
      std::string name = entry.name.IsEmpty() ? "_unknown" : entry.name.ToUTF8();
      // Lua reports -1 for a line it does not know, as with C functions; the report writes 0
      // instead.
      std::fprintf(f,
                   "\t<STACKENTRY decl=\"%s\" decl_offset=\"+%d\" srcfile=\"%s\" line=\"+%d\" "
                   "line_offset=\"+0\" />\r\n",
                   EscapeXmlText(name).c_str(), entry.linedefined < 0 ? 0 : entry.linedefined,
                   EscapeXmlText(SourceFileText(entry.source.ToUTF8(), folder)).c_str(),
                   entry.currentline < 0 ? 0 : entry.currentline);
    }
    std::fputs("</LEAK>\r\n", f);
  }
  std::fputs("</MEMREPORT>", f);
}

}  // namespace

const std::vector<LuaAllocRecord>& MemLeakRecords() { return Tracker().records; }

void CaptureLuaStack(lua_State* L, LuaAllocRecord& record) {
  for (int level = 0;; ++level) {
    lua_Debug ar;
    std::memset(&ar, 0, sizeof ar);
    // The walk ends at the first level beyond the stack. Only n, S and l are asked for: they push
    // nothing, whereas L would build a table and so allocate from within the allocation function.
    if (!lua_getstack(L, level, &ar) || !lua_getinfo(L, "nSl", &ar)) break;
    LuaStackEntry entry;
    entry.name = cString(ar.name);
    entry.namewhat = cString(ar.namewhat);
    entry.what = cString(ar.what);
    entry.source = cString(ar.source);
    entry.currentline = ar.currentline;
    entry.linedefined = ar.linedefined;
    record.stack.push_back(entry);
  }
}

void* MemLeakAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
  TrackerState& tracker = Tracker();
  if (block != nullptr) {
    // A linear search, so each free or move costs time in proportion to the live records. A block
    // from before the analysis has no record and passes through; if it is resized now, it gains
    // one.
    for (auto it = tracker.records.begin(); it != tracker.records.end(); ++it) {
      if (it->address == block) {
        tracker.records.erase(it);
        break;
      }
    }
  }
  // The blocks themselves come from the allocation function the analysis
  // replaced (the same heap, and the script budget keeps counting), so blocks
  // move freely between the two when the analysis begins and ends.
  if (newSize == 0) return tracker.savedAlloc(tracker.savedUserData, block, oldSize, 0);
  // The stack is captured before the block moves: the block may be the state's
  // own value stack or call information, which the capture reads.
  LuaAllocRecord record;
  record.size = newSize;
  // Only the pointer is kept, so the kind's text must stay valid until the report is written.
  record.kind = LuaAllocKindScope::Current();
  CaptureLuaStack(static_cast<lua_State*>(userData), record);
  void* moved = tracker.savedAlloc(tracker.savedUserData, block, oldSize, newSize);
  if (moved == nullptr) return nullptr;
  record.address = moved;
  tracker.records.push_back(std::move(record));
  return moved;
}

void MemLeakBeginAnalysis(lua_State* L) {
  void* userData = nullptr;
  lua_Alloc current = lua_getallocf(L, &userData);
  // A second begin must not save MemLeakAlloc as the function to forward to, or it would call
  // itself without end.
  if (current == MemLeakAlloc) return;
  TrackerState& tracker = Tracker();
  tracker.savedAlloc = current;
  tracker.savedUserData = userData;
  tracker.records.clear();
  // The state itself becomes the user value, which is how MemLeakAlloc knows whose stack to
  // capture.
  lua_setallocf(L, MemLeakAlloc, L);
}

void MemLeakEndAnalysis(lua_State* L) {
  // Without an analysis in progress nothing happens, and an earlier report file stays untouched.
  if (lua_getallocf(L, nullptr) != MemLeakAlloc) return;
  TrackerState& tracker = Tracker();
  lua_setallocf(L, tracker.savedAlloc, tracker.savedUserData);
  tracker.savedAlloc = nullptr;
  tracker.savedUserData = nullptr;
  // Binary mode keeps the written \r\n pairs as they are. If the file cannot be opened, the
  // records are dropped all the same.
  if (std::FILE* f = std::fopen(kMemLeakReportName, "wb")) {
    WriteReport(f);
    std::fclose(f);
  }
  tracker.records.clear();
  // clear keeps the vector's capacity, so this asks for that memory back too.
  tracker.records.shrink_to_fit();
}

void RegisterMemLeakScriptApi(lua_State* L) {
  using luabind::def;
  luabind::module(
      L, "MemLeak")[def("begin_analysis", &MemLeakBeginAnalysis),
                    def("end_analysis", &MemLeakEndAnalysis), def("begin_cpp_analysis", &DoNothing),
                    def("end_cpp_analysis", &DoNothing)];
}
