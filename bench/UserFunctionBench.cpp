// Script drawing functions registered for user graphics, as a large game of script-drawn
// tiles registers them: an asset index of N user graphics, each naming a tag of its own,
// is read and resolved, then a script registers one function per tag with
// Graphics.AddUserFunction (and again, replacing each); then the same with the functions
// registered before the index is read. The same for 4N. Prints ms of each step and the
// ratios of 4N to N (a cost in proportion to the work is about 4).
//
//   user_function_bench [N]   (default 5000; N also from the environment)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/ScriptHost.h"
#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetUserGraphic.h"
#include "script/LuaHost.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Registers a function for each of the n tags; the function counts its calls.
const char* const kScript = R"(
drawn = 0
function RegisterTiles(n)
  local AddUserFunction = Graphics.AddUserFunction
  for i = 1, n do
    AddUserFunction('tile_fn_' .. i, function(data) drawn = drawn + data end)
  end
end
)";

void WriteIndex(const std::string& path, int n) {
  std::ofstream index(path, std::ios::binary | std::ios::trunc);
  index << "<Assets>\n";
  for (int i = 1; i <= n; ++i) {
    index << "<UserGraphic tag=\"tile_" << i << "\" callback=\"tile_fn_" << i
          << "\" data=\"1\"/>\n";
  }
  index << "</Assets>\n";
}

double Register(lua_State* L, int n) {
  const Clock::time_point start = Clock::now();
  lua_getglobal(L, "RegisterTiles");
  lua_pushinteger(L, n);
  if (lua_pcall(L, 1, 0, 0) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  return Milliseconds(Clock::now() - start);
}

double ReadIndex(const std::string& path) {
  const Clock::time_point start = Clock::now();
  AssetSystem::GetInstance()->AddAssetFile(cString(path.c_str()));
  AssetSystem::GetInstance()->ResolveAll();
  return Milliseconds(Clock::now() - start);
}

// How many of the n user graphics are bound to a function.
int Bound(int n) {
  int bound = 0;
  for (int i = 1; i <= n; ++i) {
    const std::string name = "tile_" + std::to_string(i);
    if (AssetUserGraphic* graphic =
            AssetSystem::GetInstance()->GetAsset<AssetUserGraphic>(cString(name.c_str()))) {
      bound += graphic->IsBound() ? 1 : 0;
    }
  }
  return bound;
}

struct Figures {
  double readMs = 0;
  double registerMs = 0;
  double replaceMs = 0;
  double earlyRegisterMs = 0;
  double earlyReadMs = 0;
  int bound = 0;
  int earlyBound = 0;
};

Figures Run(lua_State* L, int n) {
  Figures figures;
  const std::string index = "Assets/Tiles" + std::to_string(n) + ".xml";
  WriteIndex(index, n);
  xResetAssetSystem();
  figures.readMs = ReadIndex(index);
  figures.registerMs = Register(L, n);
  figures.replaceMs = Register(L, n);
  figures.bound = Bound(n);
  xResetAssetSystem();
  figures.earlyRegisterMs = Register(L, n);
  figures.earlyReadMs = ReadIndex(index);
  figures.earlyBound = Bound(n);
  xResetAssetSystem();
  lua_gc(L, LUA_GCCOLLECT, 0);
  return figures;
}

void Print(int n, const Figures& f) {
  std::printf(
      "user_function_bench N=%d assets-first: read=%.1fms register=%.1fms replace=%.1fms "
      "bound=%d | functions-first: register=%.1fms read=%.1fms bound=%d\n",
      n, f.readMs, f.registerMs, f.replaceMs, f.bound, f.earlyRegisterMs, f.earlyReadMs,
      f.earlyBound);
}

}  // namespace

int main(int argc, char** argv) {
  int n = 5000;
  if (argc > 1) {
    n = std::max(1, std::atoi(argv[1]));
  } else if (const char* env = std::getenv("N")) {
    n = std::max(1, std::atoi(env));
  }
  xSetDebugOutputSink([](const std::string&) {});
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("user-function-bench-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root / "Assets");
  std::filesystem::current_path(root);
  cArchiveSystem::Shutdown();

  lua_State* L = bench::OpenScriptHost(kScript);
  if (!L) return 1;

  const Figures one = Run(L, n);
  Print(n, one);
  std::fflush(stdout);
  const Figures four = Run(L, 4 * n);
  Print(4 * n, four);
  std::printf(
      "user_function_bench 4N/N: read=%.1f register=%.1f replace=%.1f | functions-first: "
      "register=%.1f read=%.1f\n",
      four.readMs / one.readMs, four.registerMs / one.registerMs, four.replaceMs / one.replaceMs,
      four.earlyRegisterMs / one.earlyRegisterMs, four.earlyReadMs / one.earlyReadMs);

  LuaHost::DestroyInstance();
  xShutdownAssetSystem();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(root);
  const bool whole =
      one.bound == n && one.earlyBound == n && four.bound == 4 * n && four.earlyBound == 4 * n;
  if (!whole) std::printf("user_function_bench: user graphics left unbound\n");
  return whole ? 0 : 1;
}
