#pragma once
// LuaHost owns the one Lua state of the process. It creates the state with the
// engine's allocation function, opens the standard libraries and "lcovtools",
// adds the globals LOG and getinfo_to_table, routes the library's file access
// through the engine's file callbacks, runs script files, and is the single sink
// of script errors: each becomes a debug-log line and an assertion report, and
// execution goes on. With the debugger requested ("-tilde") it builds the thread
// table and listens for a remote debugger.
#include <cstddef>
#include <memory>

#include "foundation/Singleton.h"

class cString;
class LuaHostPlatform;
struct lua_State;

// The Lua allocation function with a fifth argument: a short static text naming
// the kind of block (null for frees). Functions that do not need it ignore it.
using LuaAllocFunction = void* (*)(void* userData, void* block, std::size_t oldSize,
                                   std::size_t newSize, const char* kind);

// The process-wide pointer to the one Lua state; set by the host's constructor,
// cleared by its destructor.
extern lua_State* s_luaState;

class LuaHost : public Singleton<LuaHost> {
 public:
  static constexpr int kDebuggerPort = 51337;

  ~LuaHost();

  // Stores the allocation function; called once, before anything touches Lua.
  static void SetAllocator(LuaAllocFunction allocator);
  static LuaAllocFunction GetAllocator();

  // Scripts' memory budget: while a script runs, an allocation that would take
  // the state past the budget fails, so the script gets Lua's "not enough
  // memory" error where its protected call catches it. The engine's own pushes
  // between scripts are never refused. After a refusal the next report of a
  // script error collects the garbage, so the engine goes on within the budget.
  static constexpr std::size_t kDefaultMemoryBudget = std::size_t(1) << 30;
  static void SetMemoryBudget(std::size_t bytes);
  static std::size_t GetMemoryBudget();
  // The bytes the state holds now.
  static std::size_t GetMemoryInUse();
  // A full collection of the state, when there is one.
  static void CollectGarbage();
  // The number of the state the host holds now: each state made gets a new one, and it is
  // 0 while there is none. What keeps a reference into a state (LuaRef) notes it, so that
  // it never reaches into a state closed since or into a later one at the same address.
  static unsigned GetStateSerial();

  // What a script's os.exit(code) does: with a handler, the handler receives
  // the code (the game ends through its own shutdown, after the script's call
  // returns; the script runs on to its end); without one, Lua's own exit.
  // Ending the process from inside a script would run the exit handlers
  // while the engine's objects are still alive.
  typedef void (*ExitHandler)(int code);
  static void SetExitHandler(ExitHandler handler);

  // The process-wide debugger request, set by the "-tilde" command-line option.
  static void SetDebuggerRequested(bool requested);
  static bool IsDebuggerRequested();
  // The port the debugger listens on, kDebuggerPort unless changed; 0 lets the system
  // pick a free one (GetDebugger()->GetPort() tells which), so that two processes
  // running the debugger at once do not fight over the fixed port.
  static void SetDebuggerPort(int port);
  static int GetDebuggerPort();

  // Reports one script error: "Lua Error: %s\n" in the debug log and an assertion report of
  // the same text (UTF-8, as the log line holds it).
  // Inside a LuaFrameCallbackScope a repeat of an error already reported is counted
  // instead; the result says whether the error was written.
  static bool ReportError(const cString& text);

  // Loads and runs a script file through the archive search path.
  void RunFile(const char16_t* fileName);

  void EnableDebuggerIfRequested();
  void EnableDebugger();
  void StartDebugger();
  // One poll of the debugger transport, if there is one.
  void UpdateDebugger();
  LuaHostPlatform* GetDebugger() const { return m_debugger.get(); }

 private:
  friend class Singleton<LuaHost>;
  LuaHost();

  std::unique_ptr<LuaHostPlatform> m_debugger;
};

// Names the kind of the blocks the Lua library allocates while it lives (on this
// thread), where the host knows it; the allocation function receives the text.
class LuaAllocKindScope {
 public:
  explicit LuaAllocKindScope(const char* kind);
  ~LuaAllocKindScope();
  LuaAllocKindScope(const LuaAllocKindScope&) = delete;
  LuaAllocKindScope& operator=(const LuaAllocKindScope&) = delete;

  // The kind text in force: the innermost scope's, or "unknown".
  static const char* Current();

 private:
  const char* m_previous;
};

// Marks, while it lives, a call into a script that the engine makes every frame (the
// "OnFrame", "OnTick" and "OnDraw" globals, a menu's draw and timer handlers, a user
// graphic). An error such a call raises again and again would fill the log with the same
// text every frame: the first time an error is written in full, and its repeats are
// counted and reported as "Lua Error: repeated N more times: <its first line>" at most
// once a second, and when the host closes (the counts of the last second of a run).
// The network layer treats dropped input alike. Main thread only.
class LuaFrameCallbackScope {
 public:
  LuaFrameCallbackScope();
  // Leaving the outermost scope reports the counts that are due.
  ~LuaFrameCallbackScope();
  LuaFrameCallbackScope(const LuaFrameCallbackScope&) = delete;
  LuaFrameCallbackScope& operator=(const LuaFrameCallbackScope&) = delete;
};

// Compiles a chunk (named by name, or by the text itself when name is null) and
// runs it protected with no arguments and no results; errors are reported. Returns 0.
int RunLuaBuffer(const char* name, lua_State* L, const char* text, std::size_t length);

// The handler installed with lua_atpanic.
int LuaPanicHandler(lua_State* L);
