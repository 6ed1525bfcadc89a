#include "game/AttributeDescriptionList.h"

#include <algorithm>
#include <string>

#include "foundation/Debug.h"

namespace {
template <class Table>
typename Table::const_iterator Find(const Table& table, const cString& name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const typename Table::value_type& entry, const cString& key) {
                               return entry.first < key;
                             });
  if (it != table.end() && !(name < it->first)) return it;
  return table.end();
}

// Finds the entry of the name, inserting a default one at its sorted place.
template <class Table>
typename Table::value_type::second_type& FindOrInsert(Table& table, const cString& name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const typename Table::value_type& entry, const cString& key) {
                               return entry.first < key;
                             });
  if (it == table.end() || name < it->first)
    it = table.insert(it, typename Table::value_type(name, {}));
  return it->second;
}
}  // namespace

namespace {
// Adds a description, or merges it into the entry of a known name: the entry
// keeps its index and its serialisation when the new one is off; a change of
// type is reported and stored all the same.
template <class Table, class Description>
Description& Store(Table& table, const cString& name, Description desc) {
  desc.index = static_cast<decltype(desc.index)>(table.size());
  auto it = Find(table, name);
  if (it != table.end()) {
    ASSERT(it->second.type == desc.type, "Cant change attribute type in child classes");
    desc.index = it->second.index;
    if (!desc.serialize) desc.serialize = it->second.serialize;
  }
  Description& stored = FindOrInsert(table, name);
  stored = desc;
  return stored;
}
}  // namespace

void AttributeDescriptionList::AddAttributeDescription(const cString& name,
                                                       const AttributeValue& defaultValue,
                                                       eReplicationSource replicate_from,
                                                       bool serialize, int bits, int fixed) {
  AttributeDescription desc;
  desc.defaultValue = defaultValue;
  desc.type = static_cast<eAttributeType>(defaultValue.which());
  desc.replicate_from = replicate_from;
  desc.serialize = serialize;
  desc.fixed = fixed;
  desc.bits = bits;
  Store(m_attributes, name, desc);
}

AttributeCollectionDescription& AttributeDescriptionList::AddCollectionDescription(
    const cString& name, eAttributeType type, eReplicationSource replicate_from, bool serialize,
    int bits, int fixed) {
  AttributeCollectionDescription desc;
  desc.type = type;
  desc.replicate_from = replicate_from;
  desc.serialize = serialize;
  desc.fixed = fixed;
  desc.bits = bits;
  return Store(m_collections, name, desc);
}

int AttributeDescriptionList::GetAttributeIndex(const cString& name) const {
  auto it = Find(m_attributes, name);
  const bool found = it != m_attributes.end();
  if (!found) {
    const std::string message = "Attribute " + name.ToUTF8() + " not found.";
    ASSERT(found, message.c_str());
    return -1;
  }
  return it->second.index;
}

bool AttributeDescriptionList::HasAttribute(const cString& name) const {
  return Find(m_attributes, name) != m_attributes.end();
}

bool AttributeDescriptionList::HasAttributeCollection(const cString& name) const {
  return Find(m_collections, name) != m_collections.end();
}

int AttributeDescriptionList::FindCollectionIndex(const cString& name) const {
  auto it = Find(m_collections, name);
  return it != m_collections.end() ? it->second.index : -1;
}

const AttributeDescription* AttributeDescriptionList::FindAttributeDescription(
    const cString& name) const {
  auto it = Find(m_attributes, name);
  return it != m_attributes.end() ? &it->second : nullptr;
}

const AttributeCollectionDescription* AttributeDescriptionList::FindCollectionDescription(
    const cString& name) const {
  auto it = Find(m_collections, name);
  return it != m_collections.end() ? &it->second : nullptr;
}

int BitsForMaxValue(int max) {
  int bits = 1;
  for (long long power = 2; power <= max; power *= 2) ++bits;
  return bits;
}
