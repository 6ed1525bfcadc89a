/*
 * Keeps the named attributes and collections of a schema in two maps, and hands them out for
 * iteration as vectors copied from those maps. An addition goes through Store, which settles the
 * entry's index, and raises a stale flag; the next GetAttributes or GetCollections rebuilds its
 * vector through LaidOut and lowers the flag. Lookups by name go straight to the map through Find,
 * so they see an addition at once. An entry's index follows the order of first addition and is not
 * its position in the sorted vector.
 */
#include "game/AttributeDescriptionList.h"

#include <algorithm>
#include <string>

#include "foundation/Debug.h"

namespace {
// Adds a description, or merges it into the entry of a known name: the entry
// keeps its index and its serialisation when the new one is off; a change of
// type is reported and stored all the same.
template <class Table, class Description>
Description& Store(Table& table, const cString& name, Description desc) {
  // The size before the insertion is the next free index: with two names stored, a new third one
  // gets 2. For a known name this value is replaced further down.
  desc.index = static_cast<decltype(desc.index)>(table.size());
  // emplace leaves the map untouched when the name is already there, so the old entry can still be
  // read for its type, index and serialisation before it is overwritten.
  const auto placed = table.emplace(name, desc);
  const auto it = placed.first;
  if (placed.second) return it->second;
  ASSERT(it->second.type == desc.type, "Cant change attribute type in child classes");
  desc.index = it->second.index;
  if (!desc.serialize) desc.serialize = it->second.serialize;
  it->second = desc;
  return it->second;
}

template <class Map>
typename Map::mapped_type const* Find(const Map& table, const cString& name) {
  const auto it = table.find(name);
  return it != table.end() ? &it->second : nullptr;
}

template <class Map, class Table>
const Table& LaidOut(const Map& table, Table& laidOut, bool& stale) {
  if (stale) {
    // Copies in the map's order. The assignment may move the vector's storage, which is why a
    // reference to the table does not outlive the next rebuild.
    laidOut.assign(table.begin(), table.end());
    stale = false;
  }
  return laidOut;
}
}  // namespace

const AttributeDescriptionList::AttributeTable& AttributeDescriptionList::GetAttributes() const {
  return LaidOut(m_attributes, m_attributeTable, m_attributeTableStale);
}

const AttributeDescriptionList::CollectionTable& AttributeDescriptionList::GetCollections() const {
  return LaidOut(m_collections, m_collectionTable, m_collectionTableStale);
}

void AttributeDescriptionList::AddAttributeDescription(const cString& name,
                                                       const AttributeValue& defaultValue,
                                                       eReplicationSource replicate_from,
                                                       bool serialize, int bits, int fixed) {
  AttributeDescription desc;
  desc.defaultValue = defaultValue;
  // The type is not a parameter: it is the position of the alternative held by the default value,
  // so eAttributeType has to number the alternatives in the variant's order.
  desc.type = static_cast<eAttributeType>(defaultValue.which());
  desc.replicate_from = replicate_from;
  desc.serialize = serialize;
  desc.fixed = fixed;
  desc.bits = bits;
  Store(m_attributes, name, desc);
  m_attributeTableStale = true;
}

const AttributeCollectionDescription& AttributeDescriptionList::AddCollectionDescription(
    const cString& name, eAttributeType type, eReplicationSource replicate_from, bool serialize,
    int bits, int fixed) {
  AttributeCollectionDescription desc;
  desc.type = type;
  desc.replicate_from = replicate_from;
  desc.serialize = serialize;
  desc.fixed = fixed;
  desc.bits = bits;
  m_collectionTableStale = true;
  // The reference points into the map, whose nodes stay put when others are added, so it survives
  // later additions, unlike one into the laid-out table.
  return Store(m_collections, name, desc);
}

int AttributeDescriptionList::GetAttributeIndex(const cString& name) const {
  const AttributeDescription* description = Find(m_attributes, name);
  if (!description) {
    const std::string message = "Attribute " + name.ToUTF8() + " not found.";
    ASSERT(description, message.c_str());
    return -1;
  }
  return description->index;
}

bool AttributeDescriptionList::HasAttribute(const cString& name) const {
  return Find(m_attributes, name) != nullptr;
}

bool AttributeDescriptionList::HasAttributeCollection(const cString& name) const {
  return Find(m_collections, name) != nullptr;
}

int AttributeDescriptionList::FindCollectionIndex(const cString& name) const {
  const AttributeCollectionDescription* description = Find(m_collections, name);
  return description ? description->index : -1;
}

const AttributeDescription* AttributeDescriptionList::FindAttributeDescription(
    const cString& name) const {
  return Find(m_attributes, name);
}

const AttributeCollectionDescription* AttributeDescriptionList::FindCollectionDescription(
    const cString& name) const {
  return Find(m_collections, name);
}

int BitsForMaxValue(int max) {
  int bits = 1;
  // Each power of two that max reaches costs one more bit: for 5, the powers 2 and 4 count and 8
  // ends the loop, giving 3. The power is a long long so that doubling past the largest int does
  // not overflow. A max of 0 or below gives 1.
  for (long long power = 2; power <= max; power *= 2) ++bits;
  return bits;
}
