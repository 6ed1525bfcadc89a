// Script family: graphs: the class "Graph", "LoadGraph" and "GetPath".
// A graph made by the constructor or by LoadGraph belongs to its Lua value and is freed
// with it; it holds counted references to its objects, so a destroyed object stays a
// node (with GOID -1) for as long as the graph lives. The engine's exceptions (an
// unknown label, a node not in the graph, a broken graph module) reach the calling
// script as script errors carrying their message. Errors inside a path filter are
// reported and count as a rejection.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <boost/shared_ptr.hpp>
#include <luabind/luabind.hpp>
#include <luabind/shared_ptr_converter.hpp>
#include <memory>
#include <string>

#include "foundation/Exceptions.h"
#include "game/GameObject.h"
#include "script/LuaCall.h"
#include "script/LuaHost.h"
#include "script/LuaRef.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "world/Graph.h"

namespace {

typedef boost::intrusive_ptr<GameObject> ObjectPtr;

// The game object of the value at the index, or null for any other value.
GameObject* ObjectAt(lua_State* L, int index) {
  luabind::object value(luabind::from_stack(L, index));
  boost::optional<GameObject*> object = luabind::object_cast_nothrow<GameObject*>(value);
  return object ? *object : nullptr;
}

// A string value at the index (numbers are not labels).
bool StringAt(lua_State* L, int index, cString& text) {
  if (lua_type(L, index) != LUA_TSTRING) return false;
  std::size_t length = 0;
  const char* bytes = lua_tolstring(L, index, &length);
  text = cString(std::string(bytes, length));
  return true;
}

[[noreturn]] void Fail(const cString& module, const std::string& what) {
  throw orin_exception("LoadGraph(\"" + module.ToUTF8() + "\"): " + what);
}

// Reads the node entries (the table on top of the stack) into the graph.
void ReadNodes(lua_State* L, const cString& module, Graph& graph) {
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    if (!lua_istable(L, -1)) Fail(module, "a node entry is not a table");
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    cString label;
    GameObject* object = ObjectAt(L, -1);
    if (!StringAt(L, -2, label) || !object)
      Fail(module, "a node entry is not {label (string), game object}");
    graph.AddNode(label, ObjectPtr(object));
    lua_pop(L, 3);
  }
}

// Reads the connection entries (the table on top of the stack) into the graph.
void ReadConnections(lua_State* L, const cString& module, Graph& graph) {
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    if (!lua_istable(L, -1)) Fail(module, "a connection entry is not a table");
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    lua_rawgeti(L, -3, 3);
    cString first, second;
    GameObject* connector = ObjectAt(L, -3);
    if (!connector || !StringAt(L, -2, first) || !StringAt(L, -1, second))
      Fail(module, "a connection entry is not {game object, label, label}");
    const ObjectPtr x(connector);
    const ObjectPtr a = graph.GetNode(first);
    const ObjectPtr b = graph.GetNode(second);
    graph.AddNeighbour(a, x);
    graph.AddNeighbour(x, b);
    graph.AddNeighbour(b, x);
    graph.AddNeighbour(x, a);
    lua_pop(L, 4);
  }
}

}  // namespace

Graph* Graph::LoadFromModule(const cString& name) {
  lua_State* L = s_luaState;
  if (!L) throw orin_exception(cString("LoadGraph: no Lua state"));
  std::unique_ptr<Graph> graph(new Graph());
  LuaStackGuard guard(L);
  lua_getglobal(L, "require");
  const std::string moduleName = name.ToUTF8();
  lua_pushlstring(L, moduleName.data(), moduleName.size());
  // Required through the host's protected call: the module's own failure (not found, or an
  // error while it runs) is reported in the log with its traceback, as every failure of a
  // call the engine makes into a script is, and it is also the cause the script is given.
  cString failure;
  const bool required = CallLuaFunction(L, 1, 1, &failure);
  const int result = lua_gettop(L);
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      lua_pushnil(L);
      lua_setfield(L, -2, moduleName.c_str());
    }
  }
  lua_settop(L, result);
  if (!required) Fail(name, failure.IsEmpty() ? "an error that is not a text" : failure.ToUTF8());
  if (!lua_istable(L, result)) Fail(name, "the module returned no table");
  lua_rawgeti(L, result, 1);
  if (!lua_istable(L, -1)) Fail(name, "the module's [1] is not a table of nodes");
  ReadNodes(L, name, *graph);
  lua_settop(L, result);
  lua_rawgeti(L, result, 2);
  if (!lua_istable(L, -1)) Fail(name, "the module's [2] is not a table of connections");
  ReadConnections(L, name, *graph);
  return graph.release();
}

namespace {

void AddNode(Graph& graph, const std::string& label, GameObject* node) {
  graph.AddNode(cString(label), ObjectPtr(node));
}

void AddNeighbour(Graph& graph, GameObject* source, GameObject* target) {
  graph.AddNeighbour(ObjectPtr(source), ObjectPtr(target));
}

luabind::object GetNode(Graph& graph, const std::string& label, lua_State* L) {
  const ObjectPtr node = graph.GetNode(cString(label));
  PushGameObject(L, node);
  luabind::object result(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return result;
}

// The iterator function of a list: upvalue 1 the list table, upvalue 2 the next index.
int NextInList(lua_State* L) {
  const lua_Integer index = lua_tointeger(L, lua_upvalueindex(2));
  lua_rawgeti(L, lua_upvalueindex(1), int(index));
  lua_pushinteger(L, index + 1);
  lua_replace(L, lua_upvalueindex(2));
  return 1;
}

// A table of the objects at 1..n (held by the table, not by the graph).
void PushObjectList(lua_State* L, const std::vector<ObjectPtr>& objects) {
  lua_createtable(L, int(objects.size()), 0);
  int index = 1;
  for (const ObjectPtr& object : objects) {
    PushGameObject(L, object);
    lua_rawseti(L, -2, index++);
  }
}

// An iterator for a generic for over a copy of the set, so the graph may grow while a
// loop runs.
luabind::object Iterate(lua_State* L, const GraphNodeSet& set) {
  PushObjectList(L, set.Objects());
  lua_pushinteger(L, 1);
  lua_pushcclosure(L, &NextInList, 2);
  luabind::object iterator(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return iterator;
}

luabind::object GetNeighbours(Graph& graph, GameObject* node, lua_State* L) {
  return Iterate(L, graph.GetNeighbours(ObjectPtr(node)));
}

luabind::object GetNodes(Graph& graph, lua_State* L) { return Iterate(L, graph.GetNodes()); }

boost::shared_ptr<Graph> LoadGraph(const std::string& name) {
  return boost::shared_ptr<Graph>(Graph::LoadFromModule(cString(name)));
}

luabind::object PathTable(lua_State* L, const std::vector<ObjectPtr>& path) {
  PushObjectList(L, path);
  luabind::object table(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return table;
}

luabind::object GetPath(Graph& graph, GameObject* start, GameObject* goal, lua_State* L) {
  return PathTable(L, AStarSearch(graph, ObjectPtr(start), ObjectPtr(goal)));
}

luabind::object GetFilteredPath(Graph& graph, GameObject* start, GameObject* goal,
                                const luabind::object& predicate, lua_State* L) {
  GraphNodeFilter filter;
  if (predicate.is_valid() && luabind::type(predicate) != LUA_TNIL) {
    // The predicate runs protected: an error is reported and rejects the node.
    filter = [kept = LuaRef(predicate)](ObjectPtr node) {
      lua_State* state = s_luaState;
      LuaStackGuard guard(state);
      kept.Push();
      PushGameObject(state, node);
      CallLuaFunction(state, 1, 1);
      return lua_toboolean(state, -1) != 0;
    };
  }
  return PathTable(L, AStarSearch(graph, ObjectPtr(start), ObjectPtr(goal), filter));
}

}  // namespace

void RegisterGraphScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[class_<Graph, boost::shared_ptr<Graph>>("Graph")
             .def(constructor<>())
             .def("AddNode", &AddNode)
             .def("AddNeighbour", &AddNeighbour)
             .def("GetNode", &GetNode)
             .def("GetNeighbours", &GetNeighbours)
             .def("GetNodes", &GetNodes),
         def("LoadGraph", &LoadGraph), def("GetPath", &GetPath), def("GetPath", &GetFilteredPath)];
}
