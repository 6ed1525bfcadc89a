/*
 * Checks that saved object graphs come back intact from a bit stream, and that damaged streams are
 * refused without leaving anything behind. Objects are built through the shared manager, listed on
 * a save, written as a version, object records and an end record, then read back as new objects
 * whose references are mapped from old GOIDs to new ones. Some tests write the stream by hand to
 * pin the layout or break it in one place. The manager, the Fixup log and the watched GOID outlive
 * a single test, so the fixture resets the last two and object counts are compared with a
 * baseline.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/SaveGame.h"
#include "tests/game/SaveTestSupport.h"

namespace {
typedef boost::intrusive_ptr<GameObject> ObjectPtr;
const eReplicationSource kNoSource = eReplicationSource(0);

// The schema of Node and TwinNode: the same entries declared in two orders.
AttributeDescriptionListPtr MakeNodeList(bool reversed) {
  // Each step adds one entry through its own copy of the shared pointer, so reversing the steps
  // reverses the declaration order and changes nothing else about the schema.
  auto list = boost::make_shared<AttributeDescriptionList>();
  std::vector<std::function<void()>> steps = {
      [=] {
        list->AddAttributeDescription(cString("count"), AttributeValue(std::int32_t(0)), kNoSource,
                                      true, 8, 0);
      },
      [=] {
        list->AddAttributeDescription(cString("name"), AttributeValue(cString()), kNoSource, true,
                                      8, 0);
      },
      [=] {
        list->AddAttributeDescription(cString("ref"), AttributeValue(boost::weak_ptr<GameObject>()),
                                      kNoSource, true, 32, 0);
      },
      [=] {
        list->AddAttributeDescription(cString("flag"), AttributeValue(false), kNoSource, true, 32,
                                      0);
      },
      [=] {
        // The false here and on "scratch" keeps the entry out of the save: the graph test sets
        // "local" to 99 and expects 0 on the copy.
        list->AddAttributeDescription(cString("local"), AttributeValue(std::int32_t(0)), kNoSource,
                                      false, 32, 0);
      },
      [=] {
        list->AddCollectionDescription(cString("links"), ATTRIBUTE_GAMEOBJECT, kNoSource, true, 32,
                                       0);
      },
      [=] {
        list->AddCollectionDescription(cString("tags"), ATTRIBUTE_STRING, kNoSource, true, 8, 0);
      },
      [=] {
        // Elements are 8 bits wide, narrower than the int they hold, so a pushed 300 reads back as
        // 300 - 256 = 44.
        list->AddCollectionDescription(cString("nums"), ATTRIBUTE_INT, kNoSource, true, 8, 0);
      },
      [=] {
        list->AddCollectionDescription(cString("marks"), ATTRIBUTE_BOOL, kNoSource, true, 32, 0);
      },
      [=] {
        list->AddCollectionDescription(cString("scratch"), ATTRIBUTE_INT, kNoSource, false, 32, 0);
      },
  };
  if (reversed) std::reverse(steps.begin(), steps.end());
  for (auto& step : steps) step();
  return list;
}

std::vector<std::string>& FixupLog() {
  // Built on first use and shared by every test in the process, which is why SetUp clears it.
  static std::vector<std::string> log;
  return log;
}
// GOID of an original object that Node::Fixup translates through the save. A test sets it after
// writing and before reading; -1 means none is watched.
GOID g_watchedGOID = -1;

cString NameOf(const ObjectPtr& object) {
  // A null object or a missing string gives "?", so a failed lookup shows up as a readable
  // mismatch in a test and not as a crash.
  const cString* name =
      object ? object->GetStringByIndex(object->GetAttributeIndex(cString("name"))) : nullptr;
  return name ? *name : cString("?");
}

// Returns the object behind one entry of "links". boost::get throws if the entry holds another
// type, so an element restored with the wrong type fails the test.
ObjectPtr LinkAt(const ObjectPtr& object, int position) {
  return LockGameObject(
      boost::get<boost::weak_ptr<GameObject>>(object->GetAttributeAt(cString("links"), position)));
}

// Gives null when "ref" was never set, which the graph test relies on for the parent.
ObjectPtr RefOf(const ObjectPtr& object) {
  return LockGameObject(
      boost::get<boost::weak_ptr<GameObject>>(object->GetAttribute(cString("ref"))));
}

// A general test object with one attribute or collection for each value type the tests save. The
// id parameter exists so that TwinNode can reuse the class under its own class code.
class Node : public GameObject {
 public:
  explicit Node(const ClassID& id = ClassID("NODE")) : GameObject(id) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    // The list is built once and shared by all Node objects. TwinNode needs its own override with
    // its own static, or it would get this order too.
    static const AttributeDescriptionListPtr list = MakeNodeList(false);
    return list;
  }
  // Records what Fixup sees: every reference is in place by then.
  bool Fixup(const boost::weak_ptr<SaveGame>& save) override {
    // Wrapping this in a new ObjectPtr works because an intrusive pointer keeps its count in the
    // object, so the temporary joins the existing owners.
    const ObjectPtr ref = RefOf(ObjectPtr(this));
    // One line per object records the call order, whether "ref" was already resolved, and the new
    // GOID the save gives for the watched old one.
    FixupLog().push_back(NameOf(ObjectPtr(this)).ToUTF8() +
                         " ref=" + (ref ? NameOf(ref).ToUTF8() : "none") +
                         " watched=" + std::to_string(save.lock()->FixGOID(g_watchedGOID)));
    return true;
  }
};

// Same entries as Node in reverse order and under another class code, so output that depended on
// declaration order would differ between the two.
class TwinNode : public Node {
 public:
  TwinNode() : Node(ClassID("TWIN")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = MakeNodeList(true);
    return list;
  }
};

using test::Plain;

// One serialised collection of ints of a given width, or one string.
template <char Kind, int Bits>
class Single : public GameObject {
 public:
  Single() : GameObject(Id()) {}
  static ClassID Id() {
    // Builds a distinct four-character class code for each instantiation. The last character
    // carries the width: 'A' + 32 is 'a' and 'A' + 0 is 'A', so IntList is "SGCa" and
    // ZeroWidthList is "SGCA". The final 0 ends the string.
    const char code[5] = {'S', 'G', Kind, char('A' + Bits), 0};
    return ClassID(code);
  }
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    // Each instantiation has its own static list holding a single entry, so a hand-written record
    // needs just that value between the GOID and the child count.
    static const AttributeDescriptionListPtr list = [] {
      auto l = boost::make_shared<AttributeDescriptionList>();
      if (Kind == 'C')
        l->AddCollectionDescription(cString("nums"), ATTRIBUTE_INT, kNoSource, true, Bits, 0);
      if (Kind == 'S')
        l->AddAttributeDescription(cString("text"), AttributeValue(cString()), kNoSource, true,
                                   Bits, 0);
      // The reference kind passes a fixed 32 and ignores Bits, as a GOID takes 32 bits in the
      // stream.
      if (Kind == 'R')
        l->AddAttributeDescription(cString("ref"), AttributeValue(boost::weak_ptr<GameObject>()),
                                   kNoSource, true, 32, 0);
      return l;
    }();
    return list;
  }
};
typedef Single<'C', 32> IntList;
// Elements of width 0 take no room in the stream, so their count cannot be checked against the
// data that is left. This type exercises the separate cap, MAX_EMPTY_ELEMENTS.
typedef Single<'C', 0> ZeroWidthList;
typedef Single<'S', 32> Text;
typedef Single<'R', 32> RefHolder;

template <class T>
void Register(GameObjectManager* manager) {
  // Makes a temporary object just to ask for its class code, so the code is defined in one place,
  // the class itself.
  const ClassID id = ObjectPtr(new T)->GetClassID();
  manager->RegisterClass(id, [] { return ObjectPtr(new T); });
}

class SaveGameTest : public test::SaveFolderTest {
 protected:
  void SetUp() override {
    test::SaveFolderTest::SetUp();
    FixupLog().clear();
    g_watchedGOID = -1;
    // The manager is a singleton, so objects made by one test can still be there in the next;
    // compare GetNumObjects with a count taken earlier, not with a fixed number.
    m_manager = GameObjectManager::GetInstance();
    Register<Node>(m_manager);
    Register<TwinNode>(m_manager);
    Register<Plain>(m_manager);
    Register<IntList>(m_manager);
    Register<ZeroWidthList>(m_manager);
    Register<Text>(m_manager);
    Register<RefHolder>(m_manager);
  }

  // With a null name the attribute is not touched at all, which is how the EMPT objects are made.
  ObjectPtr New(const char* classCode, const char* name = nullptr) {
    ObjectPtr object = m_manager->ConstructObject(ClassID(classCode));
    if (name) object->SetAttribute(cString("name"), AttributeValue(cString(name)));
    return object;
  }

  // The save lives in a shared_ptr because Fixup, Serialize and Deserialize receive it as a
  // weak_ptr. The crafted-stream test depends on the default version 7 differing from the version
  // 1 it writes.
  static boost::shared_ptr<SaveGame> NewSave(int version = 7) {
    return boost::make_shared<SaveGame>(cString("slot"), version);
  }

  static std::vector<unsigned char> Bytes(const SaveGame& save) {
    // CopyBytesTo is given no length, so the buffer must be sized from GetByteCount beforehand.
    std::vector<unsigned char> bytes(static_cast<size_t>(save.GetStream().GetByteCount()));
    save.GetStream().CopyBytesTo(bytes.data());
    return bytes;
  }

  // Wraps the object as a weak reference, so an attribute does not keep its target alive and can
  // go stale once the target is destroyed.
  static AttributeValue Ref(const ObjectPtr& object) {
    return AttributeValue(boost::weak_ptr<GameObject>(SharedGameObjectOf(object)));
  }

  GameObjectManager* m_manager = nullptr;
};

TEST_F(SaveGameTest, ObjectWithNothingToSaveIsClassGoidChildCountAndTheEndRecord) {
  const ObjectPtr plain = New("EMPT");
  // The version field has 8 bits, so 0x1FF is stored as 0xFF, the first expected byte.
  auto save = NewSave(0x1FF);
  save->AddObject(plain);
  ASSERT_TRUE(save->WriteObjects());

  // version 8, class 32, GOID 32, child count 32, end-of-objects 32.
  EXPECT_EQ(136, save->GetStream().GetSize());
  // Multi-byte fields are written low byte first, so a GOID of 5 appears as 5, 0, 0, 0. The sizes
  // add up to 8 + 4 * 32 = 136 bits, or 17 bytes.
  const unsigned char goid = static_cast<unsigned char>(plain->GetGOID());
  const std::vector<unsigned char> expected = {0xFF, 'E', 'M', 'P', 'T', goid, 0, 0, 0,
                                               0,    0,   0,   0,   0,   0,    0, 0};
  EXPECT_EQ(expected, Bytes(*save));
}

// The int written beforehand takes 32 bits, and a failed WriteObjects must leave exactly those in
// place.
TEST_F(SaveGameTest, WritingWithNothingListedFailsAndKeepsTheStream) {
  auto save = NewSave();
  save->WriteInt(5);
  EXPECT_FALSE(save->WriteObjects());
  EXPECT_EQ(32, save->GetStream().GetSize());
}

TEST_F(SaveGameTest, ObjectOfClassCodeZeroIsRefusedAndTheStreamKept) {
  // Class code 0 is the end-of-objects record's: written, it would end the
  // object section on reading and lose every object after it silently.
  ClassID zeroID;
  zeroID.SetValue(0);
  // The class has to be registered so that the manager itself can construct the object; the
  // refusal being tested is therefore the save's, not the manager's.
  m_manager->RegisterClass(zeroID, [zeroID] { return ObjectPtr(new Plain(zeroID)); });

  auto save = NewSave();
  save->AddObject(New("EMPT"));
  ASSERT_TRUE(save->WriteObjects());
  // Snapshot of a good save. Each failed write below must leave these bytes as they are, with no
  // partial output added or old content lost.
  const std::vector<unsigned char> written = Bytes(*save);

  const ObjectPtr zero = m_manager->ConstructObject(zeroID);
  ASSERT_TRUE(zero);
  const ObjectPtr parent = New("EMPT");
  parent->AddChild(zero);
  // Listed directly, and reached while writing (as a child of a listed object).
  for (const ObjectPtr& listed : {zero, parent}) {
    cDebugOutputCapture capture;
    // A valid object goes in ahead of the bad one, so the write has something to put out before it
    // meets the class code it must refuse.
    save->AddObject(New("EMPT"));
    save->AddObject(listed);
    EXPECT_FALSE(save->WriteObjects());
    EXPECT_TRUE(capture.Contains("An object of class code 0 cannot be saved")) << capture.GetText();
    EXPECT_EQ(written, Bytes(*save));
  }
  // Nothing stays listed for the next write.
  save->AddObject(New("EMPT"));
  // This succeeds only if the failed write dropped its list; a leftover zero-code object would
  // make it fail again.
  EXPECT_TRUE(save->WriteObjects());
}

TEST_F(SaveGameTest, PrimitivesRoundTrip) {
  struct IntCase {
    std::int32_t value;
    int bits;
    std::int32_t expected;
  };
  // Values are cut to the low bits and read back unsigned below full width: 300 in 8 bits gives
  // 300 - 256 = 44 and -1 gives 255. At 32 bits the sign survives, 0 bits yield 0, and a width of
  // 40 is clamped.
  for (const IntCase& c :
       std::vector<IntCase>{{300, 8, 44}, {-1, 8, 255}, {-5, 32, -5}, {7, 0, 0}, {5, 40, 5}}) {
    auto save = NewSave();
    EXPECT_EQ(SaveGame::ClampBitWidth(c.bits), save->WriteBits(c.value, c.bits));
    // Starts at a value no case expects, so a read that leaves the variable alone is noticed,
    // above all at width 0.
    std::int32_t read = 99;
    save->ReadBits(read, c.bits);
    EXPECT_EQ(c.expected, read) << c.value << " in " << c.bits << " bits";
  }

  struct StringCase {
    const char* text;
    // Width of the length field in front of the text; it has no effect on the stream size when
    // fixed is set.
    int bits;
    // Zero means a length field followed by the text. Otherwise this is the size in bytes of a
    // field with no length in front: 4 gives 32 bits for both "ab" and "abcdef".
    int fixed;
    const char* expected;
    int streamBits;
  };
  // A 2-bit length can say at most 3, so "abcdef" becomes "abc" and takes 2 + 24 bits. "ab" plus a
  // two-byte character is 4 bytes long; cutting at 3 would split that character, so just 2 bytes
  // are kept, 2 + 16 bits.
  const std::vector<StringCase> strings = {
      {"abcd", 8, 0, "abcd", 8 + 32},
      {"\xC3\xA9t\xC3\xA9", 8, 0, "\xC3\xA9t\xC3\xA9", 8 + 40},  // counts UTF-8 bytes
      {"ab", 8, 4, "ab", 32},                                    // padded with zero bytes
      {"abcdef", 8, 4, "abcd", 32},                              // cut to the field
      {"", 8, 0, "", 8},
      {"abcdef", 2, 0, "abc", 2 + 24},     // cut to what a 2-bit length can say
      {"ab\xC3\xA9", 2, 0, "ab", 2 + 16},  // never inside a character
  };
  for (const StringCase& c : strings) {
    cDebugOutputCapture capture;
    auto save = NewSave();
    save->WriteStringBits(cString(c.text), c.bits, c.fixed);
    EXPECT_EQ(c.streamBits, save->GetStream().GetSize()) << c.text;
    cString read;
    save->ReadStringBits(read, c.bits, c.fixed);
    EXPECT_EQ(cString(c.expected), read) << c.text;
    EXPECT_TRUE(save->IsReadGood());
  }

  // The length field comes first, least significant bit first.
  auto save = NewSave();
  save->WriteStringBits(cString("abcd"), 8, 0);
  EXPECT_EQ((std::vector<unsigned char>{4, 'a', 'b', 'c', 'd'}), Bytes(*save));
}

TEST_F(SaveGameTest, ReadsPastTheEndYieldZerosAndRefuseTheRead) {
  cDebugOutputCapture capture;
  auto save = NewSave();
  // Only 4 bits exist, so the 32-bit read must fail. The later 2-bit read would fit in them, yet
  // it is refused because the failure sticks.
  save->WriteBits(3, 4);
  std::int32_t value = 1;
  EXPECT_EQ(0, save->ReadInt(value));
  EXPECT_EQ(0, value);
  EXPECT_FALSE(save->IsReadGood());
  // Everything after a refused read is refused as well.
  EXPECT_EQ(0, save->ReadBits(value, 2));
  EXPECT_GT(capture.CountAsserts(), 0);
}

TEST_F(SaveGameTest, AttributesAreWrittenInNameOrderWhateverTheDeclarationOrder) {
  // Gives both classes identical values, so any difference in the returned bytes comes from the
  // order in which attributes are written.
  auto write = [&](const char* classCode) {
    ObjectPtr object = New(classCode, "same");
    object->SetAttribute(cString("count"), AttributeValue(std::int32_t(9)));
    object->SetAttribute(cString("flag"), AttributeValue(true));
    object->PushAttribute(cString("nums"), AttributeValue(std::int32_t(3)));
    object->PushAttribute(cString("tags"), AttributeValue(cString("t")));
    object->PushAttribute(cString("marks"), AttributeValue(true));
    auto save = NewSave();
    save->AddObject(object);
    save->WriteObjects();
    std::vector<unsigned char> bytes = Bytes(*save);
    // The class code and GOID differ between the two objects by design, so the first 1 + 4 + 4
    // bytes are dropped before comparing.
    bytes.erase(bytes.begin(), bytes.begin() + 9);  // version, class code, GOID
    return bytes;
  };
  // Confirms that the two schemas really place "count" at different indexes; otherwise equal bytes
  // would prove nothing about ordering.
  EXPECT_NE(
      ObjectPtr(new Node)->GetAttributeDescriptionList()->GetAttributeIndex(cString("count")),
      ObjectPtr(new TwinNode)->GetAttributeDescriptionList()->GetAttributeIndex(cString("count")));
  EXPECT_EQ(write("NODE"), write("TWIN"));
}

TEST_F(SaveGameTest, GraphRoundTripRestoresEveryReferenceAndWritesEachObjectOnce) {
  const ObjectPtr parent = New("NODE", "parent");
  const ObjectPtr c1 = New("NODE", "c1");
  const ObjectPtr c2 = New("TWIN", "c2");
  const ObjectPtr dead = New("NODE", "dead");
  parent->SetAttribute(cString("count"), AttributeValue(std::int32_t(7)));
  parent->SetAttribute(cString("flag"), AttributeValue(true));
  parent->SetAttribute(cString("local"), AttributeValue(std::int32_t(99)));
  parent->PushAttribute(cString("links"), Ref(c1));
  // Placed between two live references, so dropping it on writing also tests that the others close
  // up: three links go in and two come out.
  parent->PushAttribute(cString("links"), Ref(dead));
  parent->PushAttribute(cString("links"), Ref(c2));
  parent->PushAttribute(cString("tags"), AttributeValue(cString("x")));
  parent->PushAttribute(cString("tags"), AttributeValue(cString("yy")));
  parent->PushAttribute(cString("nums"), AttributeValue(std::int32_t(1)));
  parent->PushAttribute(cString("nums"), AttributeValue(std::int32_t(300)));
  parent->PushAttribute(cString("marks"), AttributeValue(true));
  parent->PushAttribute(cString("marks"), AttributeValue(false));
  parent->PushAttribute(cString("scratch"), AttributeValue(std::int32_t(5)));
  parent->AddChild(c1);
  parent->AddChild(c2);
  // Both children refer back to the parent, and to each other.
  c1->SetAttribute(cString("ref"), Ref(parent));
  c2->SetAttribute(cString("ref"), Ref(parent));
  c1->PushAttribute(cString("links"), Ref(c2));
  c2->PushAttribute(cString("links"), Ref(c1));
  // Destroyed after it was linked and before the write, so the parent's list holds a reference
  // whose target is gone.
  m_manager->DestroyObject(dead);

  auto save = NewSave();
  // Fixes the reading order: c2 and parent come in listing order, and c1, reached only through the
  // parent, comes last. Hence read[0], read[1] and read[2] are c2, parent and c1.
  save->AddObject(c2);  // a child listed first is still written once
  save->AddObject(parent);
  ASSERT_TRUE(save->WriteObjects());

  // The originals stay in the manager during the read, so the three copies come on top of them and
  // need GOIDs of their own.
  const int before = m_manager->GetNumObjects();
  g_watchedGOID = parent->GetGOID();
  SaveGame::ObjectList read;
  ASSERT_TRUE(save->ReadObjects(read));
  ASSERT_EQ(3u, read.size());
  EXPECT_EQ(before + 3, m_manager->GetNumObjects());
  const ObjectPtr p = read[1], r1 = read[2], r2 = read[0];
  EXPECT_EQ(cString("c2"), NameOf(r2));
  EXPECT_EQ(cString("parent"), NameOf(p));
  EXPECT_EQ(cString("c1"), NameOf(r1));
  EXPECT_EQ(ClassID("TWIN"), r2->GetClassID());
  for (const ObjectPtr& object : read) EXPECT_NE(object, parent);

  EXPECT_EQ(7, *p->GetIntByIndex(p->GetAttributeIndex(cString("count"))));
  EXPECT_TRUE(*p->GetBoolByIndex(p->GetAttributeIndex(cString("flag"))));
  EXPECT_EQ(0, *p->GetIntByIndex(p->GetAttributeIndex(cString("local"))));
  ASSERT_EQ(2, p->GetNumChildren());
  // Child order follows the parent's list and not the order of the records: c1 is child 0 although
  // it was read after c2.
  EXPECT_EQ(r1, p->GetChild(0));
  EXPECT_EQ(r2, p->GetChild(1));
  EXPECT_EQ(p, r1->GetParent());
  EXPECT_EQ(p, RefOf(r1));
  EXPECT_EQ(p, RefOf(r2));
  EXPECT_FALSE(RefOf(p));

  // The dead reference is dropped, the others keep their order.
  ASSERT_EQ(2, p->NumAttributes(cString("links")));
  EXPECT_EQ(r1, LinkAt(p, 0));
  EXPECT_EQ(r2, LinkAt(p, 1));
  EXPECT_EQ(r2, LinkAt(r1, 0));
  EXPECT_EQ(r1, LinkAt(r2, 0));
  EXPECT_EQ(cString("yy"), boost::get<cString>(p->GetAttributeAt(cString("tags"), 1)));
  EXPECT_EQ(44, boost::get<std::int32_t>(p->GetAttributeAt(cString("nums"), 1)));
  EXPECT_FALSE(boost::get<bool>(p->GetAttributeAt(cString("marks"), 1)));
  EXPECT_EQ(0, p->NumAttributes(cString("scratch")));

  // Fixup runs after every fix-up, in reading order, while the map holds.
  const std::string watched = " watched=" + std::to_string(p->GetGOID());
  EXPECT_EQ((std::vector<std::string>{"c2 ref=parent" + watched, "parent ref=none" + watched,
                                      "c1 ref=parent" + watched}),
            FixupLog());
  // The mapping from old to new GOIDs lasts only for the read, so an old GOID finds nothing
  // afterwards. Code that needs it must run in Fixup.
  EXPECT_EQ(-1, save->FixGOID(g_watchedGOID));
}

TEST_F(SaveGameTest, ValuesWrittenAfterTheObjectsReadBackAfterThem) {
  const ObjectPtr object = New("NODE", "one");
  // Version 3 differs from the 0 given to the loaded save, so the later check proves that the
  // version came from the file.
  auto save = NewSave(3);
  save->AddObject(object);
  ASSERT_TRUE(save->WriteObjects());
  save->WriteInt(42);
  save->WriteString(cString("abc"));
  save->WriteBool(true);
  ASSERT_TRUE(save->WriteToFile());

  const std::string fileName = save->GetName().ToUTF8();
  // GetName includes a file extension, so it is cut at the last dot before being passed to the
  // constructor; the next check confirms that both saves then have the same name.
  auto loaded = boost::make_shared<SaveGame>(cString(fileName.substr(0, fileName.rfind('.'))), 0);
  EXPECT_EQ(save->GetName(), loaded->GetName());
  ASSERT_TRUE(loaded->ReadFromFile());
  SaveGame::ObjectList read;
  ASSERT_TRUE(loaded->ReadObjects(read));
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ(cString("one"), NameOf(read[0]));
  EXPECT_EQ(3, loaded->GetVersion());
  std::int32_t number = 0;
  cString text;
  bool flag = false;
  // Nothing in the stream names these values, so they must be read in the order and with the types
  // they were written. The end record is what stops the object read just before them.
  loaded->ReadInt(number);
  loaded->ReadString(text);
  loaded->ReadBool(flag);
  EXPECT_EQ(42, number);
  EXPECT_EQ(cString("abc"), text);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(loaded->IsReadGood());
}

TEST_F(SaveGameTest, StreamWithoutTheEndRecordStillReads) {
  auto save = NewSave();
  // Hand-written minimum: an 8-bit version, then class code, GOID and a child count of 0. The data
  // stops exactly after a full record, and this counts as a normal end.
  save->WriteBits(5, 8);
  save->WriteInt(static_cast<std::int32_t>(ClassID("EMPT").GetValue()));
  save->WriteGOID(12);
  save->WriteInt(0);
  SaveGame::ObjectList read;
  EXPECT_TRUE(save->ReadObjects(read));
  EXPECT_EQ(1u, read.size());
  EXPECT_EQ(5, save->GetVersion());
}

TEST_F(SaveGameTest, EmptyStreamReadsNothingAndKeepsTheVersion) {
  auto save = NewSave(9);
  // The list starts with one object in it, so the test shows that ReadObjects clears it even when
  // there is nothing to read.
  SaveGame::ObjectList read(1, New("EMPT"));
  EXPECT_TRUE(save->ReadObjects(read));
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(9, save->GetVersion());
}

TEST_F(SaveGameTest, ExpiredSaveIsNeitherWrittenNorRead) {
  const ObjectPtr object = New("NODE", "x");
  boost::weak_ptr<SaveGame> gone;
  {
    auto save = NewSave();
    // The block ends the save's lifetime, leaving a weak pointer that can no longer be locked.
    // Both calls must then return false and leave the object's attributes unchanged.
    gone = save;
  }
  EXPECT_FALSE(object->Serialize(gone));
  EXPECT_FALSE(object->Deserialize(gone));
  EXPECT_EQ(cString("x"), NameOf(object));
}

// Every cut of a valid save is refused whole, or (cut inside the padding
// after the last record) read whole: never half.
TEST_F(SaveGameTest, TruncatedStreamsAreReadWholeOrNotAtAll) {
  cDebugOutputCapture capture;
  const ObjectPtr parent = New("NODE", "parent");
  const ObjectPtr child = New("NODE", "child");
  const ObjectPtr other = New("TWIN", "other");
  parent->AddChild(child);
  // The third object is neither listed nor a child; it gets into the save only through this
  // reference. That is why a whole read returns 3 objects.
  child->SetAttribute(cString("ref"), Ref(other));
  auto save = NewSave();
  save->AddObject(parent);
  ASSERT_TRUE(save->WriteObjects());
  const std::vector<unsigned char> bytes = Bytes(*save);

  const int objects = m_manager->GetNumObjects();
  // Starts at 1 because the empty stream has its own test, and stops before the full size so that
  // at least one byte is missing each time.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    // A new save for every cut, since a refused read would otherwise carry its failed state into
    // the next one.
    auto damaged = NewSave();
    damaged->GetStream().WriteBytes(bytes.data(), static_cast<int>(cut));
    SaveGame::ObjectList read;
    const bool ok = damaged->ReadObjects(read);
    if (ok) {
      // One byte is the version alone: a save without objects.
      EXPECT_EQ(cut == 1 ? 0u : 3u, read.size()) << "cut at " << cut;
    } else {
      EXPECT_TRUE(read.empty()) << "cut at " << cut;
      EXPECT_EQ(objects, m_manager->GetNumObjects()) << "cut at " << cut;
      EXPECT_TRUE(SaveGame::TakeRejectedFlag());
    }
    // Copies from a successful read must leave the manager again, or the object count checked for
    // the next refused cut would be too high. Only objects without a parent are handed to
    // DestroyObject.
    for (const ObjectPtr& object : read) {
      if (!object->GetParent()) m_manager->DestroyObject(object);
    }
  }
}

TEST_F(SaveGameTest, CraftedStreamsAreRefusedWithoutLeavingObjects) {
  auto header = [](SaveGame& s) { s.WriteBits(1, 8); };
  // Writes the start of an object record. The caller must follow it with the attribute values of
  // that class and then the child count.
  auto record = [](SaveGame& s, const ClassID& id, GOID goid) {
    s.WriteInt(static_cast<std::int32_t>(id.GetValue()));
    s.WriteGOID(goid);
  };
  // A whole record for a class with nothing to save: the child count comes directly after the
  // GOID, followed by the child GOIDs.
  auto plain = [&](SaveGame& s, GOID goid, std::vector<GOID> children) {
    record(s, ClassID("EMPT"), goid);
    s.WriteInt(std::int32_t(children.size()));
    for (GOID child : children) s.WriteGOID(child);
  };
  // An end record is a class code of 0 with nothing after it.
  auto end = [](SaveGame& s) { s.WriteInt(0); };

  struct Case {
    const char* name;
    std::function<void(SaveGame&)> write;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"well-formed tree",
       [&](SaveGame& s) {
         header(s);
         // Children 2 and 3 are named before their own records appear, so GOIDs can be resolved
         // only once all the records have been read.
         plain(s, 1, {2, 3});
         plain(s, 2, {});
         plain(s, 3, {});
         end(s);
       },
       true},
      {"unknown class",
       [&](SaveGame& s) {
         header(s);
         record(s, ClassID("NONE"), 1);
         s.WriteInt(0);
         end(s);
       },
       false},
      {"collection count far beyond the data",
       [&](SaveGame& s) {
         header(s);
         record(s, IntList::Id(), 1);
         // The count must be compared with the remaining data before any memory is set aside; at
         // 32 bits per element the total also exceeds a 32-bit integer.
         s.WriteInt(0x7FFFFFFF);
         s.WriteInt(0);
         end(s);
       },
       false},
      {"collection count one beyond the data",
       [&](SaveGame& s) {
         header(s);
         record(s, IntList::Id(), 1);
         // The tightest case: two elements need 64 bits and only 32 follow.
         s.WriteInt(2);
         s.WriteInt(0);
       },
       false},
      {"zero-width elements within the cap",
       [&](SaveGame& s) {
         header(s);
         record(s, ZeroWidthList::Id(), 1);
         s.WriteInt(1000);
         s.WriteInt(0);
         end(s);
       },
       true},
      {"zero-width elements over the budget of one read",
       [&](SaveGame& s) {
         header(s);
         for (GOID goid : {1, 2}) {
           record(s, ZeroWidthList::Id(), goid);
           // Each list stays within the cap, but two halves plus one each come to more than the
           // whole. The budget must therefore be counted over the entire read and not per
           // collection.
           s.WriteInt(SaveGame::MAX_EMPTY_ELEMENTS / 2 + 1);
           s.WriteInt(0);
         }
         end(s);
       },
       false},
      {"zero-width elements beyond the cap",
       [&](SaveGame& s) {
         header(s);
         record(s, ZeroWidthList::Id(), 1);
         s.WriteInt(0x7FFFFFFF);
         s.WriteInt(0);
         end(s);
       },
       false},
      {"string length beyond the data",
       [&](SaveGame& s) {
         header(s);
         record(s, Text::Id(), 1);
         // 0x10000000 bytes is 2^31 bits, one more than a signed 32-bit integer can hold, so a
         // length check in bits needs a wider type.
         s.WriteInt(0x10000000);
         s.WriteInt(0);
         end(s);
       },
       false},
      {"negative string length",
       [&](SaveGame& s) {
         header(s);
         record(s, Text::Id(), 1);
         // A negative length would pass a plain "not more than what is left" comparison, so it
         // needs a check of its own.
         s.WriteInt(-4);
         s.WriteInt(0);
         end(s);
       },
       false},
      {"negative child count",
       [&](SaveGame& s) {
         header(s);
         record(s, ClassID("EMPT"), 1);
         s.WriteInt(-1);
         end(s);
       },
       false},
      {"child count beyond the data",
       [&](SaveGame& s) {
         header(s);
         record(s, ClassID("EMPT"), 1);
         // 1000 child GOIDs would take 32000 bits, while only the 32 bits of the end record
         // follow.
         s.WriteInt(1000);
         end(s);
       },
       false},
      {"one GOID twice",
       [&](SaveGame& s) {
         header(s);
         plain(s, 5, {});
         // GOIDs are the keys by which children and references are resolved, so a repeated one
         // would make them ambiguous.
         plain(s, 5, {});
         end(s);
       },
       false},
      {"child of itself",
       [&](SaveGame& s) {
         header(s);
         plain(s, 5, {5});
         end(s);
       },
       false},
      {"child of two parents",
       [&](SaveGame& s) {
         header(s);
         plain(s, 1, {3});
         plain(s, 2, {3});
         plain(s, 3, {});
         end(s);
       },
       false},
      {"loop of parents",
       [&](SaveGame& s) {
         header(s);
         // Each of the three objects has exactly one parent, so the rule against two parents does
         // not catch this; the loop has to be looked for separately.
         plain(s, 1, {2});
         plain(s, 2, {3});
         plain(s, 3, {1});
         end(s);
       },
       false},
      {"child not in the save",
       [&](SaveGame& s) {
         header(s);
         plain(s, 1, {9});
         end(s);
       },
       false},
      {"reference to an object not in the save",
       [&](SaveGame& s) {
         header(s);
         record(s, RefHolder::Id(), 1);
         // Unlike a dead reference, which is left out when writing, a GOID with no matching record
         // makes the whole read fail.
         s.WriteGOID(9);
         s.WriteInt(0);
         end(s);
       },
       false},
      {"end record cut short",
       [&](SaveGame& s) {
         header(s);
         plain(s, 1, {});
         // 16 bits are left where a 32-bit class code should start. Leftover data is refused,
         // whereas a stream that ends exactly after a record, as in the next case, is accepted.
         s.WriteBits(0, 16);
       },
       false},
      {"end record missing",
       [&](SaveGame& s) {
         header(s);
         plain(s, 1, {});
       },
       true},
  };

  for (const Case& c : cases) {
    cDebugOutputCapture capture;
    // Taken anew for each case, because objects from accepted cases are not destroyed here.
    const int objects = m_manager->GetNumObjects();
    auto save = NewSave();
    c.write(*save);
    SaveGame::ObjectList read;
    const bool ok = save->ReadObjects(read);
    EXPECT_EQ(c.accepted, ok) << c.name;
    EXPECT_EQ(c.accepted, !read.empty()) << c.name;
    // Asking for the flag must also reset it: accepted cases come after refused ones and still
    // expect false.
    EXPECT_EQ(!c.accepted, SaveGame::TakeRejectedFlag()) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(objects, m_manager->GetNumObjects()) << c.name;
      // The header says version 1, so a 7 here shows that a refused read also leaves the save's
      // version as it was.
      EXPECT_EQ(7, save->GetVersion()) << c.name;
      EXPECT_GT(capture.CountAsserts(), 0) << c.name;
    }
  }
}
}  // namespace
