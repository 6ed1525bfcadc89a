// Script family: file search: the table "FileSystem" with FindFiles. A search
// runs with a handle of its own, never through the process-wide search, so a
// script may search while the loading screen's worker lists a folder.
#include <luabind/luabind.hpp>

#include "foundation/FileSystem.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// The names of the files that match the pattern, keyed 1..n in the order the
// search returns them: relative patterns search the archive search path,
// absolute ones the disk. An empty table when nothing matches.
luabind::object FindFiles(const cString& pattern, lua_State* L) {
  luabind::object names = luabind::newtable(L);
  xFindHandle search = nullptr;
  int index = 1;
  for (cString name = xIsRelativePath(pattern) ? xFindFirstArchiveFile(pattern, search)
                                               : xFindFirstFile(pattern, search);
       !name.IsEmpty(); name = xFindNextFile(search))
    names[index++] = name;
  xFindClose(search);
  return names;
}

}  // namespace

void RegisterFileSystemScriptApi(lua_State* L) {
  luabind::module(L)[luabind::namespace_("FileSystem")[luabind::def("FindFiles", &FindFiles)]];
}
