/*
 * Follows game events from the sending event manager through their bytes on the wire to a receiver
 * that rebuilds or refuses them. One peer is active at a time and the singletons are then that
 * peer's, so a test activates the peer it wants to act as before it sends, registers or looks
 * something up. A recording peer keeps the incoming bytes with the sender's id, while the others
 * handle them as events. The first tests compare exact bytes, targets and refusals; later ones run
 * whole sessions, two of them over ENet, with replication, a kick and the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/CommsMessageHandler.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "tests/game/NetworkPeers.h"
#include "tests/game/TestObjects.h"

namespace {
typedef std::vector<std::uint8_t> Bytes;

// An event whose schema the test sets; registered under its name.
class SchemaEvent : public GameEvent {
 public:
  // The list is held by shared pointer, so the events made under one name read the same
  // descriptions rather than copies of them.
  explicit SchemaEvent(const cString& name, AttributeDescriptionListPtr list)
      : GameEvent(name), m_list(list) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override { return m_list; }

 private:
  AttributeDescriptionListPtr m_list;
};

// One source for all descriptions. What the tests vary is the rest: whether the attribute is
// serialised, its width in bits and its fixed length.
const eReplicationSource kSource = eReplicationSource(0);

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The start of an event message: the name's length as four bytes, lowest first, then its letters
// without a terminator. "GOCtor" gives 6, 0, 0, 0 and six letters, ten bytes together.
Bytes Header(const std::string& name) {
  const std::uint32_t n = std::uint32_t(name.size());
  return Concat(
      {Bytes{std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)},
       Ascii(name)});
}

// Lowest byte first, written out by shifts so that the expectation does not depend on the
// machine's byte order. A negative number is passed as its two's complement: 0xFFFFFFFE, which is
// -2, gives FE FF FF FF.
Bytes Le32(std::uint32_t v) {
  return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// A host (peer 0, active) and a client (peer 1) of one session; the client records
// what arrives instead of handling it, so the tests see the bytes on the wire.
class NetworkEventsTest : public ::testing::Test {
 protected:
  NetworkEventsTest() : m_peers(2) {}
  // The host is activated last, so a test body starts with the host's singletons.
  void SetUp() override {
    test::Log().clear();
    m_peers.Record(1);
    m_peers.Activate(0);
  }
  // These ask for the instance at each call and keep no pointer, because Activate changes which
  // peer's instance is meant.
  static CommsSystem* comms() { return CommsSystem::GetInstance(); }
  static EventManager* events() { return EventManager::GetInstance(); }
  static GameObjectManager* objects() { return GameObjectManager::GetInstance(); }

  // Registers a schema event under the name with the list.
  void Define(const char* name, AttributeDescriptionListPtr list) {
    const cString key(name);
    events()->RegisterEvent(
        key, [key, list] { return boost::intrusive_ptr<GameEvent>(new SchemaEvent(key, list)); });
  }

  // The bytes of the one message that the event becomes when the host sends it.
  Bytes Wire(boost::intrusive_ptr<GameEvent> event) {
    m_peers[1].received.clear();
    events()->Send(event);
    m_peers.Frame(0);
    EXPECT_EQ(1u, m_peers[1].received.size());
    return m_peers[1].received.empty() ? Bytes() : m_peers[1].received.back().first;
  }

  // The event rebuilt from the bytes.
  boost::intrusive_ptr<GameEvent> Read(const Bytes& bytes) {
    cBitStream stream;
    stream.WriteBytes(bytes.data(), int(bytes.size()));
    return events()->ConstructFromStream(stream);
  }

  AttributeDescriptionListPtr NewList() { return boost::make_shared<AttributeDescriptionList>(); }
  test::NetworkPeers m_peers;
};

TEST_F(NetworkEventsTest, HostObjectEventsHaveTheirExactWireForm) {
  boost::intrusive_ptr<GameEvent> created = events()->ConstructEvent(cString("GOCtor"));
  created->SetAttribute(cString("ObjectType"), AttributeValue(cString("ABCD")));
  created->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(7)));
  // Four bytes of length, six of name, four letters of class code and four bytes of id make 18.
  // The code has a fixed length of four, so no count stands before it.
  EXPECT_EQ(Concat({Header("GOCtor"), Ascii("ABCD"), Le32(7)}), Wire(created));
  EXPECT_EQ(18u, Concat({Header("GOCtor"), Ascii("ABCD"), Le32(7)}).size());
  // The record pairs the bytes with the sender's id, here the host's.
  EXPECT_EQ(m_peers.Id(0), m_peers[1].received[0].second);

  boost::intrusive_ptr<GameEvent> destroyed = events()->ConstructEvent(cString("GODtor"));
  destroyed->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(7)));
  const Bytes bytes = Wire(destroyed);
  EXPECT_EQ(Concat({Header("GODtor"), Le32(7)}), bytes);
  EXPECT_EQ(14u, bytes.size());
}

TEST_F(NetworkEventsTest, ValuesTravelInTheirDescribedEncodings) {
  // The value goes into the description as the attribute's default, and bits and fixed say how it
  // is encoded. The last field is what the receiver ends up with, which differs from the value
  // wherever the encoding loses something.
  struct Case {
    const char* what;
    AttributeValue value;
    int bits;
    int fixed;
    Bytes wire;  // after the header
    AttributeValue arrives;
  };
  // An int keeps its low bits and is read back unsigned: 300 is 256 + 44 and arrives as 44, while
  // -1 in 8 bits arrives as 255. A width of 0 means the full 32 bits for an int. For a string, a
  // fixed length pads with zeros or cuts; otherwise the width is that of the byte count in front,
  // so width 0 leaves the string off the wire and it arrives empty.
  const Case cases[] = {
      {"int in 8 bits", AttributeValue(std::int32_t(300)), 8, 0, Bytes{44},
       AttributeValue(std::int32_t(44))},
      {"negative int in 8 bits", AttributeValue(std::int32_t(-1)), 8, 0, Bytes{255},
       AttributeValue(std::int32_t(255))},
      {"int 5 in 3 bits", AttributeValue(std::int32_t(5)), 3, 0, Bytes{0x05},
       AttributeValue(std::int32_t(5))},
      {"int in 0 bits", AttributeValue(std::int32_t(-2)), 0, 0, Le32(0xFFFFFFFE),
       AttributeValue(std::int32_t(-2))},
      {"int in 32 bits", AttributeValue(std::int32_t(-2)), 32, 0, Le32(0xFFFFFFFE),
       AttributeValue(std::int32_t(-2))},
      {"short fixed string", AttributeValue(cString("AB")), 32, 4, Bytes{'A', 'B', 0, 0},
       AttributeValue(cString("AB"))},
      {"long fixed string", AttributeValue(cString("ABCDEF")), 32, 4, Ascii("ABCD"),
       AttributeValue(cString("ABCD"))},
      {"counted string", AttributeValue(cString("abc")), 8, 0, Bytes{3, 'a', 'b', 'c'},
       AttributeValue(cString("abc"))},
      {"empty counted string", AttributeValue(cString("")), 8, 0, Bytes{0},
       AttributeValue(cString(""))},
      {"UTF-8 counts bytes", AttributeValue(cString(u"\u00e9")), 8, 0, Bytes{2, 0xC3, 0xA9},
       AttributeValue(cString(u"\u00e9"))},
      {"string without width", AttributeValue(cString("lost")), 0, 0, Bytes{},
       AttributeValue(cString(""))},
      {"bool", AttributeValue(true), 1, 0, Bytes{1}, AttributeValue(true)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own for each case, so that no registration meets an earlier one with a
    // different list.
    const std::string name = "Value" + std::to_string(n++);
    AttributeDescriptionListPtr list = NewList();
    list->AddAttributeDescription(cString("v"), c.value, kSource, true, c.bits, c.fixed);
    Define(name.c_str(), list);
    // No attribute is set after this: the new event already carries the description's default,
    // which is the value under test.
    boost::intrusive_ptr<GameEvent> event = events()->ConstructEvent(cString(name.c_str()));
    const Bytes bytes = Wire(event);
    EXPECT_EQ(Concat({Header(name), c.wire}), bytes);
    boost::intrusive_ptr<GameEvent> back = Read(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(test::SameValue(back->GetAttribute(cString("v")), c.arrives));
  }
}

TEST_F(NetworkEventsTest, ABoolAfterAThreeLetterNameIsBitZeroOfByteSeven) {
  AttributeDescriptionListPtr list = NewList();
  // The header takes 4 + 3 bytes, so the flag starts byte 7 and the message ends with that byte.
  // The second attribute is described as not serialised; if it were written, its 32 bits would
  // make the message longer than eight bytes.
  list->AddAttributeDescription(cString("on"), AttributeValue(true), kSource, true, 1, 0);
  list->AddAttributeDescription(cString("quiet"), AttributeValue(std::int32_t(9)), kSource, false,
                                32, 0);
  Define("Flg", list);
  const Bytes bytes = Wire(events()->ConstructEvent(cString("Flg")));
  ASSERT_EQ(8u, bytes.size());
  EXPECT_EQ(0x01, bytes[7]);
}

TEST_F(NetworkEventsTest, SerialisedAttributesGoInNameHashOrderThenCollections) {
  AttributeDescriptionListPtr list = NewList();
  list->AddCollectionDescription(cString("list"), ATTRIBUTE_INT, kSource, true, 8, 0);
  list->AddAttributeDescription(cString("HostGOID"), AttributeValue(std::int32_t(1)), kSource, true,
                                8, 0);
  list->AddAttributeDescription(cString("ObjectType"), AttributeValue(std::int32_t(2)), kSource,
                                true, 8, 0);
  Define("Order", list);
  boost::intrusive_ptr<GameEvent> event = events()->ConstructEvent(cString("Order"));
  event->PushAttribute(cString("list"), AttributeValue(std::int32_t(3)));
  // The collection was described first and HostGOID before ObjectType, yet ObjectType's 2 comes
  // first, then HostGOID's 1, and the collection last. Neither the order of adding nor the
  // alphabet decides. The collection's count takes 32 bits even though its elements take 8.
  EXPECT_EQ(Concat({Header("Order"), Bytes{2, 1}, Le32(1), Bytes{3}}), Wire(event));
}

TEST_F(NetworkEventsTest, ReferencesTravelAsHostGOIDsAndUnknownOnesAreDropped) {
  boost::intrusive_ptr<GameObject> a = test::Make("a"), b = test::Make("b"), c = test::Make("c");
  // The offset of 100 keeps host ids apart from the local ones, so a message that carried local
  // GOIDs would fail the comparison.
  for (auto& object : {a, b, c}) objects()->AddHostGOID(object->GetGOID() + 100, object->GetGOID());
  AttributeDescriptionListPtr list = NewList();
  list->AddAttributeDescription(cString("one"), AttributeValue(boost::weak_ptr<GameObject>()),
                                kSource, true, 32, 0);
  list->AddCollectionDescription(cString("many"), ATTRIBUTE_GAMEOBJECT, kSource, true, 32, 0);
  Define("Refs", list);
  boost::intrusive_ptr<GameEvent> event = events()->ConstructEvent(cString("Refs"));
  event->SetAttribute(cString("one"),
                      AttributeValue(boost::weak_ptr<GameObject>(SharedGameObjectOf(b))));
  for (auto& object : {a, b, c})
    event->PushAttribute(cString("many"),
                         AttributeValue(boost::weak_ptr<GameObject>(SharedGameObjectOf(object))));
  // Empties the middle element without removing it. The wire still announces three elements and
  // holds 0xFFFFFFFF in the second place.
  event->SetAttributeAt(cString("many"), 1, AttributeValue(boost::weak_ptr<GameObject>()));
  const Bytes bytes = Wire(event);
  const GOID ha = a->GetGOID() + 100, hb = b->GetGOID() + 100, hc = c->GetGOID() + 100;
  EXPECT_EQ(Concat({Header("Refs"), Le32(hb), Le32(3), Le32(ha), Le32(0xFFFFFFFF), Le32(hc)}),
            bytes);

  // This peer never received b.
  objects()->RemoveHostGOID(hb);
  boost::intrusive_ptr<GameEvent> back = Read(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(
      boost::get<boost::weak_ptr<GameObject>>(back->GetAttribute(cString("one"))).expired());
  // A single attribute that cannot be resolved stays as an empty reference, but a collection
  // leaves such an element out. The three on the wire become two, and c moves from index 2 to
  // index 1.
  ASSERT_EQ(2, back->NumAttributes(cString("many")));
  EXPECT_TRUE(test::SameValue(back->GetAttributeAt(cString("many"), 0),
                              AttributeValue(boost::weak_ptr<GameObject>(SharedGameObjectOf(a)))));
  EXPECT_TRUE(test::SameValue(back->GetAttributeAt(cString("many"), 1),
                              AttributeValue(boost::weak_ptr<GameObject>(SharedGameObjectOf(c)))));
}

TEST_F(NetworkEventsTest, LocalObjectIsWrittenAsNoneWithAReport) {
  cDebugOutputCapture capture;
  // This object gets no AddHostGOID, so there is no id by which another peer could know it. The
  // event is sent nevertheless, with the value for no object in its place.
  boost::intrusive_ptr<GameObject> local = test::Make("local");
  AttributeDescriptionListPtr list = NewList();
  list->AddAttributeDescription(cString("one"), AttributeValue(boost::weak_ptr<GameObject>()),
                                kSource, true, 32, 0);
  Define("Local", list);
  boost::intrusive_ptr<GameEvent> event = events()->ConstructEvent(cString("Local"));
  event->SetAttribute(cString("one"),
                      AttributeValue(boost::weak_ptr<GameObject>(SharedGameObjectOf(local))));
  EXPECT_EQ(Concat({Header("Local"), Le32(0xFFFFFFFF)}), Wire(event));
  EXPECT_TRUE(capture.Contains("Attempting to serialize local object!"));
}

TEST_F(NetworkEventsTest, MessageOverTheLimitIsRefusedAtTheSender) {
  cDebugOutputCapture capture;
  AttributeDescriptionListPtr list = NewList();
  // The fixed length pads the single letter to 40000 bytes, past the 32767 that the receiver's
  // 16-bit size can express. The send has to fail as a whole, leaving nothing in the outgoing
  // queue.
  list->AddAttributeDescription(cString("big"), AttributeValue(cString("x")), kSource, true, 32,
                                40000);
  Define("Big", list);
  boost::intrusive_ptr<GameEvent> event = events()->ConstructEvent(cString("Big"));
  EXPECT_FALSE(events()->SendNetworkEvent(event, 0));
  EXPECT_EQ(0, comms()->GetNumOutgoing());
  EXPECT_TRUE(capture.Contains("over the limit of 32767"));
}

// Names a game may give its events, each sent by the host and taken by the receiver: one
// far longer than any a game uses, and names with letters of the single-byte range past
// ASCII (the script's text is UTF-8, the wire holds single bytes).
TEST_F(NetworkEventsTest, EventNamesAGameMayUseAreTakenByTheReceiver) {
  // 1010 letters in all, so the length needs more than its lowest byte.
  const std::string longName = "QuestStage" + std::string(1000, 'x');
  const std::u16string accented = u"D\u00e9placement\u00c0Gauche";
  const cString names[] = {cString(longName.c_str()), cString(accented.c_str()),
                           cString(u"Stra\u00dfe\u00ff")};
  for (const cString& name : names) {
    SCOPED_TRACE(name.ToUTF8());
    Define(name.ToUTF8().c_str(), NewList());
    const Bytes bytes = Wire(events()->ConstructEvent(name));
    ASSERT_FALSE(bytes.empty());
    // Empties the queue before the bytes are handed over, so that the one pending event afterwards
    // can only come from them.
    events()->Update(0);
    ASSERT_EQ(0, events()->GetNumPending());
    EXPECT_TRUE(CommsMessageHandler(bytes.data(), std::int16_t(bytes.size())));
    EXPECT_EQ(1, events()->GetNumPending());
    // Delivers the event, so the next name starts with an empty queue again.
    events()->Update(0);
  }
}

TEST_F(NetworkEventsTest, ABlankInTheNameIsReportedAndSentAnyway) {
  cDebugOutputCapture capture;
  Define("Two words", NewList());
  // The report is only a notice: the send still returns true.
  EXPECT_TRUE(events()->SendNetworkEvent(events()->ConstructEvent(cString("Two words")), 0));
  EXPECT_TRUE(capture.Contains("Event Name is not ANSI compatible"));
}

TEST(NetworkTargetsTest, ClientSendsToTheHostAndPlayerSendsReachThatPlayerOnly) {
  test::NetworkPeers peers(3);
  const AttributeDescriptionListPtr empty = boost::make_shared<AttributeDescriptionList>();
  // Each peer has an event manager of its own, so the event is registered with every one of them.
  // All three record, so the arrivals are counted as messages.
  for (int i = 0; i < 3; ++i) {
    peers.Activate(i);
    EventManager::GetInstance()->RegisterEvent(cString("Ping"), [empty] {
      return boost::intrusive_ptr<GameEvent>(new SchemaEvent(cString("Ping"), empty));
    });
    peers.Record(i);
  }
  struct Case {
    const char* what;
    int from;
    int to;  // -1: the sender's default target
    bool reaches[3];
  };
  const Case cases[] = {
      {"a client's send goes to the host", 1, -1, {true, false, false}},
      {"a client's send to the other client goes there only", 1, 2, {false, false, true}},
      {"the host's send goes to everybody else", 0, -1, {false, true, true}},
      {"the host's send to one client goes there only", 0, 1, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) peers[i].received.clear();
    peers.Activate(c.from);
    EventManager& sender = *EventManager::GetInstance();
    boost::intrusive_ptr<GameEvent> ping = sender.ConstructEvent(cString("Ping"));
    // The one-argument Send picks the target by role: a client's goes to the host, the host's to
    // everybody else. With an id the message goes to that player, whoever sends it.
    if (c.to < 0)
      sender.Send(ping);
    else
      sender.Send(ping, peers.Id(c.to));
    // The event leaves through the network and is not queued at the sender as well.
    EXPECT_EQ(0, sender.GetNumPending());
    // Two rounds, so that a message from one client to the other has time for both of its legs, to
    // the host and onwards.
    peers.Frame(0);
    peers.Frame(0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.reaches[i] ? 1u : 0u, peers[i].received.size()) << i;
      // The sender is the true one, also when the host relayed the message.
      for (const auto& message : peers[i].received) EXPECT_EQ(peers.Id(c.from), message.second);
    }
  }
}

// Hostile messages: each must be dropped whole, leaving the peer as it was.
TEST_F(NetworkEventsTest, HostileMessagesAreDroppedWithoutHarm) {
  // The schema offers one weak spot after another to a false length: a string with a 32-bit count,
  // a collection of strings of width 0, whose elements take no bytes at all, and a collection of
  // ints of four bytes each.
  AttributeDescriptionListPtr list = NewList();
  list->AddAttributeDescription(cString("s"), AttributeValue(cString()), kSource, true, 32, 0);
  list->AddCollectionDescription(cString("c"), ATTRIBUTE_STRING, kSource, true, 0, 0);
  list->AddCollectionDescription(cString("i"), ATTRIBUTE_INT, kSource, true, 32, 0);
  Define("Evil", list);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Some numbers are picked for the arithmetic behind a length check. 0xFFFFFFF0 is -16 when read
  // as signed. 0x40000000 ints of four bytes come to 2^32, which is 0 in 32 bits. The 0x7FFFFFFF
  // strings need no bytes, so the rest of the message sets no bound to their count. The last case
  // promises three ints and holds two.
  const Case cases[] = {
      {"empty", Bytes{}},
      {"one byte", Bytes{6}},
      {"name length only", Le32(6)},
      {"huge name length", Concat({Le32(0xFFFFFFF0), Ascii("GOCtor")})},
      {"name longer than the message", Concat({Le32(1000), Ascii("GOCtor")})},
      {"unknown name", Header("Nope")},
      {"truncated GOCtor", Concat({Header("GOCtor"), Ascii("ABCD"), Bytes{7, 0, 0}})},
      {"GOCtor with trailing bytes",
       Concat({Header("GOCtor"), Ascii("ABCD"), Le32(7), Ascii("more")})},
      {"huge string length", Concat({Header("Evil"), Le32(0xFFFFFFF0)})},
      {"string longer than the message", Concat({Header("Evil"), Le32(64), Ascii("abc")})},
      {"huge count of wordless strings", Concat({Header("Evil"), Le32(0), Le32(0x7FFFFFFF)})},
      {"huge int count", Concat({Header("Evil"), Le32(0), Le32(0), Le32(0x40000000), Le32(1)})},
      {"count larger than the rest",
       Concat({Header("Evil"), Le32(0), Le32(0), Le32(3), Le32(1), Le32(2)})},
  };
  cDebugOutputCapture capture;
  // Each arrives at the host from the client over the session, and is also handed to
  // the receiver directly.
  m_peers.Activate(1);
  m_peers[1].comms->SetMessageHandler(&CommsMessageHandler);
  // An empty vector's data() may be null, so the empty message is sent from the address of a real
  // byte with length 0.
  const std::uint8_t nothing = 0;
  for (const Case& c : cases)
    ASSERT_TRUE(comms()->Send(c.bytes.empty() ? &nothing : c.bytes.data(), int(c.bytes.size()),
                              m_peers.Id(0), false, false));
  // The host is the receiver, so its singletons have to be active while the handler is called
  // directly. The handler must return false for each case.
  m_peers.Activate(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(CommsMessageHandler(c.bytes.data(), std::int16_t(c.bytes.size())));
  }
  m_peers.Frame(0);
  m_peers.Frame(0);
  events()->Update(0);
  EXPECT_EQ(0, events()->GetNumPending());
  EXPECT_TRUE(objects()->GetGameObject(0) == nullptr);
}

TEST_F(NetworkEventsTest, NegativeCountsReadAsEmptyCollections) {
  AttributeDescriptionListPtr list = NewList();
  list->AddCollectionDescription(cString("i"), ATTRIBUTE_INT, kSource, true, 32, 0);
  Define("Neg", list);
  // The count's 32 bits are read as signed, so 0xFFFFFFFF is -1. Unlike a count larger than the
  // message, it does not make the event fail: the event is built, with no elements.
  boost::intrusive_ptr<GameEvent> event = Read(Concat({Header("Neg"), Le32(0xFFFFFFFF)}));
  ASSERT_TRUE(event);
  EXPECT_EQ(0, event->NumAttributes(cString("i")));
}

class NetworkPeersTest : public ::testing::Test {
 protected:
  void SetUp() override { test::Log().clear(); }
};

TEST_F(NetworkPeersTest, HostReplicatesCreationAndDestructionToEveryClient) {
  test::NetworkPeers peers(3);
  peers.Activate(0);
  boost::intrusive_ptr<GameObject> object =
      GameObjectManager::GetInstance()->ConstructObject(ClassID("ABCD"));
  const GOID hostGOID = object->GetGOID();
  // On the host the shared id is the object's own GOID, so it maps to itself. The creation is
  // announced by hand below, with the same id in the event.
  GameObjectManager::GetInstance()->AddHostGOID(hostGOID, hostGOID);
  boost::intrusive_ptr<GameEvent> created =
      EventManager::GetInstance()->ConstructEvent(cString("GOCtor"));
  created->SetAttribute(cString("ObjectType"), AttributeValue(cString("ABCD")));
  created->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(hostGOID)));
  EventManager::GetInstance()->Send(created);
  peers.Frame(10);

  for (int i = 1; i < 3; ++i) {
    peers.Activate(i);
    // A client numbers its objects itself, so the host's id has to be translated to the client's
    // GOID before the object can be looked up.
    const GOID local = GameObjectManager::GetInstance()->FindHostGOID(hostGOID);
    ASSERT_NE(GameObjectManager::INVALID_GOID, local);
    ASSERT_TRUE(GameObjectManager::GetInstance()->GetGameObject(local));
    EXPECT_EQ(ClassID("ABCD"),
              GameObjectManager::GetInstance()->GetGameObject(local)->GetClassID());
  }
  peers.Activate(0);
  boost::intrusive_ptr<GameEvent> destroyed =
      EventManager::GetInstance()->ConstructEvent(cString("GODtor"));
  destroyed->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(hostGOID)));
  EventManager::GetInstance()->Send(destroyed);
  peers.Frame(20);
  for (int i = 1; i < 3; ++i) {
    peers.Activate(i);
    // The check is on the object, not on the mapping: whatever id the lookup gives after the
    // destruction, no object may be found under it.
    const GOID local = GameObjectManager::GetInstance()->FindHostGOID(hostGOID);
    EXPECT_FALSE(GameObjectManager::GetInstance()->GetGameObject(local));
  }
  // The host's own object is untouched: it does not receive its own sends.
  peers.Activate(0);
  EXPECT_TRUE(GameObjectManager::GetInstance()->GetGameObject(hostGOID));
}

TEST_F(NetworkPeersTest, HostEventsFromAClientAreIgnored) {
  test::NetworkPeers peers(3);
  peers.Activate(1);
  cDebugOutputCapture capture;
  boost::intrusive_ptr<GameEvent> created =
      EventManager::GetInstance()->ConstructEvent(cString("GOCtor"));
  created->SetAttribute(cString("ObjectType"), AttributeValue(cString("ABCD")));
  created->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(5)));
  // To every player, itself included.
  created->SetSendToSelf(true);
  EventManager::GetInstance()->Send(created, 0u);
  peers.Frame(10);
  for (int i = 0; i < 3; ++i) {
    peers.Activate(i);
    EXPECT_EQ(GameObjectManager::INVALID_GOID, GameObjectManager::GetInstance()->FindHostGOID(5))
        << i;
  }
  EXPECT_TRUE(capture.Contains("who is not the host"));
}

TEST_F(NetworkPeersTest, UnknownClassCodeCreatesNothingAndMapsNothing) {
  test::NetworkPeers peers(2);
  peers.Activate(0);
  cDebugOutputCapture capture;
  boost::intrusive_ptr<GameEvent> created =
      EventManager::GetInstance()->ConstructEvent(cString("GOCtor"));
  // No object can be made from this code. The mapping must be missing as well, or id 3 would lead
  // to an object that does not exist.
  created->SetAttribute(cString("ObjectType"), AttributeValue(cString("ZZZZ")));
  created->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(3)));
  EventManager::GetInstance()->Send(created);
  peers.Frame(10);
  peers.Activate(1);
  EXPECT_EQ(GameObjectManager::INVALID_GOID, GameObjectManager::GetInstance()->FindHostGOID(3));
}

// Counts deliveries per peer.
int g_pings[3];
// The events are made by a factory without arguments, so the peers reach do_OnReceive through this
// pointer. It has to be set before a Ping is delivered, and it refers to a local of the test, so
// it is valid only while that test runs.
test::NetworkPeers* g_peers = nullptr;
class PingEvent : public GameEvent {
 public:
  PingEvent() : GameEvent(cString("Ping")) {}
  // The event has no attributes, and all instances share one empty list that is made at the first
  // call.
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
  // Runs at the receiver, whose singletons are active during the delivery, so the active peer's
  // own id tells which counter to raise.
  void do_OnReceive() override {
    ++g_pings[g_peers->IndexOf(CommsSystem::GetInstance()->GetMyID())];
  }
};

TEST_F(NetworkPeersTest, SendToOnePlayerReachesOnlyThatPlayer) {
  test::NetworkPeers peers(3);
  g_peers = &peers;
  for (int i = 0; i < 3; ++i) {
    peers.Activate(i);
    EventManager::GetInstance()->RegisterEvent(
        cString("Ping"), [] { return boost::intrusive_ptr<GameEvent>(new PingEvent()); });
  }
  // The counters are globals and are not reset between the sends below, so the expected numbers
  // are running totals: 0, 0, 1 after the first send and 0, 1, 2 after the second.
  std::fill(std::begin(g_pings), std::end(g_pings), 0);
  peers.Activate(0);
  EventManager::GetInstance()->Send(EventManager::GetInstance()->ConstructEvent(cString("Ping")),
                                    peers.Id(2));
  peers.Frame(1);
  peers.Frame(2);
  EXPECT_EQ(0, g_pings[0]);
  EXPECT_EQ(0, g_pings[1]);
  EXPECT_EQ(1, g_pings[2]);

  // From the host to all: the others, not the host itself.
  peers.Activate(0);
  EventManager::GetInstance()->Send(EventManager::GetInstance()->ConstructEvent(cString("Ping")));
  peers.Frame(3);
  peers.Frame(4);
  EXPECT_EQ(0, g_pings[0]);
  EXPECT_EQ(1, g_pings[1]);
  EXPECT_EQ(2, g_pings[2]);

  // With send-to-self the host gets it too.
  peers.Activate(0);
  boost::intrusive_ptr<GameEvent> self =
      EventManager::GetInstance()->ConstructEvent(cString("Ping"));
  self->SetSendToSelf(true);
  EventManager::GetInstance()->Send(self);
  peers.Frame(5);
  peers.Frame(6);
  EXPECT_EQ(1, g_pings[0]);
}
}  // namespace

namespace {
// Searches everything the peer has been told so far, so a notice counts no matter when it came or
// what followed it.
bool HasEvent(const test::NetworkPeers::Peer& peer, CommsSystem::PlayerID player, int code) {
  for (const auto& event : peer.playerEvents)
    if (event.first == player && event.second == code) return true;
  return false;
}
}  // namespace

// A host that makes a large world sends an event for each of its 20,000 objects in one
// frame while a player's game is busy for a second (a level loading, a long frame): the
// player stays in the session and receives every event, in order.
TEST(NetworkOverEnetTest, AWorldsWorthOfEventsReachesAPlayerBusyForASecond) {
  test::NetworkPeers peers(2, plat::dplay8::Backend::Enet);
  peers.Record(1);
  const int events = 20000;
  peers.Activate(0);
  for (int i = 0; i < events; ++i) {
    // Ten bytes of header, then the running number in bytes 10 to 13, and zeros up to 40. All the
    // messages together come to 800,000 bytes. The number is copied in the machine's own byte
    // order, which suffices because the same process reads it back.
    std::uint8_t bytes[40] = {6, 0, 0, 0, 'G', 'O', 'C', 't', 'o', 'r'};
    std::memcpy(bytes + 10, &i, sizeof i);
    ASSERT_TRUE(CommsSystem::GetInstance()->Send(bytes, sizeof bytes, 0, false, false));
  }
  const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < busyUntil) {
    // Only the active peer, the host, is stepped here. The player's side does nothing for the
    // whole second, so the messages pile up.
    CommsSystem::GetInstance()->Tick(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waiting also ends when the player drops out of the session; the two checks below then show
  // what happened.
  ASSERT_TRUE(peers.Until([&] {
    return int(peers[1].received.size()) >= events || peers[1].comms->GetNumConnectedPlayers() < 2;
  }));
  EXPECT_EQ(2, peers[1].comms->GetNumConnectedPlayers());
  ASSERT_EQ(std::size_t(events), peers[1].received.size());
  for (int i = 0; i < events; ++i) {
    int number = -1;
    std::memcpy(&number, peers[1].received[std::size_t(i)].first.data() + 10, sizeof number);
    // The number must equal the position, so a lost, repeated or misplaced message is noticed at
    // the first place where it matters.
    ASSERT_EQ(i, number);
  }
}

// One process, three players on 127.0.0.1 over ENet: found by broadcast (p1) and at the
// host's address (p2), introduced with names and data, events where they belong, the
// host's objects replicated byte for byte, a kick, a full session and the end.
TEST(NetworkOverEnetTest, ThreePlayersOnOneMachinePlayTheWholeSession) {
  test::NetworkPeers peers(3, plat::dplay8::Backend::Enet);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(3, peers[i].comms->GetNumConnectedPlayers());
    for (int j = 0; j < 3; ++j) {
      // The inner loop includes the peer itself: everyone is told of all three players, its own
      // joining among them.
      EXPECT_TRUE(HasEvent(peers[i], peers.Id(j), PlayerJoined));
      EXPECT_EQ(cString(("p" + std::to_string(j)).c_str()),
                peers[i].comms->GetPlayerName(peers.Id(j)));
    }
    for (int k = 0; k < 8; ++k) {
      // A slot may be empty, and an id may belong to none of the peers; both give -1 and are
      // passed over.
      const CommsSystem::PlayerInfo* info = peers[i].comms->GetPlayer(k);
      const int index = info ? peers.IndexOf(info->id) : -1;
      if (index >= 0) {
        EXPECT_EQ(cString(("d" + std::to_string(index)).c_str()), info->data);
      }
    }
  }

  // The 18 bytes of "GOCtor" arrive unchanged at p1 (which records) and map the object
  // at p2 (which handles).
  peers.Record(1);
  peers.Activate(0);
  boost::intrusive_ptr<GameObject> made =
      GameObjectManager::GetInstance()->Construct(ClassID("ABCD"));
  ASSERT_TRUE(made);
  const GOID hostGOID = made->GetGOID();
  ASSERT_TRUE(peers.Until([&] {
    // The mapping is in p2's object manager, so p2 has to be active for the lookup. The host is
    // made active again before the predicate returns, because it may be called many times.
    peers.Activate(2);
    const bool mapped =
        GameObjectManager::GetInstance()->FindHostGOID(hostGOID) != GameObjectManager::INVALID_GOID;
    peers.Activate(0);
    return mapped && !peers[1].received.empty();
  }));
  const std::vector<std::uint8_t> created = peers[1].received[0].first;
  const std::uint8_t expected[18] = {6,
                                     0,
                                     0,
                                     0,
                                     'G',
                                     'O',
                                     'C',
                                     't',
                                     'o',
                                     'r',
                                     'A',
                                     'B',
                                     'C',
                                     'D',
                                     std::uint8_t(hostGOID),
                                     std::uint8_t(hostGOID >> 8),
                                     std::uint8_t(hostGOID >> 16),
                                     std::uint8_t(hostGOID >> 24)};
  EXPECT_EQ(std::vector<std::uint8_t>(expected, expected + 18), created);
  EXPECT_EQ(peers.Id(0), peers[1].received[0].second);

  // To all and to one: only where they belong.
  for (int i = 0; i < 3; ++i) peers.Record(i);
  struct Case {
    int from, to;  // to -1: the sender's default target
    bool reaches[3];
  };
  const Case cases[] = {{0, -1, {false, true, true}},
                        {1, -1, {true, false, false}},
                        {1, 2, {false, false, true}},
                        {0, 1, {false, true, false}}};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) peers[i].received.clear();
    peers.Activate(c.from);
    // Only the header of an event, for a name that need not be registered: all three peers record
    // now, and nobody tries to build an event from it.
    const std::uint8_t bytes[] = {3, 0, 0, 0, 'N', 'o', 'p'};
    CommsSystem::GetInstance()->Send(bytes, sizeof bytes,
                                     c.to < 0 ? (c.from == 0 ? 0u : peers.Id(0)) : peers.Id(c.to),
                                     false, false);
    peers.Activate(0);
    // The total of arrivals is awaited first. The 20 further frames then give a surplus copy time
    // to turn up before the count at each peer is compared.
    const int wanted = int(c.reaches[0]) + int(c.reaches[1]) + int(c.reaches[2]);
    ASSERT_TRUE(peers.Until([&] {
      return int(peers[0].received.size() + peers[1].received.size() + peers[2].received.size()) ==
             wanted;
    }));
    for (int k = 0; k < 20; ++k) peers.Frame(0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.reaches[i] ? 1u : 0u, peers[i].received.size());
  }

  // The session is full: a fourth player that kept the host's address is refused.
  CommsSystem* late = test::MakeDetached<CommsSystem>();
  // 1 marks that no answer has come yet; the wait ends when the callback has put in something
  // else.
  std::int16_t lateResult = 1;
  late->JoinGameActual([&](std::int16_t r) { lateResult = r; },
                       GetMPAddressFromIP(cString("127.0.0.1"),
                                          GetPortFromAddress(peers[1].found.lock()->GetAddress())),
                       cString("late"), cString());
  ASSERT_TRUE(peers.Until([&] {
    late->Tick(true);
    return lateResult != 1;
  }));
  EXPECT_EQ(-3, lateResult);

  // A kick: Kicked there, PlayerLeft elsewhere; then the end of the session.
  const CommsSystem::PlayerID kicked = peers.Id(2);
  peers.Activate(0);
  EXPECT_EQ(0, CommsSystem::GetInstance()->KickPlayer(kicked));
  ASSERT_TRUE(peers.Until([&] {
    return HasEvent(peers[2], 0, Kicked) && HasEvent(peers[1], kicked, PlayerLeft) &&
           HasEvent(peers[0], kicked, PlayerLeft);
  }));
  EXPECT_EQ(0, CommsSystem::GetInstance()->TerminateGame());
  ASSERT_TRUE(peers.Until([&] { return HasEvent(peers[1], 0, HostTerminatedSession); }));
  // DestroyInstance works on the current instance, so the late system is swapped in, destroyed,
  // and the previous one put back for peers to use.
  CommsSystem* previous = Singleton<CommsSystem>::ExchangeInstance(late);
  CommsSystem::DestroyInstance();
  Singleton<CommsSystem>::ExchangeInstance(previous);
}

// The game's shutdown destroys the event manager before the script's OnEnd, which may end
// the session (a host's terminate steps the layer, whose notices of the players leaving
// then reach the script): the delivery of what was received before such an end finds no
// event manager and makes none, which would outlive the game.
TEST(DeliverReceivedBeforeTest, AnEndHeardWithoutAnEventManagerMakesNone) {
  // Takes the manager out without destroying it, so that HasInstance starts out false; the last
  // line puts it back.
  EventManager* const saved = Singleton<EventManager>::ExchangeInstance(nullptr);
  for (const std::int16_t code : {std::int16_t(Kicked), std::int16_t(HostTerminatedSession),
                                  std::int16_t(ConnectionLost), std::int16_t(PlayerLeft)}) {
    DeliverReceivedBefore(code);
    EXPECT_FALSE(EventManager::HasInstance()) << "after the end code " << code;
    // If a code did produce a manager, it is removed here, so the next code is still tested
    // without one.
    if (EventManager::HasInstance()) EventManager::DestroyInstance();
  }
  Singleton<EventManager>::ExchangeInstance(saved);
}
