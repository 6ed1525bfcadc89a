#pragma once
// The two reporters through which every engine call into Lua through luabind
// reports a failure, and the helpers they use.
#include <string>
#include <typeinfo>

#include "foundation/String.h"

namespace luabind {
class error;
class cast_failed;
}  // namespace luabind

// "When calling function <name>\n" (only with a name), then the Lua error text
// with its traceback; reported through LuaHost::ReportError and an assertion.
void ReportLuaCallError(const luabind::error& error, const char* functionName);

// The same prefix, then "Couldnt convert return value (<what>) expected <type>".
void ReportLuaCastError(const luabind::cast_failed& failure, const char* functionName);

// The text at the top of the failed call's stack, with its full length.
cString LuaErrorMessage(const luabind::error& error);

// The readable name of a run-time type (given by its type information or its
// compiler name), or "(no typename available)".
cString ReportTypeName(const std::type_info* type);
cString ReportTypeName(const std::string& compilerName);
