#include "game/SaveGame.h"

#include <string>
#include <unordered_map>

#include "foundation/Debug.h"
#include "game/ClassID.h"
#include "game/GameObjectManager.h"

const std::uint32_t SaveGame::END_OF_OBJECTS;
const std::int32_t SaveGame::MAX_EMPTY_ELEMENTS;

namespace {
// Set when a read of objects is refused, cleared when taken.
bool s_rejected = false;

// Bytes of a 32-bit number, little-endian.
void PutInt(unsigned char* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t GetInt(const unsigned char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return value;
}

// The longest prefix of UTF-8 text that is at most 'limit' bytes and does not
// end inside a character.
size_t CutUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}
}  // namespace

SaveGame::SaveGame(const cString& name, int version)
    : m_container(name),
      m_version(version),
      m_next(0),
      m_readFailed(false),
      m_endOfObjects(false),
      m_emptyElementsLeft(MAX_EMPTY_ELEMENTS) {}

SaveGame::SaveGame(int, const cString& name, int version) : SaveGame(name, version) {}

SaveGame::~SaveGame() = default;

int SaveGame::ClampBitWidth(int bits) { return bits < 0 ? 0 : (bits > 32 ? 32 : bits); }

cString SaveGame::GetName() const { return m_container.GetFileName(); }

bool SaveGame::WriteToFile() {
  // A stream that refused a write lacks what was refused: it is never stored.
  if (m_stream.IsWriteRefused()) {
    xDebugPrintf("Couldnt write save file %s: writes past the size limit were refused\n",
                 m_container.GetFileName().ToUTF8().c_str());
    return false;
  }
  return m_container.Write(m_stream) > 0;
}

bool SaveGame::ReadFromFile() {
  m_stream.Clear();
  m_readFailed = false;
  return m_container.Read(m_stream) > 0;
}

bool SaveGame::DeleteFile() { return m_container.Delete(); }

// ---------------------------------------------------------------------------
// Objects

void SaveGame::AddObject(const ObjectPtr& object) {
  // A set beside the list: a save of a million objects lists each in constant time.
  if (!m_listed.insert(object.get()).second) return;
  m_objects.push_back(object);
}

void SaveGame::ClearObjects() {
  m_objects.clear();
  m_listed.clear();
}

bool SaveGame::WriteObjects() {
  m_next = 0;
  if (m_objects.empty()) return false;
  const boost::weak_ptr<SaveGame> self = weak_from_this();
  if (self.expired()) {
    ASSERT(false, "a save game must be owned by a shared pointer to write objects");
    return false;
  }

  // Kept until the objects are written: a refused write leaves the stream
  // (and so a later WriteToFile) as it was.
  cBitStream previous = m_stream;
  m_stream.Clear();
  WriteBits(m_version, 8);
  // Bodies list the objects they refer to, lengthening the list while it is
  // written: those objects follow in the same pass.
  while (m_next < static_cast<std::int32_t>(m_objects.size())) {
    const ObjectPtr object = m_objects[static_cast<size_t>(m_next)];
    if (object) {
      // Its class code would read back as the end-of-objects record, and
      // every object after it would be lost without a word.
      if (object->GetClassID().GetValue() == END_OF_OBJECTS) {
        ASSERT(object->GetClassID().GetValue() != END_OF_OBJECTS,
               "An object of class code 0 cannot be saved");
        m_stream = previous;
        ClearObjects();
        m_next = 0;
        return false;
      }
      WriteInt(static_cast<std::int32_t>(object->GetClassID().GetValue()));
      WriteGOID(object->GetGOID());
      object->Serialize(self);
    }
    ++m_next;
  }
  WriteInt(static_cast<std::int32_t>(END_OF_OBJECTS));
  ClearObjects();
  return true;
}

bool SaveGame::ReadObjects(ObjectList& out) {
  m_next = 0;
  ClearObjects();
  m_goidMap.clear();
  m_fixups.clear();
  out.clear();
  m_readFailed = false;
  m_endOfObjects = false;
  m_emptyElementsLeft = MAX_EMPTY_ELEMENTS;
  if (m_stream.GetSize() <= 0) return true;

  m_stream.SetReadPos(0);
  const std::int32_t previousVersion = m_version;
  std::int32_t version = 0;
  ReadBits(version, 8);
  m_version = version;

  // Fewer than 8 bits left is the padding of a stream without the
  // end-of-objects record.
  while (IsReadGood() && !m_endOfObjects && m_stream.GetBitsLeft() >= 8) {
    if (!ReadOneObject()) break;
  }

  if (!IsReadGood() || !RunFixups()) {
    RollBack();
    m_version = previousVersion;
    s_rejected = true;
    return false;
  }
  out.swap(m_objects);
  ClearObjects();
  return true;
}

bool SaveGame::ReadOneObject() {
  std::int32_t code = 0;
  ReadInt(code);
  if (!IsReadGood()) return false;
  if (static_cast<std::uint32_t>(code) == END_OF_OBJECTS) {
    m_endOfObjects = true;
    return true;
  }

  GOID oldGOID = GameObjectManager::INVALID_GOID;
  if (ReadGOID(oldGOID) == 0) {
    xAssertFailed("dwRead", "Serialize/Deserialize out of sync");
    return false;
  }
  if (oldGOID >= 0 && m_goidMap.count(oldGOID) != 0) {
    RejectRead("an object of the save game appears twice");
    return false;
  }

  ClassID classID;
  classID.SetValue(static_cast<std::uint32_t>(code));
  const ObjectPtr object = GameObjectManager::GetInstance()->ConstructObject(classID);
  if (!object) {
    // The record's length is unknown, so nothing after it can be read.
    RejectRead("the save game holds an object of an unknown class");
    return false;
  }
  m_objects.push_back(object);
  m_listed.insert(object.get());
  const bool result = object->Deserialize(weak_from_this());
  if (oldGOID >= 0) m_goidMap[oldGOID] = object->GetGOID();
  ++m_next;
  if (!result) {
    RejectRead("an object refused its save-game record");
    return false;
  }
  return IsReadGood();
}

bool SaveGame::RunFixups() {
  // By index: a fix-up may queue another.
  for (size_t i = 0; i < m_fixups.size() && IsReadGood(); ++i) {
    // Taken out, not copied: a save of a million objects has a million fix-ups.
    boost::function<void()> fixup;
    fixup.swap(m_fixups[i]);
    if (fixup) fixup();
  }
  m_fixups.clear();
  if (!IsReadGood() || !ParentsEndAtARoot()) return false;

  const boost::weak_ptr<SaveGame> self = weak_from_this();
  const ObjectList objects = m_objects;
  for (const ObjectPtr& object : objects) object->Fixup(self);
  m_goidMap.clear();
  return true;
}

bool SaveGame::ParentsEndAtARoot() {
  // One walk up from each object read, stopping at an object met before: every object
  // is passed once, however deep the tree.
  enum Mark : char { kOnThisWalk, kDone };
  std::unordered_map<const GameObject*, Mark> marks;
  std::vector<const GameObject*> walk;
  for (const ObjectPtr& object : m_objects) {
    walk.clear();
    ObjectPtr p = object;
    for (; p && marks.find(p.get()) == marks.end(); p = p->GetParent()) {
      marks.emplace(p.get(), kOnThisWalk);
      walk.push_back(p.get());
    }
    if (p && marks[p.get()] == kOnThisWalk) {
      // The loop is cut open, so that the objects can be let go.
      if (ObjectPtr parent = p->GetParent()) parent->RemoveChild(p);
      RejectRead("a child of the save game is linked twice or into its own ancestry");
      return false;
    }
    for (const GameObject* passed : walk) marks[passed] = kDone;
  }
  return true;
}

void SaveGame::RollBack() {
  m_fixups.clear();
  m_goidMap.clear();
  GameObjectManager* manager = GameObjectManager::GetInstance();
  // Last read first, so children attached by fix-ups go with their parents
  // and nothing is destroyed twice. A copy: PreDestroy scripts may use this save.
  const ObjectList objects = m_objects;
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    const ObjectPtr& object = *it;
    const GOID goid = object->GetGOID();
    if (goid != GameObjectManager::INVALID_GOID && manager->GetGameObject(goid) == object)
      manager->DestroyObject(object);
  }
  ClearObjects();
}

GOID SaveGame::FixGOID(GOID oldGOID) const {
  auto it = m_goidMap.find(oldGOID);
  return it == m_goidMap.end() ? GameObjectManager::INVALID_GOID : it->second;
}

void SaveGame::AddFixup(const boost::function<void()>& fixup) { m_fixups.push_back(fixup); }

void SaveGame::RejectRead(const char* reason) {
  if (!m_readFailed) ASSERT(false, reason);
  m_readFailed = true;
}

bool SaveGame::IsReadGood() const { return !m_readFailed && m_stream.IsGood(); }

bool SaveGame::CheckBitsLeft(std::int64_t bits) {
  if (!IsReadGood()) return false;
  if (bits < 0 || bits > m_stream.GetBitsLeft()) {
    RejectRead("Serialize/Deserialize read past the end of the save game");
    return false;
  }
  return true;
}

bool SaveGame::CheckCount(std::int32_t count, std::int64_t elementBits) {
  if (!IsReadGood()) return false;
  if (count < 0) {
    RejectRead("negative count in the save game");
    return false;
  }
  if (elementBits > 0) return CheckBitsLeft(count * elementBits);
  if (count > m_emptyElementsLeft) {
    RejectRead("count beyond the end of the save game");
    return false;
  }
  m_emptyElementsLeft -= count;
  return true;
}

bool SaveGame::TakeRejectedFlag() {
  const bool rejected = s_rejected;
  s_rejected = false;
  return rejected;
}

// ---------------------------------------------------------------------------
// Primitives

int SaveGame::WriteBits(std::int32_t value, int bits) {
  bits = ClampBitWidth(bits);
  const std::uint32_t word = static_cast<std::uint32_t>(value);
  for (int i = 0; i < bits; ++i) m_stream.WriteBit(((word >> i) & 1u) != 0);
  return bits;
}

int SaveGame::ReadBits(std::int32_t& value, int bits) {
  value = 0;
  bits = ClampBitWidth(bits);
  if (bits == 0 || !CheckBitsLeft(bits)) return 0;
  std::uint32_t word = 0;
  for (int i = 0; i < bits; ++i) {
    if (m_stream.ReadBit()) word |= 1u << i;
  }
  value = static_cast<std::int32_t>(word);
  return bits;
}

int SaveGame::WriteInt(std::int32_t value) {
  unsigned char bytes[4];
  PutInt(bytes, static_cast<std::uint32_t>(value));
  return m_stream.WriteBytes(bytes, 4);
}

int SaveGame::ReadInt(std::int32_t& value) {
  value = 0;
  if (!CheckBitsLeft(32)) return 0;
  unsigned char bytes[4];
  const int read = m_stream.ReadBytes(bytes, 4);
  if (read == 32) value = static_cast<std::int32_t>(GetInt(bytes));
  return read;
}

int SaveGame::WriteGOID(GOID goid) { return WriteInt(goid); }

int SaveGame::ReadGOID(GOID& goid) { return ReadInt(goid); }

int SaveGame::WriteBool(bool value) {
  m_stream.WriteBit(value);
  return 1;
}

int SaveGame::ReadBool(bool& value) {
  value = false;
  if (!CheckBitsLeft(1)) return 0;
  value = m_stream.ReadBit();
  return 1;
}

int SaveGame::WriteStringBits(const cString& text, int bits, int fixed) {
  const std::string utf8 = text.ToUTF8();
  if (fixed > 0) {
    std::string field = utf8.substr(0, CutUtf8(utf8, static_cast<size_t>(fixed)));
    field.resize(static_cast<size_t>(fixed), '\0');
    return m_stream.WriteBytes(field.data(), fixed);
  }
  bits = ClampBitWidth(bits);
  const std::uint64_t limit = (std::uint64_t(1) << bits) - 1;
  size_t length = utf8.size();
  if (length > limit) {
    ASSERT(length <= limit, "string too long for its length field: cut");
    length = CutUtf8(utf8, static_cast<size_t>(limit));
  }
  int written = WriteBits(static_cast<std::int32_t>(length), bits);
  written += m_stream.WriteBytes(utf8.data(), static_cast<int>(length));
  return written;
}

int SaveGame::ReadStringBits(cString& text, int bits, int fixed) {
  text = cString();
  std::int32_t length = fixed;
  int read = 0;
  if (fixed <= 0) {
    read = ReadBits(length, bits);
    if (!IsReadGood()) return read;
    if (length < 0) {
      // No writer makes a length of 2 GB or more.
      RejectRead("string length beyond the end of the save game");
      return read;
    }
  }
  if (length <= 0 || !CheckBitsLeft(std::int64_t(length) * 8)) return read;
  std::string bytes(static_cast<size_t>(length), '\0');
  read += m_stream.ReadBytes(&bytes[0], length);
  const size_t end = bytes.find('\0');
  if (end != std::string::npos) bytes.resize(end);
  text = cString(bytes.data(), static_cast<int>(bytes.size()));
  return read;
}

int SaveGame::WriteString(const cString& text) { return WriteStringBits(text, 32, 0); }

int SaveGame::ReadString(cString& text) { return ReadStringBits(text, 32, 0); }
