/*
 * Turns a failed luabind call or result cast into one text and hands it to LuaHost::ReportError,
 * whose result decides whether an assertion follows. Both reporters share the optional call prefix
 * and differ only in the text after it.
 */
#include "script/LuaErrors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

extern "C" {
#include <lua.h>
}

#include <luabind/error.hpp>

#include "foundation/Debug.h"
#include "script/LuaHost.h"

namespace {

cString CallPrefix(const char* functionName) {
  if (functionName == nullptr) return cString();
  return cString("When calling function ") + cString(functionName) + cString("\n");
}

void Report(const cString& text) {
  if (LuaHost::ReportError(text)) ASSERT(false, text);
}

}  // namespace

cString LuaErrorMessage(const luabind::error& error) {
  lua_State* L = error.state();
  // An empty stack gives an empty text. Otherwise the message is read in place and not popped.
  if (L == nullptr || lua_gettop(L) == 0) return cString();
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return cString(text, static_cast<int>(length));
}

cString ReportTypeName(const std::string& compilerName) {
  if (compilerName.empty()) return cString("(no typename available)");
  int status = 0;
  // The demangled buffer comes from malloc and is the caller's to free; if demangling fails, the
  // compiler's name is shown unchanged.
  char* demangled = abi::__cxa_demangle(compilerName.c_str(), nullptr, nullptr, &status);
  cString name(status == 0 && demangled != nullptr ? demangled : compilerName.c_str());
  std::free(demangled);
  return name;
}

cString ReportTypeName(const std::type_info* type) {
  // A missing name becomes the empty string, which the other overload turns into its fallback
  // text.
  return ReportTypeName(type != nullptr && type->name() != nullptr ? std::string(type->name())
                                                                   : std::string());
}

void ReportLuaCallError(const luabind::error& error, const char* functionName) {
  Report(CallPrefix(functionName) + LuaErrorMessage(error));
}

void ReportLuaCastError(const luabind::cast_failed& failure, const char* functionName) {
  cString text = CallPrefix(functionName) + cString("Couldnt convert return value (") +
                 cString(failure.what()) + cString(")") + cString(" expected ") +
                 ReportTypeName(failure.info().name());
  Report(text);
}
