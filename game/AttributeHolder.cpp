#include "game/AttributeHolder.h"

#include <boost/shared_ptr.hpp>
#include <string>

#include "foundation/Debug.h"
#include "game/GameObject.h"

namespace {
const char* const kNoList =
    "Object doesnt have an AttributeDescriptionList. Perhaps its still being constructed?";

// The value given back after a failed lookup; never written.
const AttributeValue& NoValue() {
  // A local static outlives the call, so getters that return a reference have something to refer
  // to when a lookup fails.
  static const AttributeValue value;
  return value;
}

bool SameElement(std::int32_t a, std::int32_t b) { return a == b; }
bool SameElement(bool a, bool b) { return a == b; }
// Equality is derived from the ordering: two strings match when neither sorts before the other.
bool SameElement(const cString& a, const cString& b) { return !(a < b) && !(b < a); }
bool SameElement(const boost::weak_ptr<GameObject>& a, const boost::weak_ptr<GameObject>& b) {
  // Expired and empty references both lock to null, so they match each other.
  return a.lock().get() == b.lock().get();
}

// Calls f with the collection's vector, whatever its element type.
template <class Collection, class F>
void Dispatch(Collection& collection, F&& f) {
  // The variant's alternative number is read as an eAttributeType, so both must keep the same
  // order. The reference form of boost::get throws if the numbered case and the vector type
  // disagree.
  switch (collection.which()) {
    case ATTRIBUTE_INT:
      f(boost::get<std::vector<std::int32_t>>(collection));
      break;
    case ATTRIBUTE_STRING:
      f(boost::get<std::vector<cString>>(collection));
      break;
    case ATTRIBUTE_GAMEOBJECT:
      f(boost::get<std::vector<boost::weak_ptr<GameObject>>>(collection));
      break;
    case ATTRIBUTE_BOOL:
      f(boost::get<std::vector<bool>>(collection));
      break;
    default:
      ASSERT(false, "Unknown attribute type. please report");
      break;
  }
}

// The value as the collection's element type, or null after a report.
template <class Vector>
const typename Vector::value_type* ValueFor(const Vector&, const AttributeValue& value) {
  // The pointer form of boost::get gives null on a mismatch instead of throwing, so callers have
  // to test the result before using it.
  const typename Vector::value_type* val = boost::get<typename Vector::value_type>(&value);
  ASSERT(val, "attribute and collection are different types");
  return val;
}

// The sign is tested before the cast to an unsigned type. A size of 3 accepts 0 to 2, and a size
// of 0 accepts nothing.
bool InRange(int position, std::size_t size) {
  return position >= 0 && std::size_t(position) < size;
}
}  // namespace

AttributeValue MakeDefaultAttributeValue(eAttributeType type) {
  switch (type) {
    case ATTRIBUTE_INT:
      return AttributeValue(std::int32_t(0));
    case ATTRIBUTE_STRING:
      return AttributeValue(cString());
    case ATTRIBUTE_GAMEOBJECT:
      return AttributeValue(boost::weak_ptr<GameObject>());
    case ATTRIBUTE_BOOL:
      return AttributeValue(false);
  }
  // Reached only by a number outside the four enumerators; after the report the caller still gets
  // a usable value, an int 0.
  ASSERT(false, "");
  return AttributeValue(std::int32_t(0));
}

// ---------------------------------------------------------------------------
// Element operations

namespace AttributeCollectionOps {
int Size(const AttributeCollection& collection) {
  int size = 0;
  Dispatch(collection, [&](const auto& vec) { size = int(vec.size()); });
  return size;
}

AttributeValue Get(const AttributeCollection& collection, int position) {
  AttributeValue result;
  Dispatch(collection, [&](const auto& vec) {
    typedef typename std::decay_t<decltype(vec)>::value_type T;
    // A bad position is not reported here but answered with the default of the element type, such
    // as an empty string for a string collection. The holder's CheckPosition does the reporting
    // before it calls this.
    if (InRange(position, vec.size()))
      result = AttributeValue(T(vec[position]));
    else
      result = MakeDefaultAttributeValue(eAttributeType(collection.which()));
  });
  return result;
}

void Set(AttributeCollection& collection, int position, const AttributeValue& value) {
  Dispatch(collection, [&](auto& vec) {
    const auto* val = ValueFor(vec, value);
    // A wrong type has been reported by ValueFor, while a bad position is dropped silently; either
    // way the collection is unchanged.
    if (val && InRange(position, vec.size())) vec[position] = *val;
  });
}

void Insert(AttributeCollection& collection, int position, const AttributeValue& value) {
  Dispatch(collection, [&](auto& vec) {
    const auto* val = ValueFor(vec, value);
    if (!val) return;
    // Walk at most position steps; a walk that reaches the end
    // inserts nothing, so an insertion never appends.
    auto it = vec.begin();
    // With two elements, position 1 inserts between them, and position 2 reaches the end and is
    // dropped. An empty collection starts at its end, so it takes no insertion and has to be
    // filled through Append. A negative position takes no step and inserts at the front.
    for (int i = 0; i < position && it != vec.end(); ++i) ++it;
    if (it != vec.end()) vec.insert(it, *val);
  });
}

void Append(AttributeCollection& collection, const AttributeValue& value) {
  Dispatch(collection, [&](auto& vec) {
    if (const auto* val = ValueFor(vec, value)) vec.push_back(*val);
  });
}

void EraseValue(AttributeCollection& collection, const AttributeValue& value) {
  Dispatch(collection, [&](auto& vec) {
    typedef typename std::decay_t<decltype(vec)>::value_type T;
    const T* val_ptr = boost::get<T>(&value);
    if (collection.which() == ATTRIBUTE_GAMEOBJECT)
      ASSERT(val_ptr, "attribute and collection are different types");
    else {
      const T* val = val_ptr;
      ASSERT(val, "attribute and collection are different types");
    }
    if (!val_ptr) return;
    // Erasing 3 from 3, 5, 3 leaves 5, 3. The return right after the erase is needed because erase
    // invalidates the iterator the loop would go on with. For game objects, an empty reference as
    // the value removes the first entry that is empty or has expired.
    for (auto it = vec.begin(); it != vec.end(); ++it) {
      // The conversion to T turns the proxy that a bool vector yields into a plain bool before the
      // SameElement overload is chosen.
      if (SameElement(T(*it), *val_ptr)) {
        vec.erase(it);
        return;
      }
    }
  });
}

// A position out of range changes nothing and is not reported; the elements behind the removed one
// move down by one.
void RemoveAt(AttributeCollection& collection, int position) {
  Dispatch(collection, [&](auto& vec) {
    if (InRange(position, vec.size())) vec.erase(vec.begin() + position);
  });
}

void Clear(AttributeCollection& collection) {
  Dispatch(collection, [](auto& vec) { vec.clear(); });
}

// The alternative chosen here fixes the element type of the collection: the operations above
// change the vector inside the variant but do not switch it to another alternative.
AttributeCollection MakeEmpty(eAttributeType type) {
  switch (type) {
    case ATTRIBUTE_INT:
      return AttributeCollection(std::vector<std::int32_t>());
    case ATTRIBUTE_STRING:
      return AttributeCollection(std::vector<cString>());
    case ATTRIBUTE_GAMEOBJECT:
      return AttributeCollection(std::vector<boost::weak_ptr<GameObject>>());
    case ATTRIBUTE_BOOL:
      return AttributeCollection(std::vector<bool>());
  }
  ASSERT(false, "unknown type");
  return AttributeCollection();
}
}  // namespace AttributeCollectionOps

// ---------------------------------------------------------------------------
// AttributeHolder

AttributeHolder::AttributeHolder() = default;

// Releases the values while the schema list is still held. Member destruction alone would drop the
// list pointer first, since it is declared after the vectors.
AttributeHolder::~AttributeHolder() {
  m_attributeCollections.clear();
  m_attributes.clear();
}

void AttributeHolder::InitAttributes() {
  // A bound holder keeps its values: running the fill again would reset them to the defaults.
  if (m_attributeDescriptionList) return;
  m_attributeDescriptionList = GetAttributeDescriptionList();
  ASSERT(m_attributeDescriptionList, "Class didnt set any attributes");
  // Without a list the holder stays unbound with empty vectors, and a later call may try again.
  if (!m_attributeDescriptionList) return;

  const AttributeDescriptionList& list = *m_attributeDescriptionList;
  // Sized first and then filled by index, because the table is walked in name order: an entry met
  // first in the walk may well carry index 2.
  m_attributes.assign(list.GetAttributes().size(), AttributeValue());
  for (const auto& entry : list.GetAttributes()) {
    if (InRange(entry.second.index, m_attributes.size()))
      m_attributes[entry.second.index] = entry.second.defaultValue;
  }
  // Each slot gets an empty vector of its declared element type, which Dispatch and the type
  // checks later read back from the slot itself.
  m_attributeCollections.assign(list.GetCollections().size(), AttributeCollection());
  for (const auto& entry : list.GetCollections()) {
    if (InRange(entry.second.index, m_attributeCollections.size()))
      m_attributeCollections[entry.second.index] =
          AttributeCollectionOps::MakeEmpty(entry.second.type);
  }
}

bool AttributeHolder::Bound() const {
  // Tested before the first-use flag, so a holder whose first use failed still counts as bound
  // once InitAttributes succeeds later.
  if (m_attributeDescriptionList) return true;
  if (m_firstUseSeen) return false;
  // Raised before the hook runs, so an attribute use from inside the hook gets false at the check
  // above instead of calling the hook again.
  m_firstUseSeen = true;
  // A binding that ends in a script error (a list read through a script's metamethod) has
  // been reported by that error: the uses after it stay quiet, as after a reported failure.
  m_bindsOnFirstUse = true;
  // A holder is never made const: its first use may bind it.
  m_bindsOnFirstUse = const_cast<AttributeHolder*>(this)->BindOnFirstUse();
  // The list decides the result, not the hook's answer. That answer only tells
  // CheckDescriptionList whether to keep quiet.
  return m_attributeDescriptionList != nullptr;
}

bool AttributeHolder::CheckDescriptionList() const {
  if (Bound()) return true;
  // When the hook answered true, InitAttributes has already reported the failure, so this use adds
  // no second report.
  if (!m_bindsOnFirstUse) ASSERT(m_attributeDescriptionList, kNoList);
  return false;
}

int AttributeHolder::GetAttributeIndex(const cString& name) const {
  // An unbound holder gives -1 here without a report, while an unknown name is reported by the
  // list. GetAttribute and SetAttribute call CheckDescriptionList first, so an unbound holder is
  // dealt with there.
  if (!Bound()) return -1;
  return m_attributeDescriptionList->GetAttributeIndex(name);
}

bool AttributeHolder::HasAttribute(const cString& name) const {
  return CheckDescriptionList() && m_attributeDescriptionList->HasAttribute(name);
}

const AttributeValue& AttributeHolder::GetAttribute(const cString& name) const {
  if (!CheckDescriptionList()) return NoValue();
  const int index = GetAttributeIndex(name);
  if (index < 0) return NoValue();  // reported by the lookup
  // The reference points into the holder's own slot, so a later SetAttribute shows through it. The
  // vector is sized only at binding, which happens once, so the slot does not move afterwards.
  return GetAttributeByIndex(index);
}

const AttributeValue& AttributeHolder::GetAttributeByIndex(int index) const {
  // Called only for its chance to bind, which may fill the vector. If the holder stays unbound,
  // the empty vector makes the range check below fail.
  Bound();
  if (!InRange(index, m_attributes.size())) {
    // Building the message looks up the name, and that lookup makes its own report when no entry
    // has the index, so one bad index can bring more than one report.
    const std::string message = "CONSISTENCY ERROR: no attribute at index " +
                                std::to_string(index) + ". expected attribute named " +
                                GetAttributeNameByIndex(index).ToUTF8();
    // Of the two checks one fails, telling an index past the end from a negative one.
    ASSERT(index < (int)m_attributes.size(), message.c_str());
    ASSERT(0 <= index, message.c_str());
    return NoValue();
  }
  return m_attributes[index];
}

eAttributeType AttributeHolder::GetAttributeType(const cString& name) const {
  return eAttributeType(GetAttribute(name).which());
}

cString AttributeHolder::GetAttributeNameByIndex(int index) const {
  if (m_attributeDescriptionList) {
    // A linear search, since the table is sorted by name and an entry's position there says
    // nothing about its index.
    for (const auto& entry : m_attributeDescriptionList->GetAttributes()) {
      if (entry.second.index == index) return entry.first;
    }
  }
  const std::string message = "No attribute matching index " + std::to_string(index);
  ASSERT(false, message.c_str());
  return cString("no attribute");
}

void AttributeHolder::SetAttribute(const cString& name, const AttributeValue& value) {
  if (!CheckDescriptionList()) return;
  const int index = GetAttributeIndex(name);
  if (index < 0) return;  // reported by the lookup
  SetAttributeByIndex(index, value);
}

void AttributeHolder::SetAttributeByIndex(int index, const AttributeValue& value) {
  Bound();
  ASSERT(index < (int)m_attributes.size(), "Attribute index out of range");
  ASSERT(0 <= index, "Attribute index out of range");
  // The whole variant is replaced, its alternative included, so the typed getters go by the type
  // of the last value stored and not by the schema.
  if (InRange(index, m_attributes.size())) m_attributes[index] = value;
}

namespace {
// The pointer leads into the value passed in, which for the getters below is the holder's slot. It
// should not be kept across a store, which may replace the alternative it points to.
template <class T>
const T* TypedAlternative(const AttributeValue& attrib) {
  const T* p = boost::get<T>(&attrib);
  ASSERT(boost::get<T>(&attrib), "");
  return p;
}
}  // namespace

const std::int32_t* AttributeHolder::GetIntByIndex(int index) const {
  return TypedAlternative<std::int32_t>(GetAttributeByIndex(index));
}

const cString* AttributeHolder::GetStringByIndex(int index) const {
  return TypedAlternative<cString>(GetAttributeByIndex(index));
}

const boost::weak_ptr<GameObject>* AttributeHolder::GetGameObjectByIndex(int index) const {
  return TypedAlternative<boost::weak_ptr<GameObject>>(GetAttributeByIndex(index));
}

const bool* AttributeHolder::GetBoolByIndex(int index) const {
  return TypedAlternative<bool>(GetAttributeByIndex(index));
}

// ---------------------------------------------------------------------------
// Collections

bool AttributeHolder::HasAttributeCollection(const cString& name) const {
  return CheckDescriptionList() && m_attributeDescriptionList->HasAttributeCollection(name);
}

int AttributeHolder::GetAttributeCollectionIndex(const cString& name) const {
  if (!CheckDescriptionList()) return -1;
  // Tested separately because the list's FindCollectionIndex gives -1 without a report, and the
  // unknown name has to be reported here.
  if (!m_attributeDescriptionList->HasAttributeCollection(name)) {
    ASSERT(HasAttributeCollection(name), "Attribute Collection not found");
    return -1;
  }
  return m_attributeDescriptionList->FindCollectionIndex(name);
}

const AttributeCollection* AttributeHolder::FindCollection(int colIndex, bool report) const {
  const bool inRange = InRange(colIndex, m_attributeCollections.size());
  // The range is reported only for a bound holder. An unbound one has no collections at all, and
  // its report belongs to CheckDescriptionList.
  if (report && m_attributeDescriptionList)
    ASSERT(colIndex >= 0 && colIndex < (int)m_attributeCollections.size(),
           "Attribute Collection index out of range");
  return inRange ? &m_attributeCollections[colIndex] : nullptr;
}

AttributeCollection* AttributeHolder::FindCollection(int colIndex, bool report) {
  // Casting const away is sound because this overload runs on a non-const holder, so the slot
  // found is not const either.
  return const_cast<AttributeCollection*>(
      static_cast<const AttributeHolder*>(this)->FindCollection(colIndex, report));
}

AttributeCollection* AttributeHolder::FindNamedCollection(const cString& name) {
  const int colIndex = GetAttributeCollectionIndex(name);
  return colIndex < 0 ? nullptr : FindCollection(colIndex, true);
}

AttributeCollection& AttributeHolder::GetCollectionByIndex(int colIndex) {
  // The answer is not needed: the call is there to bind or report, and an unbound holder then
  // falls through to the scratch list.
  CheckDescriptionList();
  if (AttributeCollection* collection = FindCollection(colIndex, true)) return *collection;
  // A scratch list for a bad index, emptied on every such call.
  static AttributeCollection scratch;
  // The scratch list is shared by all holders. Resetting it hides what an earlier caller wrote,
  // and also empties it under anyone still holding that reference.
  scratch = AttributeCollection();
  return scratch;
}

int AttributeHolder::NumAttributes(const cString& name) const {
  const int colIndex = GetAttributeCollectionIndex(name);
  if (colIndex < 0) return 0;
  return NumAttributesByIndex(colIndex);
}

int AttributeHolder::NumAttributesByIndex(int colIndex) const {
  CheckDescriptionList();
  // An unbound holder has an empty vector, so the lookup gives null and the count is 0.
  const AttributeCollection* collection = FindCollection(colIndex, true);
  return collection ? AttributeCollectionOps::Size(*collection) : 0;
}

bool AttributeHolder::CheckPosition(const AttributeCollection& collection, int index) const {
  const int count = AttributeCollectionOps::Size(collection);
  const int colIndex = 0;  // the report names the list's count
  auto NumAttributes = [count](int) { return count; };
  // Checked from both sides: with a count of 3, position 3 fails this line and -1 fails the next.
  // Only the return value stops the caller, since execution goes on after a report.
  ASSERT(NumAttributes(colIndex) > index, "Attribute Index out of range");
  ASSERT(0 <= index, "Attribute Index out of range");
  return index >= 0 && index < count;
}

// SetAttributeAt stops when this is false. The insert, push and erase calls ignore the result and
// rely on the element operation, which tests the type again and leaves the collection alone.
bool AttributeHolder::CheckValueType(const AttributeCollection& attribs,
                                     const AttributeValue& attrib) const {
  ASSERT(attribs.which() == attrib.which(), "attrib type doesnt match attrib collection");
  return attribs.which() == attrib.which();
}

AttributeValue AttributeHolder::GetAttributeAt(int colIndex, int position) const {
  if (!CheckDescriptionList()) return AttributeValue();
  const AttributeCollection* collection = FindCollection(colIndex, true);
  // The failures differ in what they return: with no list or no such collection there is no
  // element type to go by, so the value is a plain default, while a bad position gives the default
  // of the collection's own type.
  if (!collection) return AttributeValue();
  if (!CheckPosition(*collection, position))
    return MakeDefaultAttributeValue(eAttributeType(collection->which()));
  return AttributeCollectionOps::Get(*collection, position);
}

AttributeValue AttributeHolder::GetAttributeAt(const cString& name, int position) const {
  const int colIndex = GetAttributeCollectionIndex(name);
  // The lookup has already dealt with an unbound holder or an unknown name, so returning here
  // avoids a second report.
  if (colIndex < 0) return AttributeValue();
  return GetAttributeAt(colIndex, position);
}

void AttributeHolder::SetAttributeAt(int colIndex, int position, const AttributeValue& value) {
  if (!CheckDescriptionList()) return;
  AttributeCollection* collection = FindCollection(colIndex, true);
  // The position is checked before the type, so a call wrong in both reports only the position.
  if (!collection || !CheckPosition(*collection, position)) return;
  if (!CheckValueType(*collection, value)) return;
  AttributeCollectionOps::Set(*collection, position, value);
}

void AttributeHolder::SetAttributeAt(const cString& name, int position,
                                     const AttributeValue& value) {
  const int colIndex = GetAttributeCollectionIndex(name);
  if (colIndex >= 0) SetAttributeAt(colIndex, position, value);
}

void AttributeHolder::InsertAttributeAt(int colIndex, int position, const AttributeValue& value) {
  // Unlike SetAttributeAt, this does not offer an unbound holder its first-use binding: the lookup
  // gives null and nothing happens. The overload by name binds while resolving the index.
  AttributeCollection* collection = FindCollection(colIndex, true);
  if (!collection) return;
  CheckValueType(*collection, value);
  AttributeCollectionOps::Insert(*collection, position, value);
}

void AttributeHolder::InsertAttributeAt(const cString& name, int position,
                                        const AttributeValue& value) {
  const int colIndex = GetAttributeCollectionIndex(name);
  if (colIndex >= 0) InsertAttributeAt(colIndex, position, value);
}

void AttributeHolder::PushAttribute(int colIndex, const AttributeValue& value) {
  // As with insertion by index, the holder has to be bound already. Appending works on an empty
  // collection, where an insertion is dropped.
  AttributeCollection* collection = FindCollection(colIndex, true);
  if (!collection) return;
  CheckValueType(*collection, value);
  AttributeCollectionOps::Append(*collection, value);
}

void AttributeHolder::PushAttribute(const cString& name, const AttributeValue& value) {
  const int colIndex = GetAttributeCollectionIndex(name);
  if (colIndex >= 0) PushAttribute(colIndex, value);
}

void AttributeHolder::PopAttribute(const cString& name) {
  AttributeCollection* collection = FindNamedCollection(name);
  if (!collection) return;
  const int count = AttributeCollectionOps::Size(*collection);
  // With three elements, position 2 goes. An empty collection is left as it is without a report,
  // where passing -1 to a checked removal would bring one.
  if (count > 0) AttributeCollectionOps::RemoveAt(*collection, count - 1);
}

void AttributeHolder::EraseAttribute(const cString& name, const AttributeValue& value) {
  AttributeCollection* collection = FindNamedCollection(name);
  if (!collection) return;
  CheckValueType(*collection, value);
  // A value that is not in the collection changes nothing and is not reported.
  AttributeCollectionOps::EraseValue(*collection, value);
}

void AttributeHolder::RemoveAttributeAt(const cString& name, int position) {
  AttributeCollection* collection = FindNamedCollection(name);
  // The position is checked here because RemoveAt ignores a bad one silently. When several
  // positions are to be removed, going from the highest down keeps the remaining ones valid.
  if (!collection || !CheckPosition(*collection, position)) return;
  AttributeCollectionOps::RemoveAt(*collection, position);
}

void AttributeHolder::ClearAttributeCollection(int colIndex) {
  // Only the elements go: the emptied vector stays in the variant, so the collection keeps its
  // element type and accepts the same values as before.
  if (AttributeCollection* collection = FindCollection(colIndex, true))
    AttributeCollectionOps::Clear(*collection);
}

void AttributeHolder::ClearAttributeCollection(const cString& name) {
  // Resolving by name may bind the holder first, and an unknown name has been reported by the time
  // null comes back.
  if (AttributeCollection* collection = FindNamedCollection(name))
    AttributeCollectionOps::Clear(*collection);
}
