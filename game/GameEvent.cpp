/*
 * Encodes an event's attributes into a bit stream, decodes them again, and counts the references
 * scripts hold on events. Writing walks the schema the event is bound to and passes each
 * serialised value to the Write functions; reading walks the schema in the same order with a
 * Reader, whose failure flag ends the decoding once the stream runs short. Nothing on the wire
 * names a field, so both ends need the same schema, and the Write functions and Reader must change
 * together. Script references are ordinary references counted a second time, so that the shutdown
 * can give them back.
 */
#include "game/GameEvent.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"

namespace {
// Writes bits 0 .. n-1 of the value, lowest first; bit i is bit i mod 32.
void WriteBits(cBitStream& stream, std::uint32_t value, int n) {
  // The value 5 in 4 bits goes out as 1, 0, 1, 0. The modulo keeps the shift below 32, where a
  // larger one would be undefined; Reader::Bits folds its bits the same way.
  for (int i = 0; i < n; ++i) stream.WriteBit(((value >> (i % 32)) & 1u) != 0);
}

void WriteInt32(cBitStream& stream, std::int32_t value) {
  // Shifting the unsigned value puts the low byte first whatever the machine's own byte order: 258
  // goes out as 2, 1, 0, 0.
  const std::uint32_t v = std::uint32_t(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 24)};
  stream.WriteBytes(bytes, 4);
}

void WriteInt(cBitStream& stream, std::int32_t value, int bits) {
  // Width 0 stands for the full 32 bits. A narrower width keeps only the low bits and no sign, so
  // -1 written in 8 bits is read back as 255.
  if (bits == 0)
    WriteInt32(stream, value);
  else
    WriteBits(stream, std::uint32_t(value), bits);
}

// Cuts UTF-8 text to at most n bytes without splitting a character.
std::size_t Utf8Prefix(const std::string& text, std::size_t n) {
  // Past this line text[n] exists and is the first byte cut off. While it is a continuation byte,
  // n steps back: for the bytes 61 C3 A9 and n = 2, A9 moves n to 1, and C3 starts a character, so
  // only 61 is kept.
  if (text.size() <= n) return text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

void WriteString(cBitStream& stream, const cString& value, int bits, int fixed) {
  const std::string utf8 = value.ToUTF8();
  // A fixed text takes exactly that many bytes, padded with zeros and without a length: "abc" with
  // fixed 8 is three letters and five zeros. A negative size writes nothing, and Reader::String
  // then reads nothing.
  if (fixed != 0) {
    if (fixed < 0) return;
    std::vector<unsigned char> bytes(std::size_t(fixed), 0);
    for (std::size_t i = 0; i < utf8.size() && i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(utf8[i]);
    stream.WriteBytes(bytes.data(), fixed);
    return;
  }
  // Without a width there is no length on the wire: nothing is written, and
  // the reader takes the empty string without losing its place.
  if (bits <= 0) return;
  // A text longer than the width can count is cut to the longest that fits.
  std::size_t length = utf8.size();
  // With 4 bits the length can be at most 15, so a text of 20 bytes is cut to 15, or slightly less
  // where a character would be split.
  if (bits < 32)
    length = Utf8Prefix(utf8, std::min<std::size_t>(length, (std::size_t(1) << bits) - 1));
  WriteBits(stream, std::uint32_t(length), bits);
  stream.WriteBytes(utf8.data(), int(length));
}

// Object IDs are sent as the host's, which the reader maps back to its own. An expired reference,
// or an object without a host ID (reported), is still written as INVALID_GOID, so the field keeps
// its 32 bits.
void WriteGameObject(cBitStream& stream, const boost::weak_ptr<GameObject>& value) {
  GOID id = GameObjectManager::INVALID_GOID;
  if (boost::shared_ptr<GameObject> object = value.lock()) {
    id = GameObjectManager::GetInstance()->GetHostGOID(object->GetGOID());
    if (id == GameObjectManager::INVALID_GOID)
      xAssertFailed("GameObjectManager::INVALID_GOID != iGOID",
                    "Attempting to serialize local object!");
  }
  WriteInt32(stream, id);
}

void CheckType(eAttributeType have, eAttributeType want) {
  static const char* const conditions[] = {
      "description.type == ATTRIBUTE_INT", "description.type == ATTRIBUTE_STRING",
      "description.type == ATTRIBUTE_GAMEOBJECT", "description.type == ATTRIBUTE_BOOL"};
  // The wanted type is also the index into the texts, hence the range check. A mismatch is only
  // reported; the caller goes on.
  if (have != want && want >= 0 && want < 4) xAssertFailed(conditions[want], "");
}

void WriteValue(cBitStream& stream, const AttributeValue& value, eAttributeType type, int bits,
                int fixed) {
  // The encoding follows the type the value holds, while the reader goes by the declared type, so
  // the two must agree for the stream to be read back.
  const eAttributeType held = eAttributeType(value.which());
  CheckType(type, held);
  switch (held) {
    case ATTRIBUTE_INT:
      WriteInt(stream, boost::get<std::int32_t>(value), bits);
      break;
    case ATTRIBUTE_STRING:
      WriteString(stream, boost::get<cString>(value), bits, fixed);
      break;
    case ATTRIBUTE_GAMEOBJECT:
      WriteGameObject(stream, boost::get<boost::weak_ptr<GameObject>>(value));
      break;
    case ATTRIBUTE_BOOL:
      stream.WriteBit(boost::get<bool>(value));
      break;
  }
}

void WriteCollection(cBitStream& stream, const AttributeCollection& collection,
                     const AttributeCollectionDescription& description) {
  CheckType(description.type, eAttributeType(collection.which()));
  const int count = AttributeCollectionOps::Size(collection);
  // The count takes 32 bits whatever the width of the elements, because the reader fetches it with
  // Int32.
  WriteInt32(stream, count);
  for (int i = 0; i < count; ++i) {
    const AttributeValue element = AttributeCollectionOps::Get(collection, i);
    WriteValue(stream, element, eAttributeType(element.which()), description.bits,
               description.fixed);
  }
}

// Reads from an untrusted stream. Every read first checks that the stream
// holds enough bits; the first one that does not stops the decoding.
class Reader {
 public:
  explicit Reader(cBitStream& stream) : m_stream(stream) {}
  bool Good() const { return m_good; }
  std::int64_t BitsLeft() const { return m_stream.GetBitsLeft(); }
  bool Require(long long bits) {
    // Once false, the flag stays false, so later reads return zero or empty values without
    // touching the stream, and callers may check Good after a whole value.
    if (m_good && bits > BitsLeft()) m_good = false;
    return m_good;
  }

  std::uint32_t Bits(int n) {
    if (n <= 0 || !Require(n)) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i)
      if (m_stream.ReadBit()) value |= 1u << (i % 32);
    return value;
  }

  std::int32_t Int32() {
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (!Require(32)) return 0;
    m_stream.ReadBytes(bytes, 4);
    // Joined as unsigned, since the top byte shifted by 24 may not fit a signed int.
    return std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                        std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
  }

  std::int32_t Int(int bits) { return bits == 0 ? Int32() : std::int32_t(Bits(bits)); }

  cString String(int bits, int fixed) {
    std::int32_t length = fixed;
    if (fixed == 0) {
      if (bits <= 0) return cString();
      length = std::int32_t(Bits(bits));
    }
    // The 64-bit product matters: 600000000 bytes are 4800000000 bits, more than an int holds. The
    // check also comes before the buffer is allocated, so a false length costs no memory.
    if (length <= 0 || !Require(8LL * length)) return cString();
    // The extra zero byte ends the text when it fills the buffer; the padding of a shorter fixed
    // text ends it earlier.
    std::vector<char> bytes(std::size_t(length) + 1, 0);
    m_stream.ReadBytes(bytes.data(), length);
    return cString(bytes.data());
  }

  boost::weak_ptr<GameObject> GameObjectRef(bool* none) {
    const GOID host = Int32();
    *none = host == GameObjectManager::INVALID_GOID || !m_good;
    if (*none) return boost::weak_ptr<GameObject>();
    GameObjectManager* manager = GameObjectManager::GetInstance();
    const GOID local = manager->FindHostGOID(host);
    // An ID without a local object gives an empty reference but no failure: its 32 bits were read,
    // so the next field is still in place.
    if (local == GameObjectManager::INVALID_GOID) return boost::weak_ptr<GameObject>();
    boost::intrusive_ptr<GameObject> object = manager->GetGameObject(local);
    if (!object) return boost::weak_ptr<GameObject>();
    return SharedGameObjectOf(object);
  }

  bool Bool() { return Require(1) ? m_stream.ReadBit() : false; }

  AttributeValue Value(eAttributeType type, int bits, int fixed, bool* none) {
    *none = false;
    switch (type) {
      case ATTRIBUTE_INT:
        return AttributeValue(Int(bits));
      case ATTRIBUTE_STRING:
        return AttributeValue(String(bits, fixed));
      case ATTRIBUTE_GAMEOBJECT:
        return AttributeValue(GameObjectRef(none));
      case ATTRIBUTE_BOOL:
        return AttributeValue(Bool());
    }
    return AttributeValue();
  }

 private:
  cBitStream& m_stream;
  bool m_good = true;
};

// The fewest bits one element of the type can take on the wire.
int MinimumBits(eAttributeType type, int bits, int fixed) {
  switch (type) {
    case ATTRIBUTE_INT:
      return bits == 0 ? 32 : bits;
    case ATTRIBUTE_STRING:
      // A fixed size of 16 needs 128 bits; with an 8-bit length the least is 8, the length of an
      // empty text.
      return fixed != 0 ? std::max(fixed, 0) * 8 : std::max(bits, 0);
    case ATTRIBUTE_GAMEOBJECT:
      return 32;
    case ATTRIBUTE_BOOL:
      return 1;
  }
  return 0;
}
}  // namespace

GameEvent::GameEvent(const cString& name)
    : m_name(name), m_sendToSelf(false), m_scriptReferences(0) {}

GameEvent::~GameEvent() = default;

AttributeDescriptionListPtr GameEvent::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
  return list;
}

namespace {
// Names of event classes whose events were reported as used before InitAttributes; each is
// reported once (a script that names events without end starts the list again).
const std::size_t kMaxReportedUnboundNames = 4096;
}  // namespace

bool GameEvent::BindOnFirstUse() {
  // An event made by its script class's constructor rather than by the event manager has
  // no values until InitAttributes: it takes its class's schema at its first use, as the
  // event manager would have given it, and the script is told once for the class.
  static std::unordered_set<cString> reported;
  // Emptied before the insert, so the set never grows past the limit.
  if (reported.size() >= kMaxReportedUnboundNames) reported.clear();
  if (reported.insert(m_name).second)
    xDebugPrintf(
        "GameEvent %s: its attributes were used before InitAttributes (an event made by its "
        "class, not by GameEventManager:Construct); it takes its class's attributes now\n",
        m_name.ToUTF8().c_str());
  InitAttributes();
  return true;
}

bool GameEvent::SerializeAttributes(cBitStream& stream) {
  // The schema the values were made from, also when a script class has replaced its own.
  if (!GetBoundDescriptionList()) InitAttributes();
  const AttributeDescriptionList* list = GetBoundDescriptionList();
  if (!list) return false;
  for (const AttributeDescriptionList::AttributeEntry& entry : list->GetAttributes()) {
    const AttributeDescription& description = entry.second;
    if (!description.serialize) continue;
    WriteValue(stream, GetAttributeByIndex(description.index), description.type, description.bits,
               description.fixed);
  }
  for (const AttributeDescriptionList::CollectionEntry& entry : list->GetCollections()) {
    const AttributeCollectionDescription& description = entry.second;
    if (!description.serialize) continue;
    // The reader expects a count for this collection, so an empty one is written to keep the
    // fields after it in place.
    if (description.index < 0 || description.index >= NumCollections()) {
      ASSERT(description.index < NumCollections(), "Attribute Collection not found");
      WriteInt32(stream, 0);
      continue;
    }
    WriteCollection(stream, GetCollectionByIndex(description.index), description);
  }
  return true;
}

bool GameEvent::DeserializeAttributes(cBitStream& stream) {
  if (!GetBoundDescriptionList()) InitAttributes();
  const AttributeDescriptionList* list = GetBoundDescriptionList();
  if (!list) return false;
  Reader reader(stream);
  for (const AttributeDescriptionList::AttributeEntry& entry : list->GetAttributes()) {
    const AttributeDescription& description = entry.second;
    if (!description.serialize) continue;
    bool none = false;
    AttributeValue value =
        reader.Value(description.type, description.bits, description.fixed, &none);
    // Checked before the value is stored, so the zero or empty result of a failed read does not
    // replace the default.
    if (!reader.Good()) return false;
    SetAttributeByIndex(description.index, value);
  }
  for (const AttributeDescriptionList::CollectionEntry& entry : list->GetCollections()) {
    const AttributeCollectionDescription& description = entry.second;
    if (!description.serialize) continue;
    if (description.type < ATTRIBUTE_INT || description.type > ATTRIBUTE_BOOL) {
      xAssertFailed("false", "unsupported type");
      continue;
    }
    const std::int32_t count = reader.Int32();
    // Every element takes at least one bit, most take more: a count that the
    // rest of the message cannot hold is refused before anything grows.
    const int minimum =
        std::max(MinimumBits(description.type, description.bits, description.fixed), 1);
    // A count of 100 with 32-bit integers needs 3200 bits left. A negative count skips the check,
    // and the loop then adds nothing.
    if (count > 0 && !reader.Require(static_cast<long long>(count) * minimum)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      bool none = false;
      AttributeValue value =
          reader.Value(description.type, description.bits, description.fixed, &none);
      if (!reader.Good()) return false;
      if (description.type == ATTRIBUTE_GAMEOBJECT && none) continue;
      PushAttribute(description.index, value);
    }
    if (!reader.Good()) return false;
  }
  return reader.Good();
}

void GameEvent::OnReceive() { do_OnReceive(); }

void GameEvent::PostMutate() { do_PostMutate(); }

void GameEvent::OnSend() {
  // The event manager has already called PostMutate by now, so an override must allow for running
  // twice in one send.
  do_PostMutate();
  do_OnSend();
}

void GameEvent::do_OnSend() {}

void GameEvent::do_OnReceive() {}

void GameEvent::do_PostMutate() {}

void GameEvent::OnSharedChanged(bool) {}

namespace {
// The events that hold script references, each once.
std::unordered_set<GameEvent*>& EventsHeldByScripts() {
  // Plain pointers are enough: an event listed here has at least one script reference, which keeps
  // it alive.
  static std::unordered_set<GameEvent*> events;
  return events;
}
}  // namespace

void GameEvent::AddScriptReference() {
  if (m_scriptReferences++ == 0) EventsHeldByScripts().insert(this);
  intrusive_ptr_add_ref(this);
}

bool GameEvent::ReleaseScriptReference() {
  // Without this check an unmatched release would take away a reference that someone else holds.
  if (m_scriptReferences <= 0) {
    xAssertFailed("m_scriptReferences > 0", "release_ref without a matching add_ref");
    return false;
  }
  // The bookkeeping comes first because the release may delete this event; no member may be
  // touched after it.
  if (--m_scriptReferences == 0) EventsHeldByScripts().erase(this);
  intrusive_ptr_release(this);
  return true;
}

void GameEvent::ReleaseAllScriptReferences() {
  // Copied because each last release erases from the set, which would upset a walk over it. The
  // copies also keep the events alive while the loop below reads their counts; they let go when
  // the vector ends.
  std::vector<boost::intrusive_ptr<GameEvent>> held(EventsHeldByScripts().begin(),
                                                    EventsHeldByScripts().end());
  for (const boost::intrusive_ptr<GameEvent>& event : held) {
    while (event->m_scriptReferences > 0) event->ReleaseScriptReference();
  }
}

void intrusive_ptr_add_ref(GameEvent* p) {
  if (!p) return;
  // The cast selects the base class's overload; without it the function would call itself for
  // ever.
  intrusive_ptr_add_ref(static_cast<const RefCountedBase*>(p));
  if (p->RefCnt() == 2) p->OnSharedChanged(true);
}

void intrusive_ptr_release(const GameEvent* p) {
  if (!p) return;
  // The hook runs before the count drops, since afterwards the event may be gone. A count of 2 is
  // about to become 1; a release at 3 or at 1 does not call it.
  if (p->RefCnt() == 2) const_cast<GameEvent*>(p)->OnSharedChanged(false);
  intrusive_ptr_release(static_cast<const RefCountedBase*>(p));
}
