// Script family: attribute holders: AttributeHolder, AttributeDescriptionList.
// Collection positions count from 1 in scripts; the glue passes position - 1, held at the
// int range (position -2147483648 is refused by the holder's range check, as 0 is).
// Attribute and collection indices pass unchanged (they count from 0).
#include <cstdint>
#include <stdexcept>
#include <string>

#include <luabind/luabind.hpp>
#include <luabind/shared_ptr_converter.hpp>

#include "foundation/BitStream.h"
#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"

#include "game/AttributeDescriptionList.h"
#include "game/AttributeHolder.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
// A null pointer becomes the empty name, so the holder is asked about a name in every case and
// cString is not built from null here.
cString Name(const char* name) { return cString(name ? name : ""); }
// The holder's position of a script's collection position.
int Position(int position) { return checked::SaturatingSubtract(position, 1); }

// From here on, free functions take the holder as their first parameter, which lets luabind bind
// them as methods. They adapt the arguments and leave lookups and range checks to the holder.
bool HasAttribute(AttributeHolder& self, const char* name) { return self.HasAttribute(Name(name)); }
int GetAttributeIndex(AttributeHolder& self, const char* name) {
  return self.GetAttributeIndex(Name(name));
}
AttributeValue GetAttribute(AttributeHolder& self, const char* name) {
  return self.GetAttribute(Name(name));
}
// The index goes through as given, unlike the collection positions further down, which are shifted
// by one.
AttributeValue GetAttributeByIndex(AttributeHolder& self, int index) {
  return self.GetAttributeByIndex(index);
}
int GetAttributeType(AttributeHolder& self, const char* name) {
  return self.GetAttributeType(Name(name));
}
void SetAttribute(AttributeHolder& self, const char* name, const AttributeValue& value) {
  self.SetAttribute(Name(name), value);
}
void SetAttributeByIndex(AttributeHolder& self, int index, const AttributeValue& value) {
  self.SetAttributeByIndex(index, value);
}
bool HasAttributeCollection(AttributeHolder& self, const char* name) {
  return self.HasAttributeCollection(Name(name));
}
int GetAttributeCollectionIndex(AttributeHolder& self, const char* name) {
  return self.GetAttributeCollectionIndex(Name(name));
}
int NumAttributes(AttributeHolder& self, const char* name) {
  return self.NumAttributes(Name(name));
}
int NumAttributesByIndex(AttributeHolder& self, int index) {
  return self.NumAttributesByIndex(index);
}
// Position 1 of a script reads the holder's position 0; a script's 0 arrives as -1.
AttributeValue GetAttributeAt(AttributeHolder& self, const char* name, int position) {
  return self.GetAttributeAt(Name(name), Position(position));
}
// Two ways of counting meet here: index 2 is passed on as 2, while position 1 is passed on as 0.
// Shifting both, or neither, would reach the wrong element.
AttributeValue GetAttributeAtByIndex(AttributeHolder& self, int index, int position) {
  return self.GetAttributeAt(index, Position(position));
}
void SetAttributeAt(AttributeHolder& self, const char* name, int position,
                    const AttributeValue& value) {
  self.SetAttributeAt(Name(name), Position(position), value);
}
void SetAttributeAtByIndex(AttributeHolder& self, int index, int position,
                           const AttributeValue& value) {
  self.SetAttributeAt(index, Position(position), value);
}
// Position 1 is handed over as 0, the front of the collection.
void InsertAttributeAt(AttributeHolder& self, const char* name, int position,
                       const AttributeValue& value) {
  self.InsertAttributeAt(Name(name), Position(position), value);
}
// Scripts see this under the same name as the function above; luabind tells them apart by whether
// the first argument is a string or a number.
void InsertAttributeAtByIndex(AttributeHolder& self, int index, int position,
                              const AttributeValue& value) {
  self.InsertAttributeAt(index, Position(position), value);
}
void RemoveAttributeAt(AttributeHolder& self, const char* name, int position) {
  self.RemoveAttributeAt(Name(name), Position(position));
}
void PushAttribute(AttributeHolder& self, const char* name, const AttributeValue& value) {
  self.PushAttribute(Name(name), value);
}
// Shares the script name PushAttribute with the version by name and is chosen when the first
// argument is a number.
void PushAttributeByIndex(AttributeHolder& self, int index, const AttributeValue& value) {
  self.PushAttribute(index, value);
}
void PopAttribute(AttributeHolder& self, const char* name) { self.PopAttribute(Name(name)); }
// Takes the value to erase, not a position, so no shift applies.
void EraseAttribute(AttributeHolder& self, const char* name, const AttributeValue& value) {
  self.EraseAttribute(Name(name), value);
}
void ClearAttributeCollection(AttributeHolder& self, const char* name) {
  self.ClearAttributeCollection(Name(name));
}
void ClearAttributeCollectionByIndex(AttributeHolder& self, int index) {
  self.ClearAttributeCollection(index);
}
// Hands out the shared reference, so a script that keeps the list also keeps it alive.
AttributeDescriptionListPtr GetAttributeDescriptionList(AttributeHolder& self) {
  return self.GetAttributeDescriptionList();
}
// ---------------------------------------------------------------------------
// Schema building: AddAttribute, AddAttributeCollection

// The option under key: absent (nil, or options that are not a table) gives
// no value; a value of another Lua type than wanted is a script error.
luabind::object Option(const luabind::object& options, const char* key, int luaType,
                       const char* typeName) {
  // Validity is tested first, because an object without a value has no Lua state in which its type
  // could be asked. The NoOptions functions below pass exactly such an object.
  if (!options.is_valid() || luabind::type(options) != LUA_TTABLE) return luabind::object();
  luabind::object value = options[key];
  const int type = luabind::type(value);
  if (type == LUA_TNIL) return luabind::object();
  // The type must match exactly, with none of Lua's own conversions: max = "5" fails with: option
  // "max" expected number, got string.
  if (type != luaType)
    throw std::runtime_error(std::string("option \"") + key + "\" expected " + typeName + ", got " +
                             lua_typename(options.interpreter(), type));
  return value;
}

// The fallback is used only when the option is absent; a number out of range is brought to a limit
// instead.
std::int32_t NumberOption(const luabind::object& options, const char* key, std::int32_t fallback) {
  luabind::object value = Option(options, key, LUA_TNUMBER, "number");
  if (!value.is_valid()) return fallback;
  // Read as a double because the integer converter refuses numbers beyond its range, which would
  // turn a large option into an error before it could be limited.
  const double number = luabind::object_cast<double>(value);
  // Written as a negated comparison so that NaN, which compares false with everything, lands here
  // as well. For example, -3000000000 and NaN both give INT32_MIN.
  if (!(number >= -2147483648.0)) return INT32_MIN;
  return checked::FloatToInt32(number);
}

// The width of a serialised int, or of a serialised string's length, from "max".
int BitsFromMax(const luabind::object& options, const std::string& name) {
  // A missing max reads as 0, so it takes the same path as an explicit zero or a negative one: a
  // trace line and the full 32 bits.
  const std::int32_t max = NumberOption(options, "max", 0);
  if (max >= 1) return BitsForMaxValue(max);
  xDebugTrace("Shouldn't you be setting a max for %s attribute\n", name.c_str());
  return 32;
}

// A serialised string has "fixed" bytes, or a length as wide as "max" needs. False (reported)
// for a fixed width wider than any stream holds: every value written would make that many
// bytes only to be refused, so the declaration is refused instead.
bool StringWidths(const luabind::object& options, const std::string& name, bool serialize,
                  int* bits, int* fixed) {
  // Without serialisation the widths do not matter, so the caller's starting values of 32 bits and
  // 0 fixed bytes stay, and neither "fixed" nor "max" is read or type-checked.
  if (!serialize) return true;
  *fixed = NumberOption(options, "fixed", 0);
  if (*fixed > cBitStream::kMaxByteCount) {
    xDebugPrintf(
        "Attribute %s: a fixed width of %d bytes is more than a stream holds (%lld); "
        "refused\n",
        name.c_str(), *fixed, static_cast<long long>(cBitStream::kMaxByteCount));
    // Both callers return on false before they add anything, so the list has no entry under this
    // name from the call.
    return false;
  }
  // A fixed width makes "max" needless: it is not read, bits keeps the caller's 32 and no trace
  // about a missing max appears.
  if (*fixed == 0) *bits = BitsFromMax(options, name);
  return true;
}

// Reads the options common to all types, then branches on the type name to build the default value
// and the widths. Options are checked as they are read, so a wrongly typed one raises its error
// before the description is added.
void AddAttribute(AttributeDescriptionList& self, const std::string& type, const std::string& name,
                  const luabind::object& options) {
  const eReplicationSource source = eReplicationSource(NumberOption(options, "replicate_from", 0));
  // This option is a number: serialize = 1 turns it on, while serialize = true is a script error,
  // since Option does not take a boolean for a number.
  const bool serialize = NumberOption(options, "serialize", 0) != 0;
  const cString key(name);
  if (type == "int") {
    const AttributeValue def(NumberOption(options, "default", 0));
    // "max" is consulted only for a serialised attribute, so a local one needs no max and causes
    // no trace; it is declared with 32 bits.
    self.AddAttributeDescription(key, def, source, serialize,
                                 serialize ? BitsFromMax(options, name) : 32, 0);
  } else if (type == "bool") {
    luabind::object value = Option(options, "default", LUA_TBOOLEAN, "boolean");
    // An absent default means false, because the cast runs only when there is a value.
    const AttributeValue def(value.is_valid() && luabind::object_cast<bool>(value));
    self.AddAttributeDescription(key, def, source, serialize, 1, 0);
  } else if (type == "string") {
    // A number given as the default of a string is refused, although Lua itself would convert it.
    luabind::object value = Option(options, "default", LUA_TSTRING, "string");
    const AttributeValue def(value.is_valid() ? cString(luabind::object_cast<std::string>(value))
                                              : cString());
    // These are the widths in force when StringWidths leaves one or both untouched.
    int bits = 32, fixed = 0;
    if (!StringWidths(options, name, serialize, &bits, &fixed)) return;
    self.AddAttributeDescription(key, def, source, serialize, bits, fixed);
  } else if (type == "GameObject") {
    // The options are examined directly rather than through Option, since a default of whatever
    // type is reported here, not only one of a wrong type.
    const bool def = options.is_valid() && luabind::type(options) == LUA_TTABLE &&
                     luabind::type(options["default"]) != LUA_TNIL;
    if (def)
      xAssertFailed("def == NULL", "Got default but default value not supported for GameObjects");
    // After the report the attribute is still declared, starting with an empty weak reference.
    self.AddAttributeDescription(key, AttributeValue(boost::weak_ptr<GameObject>()), source,
                                 serialize, 32, 0);
  } else {
    // Type names are compared exactly, case included, so "Int" ends here: it is reported and
    // nothing is added.
    xAssertFailed("false", "Unknown type for attribute");
  }
}

// Follows the same steps as AddAttribute but passes the element type instead of a default value. A
// "default" among the options is not read, so it has no effect and raises no error.
void AddAttributeCollection(AttributeDescriptionList& self, const std::string& type,
                            const std::string& name, const luabind::object& options) {
  const eReplicationSource source = eReplicationSource(NumberOption(options, "replicate_from", 0));
  const bool serialize = NumberOption(options, "serialize", 0) != 0;
  const cString key(name);
  if (type == "int") {
    // As for a single int, "max" is read only when the collection is serialised; the width handed
    // over is worked out from that one option.
    self.AddCollectionDescription(key, ATTRIBUTE_INT, source, serialize,
                                  serialize ? BitsFromMax(options, name) : 32, 0);
  } else if (type == "string") {
    int bits = 32, fixed = 0;
    // A refused fixed width leaves the collection undeclared.
    if (!StringWidths(options, name, serialize, &bits, &fixed)) return;
    self.AddCollectionDescription(key, ATTRIBUTE_STRING, source, serialize, bits, fixed);
  } else if (type == "GameObject") {
    self.AddCollectionDescription(key, ATTRIBUTE_GAMEOBJECT, source, serialize, 32, 0);
  } else if (type == "bool") {
    self.AddCollectionDescription(key, ATTRIBUTE_BOOL, source, serialize, 1, 0);
  } else {
    // As with single attributes, an unknown type is reported and the list stays unchanged.
    xAssertFailed("false", "Unknown type for attribute");
  }
}

// The form for scripts that pass no options table. The object without a value makes every option
// take its fallback: an int gets default 0, source 0, no serialisation and 32 bits.
void AddAttributeNoOptions(AttributeDescriptionList& self, const std::string& type,
                           const std::string& name) {
  AddAttribute(self, type, name, luabind::object());
}

// Gives a collection the same fallbacks: replication source 0 and no serialisation.
void AddAttributeCollectionNoOptions(AttributeDescriptionList& self, const std::string& type,
                                     const std::string& name) {
  AddAttributeCollection(self, type, name, luabind::object());
}
}  // namespace

// Where one script name is bound twice, luabind picks the function by the number and types of the
// arguments. InsertAttributeAt, PushAttribute and ClearAttributeCollection thus take a name or an
// index, whereas the getters and setters by index have ByIndex names of their own.
// RemoveAttributeAt, PopAttribute and EraseAttribute are bound by name only. A new overload must
// differ from its siblings in argument count or type, or calls become ambiguous.
void RegisterAttributeScriptApi(lua_State* L) {
  using namespace luabind;
  // A list is held by the shared reference that its class and every object bound to it
  // keep, so that a script replacing a class's list leaves the earlier objects theirs.
  module(
      L)[class_<AttributeDescriptionList, AttributeDescriptionListPtr>("AttributeDescriptionList")
             .def(constructor<>())
             .def(constructor<const AttributeDescriptionList&>())
             .def("AddAttribute", &AddAttribute)
             .def("AddAttribute", &AddAttributeNoOptions)
             .def("AddAttributeCollection", &AddAttributeCollection)
             .def("AddAttributeCollection", &AddAttributeCollectionNoOptions),
         class_<AttributeHolder>("AttributeHolder")
             .def("GetAttributeIndex", &GetAttributeIndex)
             .def("HasAttribute", &HasAttribute)
             .def("GetAttribute", &GetAttribute)
             .def("GetAttributeByIndex", &GetAttributeByIndex)
             .def("GetAttributeType", &GetAttributeType)
             .def("SetAttribute", &SetAttribute)
             .def("SetAttributeByIndex", &SetAttributeByIndex)
             .def("HasAttributeCollection", &HasAttributeCollection)
             .def("GetAttributeCollectionIndex", &GetAttributeCollectionIndex)
             .def("NumAttributes", &NumAttributes)
             .def("NumAttributesByIndex", &NumAttributesByIndex)
             .def("GetAttributeAt", &GetAttributeAt)
             .def("GetAttributeAtByIndex", &GetAttributeAtByIndex)
             .def("SetAttributeAt", &SetAttributeAt)
             .def("SetAttributeAtByIndex", &SetAttributeAtByIndex)
             .def("InsertAttributeAt", &InsertAttributeAt)
             .def("InsertAttributeAt", &InsertAttributeAtByIndex)
             .def("RemoveAttributeAt", &RemoveAttributeAt)
             .def("PushAttribute", &PushAttribute)
             .def("PushAttribute", &PushAttributeByIndex)
             .def("PopAttribute", &PopAttribute)
             .def("EraseAttribute", &EraseAttribute)
             .def("ClearAttributeCollection", &ClearAttributeCollection)
             .def("ClearAttributeCollection", &ClearAttributeCollectionByIndex)
             .def("GetAttributeDescriptionList", &GetAttributeDescriptionList)
             .def("InitAttributes", &AttributeHolder::InitAttributes)];
}
