// Script family: save games: SaveGameManager, SaveGame.
// The global "SaveGameManager" (the manager's one instance, in place of its
// class table), the class "SaveGame" over the weak slot reference that scripts
// hold, the enumerations ESaveState (in the SaveGame class table) and
// SaveError, and select_save_device.
//
// A slot that has ended answers as expired: IsValid false, GetName empty,
// GetVersion 0, Load and Deserialize an empty table; the calls that would
// write or read report "Invalid Save" and do nothing.
#include <boost/optional.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"
#include "game/SaveGameManager.h"
#include "script/LuaConverters.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/PlayerRegistry.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
// Being weak, a reference held by a script does not keep its slot alive, so each method that uses
// the slot has to lock it first.
typedef boost::weak_ptr<SaveGame> SaveRef;

// The slot, or null after the "Invalid Save" report.
boost::shared_ptr<SaveGame> LockOrReport(const SaveRef& self) {
  // The returned shared pointer keeps the slot alive for as long as the caller holds it, even if
  // its other owners let go meanwhile.
  boost::shared_ptr<SaveGame> save = self.lock();
  if (!save) ASSERT(false, "Invalid Save");
  return save;
}

// Lua arrays start at 1, so the names "a" and "b" become table[1] and table[2]. An empty list
// gives an empty table and not nil, so scripts can loop over the result without a check.
luabind::object ArrayOf(lua_State* L, const std::vector<cString>& names) {
  luabind::object table = luabind::newtable(L);
  int index = 1;
  for (const cString& name : names) table[index++] = name;
  return table;
}

// The game object of a script value; a value that is not one ends the call
// with the binding's cast error.
GameObject* GameObjectOf(const luabind::object& value) {
  // The result is a plain pointer that holds no reference; Serialize wraps it in an intrusive_ptr,
  // which can take a reference from a raw pointer because the count belongs to the object.
  return luabind::object_cast<GameObject*>(value);
}

// ---------------------------------------------------------------------------
// SaveGame

bool IsValid(const SaveRef& self) { return !self.expired(); }

cString GetName(const SaveRef& self) {
  const boost::shared_ptr<SaveGame> save = self.lock();
  return save ? save->GetName() : cString();
}

// On an ended slot this and SetDescription are dropped without the "Invalid Save" report, unlike
// the methods that go through LockOrReport.
void SetName(const SaveRef& self, const cString& name) {
  if (const boost::shared_ptr<SaveGame> save = self.lock()) save->SetName(name);
}

void SetDescription(const SaveRef& self, const cString& text) {
  if (const boost::shared_ptr<SaveGame> save = self.lock()) save->SetDescription(text);
}

// The 0 for an ended slot looks the same as a stored version 0; IsValid tells the two apart.
int GetVersion(const SaveRef& self) {
  const boost::shared_ptr<SaveGame> save = self.lock();
  return save ? save->GetVersion() : 0;
}

// Adds the table's objects to the slot and then writes the object stream; the file itself is
// written only by WriteToFile, through Save.
bool Serialize(const SaveRef& self, const luabind::object& table) {
  xDebugPrintf("LuaSaveGame: Serialize()\n");
  const boost::shared_ptr<SaveGame> save = LockOrReport(self);
  if (!save) return false;
  const bool isTable = luabind::type(table) == LUA_TTABLE;
  ASSERT(isTable, "Serialize argument must be a table of GameObjects");
  if (isTable) {
    // Only the values count: keys are dropped, and Lua does not define the order of the walk. A
    // value that is not a game object ends the call here, with the entries before it already added
    // and WriteObjects not reached.
    for (luabind::iterator it(table), end; it != end; ++it)
      save->AddObject(boost::intrusive_ptr<GameObject>(GameObjectOf(*it)));
  }
  return save->WriteObjects();
}

// Turns the slot's object stream into a new array, numbered from 1 in the order ReadObjects lists
// the objects. It does not read the file; Load does that first.
luabind::object Deserialize(const SaveRef& self, lua_State* L) {
  xDebugPrintf("LuaSaveGame: Deserialize()\n");
  luabind::object table = luabind::newtable(L);
  const boost::shared_ptr<SaveGame> save = self.lock();
  if (!save) return table;
  SaveGame::ObjectList objects;
  save->ReadObjects(objects);
  int index = 1;
  for (const boost::intrusive_ptr<GameObject>& object : objects) {
    // PushGameObject leaves the script value on top of the Lua stack, from_stack takes its own
    // reference to it, and the pop restores the stack. Without the pop, each object would leave
    // one value behind.
    PushGameObject(L, object);
    table[index++] = luabind::object(luabind::from_stack(L, -1));
    lua_pop(L, 1);
  }
  return table;
}

// Writes the slot as it stands, with no new objects; the form that takes a table serializes first.
bool Save(const SaveRef& self) {
  const boost::shared_ptr<SaveGame> save = LockOrReport(self);
  return save && save->WriteToFile();
}

// Serialize locks the slot a second time; the pointer held here keeps the slot alive in between,
// so both steps work on the same one.
bool SaveTable(const SaveRef& self, const luabind::object& table) {
  const boost::shared_ptr<SaveGame> save = LockOrReport(self);
  if (!save) return false;
  const bool isTable = luabind::type(table) == LUA_TTABLE;
  ASSERT(isTable, "Save argument must be a table of GameObjects");
  // Writing the old stream under a call that could not take its objects
  // would report success for a save that does not hold them.
  if (!isTable) return false;
  // Objects that could not be written (one of class code 0) must not leave
  // the previous stream to be saved in their place: the old save stays.
  const bool listed = luabind::iterator(table) != luabind::iterator();
  // Listed is true when the table has at least one entry. For an empty table a false from
  // Serialize is ignored and the file is still written; with one or more entries it stops here,
  // before the file is touched.
  if (!Serialize(self, table) && listed) return false;
  return save->WriteToFile();
}

// An ended slot and a failed file read both give an empty table, the same as a save without
// objects.
luabind::object Load(const SaveRef& self, lua_State* L) {
  const boost::shared_ptr<SaveGame> save = self.lock();
  if (!save || !save->ReadFromFile()) return luabind::newtable(L);
  return Deserialize(self, L);
}

// Each ATTRIBUTE_ constant must equal the position of its type in the AttributeValue variant,
// because boost::get throws when the type asked for is not the one held. A new kind of value needs
// a case here and a type name in ReadAttrib.
void WriteAttrib(const SaveRef& self, const AttributeValue& value) {
  const boost::shared_ptr<SaveGame> save = LockOrReport(self);
  if (!save) return;
  switch (value.which()) {
    case ATTRIBUTE_INT:
      save->WriteInt(boost::get<std::int32_t>(value));
      break;
    case ATTRIBUTE_STRING:
      save->WriteString(boost::get<cString>(value));
      break;
    case ATTRIBUTE_GAMEOBJECT: {
      const boost::intrusive_ptr<GameObject> object =
          LockGameObject(boost::get<boost::weak_ptr<GameObject>>(value));
      // An object that is already gone is written as INVALID_GOID, so the attribute still takes
      // its place among those written. A live one is also added to the slot's objects, along with
      // those from Serialize.
      save->WriteGOID(object ? object->GetGOID() : GameObjectManager::INVALID_GOID);
      if (object) save->AddObject(object);
      break;
    }
    case ATTRIBUTE_BOOL:
      save->WriteBool(boost::get<bool>(value));
      break;
  }
}

// The script has to name the type it wrote, spelled exactly: "int" is accepted, "Int" reaches the
// assertion. Each value starts at a default, which is what the script gets if the read leaves it
// unset.
luabind::object ReadAttrib(const SaveRef& self, const std::string& type, lua_State* L) {
  const boost::shared_ptr<SaveGame> save = LockOrReport(self);
  // An ended slot answers the number 0 whatever type was asked for; in a Lua condition 0 counts as
  // true, even where a bool was expected.
  if (!save) return luabind::object(L, 0);
  if (type == "int") {
    std::int32_t value = 0;
    save->ReadInt(value);
    return luabind::object(L, value);
  }
  if (type == "string") {
    cString value;
    save->ReadString(value);
    return luabind::object(L, value);
  }
  if (type == "GameObject") {
    // The script receives the id as a number, not the object; GetFixedGOID takes such an id and
    // passes it through the slot's FixGOID.
    GOID value = GameObjectManager::INVALID_GOID;
    save->ReadGOID(value);
    return luabind::object(L, value);
  }
  if (type == "bool") {
    bool value = false;
    save->ReadBool(value);
    return luabind::object(L, value);
  }
  ASSERT(false, "unsupported type");
  return luabind::object(L, 0);
}

int GetFixedGOID(const SaveRef& self, int oldGOID) {
  const boost::shared_ptr<SaveGame> save = LockOrReport(self);
  return save ? save->FixGOID(oldGOID) : GameObjectManager::INVALID_GOID;
}

// Accepts its five strings and drops them, so scripts that call it need no platform check.
void SetRichSaveGameData(const SaveRef&, const cString&, const cString&, const cString&,
                         const cString&, const cString&) {}
// A constant that agrees with SelectSaveDevice, which also answers 1, and with IsDevicePresent,
// which answers true.
int GetDevice(const SaveRef&) { return 1; }
void SetDevice(const SaveRef&) {}

// ---------------------------------------------------------------------------
// SaveGameManager

luabind::object Enumerate(SaveGameManager& self, lua_State* L) {
  return ArrayOf(L, self.Enumerate());
}
// The extra argument may be any Lua value and is ignored: the list is the same as without it.
luabind::object EnumerateFor(SaveGameManager& self, const luabind::object&, lua_State* L) {
  return Enumerate(self, L);
}
luabind::object EnumerateInMemory(SaveGameManager& self, lua_State* L) {
  return ArrayOf(L, self.EnumerateInMemory());
}
luabind::object EnumerateInMemoryFor(SaveGameManager& self, const luabind::object&, lua_State* L) {
  return EnumerateInMemory(self, L);
}

// The platform keeps no per-player saves: there is nothing to flush, but the
// player must be registered.
int FlushPlayerSaves(SaveGameManager&, int player) {
  // PlayerToUser gives the one stored user id whatever the player number, so this check fails only
  // while that id is -1, as after UnregisterPlayer(1).
  ASSERT(PlayerToUser(player) != -1, "Can't flush the saves of a non-registered player");
  return 0;
}

// Registered under one name with CreateForPlayer; luabind tells them apart by their arguments, so
// Create("slot", 2) comes here and Create(1, "slot", 2) goes there.
SaveRef Create(SaveGameManager& self, const cString& name, int version) {
  return self.Create(name, version);
}
SaveRef CreateForPlayer(SaveGameManager& self, int player, const cString& name, int version) {
  return self.Create(player, name, version);
}
SaveRef Find(SaveGameManager& self, const cString& name) { return self.Find(name); }
bool IsDevicePresent(SaveGameManager&) { return true; }

int SelectSaveDevice() { return 1; }

// The names of the save services' error codes, in value order; two values
// have two names.
const char* const kSaveErrorNames[] = {
    "ERROR_SUCCESS",
    "ERROR_CRC_FAILED",
    "NAND_CHECK_HOME_INSINODE",
    "NAND_CHECK_SYS_INSSPACE",
    "NAND_CHECK_SYS_INSINODE",
    "NAND_RESULT_MAXBLOCKS",
    "NAND_RESULT_MAXFILES",
    "NAND_RESULT_CORRUPT",
    "NAND_RESULT_AUTHENTICATION",
    "NAND_RESULT_ECC_CRIT",
    "NAND_RESULT_ALLOC_FAILED",
    "NAND_RESULT_BUSY",
    "NAND_RESULT_FATAL_ERROR",
    "NAND_RESULT_UNKNOWN",
    "ERROR_USER_INVALID",
    "ERROR_USER_NOT_SIGNEDIN",
    "ERROR_CREATE_INSSPACE",
    "ERROR_OVERWRITE_INSSPACE",
    "SCE_UTILITY_SAVEDATA_ERROR_TYPE",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_NO_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_EJECT_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_ACCESS_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_DATA_BROKEN",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_NO_DATA",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_PARAM",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_NO_FILE",
    "SCE_UTILITY_SAVEDATA_ERROR_LOAD_INTERNAL",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_NO_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_EJECT_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_MS_NOSPACE",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_MS_PROTECTED",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_ACCESS_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_DATA_BROKEN",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_PARAM",
    "SCE_UTILITY_SAVEDATA_ERROR_SAVE_INTERNAL",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_NO_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_EJECT_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_MS_PROTECTED",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_ACCESS_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_NO_DATA",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_PARAM",
    "SCE_UTILITY_SAVEDATA_ERROR_DELETE_INTERNAL",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_NO_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_EJECT_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_ACCESS_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_DATA_BROKEN",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_NO_DATA",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_PARAM",
    "SCE_UTILITY_SAVEDATA_ERROR_SIZES_INTERNAL",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_NO_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_EJECT_MS",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_MS_NOSPACE",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_MS_PROTECTED",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_ACCESS_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_DATA_BROKEN",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_NO_DATA",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_PARAM",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_NO_FILE",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_SUSPEND_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_INTERNAL",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_STATUS_ERROR",
    "SCE_UTILITY_SAVEDATA_ERROR_MC_SECUREFILE_FULL",
};
// A name's position is its value, so NAND_RESULT_MAXBLOCKS is 5, and inserting a name shifts all
// those after it. The loop in RegisterSaveErrors uses the same 62, so both must change together.
static_assert(sizeof kSaveErrorNames / sizeof kSaveErrorNames[0] == 62, "SaveError has 62 values");

void RegisterSaveErrors(lua_State* L) {
  luabind::object table = luabind::newtable(L);
  for (int value = 0; value < 62; ++value) table[kSaveErrorNames[value]] = value;
  // The second names are set by hand because the array holds one name per value: 0 is also
  // ERROR_SUCCESS and 1 is also ERROR_CRC_FAILED.
  table["NAND_RESULT_OK"] = 0;
  table["NAND_CHECK_HOME_INSSPACE"] = 1;
  luabind::globals(L)["SaveError"] = table;
}
}  // namespace

void RegisterSaveGameScriptApi(lua_State* L) {
  using luabind::class_;
  using luabind::def;
  using luabind::value;
  // Methods with a lua_State parameter get it from luabind, so scripts leave it out: save:Load()
  // takes no argument. No constructor is registered for SaveGame, so scripts obtain one through
  // Create or Find.
  luabind::module(
      L)[class_<SaveRef>("SaveGame")
             .def("IsValid", &IsValid)
             .def("GetName", &GetName)
             .def("SetName", &SetName)
             .def("SetDescription", &SetDescription)
             .def("GetVersion", &GetVersion)
             .def("Serialize", &Serialize)
             .def("Deserialize", &Deserialize)
             .def("Save", &Save)
             .def("Save", &SaveTable)
             .def("Load", &Load)
             .def("WriteAttrib", &WriteAttrib)
             .def("ReadAttrib", &ReadAttrib)
             .def("GetFixedGOID", &GetFixedGOID)
             .def("SetRichSaveGameData", &SetRichSaveGameData)
             .def("GetDevice", &GetDevice)
             .def("SetDevice", &SetDevice)
             .enum_("ESaveState")[value("SAVE_OK", 0), value("SAVE_CORRUPT", 1),
                                  value("SAVE_INITIAL_DATA", 2), value("SAVE_INVALID", 3)],
         class_<SaveGameManager>("SaveGameManager")
             .def("Initialise", &SaveGameManager::Initialise)
             .def("Reset", &SaveGameManager::Reset)
             .def("GetLastError", &SaveGameManager::GetLastError)
             .def("Enumerate", &Enumerate)
             .def("Enumerate", &EnumerateFor)
             .def("EnumerateInMemory", &EnumerateInMemory)
             .def("EnumerateInMemory", &EnumerateInMemoryFor)
             .def("FlushPlayerSaves", &FlushPlayerSaves)
             .def("Create", &Create)
             .def("Create", &CreateForPlayer)
             .def("Find", &Find)
             .def("Delete", &SaveGameManager::Delete)
             .def("Destroy", &SaveGameManager::Destroy)
             .def("IsDevicePresent", &IsDevicePresent),
         def("select_save_device", &SelectSaveDevice)];
  RegisterSaveErrors(L);
  // This must follow the module call, which puts the class table under the same global name and
  // registers the class that the pointer needs to become a Lua value. In the other order the class
  // table would replace the instance.
  luabind::globals(L)["SaveGameManager"] = SaveGameManager::GetInstance();
}
