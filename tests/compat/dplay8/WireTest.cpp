/*
 * Pins down the wire format of the session layer: the search datagrams (probe, answer, knock,
 * ticket) and the frames between client and host. Some tests write a value, compare it with bytes
 * spelled out by hand or by its size, and read it back. The others give the readers tables of
 * malformed input, mostly made by damaging a good datagram or frame, and expect a refusal each
 * time. The hand-written offsets follow the layout, so a change of format has to be carried into
 * them too.
 */
#include "compat/dplay8/Wire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace plat::dplay8;
using wire::Bytes;

// The bytes differ throughout, so a field written in the wrong place or byte order shows in the
// comparison.
const GUID kGame = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

// Joins the parts in order, so an expected datagram can be spelled out field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Lowest byte first, whatever the machine's own order: 0xA1B2C3D4 becomes D4 C3 B2 A1.
Bytes Le32(std::uint32_t v) {
  return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TEST(WireTest, ProbeAndAnswerHaveTheirExactBytesAndReadBack) {
  wire::Probe probe;
  probe.application = kGame;
  probe.nonce = 0x1122334455667788ull;
  const Bytes bytes = wire::WriteProbe(probe);
  // Thirty bytes: four of magic, the version, the kind, the 16 of the GUID and the 8 of the nonce.
  // The GUID's first three fields are little-endian, so 0x0506 stands as 6, 5, while its last
  // eight bytes keep their order.
  EXPECT_EQ(Cat({Bytes{'O', 'D', 'P', '8', 1, 1}, Le32(0x01020304), Bytes{6, 5, 8, 7},
                 Bytes{9, 10, 11, 12, 13, 14, 15, 16},
                 Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}),
            bytes);
  wire::Probe back;
  ASSERT_TRUE(wire::ReadProbe(bytes.data(), bytes.size(), &back));
  EXPECT_TRUE(back.application == kGame);
  EXPECT_EQ(probe.nonce, back.nonce);
  EXPECT_TRUE(wire::LooksLikeSearch(bytes.data(), bytes.size()));

  wire::Answer answer;
  answer.application = kGame;
  answer.nonce = 7;
  answer.instance = kGame;
  // Makes the instance differ from the application, so a reader that mixed up the two GUIDs would
  // fail below.
  answer.instance.Data1 = 99;
  answer.maxPlayers = 8;
  answer.currentPlayers = 3;
  answer.sessionName = u"Caf\u00e9";
  const Bytes written = wire::WriteAnswer(answer);
  // The same 30 bytes as a probe's, then the instance (16), the maximum (4), the players present
  // (4), the name's length (2) and its UTF-16 units, two bytes for each of the four. The total is
  // 64, and the name's length stands at offset 54.
  EXPECT_EQ(30u + 16 + 4 + 4 + 2 + 8, written.size());
  wire::Answer read;
  ASSERT_TRUE(wire::ReadAnswer(written.data(), written.size(), &read));
  EXPECT_TRUE(read.instance == answer.instance);
  EXPECT_EQ(8u, read.maxPlayers);
  EXPECT_EQ(3u, read.currentPlayers);
  EXPECT_EQ(u"Caf\u00e9", read.sessionName);

  // A name longer than a session name may be is cut when written.
  answer.sessionName = std::u16string(400, u'x');
  // The cut must keep length field and units in step, or the reader would refuse the answer.
  const Bytes cut = wire::WriteAnswer(answer);
  ASSERT_TRUE(wire::ReadAnswer(cut.data(), cut.size(), &read));
  EXPECT_EQ(std::size_t(kMaxSessionNameLength), read.sessionName.size());
}

// A knock is larger than the ticket it buys; both read back only in their exact size, a
// ticket never 0; neither reads as the other.
TEST(WireTest, KnockAndTicketHaveTheirExactBytesAndReadBack) {
  const std::uint64_t nonce = 0x1122334455667788ull;
  const Bytes nonceBytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
  const Bytes knock = wire::WriteKnock(nonce);
  // The 18 zeros bring the knock to 32 bytes, against 6 + 8 + 4 = 18 for a ticket, so what a host
  // sends back is smaller than what it received.
  EXPECT_EQ(Cat({Bytes{'O', 'D', 'P', '8', 1, 3}, nonceBytes, Bytes(18, 0)}), knock);
  const Bytes ticket = wire::WriteTicket(nonce, 0xA1B2C3D4);
  EXPECT_EQ(Cat({Bytes{'O', 'D', 'P', '8', 1, 4}, nonceBytes, Le32(0xA1B2C3D4)}), ticket);
  EXPECT_LT(ticket.size(), knock.size());
  EXPECT_TRUE(wire::LooksLikeSearch(knock.data(), knock.size()));
  EXPECT_TRUE(wire::LooksLikeSearch(ticket.data(), ticket.size()));

  std::uint64_t readNonce = 0;
  std::uint32_t readTicket = 0;
  ASSERT_TRUE(wire::ReadKnock(knock.data(), knock.size(), &readNonce));
  EXPECT_EQ(nonce, readNonce);
  ASSERT_TRUE(wire::ReadTicket(ticket.data(), ticket.size(), &readNonce, &readTicket));
  EXPECT_EQ(0xA1B2C3D4u, readTicket);

  // Zero is never a valid ticket, so what is written for it must not read back.
  const Bytes zeroTicket = wire::WriteTicket(nonce, 0);
  wire::Probe probe;
  const Bytes probeBytes = wire::WriteProbe(probe);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each entry goes through both readers, so a damaged knock must not pass as a ticket either, nor
  // a damaged ticket as a knock.
  const Case refused[] = {
      {"a knock cut short", Bytes(knock.begin(), knock.end() - 1)},
      {"a knock too long", Cat({knock, Bytes{0}})},
      {"a ticket cut short", Bytes(ticket.begin(), ticket.end() - 1)},
      {"a ticket too long", Cat({ticket, Bytes{0}})},
      {"a ticket of 0", zeroTicket},
      {"a probe", probeBytes},
      {"nothing", Bytes()},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(wire::ReadKnock(c.bytes.data(), c.bytes.size(), &readNonce)) << c.what;
    EXPECT_FALSE(wire::ReadTicket(c.bytes.data(), c.bytes.size(), &readNonce, &readTicket))
        << c.what;
  }
  // The intact datagrams, each given to the other's reader.
  EXPECT_FALSE(wire::ReadKnock(ticket.data(), ticket.size(), &readNonce));
  EXPECT_FALSE(wire::ReadTicket(knock.data(), knock.size(), &readNonce, &readTicket));
}

TEST(WireTest, BadSearchDatagramsAreRefused) {
  wire::Probe probe;
  probe.application = kGame;
  const Bytes good = wire::WriteProbe(probe);
  wire::Answer answer;
  answer.application = kGame;
  answer.sessionName = u"ab";
  const Bytes goodAnswer = wire::WriteAnswer(answer);
  // Takes the bytes by value, so `good` and `goodAnswer` stay whole for the next case.
  auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  // Overwrites the two counts in place: the maximum at 30 + 16 = 46 and the players present four
  // bytes later, at 50.
  auto counts = [&](std::uint32_t maxPlayers, std::uint32_t current) {
    Bytes bytes = goodAnswer;
    const Bytes a = Le32(maxPlayers), b = Le32(current);
    std::copy(a.begin(), a.end(), bytes.begin() + 46);
    std::copy(b.begin(), b.end(), bytes.begin() + 50);
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    // Chooses the reader: ReadProbe if true, ReadAnswer if false.
    bool probe;
  };
  // Offset 0 is the first letter of the magic, 4 the version and 54 the low byte of the name's
  // length. The good answer's name has two units, so a length of 3 claims six bytes where four are
  // left. The count of 1000 is refused beside a maximum of 8, which by itself is allowed.
  const Case cases[] = {
      {"empty probe", Bytes{}, true},
      {"probe cut short", Bytes(good.begin(), good.end() - 1), true},
      {"probe too long", Cat({good, Bytes{0}}), true},
      {"probe with another magic", with(good, 0, 'X'), true},
      {"probe of another version", with(good, 4, 2), true},
      {"an answer read as a probe", goodAnswer, true},
      {"answer cut short", Bytes(goodAnswer.begin(), goodAnswer.end() - 1), false},
      {"answer with a byte more", Cat({goodAnswer, Bytes{0}}), false},
      {"answer naming more units than it holds", with(goodAnswer, 54, 3), false},
      {"answer with too many players", counts(65, 1), false},
      {"answer with too many present", counts(8, 1000), false},
      {"a probe read as an answer", good, false},
  };
  for (const Case& c : cases) {
    // Names the table's entry in a failure, which would otherwise show just the line in the loop.
    SCOPED_TRACE(c.what);
    wire::Probe p;
    wire::Answer a;
    if (c.probe)
      EXPECT_FALSE(wire::ReadProbe(c.bytes.data(), c.bytes.size(), &p));
    else
      EXPECT_FALSE(wire::ReadAnswer(c.bytes.data(), c.bytes.size(), &a));
  }
  // With a size of 0 the pointer may be null, so it must not be read.
  EXPECT_FALSE(wire::LooksLikeSearch(nullptr, 0));
  // Begins with the magic's first letter, but the letters after it do not match.
  EXPECT_FALSE(wire::LooksLikeSearch(Bytes(2000, 'O').data(), 2000));
}

TEST(WireTest, FramesReadBackAsWritten) {
  const Bytes data = Bytes(kPlayerDataSize, 0x41);
  const Bytes payload{1, 2, 3};
  // One frame serves all the reads below, so each read has to set afresh the fields checked after
  // it.
  wire::Frame frame;

  const Bytes hello = wire::WriteHello(kGame, data.data(), data.size());
  ASSERT_TRUE(wire::ReadClientFrame(hello.data(), hello.size(), &frame));
  EXPECT_EQ(wire::Kind::Hello, frame.kind);
  EXPECT_EQ(wire::kVersion, frame.version);
  EXPECT_TRUE(frame.application == kGame);
  EXPECT_EQ(data, frame.data);

  const Bytes to = wire::WriteMessageTo(5, payload.data(), payload.size());
  ASSERT_TRUE(wire::ReadClientFrame(to.data(), to.size(), &frame));
  EXPECT_EQ(5u, frame.peer);
  // The payload is a pointer with a size, so it is copied into Bytes to compare it.
  EXPECT_EQ(payload, Bytes(frame.payload, frame.payload + frame.payloadSize));

  // The newcomer's id is 9, the host's 2 and the maximum 4. The list names the players already
  // there and not the newcomer: two listed and one joining make three, within the maximum.
  const Bytes welcome =
      wire::WriteWelcome(9, 2, 4, {wire::PlayerEntry{2, data}, wire::PlayerEntry{3, data}});
  ASSERT_TRUE(wire::ReadHostFrame(welcome.data(), welcome.size(), &frame));
  EXPECT_EQ(9u, frame.id);
  EXPECT_EQ(2u, frame.hostId);
  EXPECT_EQ(4u, frame.maxPlayers);
  ASSERT_EQ(2u, frame.players.size());
  // Only right if the reader stepped over the whole of the first player's data.
  EXPECT_EQ(3u, frame.players[1].id);

  const Bytes from = wire::WriteMessageFrom(3, payload.data(), payload.size());
  ASSERT_TRUE(wire::ReadHostFrame(from.data(), from.size(), &frame));
  EXPECT_EQ(3u, frame.peer);

  const std::uint8_t code[4] = {1, 0, 0, 0};
  const Bytes terminate = wire::WriteTerminate(wire::Kind::Terminate, code, 4);
  ASSERT_TRUE(wire::ReadHostFrame(terminate.data(), terminate.size(), &frame));
  EXPECT_EQ(4u, frame.payloadSize);
  // Checks the first byte of the code, the one that is not 0.
  EXPECT_EQ(1, frame.payload[0]);
}

TEST(WireTest, FramesOfTheWrongSideOrShapeAreRefused) {
  const Bytes data(kPlayerDataSize, 0);
  const Bytes payload{1};
  // Both `created` and `welcome` are well formed; cases below cut them, or give one to the wrong
  // side.
  const Bytes created = wire::WritePlayerCreated(4, data);
  // Its first 13 bytes are the kind (1), the newcomer's id (4), the host's id (4) and the maximum
  // (4); the count of players follows. A case below keeps those 13 and writes a count of 2 before
  // a single player.
  const Bytes welcome = wire::WriteWelcome(9, 2, 4, {wire::PlayerEntry{2, data}});
  struct Case {
    const char* what;
    Bytes bytes;
    bool fromClient;  // read as a frame a host takes from a client
  };
  // Bytes written by hand start with the frame's kind. The hello claims 600 bytes of data but is
  // followed by kPlayerDataSize, and the terminate claims 4 and holds 1. In the welcome with a
  // maximum of 2, the two players listed fit, but the newcomer would be a third. Sender and player
  // ids of 0 are refused, as 0 names no player.
  const Case cases[] = {
      {"empty", Bytes{}, true},
      {"unknown kind", Bytes{99, 0, 0}, true},
      {"host frame from a client", created, true},
      {"message without payload", wire::WriteMessageTo(2, payload.data(), 0), true},
      {"message over the limit",
       wire::WriteMessageTo(2, Bytes(kMaxMessageSize + 1, 0).data(), kMaxMessageSize + 1), true},
      {"hello whose size field lies", Cat({Bytes{1, 1}, Bytes(16, 0), Le32(600), data}), true},
      {"hello cut inside its GUID", Bytes{1, 1, 0, 0}, true},
      {"own information one byte short", Bytes(data.begin(), data.end() - 1), true},
      {"client frame from the host", wire::WriteMessageTo(2, payload.data(), 1), false},
      {"player created one byte short", Bytes(created.begin(), created.end() - 1), false},
      {"player created for id 0", wire::WritePlayerCreated(0, data), false},
      {"player destroyed with a tail", Cat({wire::WritePlayerDestroyed(3), Bytes{0}}), false},
      {"message stamped with sender 0", wire::WriteMessageFrom(0, payload.data(), 1), false},
      {"welcome with a count beyond its bytes",
       Cat({Bytes(welcome.begin(), welcome.begin() + 13), Le32(2), Le32(2), data}), false},
      {"welcome listing nobody", wire::WriteWelcome(9, 2, 4, {}), false},
      {"welcome listing as many players as the maximum, with no room for the joiner",
       wire::WriteWelcome(9, 2, 2, {wire::PlayerEntry{2, data}, wire::PlayerEntry{3, data}}),
       false},
      {"welcome listing a player twice",
       wire::WriteWelcome(9, 2, 4, {wire::PlayerEntry{2, data}, wire::PlayerEntry{2, data}}),
       false},
      {"welcome with data of another size",
       wire::WriteWelcome(9, 2, 4, {wire::PlayerEntry{2, Bytes(10, 0)}}), false},
      {"refusal for no reason", Bytes{17, 0}, false},
      {"terminate data too long",
       wire::WriteTerminate(wire::Kind::Terminate, Bytes(100, 0).data(), 100), false},
      {"terminate whose size field lies", Cat({Bytes{22}, Le32(4), Bytes{1}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wire::Frame frame;
    // The two directions have readers of their own, so a well-formed frame from the wrong side is
    // refused like a damaged one.
    if (c.fromClient)
      EXPECT_FALSE(wire::ReadClientFrame(c.bytes.data(), c.bytes.size(), &frame));
    else
      EXPECT_FALSE(wire::ReadHostFrame(c.bytes.data(), c.bytes.size(), &frame));
  }
}

}  // namespace
