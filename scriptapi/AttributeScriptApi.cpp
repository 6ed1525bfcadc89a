// Script family: attribute holders: AttributeHolder, AttributeDescriptionList.
// Collection positions count from 1 in scripts; the glue passes position - 1.
// Attribute and collection indices pass unchanged (they count from 0).
#include <luabind/luabind.hpp>

#include "game/AttributeDescriptionList.h"
#include "game/AttributeHolder.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
cString Name(const char* name) { return cString(name ? name : ""); }

bool HasAttribute(AttributeHolder& self, const char* name) { return self.HasAttribute(Name(name)); }
int GetAttributeIndex(AttributeHolder& self, const char* name) { return self.GetAttributeIndex(Name(name)); }
AttributeValue GetAttribute(AttributeHolder& self, const char* name) { return self.GetAttribute(Name(name)); }
AttributeValue GetAttributeByIndex(AttributeHolder& self, int index) { return self.GetAttributeByIndex(index); }
int GetAttributeType(AttributeHolder& self, const char* name) { return self.GetAttributeType(Name(name)); }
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
int NumAttributes(AttributeHolder& self, const char* name) { return self.NumAttributes(Name(name)); }
int NumAttributesByIndex(AttributeHolder& self, int index) { return self.NumAttributesByIndex(index); }
AttributeValue GetAttributeAt(AttributeHolder& self, const char* name, int position) {
  return self.GetAttributeAt(Name(name), position - 1);
}
AttributeValue GetAttributeAtByIndex(AttributeHolder& self, int index, int position) {
  return self.GetAttributeAt(index, position - 1);
}
void SetAttributeAt(AttributeHolder& self, const char* name, int position, const AttributeValue& value) {
  self.SetAttributeAt(Name(name), position - 1, value);
}
void SetAttributeAtByIndex(AttributeHolder& self, int index, int position, const AttributeValue& value) {
  self.SetAttributeAt(index, position - 1, value);
}
void InsertAttributeAt(AttributeHolder& self, const char* name, int position, const AttributeValue& value) {
  self.InsertAttributeAt(Name(name), position - 1, value);
}
void InsertAttributeAtByIndex(AttributeHolder& self, int index, int position, const AttributeValue& value) {
  self.InsertAttributeAt(index, position - 1, value);
}
void RemoveAttributeAt(AttributeHolder& self, const char* name, int position) {
  self.RemoveAttributeAt(Name(name), position - 1);
}
void PushAttribute(AttributeHolder& self, const char* name, const AttributeValue& value) {
  self.PushAttribute(Name(name), value);
}
void PushAttributeByIndex(AttributeHolder& self, int index, const AttributeValue& value) {
  self.PushAttribute(index, value);
}
void PopAttribute(AttributeHolder& self, const char* name) { self.PopAttribute(Name(name)); }
void EraseAttribute(AttributeHolder& self, const char* name, const AttributeValue& value) {
  self.EraseAttribute(Name(name), value);
}
void ClearAttributeCollection(AttributeHolder& self, const char* name) { self.ClearAttributeCollection(Name(name)); }
void ClearAttributeCollectionByIndex(AttributeHolder& self, int index) { self.ClearAttributeCollection(index); }
AttributeDescriptionList* GetAttributeDescriptionList(AttributeHolder& self) {
  return self.GetAttributeDescriptionList();
}
}  // namespace

void RegisterAttributeScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<AttributeDescriptionList>("AttributeDescriptionList")
                .def(constructor<>())
                .def(constructor<const AttributeDescriptionList&>()),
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
