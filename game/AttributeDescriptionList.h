#pragma once
// The attribute schema of a class: its single-valued attributes and collections.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/String.h"
#include "game/AttributeValue.h"

// The schema entry of one single-valued attribute.
struct AttributeDescription {
  AttributeValue defaultValue;
  std::int16_t index = 0;               // slot in the holder's value vector
  eAttributeType type = ATTRIBUTE_INT;  // the alternative of defaultValue
  eReplicationSource replicate_from = eReplicationSource(0);
  bool serialize = false;
  std::int32_t fixed = 0;  // exact byte length of a string, 0 when prefixed
  std::int32_t bits = 32;  // width of an int, or of a string's length prefix
};

// The schema entry of one attribute collection.
struct AttributeCollectionDescription {
  std::int32_t index = 0;  // slot in the holder's collection vector
  eAttributeType type = ATTRIBUTE_INT;
  eReplicationSource replicate_from = eReplicationSource(0);
  bool serialize = false;
  std::int32_t fixed = 0;
  std::int32_t bits = 32;
};

// The attribute schema of one class, shared by all its instances. Engine
// classes build theirs once (a derived class starts from a copy of its
// parent's); script classes keep one in their "AttributeDescriptions" field,
// which a script may replace: every holder keeps the list it was bound to
// through a strong reference (AttributeDescriptionListPtr), so its values stay
// addressed by the schema they were made with.
// Both tables are walked in the cString map order (hash, then text), and
// indices are dense from 0 in the order of first addition, so a child's own
// attributes come after its parent's. Each table is kept by name, where an
// addition and a look-up cost the logarithm of its size, and laid out as a
// contiguous table for the walks once they ask after an addition, so a list of
// n attributes is built in n log n.
class AttributeDescriptionList {
 public:
  typedef std::pair<cString, AttributeDescription> AttributeEntry;
  typedef std::pair<cString, AttributeCollectionDescription> CollectionEntry;
  typedef std::vector<AttributeEntry> AttributeTable;
  typedef std::vector<CollectionEntry> CollectionTable;

  AttributeDescriptionList() = default;
  AttributeDescriptionList(const AttributeDescriptionList&) = default;
  AttributeDescriptionList& operator=(const AttributeDescriptionList&) = default;

  // Adds an attribute, or re-declares one: a known name keeps its index and
  // cannot switch serialisation off; a change of type is reported and then
  // stored all the same.
  void AddAttributeDescription(const cString& name, const AttributeValue& defaultValue,
                               eReplicationSource replicate_from, bool serialize, int bits,
                               int fixed);

  // The collection twin of AddAttributeDescription; returns the stored entry.
  const AttributeCollectionDescription& AddCollectionDescription(const cString& name,
                                                                 eAttributeType type,
                                                                 eReplicationSource replicate_from,
                                                                 bool serialize, int bits,
                                                                 int fixed);

  // The index of the named attribute; reports an unknown name and gives -1.
  int GetAttributeIndex(const cString& name) const;
  bool HasAttribute(const cString& name) const;
  bool HasAttributeCollection(const cString& name) const;
  // The index of the named collection, or -1 (unreported) when there is none.
  int FindCollectionIndex(const cString& name) const;

  // Null when the name is not in the table.
  const AttributeDescription* FindAttributeDescription(const cString& name) const;
  const AttributeCollectionDescription* FindCollectionDescription(const cString& name) const;

  // The tables in walk order. A reference lives until the list's next addition.
  const AttributeTable& GetAttributes() const;
  const CollectionTable& GetCollections() const;
  int NumAttributeDescriptions() const { return int(m_attributes.size()); }
  int NumCollectionDescriptions() const { return int(m_collections.size()); }

 private:
  std::map<cString, AttributeDescription> m_attributes;
  std::map<cString, AttributeCollectionDescription> m_collections;
  // The tables laid out for the walks, made again at the first walk after an addition.
  mutable AttributeTable m_attributeTable;
  mutable CollectionTable m_collectionTable;
  mutable bool m_attributeTableStale = false;
  mutable bool m_collectionTableStale = false;
};

// How a class hands out its list and how a holder keeps it.
typedef boost::shared_ptr<AttributeDescriptionList> AttributeDescriptionListPtr;

// Number of bits that hold every value from 0 to max: 1 for 1, 2 for 2 and 3,
// 8 for 255, 9 for 256.
int BitsForMaxValue(int max);
