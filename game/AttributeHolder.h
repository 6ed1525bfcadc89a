#pragma once
// AttributeHolder: the typed attribute values of an object, addressed through its schema.

#include <vector>

#include "foundation/String.h"
#include "game/AttributeDescriptionList.h"
#include "game/AttributeValue.h"

// The base of everything that carries typed attributes: game objects, game
// events, movement controllers. An object keeps only the values, in flat
// vectors addressed by the indices of its class's AttributeDescriptionList,
// and resolves names through that list.
//
// Every check reports through ASSERT and execution goes on; after a failed
// check nothing is read or written outside the vectors. Collection positions
// count from 0 here (scripts count from 1; the script glue converts).
class AttributeHolder {
 public:
  AttributeHolder();
  virtual ~AttributeHolder();

  // The class's schema as it is now: the same list for every object of the
  // class, unless a script class replaces its list.
  virtual AttributeDescriptionListPtr GetAttributeDescriptionList() = 0;

  // Binds the object to its class's list and fills the defaults; a second
  // call does nothing. The object keeps that list, whatever its class holds
  // later.
  void InitAttributes();
  const AttributeDescriptionList* GetBoundDescriptionList() const {
    return m_attributeDescriptionList.get();
  }

  // Single values.
  int GetAttributeIndex(const cString& name) const;
  bool HasAttribute(const cString& name) const;
  const AttributeValue& GetAttribute(const cString& name) const;
  const AttributeValue& GetAttributeByIndex(int index) const;
  eAttributeType GetAttributeType(const cString& name) const;
  cString GetAttributeNameByIndex(int index) const;
  void SetAttribute(const cString& name, const AttributeValue& value);
  void SetAttributeByIndex(int index, const AttributeValue& value);
  int NumAttributeValues() const { return int(m_attributes.size()); }

  // Typed access by index: null (after a report) when the value holds
  // another alternative or the index is bad.
  const std::int32_t* GetIntByIndex(int index) const;
  const cString* GetStringByIndex(int index) const;
  const boost::weak_ptr<GameObject>* GetGameObjectByIndex(int index) const;
  const bool* GetBoolByIndex(int index) const;

  // Collections.
  bool HasAttributeCollection(const cString& name) const;
  int GetAttributeCollectionIndex(const cString& name) const;
  AttributeCollection& GetCollectionByIndex(int colIndex);
  int NumCollections() const { return int(m_attributeCollections.size()); }
  int NumAttributes(const cString& name) const;
  int NumAttributesByIndex(int colIndex) const;
  AttributeValue GetAttributeAt(int colIndex, int position) const;
  AttributeValue GetAttributeAt(const cString& name, int position) const;
  void SetAttributeAt(int colIndex, int position, const AttributeValue& value);
  void SetAttributeAt(const cString& name, int position, const AttributeValue& value);
  void InsertAttributeAt(int colIndex, int position, const AttributeValue& value);
  void InsertAttributeAt(const cString& name, int position, const AttributeValue& value);
  void PushAttribute(int colIndex, const AttributeValue& value);
  void PushAttribute(const cString& name, const AttributeValue& value);
  void PopAttribute(const cString& name);
  void EraseAttribute(const cString& name, const AttributeValue& value);
  void RemoveAttributeAt(const cString& name, int position);
  void ClearAttributeCollection(int colIndex);
  void ClearAttributeCollection(const cString& name);

 protected:
  // Called at the first use of the attributes of a holder that InitAttributes has not
  // bound. A class whose objects scripts may use before their maker binds them binds
  // them here (InitAttributes) and answers true: a failure is then reported by
  // InitAttributes once, and later uses of the still unbound holder say nothing more. The
  // default answers false, and every use of an unbound holder is reported.
  virtual bool BindOnFirstUse() { return false; }

 private:
  // True when bound, after the first use's chance to bind (above).
  bool Bound() const;
  // Bound, or false after a report (see BindOnFirstUse).
  bool CheckDescriptionList() const;
  // The collection at the index, or null (reported when report is set).
  AttributeCollection* FindCollection(int colIndex, bool report);
  const AttributeCollection* FindCollection(int colIndex, bool report) const;
  // The collection of a name, or null after the lookup's report.
  AttributeCollection* FindNamedCollection(const cString& name);
  bool CheckPosition(const AttributeCollection& collection, int position) const;
  bool CheckValueType(const AttributeCollection& collection, const AttributeValue& value) const;

  std::vector<AttributeValue> m_attributes;
  std::vector<AttributeCollection> m_attributeCollections;
  // The list the values were made from (null until InitAttributes).
  boost::shared_ptr<const AttributeDescriptionList> m_attributeDescriptionList;
  // Whether an unbound holder has had its first use, and what BindOnFirstUse answered.
  mutable bool m_firstUseSeen = false;
  mutable bool m_bindsOnFirstUse = false;
};

// The element operations behind every collection operation. Positions count
// from 0; a value of another type than the collection's is reported and
// changes nothing.
namespace AttributeCollectionOps {
int Size(const AttributeCollection& collection);
AttributeValue Get(const AttributeCollection& collection, int position);
void Set(AttributeCollection& collection, int position, const AttributeValue& value);
// Inserts before the element at the position; never appends.
void Insert(AttributeCollection& collection, int position, const AttributeValue& value);
void Append(AttributeCollection& collection, const AttributeValue& value);
// Removes the first equal element only.
void EraseValue(AttributeCollection& collection, const AttributeValue& value);
void RemoveAt(AttributeCollection& collection, int position);
void Clear(AttributeCollection& collection);
// An empty collection of the element type.
AttributeCollection MakeEmpty(eAttributeType type);
}  // namespace AttributeCollectionOps
