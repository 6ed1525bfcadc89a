#pragma once
// The constructors of the bound classes as scripts can reach them. luabind keeps each
// class's constructor as the function "__init" of the class, which scripts call as a
// class function (a script class's __init calls Menu.__init(self)), and luabind's own
// constructor builds the object into whatever its first argument is: a number or a
// table (nothing there) would be written through a null pointer, an object already
// made would be built again over its own. GuardScriptConstructors puts a check in
// front of every bound class's "__init": the first argument must be an instance of the
// class (or of a class derived from it) not yet constructed, else the call is a script
// error. Run after the classes are bound and before any script derives from them;
// running it again guards only the classes bound since.

struct lua_State;

void GuardScriptConstructors(lua_State* L);
