/*
 * Turns the session layer's messages into bytes and back, field by field in little-endian order,
 * so the layout doesn't depend on the machine. Two families share Writer and Reader: search
 * datagrams, which open with a magic, a version and a kind, and frames on a connection, which open
 * with a single kind byte. Each Read function checks sizes, ids and counts before it answers true;
 * on false its output may be partly filled and must not be used. Field order in a Write function
 * and its Read counterpart must change together. Nothing is kept between calls.
 */
#include "compat/dplay8/Wire.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace dplay8 {
namespace wire {
namespace {

const std::uint8_t kMagic[4] = {'O', 'D', 'P', '8'};
const std::uint8_t kProbeKind = 1;
const std::uint8_t kAnswerKind = 2;
const std::uint8_t kKnockKind = 3;
const std::uint8_t kTicketKind = 4;
// Magic, version, kind, GUID and nonce: 30 bytes, the exact size ReadProbe insists on. A field
// added to WriteProbe must be added here too.
const std::size_t kProbeSize = 4 + 1 + 1 + 16 + 8;

// Appends fields to m_bytes, which the Write functions return. Wider integers are built from
// narrower ones, low half first: U32(0x11223344) gives 44 33 22 11.
class Writer {
 public:
  void U8(std::uint8_t v) { m_bytes.push_back(v); }
  void U16(std::uint16_t v) {
    U8(std::uint8_t(v));
    U8(std::uint8_t(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(std::uint16_t(v));
    U16(std::uint16_t(v >> 16));
  }
  void U64(std::uint64_t v) {
    U32(std::uint32_t(v));
    U32(std::uint32_t(v >> 32));
  }
  // The three integer fields go out little-endian and Data4 as it stands, 16 bytes in all, the
  // count Reader::Guid checks for.
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    Raw(g.Data4, 8);
  }
  void Raw(const std::uint8_t* data, std::size_t size) {
    // With size 0 the pointer isn't used, so WritePlayerDestroyed can pass null.
    if (size > 0) m_bytes.insert(m_bytes.end(), data, data + size);
  }
  void Raw(const Bytes& data) { Raw(data.data(), data.size()); }
  Bytes m_bytes;
};

// Reads fields from a buffer; a read past the end fails and every later read fails.
class Reader {
 public:
  // A null buffer counts as empty whatever size is given, so the first read fails instead of
  // touching it.
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(data ? size : 0) {}
  bool U8(std::uint8_t* v) {
    if (!Has(1)) return false;
    *v = m_data[m_at++];
    return true;
  }
  bool U16(std::uint16_t* v) {
    if (!Has(2)) return false;
    *v = std::uint16_t(Little(2));
    return true;
  }
  bool U32(std::uint32_t* v) {
    if (!Has(4)) return false;
    *v = std::uint32_t(Little(4));
    return true;
  }
  bool U64(std::uint64_t* v) {
    if (!Has(8)) return false;
    *v = Little(8);
    return true;
  }
  bool Guid(GUID* g) {
    // One check covers all 16 bytes, which is why the results of the reads below can be ignored.
    if (!Has(16)) return false;
    U32(&g->Data1);
    U16(&g->Data2);
    U16(&g->Data3);
    std::memcpy(g->Data4, m_data + m_at, 8);
    m_at += 8;
    return true;
  }
  // Replaces what out held with a copy, so the result outlives the buffer, unlike a pointer from
  // Rest.
  bool Copy(std::size_t size, Bytes* out) {
    if (!Has(size)) return false;
    out->assign(m_data + m_at, m_data + m_at + size);
    m_at += size;
    return true;
  }
  // The rest of the buffer, without copying.
  const std::uint8_t* Rest() const { return m_data + m_at; }
  std::size_t Left() const { return m_size - m_at; }
  // m_at never passes m_size, so the subtraction can't wrap. Written as m_at + size <= m_size, a
  // huge size could overflow and pass. A failed check leaves m_at where it was.
  bool Has(std::size_t size) const { return size <= m_size - m_at; }

 private:
  // The next count bytes as a little-endian number; the caller checked they exist.
  std::uint64_t Little(int count) {
    std::uint64_t value = 0;
    // The byte is widened before the shift because U64 shifts by up to 56 bits, too far for an
    // int.
    for (int i = 0; i < count; ++i) value |= std::uint64_t(m_data[m_at + i]) << (8 * i);
    m_at += std::size_t(count);
    return value;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

void WriteHeader(Writer& w, std::uint8_t kind) {
  w.Raw(kMagic, 4);
  w.U8(kVersion);
  w.U8(kind);
}

// Takes just the expected kind and this build's kVersion; a datagram of any other version is
// refused before its fields are read.
bool ReadHeader(Reader& r, std::uint8_t kind) {
  std::uint8_t magic[4], version = 0, actual = 0;
  for (std::uint8_t& m : magic)
    if (!r.U8(&m)) return false;
  if (std::memcmp(magic, kMagic, 4) != 0) return false;
  return r.U8(&version) && version == kVersion && r.U8(&actual) && actual == kind;
}

bool ReadPlayerData(Reader& r, Bytes* data) { return r.Copy(kPlayerDataSize, data); }

bool ValidId(DPNID id) { return id != 0; }

// The payload is the whole rest of the frame, from 1 to kMaxMessageSize bytes. It points into the
// caller's buffer and isn't copied, so the frame is usable only while that buffer lives.
bool ReadPayload(Reader& r, Frame* frame) {
  frame->payloadSize = r.Left();
  frame->payload = r.Rest();
  return frame->payloadSize >= 1 && frame->payloadSize <= kMaxMessageSize;
}

bool ReadTerminateData(Reader& r, Frame* frame) {
  std::uint32_t size = 0;
  // The stated size must match exactly what is left, so neither a cut frame nor trailing bytes
  // pass. Size 0 is accepted. As in ReadPayload, the result points into the caller's buffer.
  if (!r.U32(&size) || size > kMaxTerminateDataSize || size != r.Left()) return false;
  frame->payload = r.Rest();
  frame->payloadSize = size;
  return true;
}

}  // namespace

Bytes WriteProbe(const Probe& probe) {
  Writer w;
  WriteHeader(w, kProbeKind);
  w.Guid(probe.application);
  w.U64(probe.nonce);
  return w.m_bytes;
}

bool ReadProbe(const std::uint8_t* bytes, std::size_t size, Probe* probe) {
  if (size != kProbeSize) return false;
  Reader r(bytes, size);
  return ReadHeader(r, kProbeKind) && r.Guid(&probe->application) && r.U64(&probe->nonce);
}

Bytes WriteAnswer(const Answer& answer) {
  Writer w;
  WriteHeader(w, kAnswerKind);
  w.Guid(answer.application);
  w.U64(answer.nonce);
  w.Guid(answer.instance);
  w.U32(answer.maxPlayers);
  w.U32(answer.currentPlayers);
  const std::size_t length =
      std::min<std::size_t>(answer.sessionName.size(), kMaxSessionNameLength);
  w.U16(std::uint16_t(length));
  for (std::size_t i = 0; i < length; ++i) w.U16(std::uint16_t(answer.sessionName[i]));
  return w.m_bytes;
}

bool ReadAnswer(const std::uint8_t* bytes, std::size_t size, Answer* answer) {
  if (size > kMaxDatagramSize) return false;
  Reader r(bytes, size);
  std::uint16_t length = 0;
  if (!ReadHeader(r, kAnswerKind) || !r.Guid(&answer->application) || !r.U64(&answer->nonce) ||
      !r.Guid(&answer->instance) || !r.U32(&answer->maxPlayers) ||
      !r.U32(&answer->currentPlayers) || !r.U16(&length))
    return false;
  if (answer->maxPlayers > kMaxSessionPlayers || answer->currentPlayers > kMaxSessionPlayers)
    return false;
  // The length counts 16-bit units, so a length of 5 needs exactly 10 bytes left. This also means
  // the reads in the loop below can't fail.
  if (length > kMaxSessionNameLength || r.Left() != std::size_t(length) * 2) return false;
  answer->sessionName.clear();
  for (std::uint16_t i = 0; i < length; ++i) {
    std::uint16_t unit = 0;
    r.U16(&unit);
    // A zero ends the name; the units after it are not part of it.
    if (unit == 0) break;
    answer->sessionName.push_back(char16_t(unit));
  }
  return true;
}

// A cheap test on the magic alone; 6 is the size of the header. Version and kind aren't looked at,
// so a true here doesn't mean that one of the Read functions will accept the datagram.
bool LooksLikeSearch(const std::uint8_t* bytes, std::size_t size) {
  return bytes && size >= 6 && size <= kMaxDatagramSize && std::memcmp(bytes, kMagic, 4) == 0;
}

Bytes WriteKnock(std::uint64_t nonce) {
  Writer w;
  WriteHeader(w, kKnockKind);
  w.U64(nonce);
  // Zeros fill the datagram up to kKnockSize, the only size ReadKnock takes.
  w.m_bytes.resize(kKnockSize, 0);
  return w.m_bytes;
}

bool ReadKnock(const std::uint8_t* bytes, std::size_t size, std::uint64_t* nonce) {
  if (size != kKnockSize) return false;
  Reader r(bytes, size);
  return ReadHeader(r, kKnockKind) && r.U64(nonce);
}

Bytes WriteTicket(std::uint64_t nonce, std::uint32_t ticket) {
  Writer w;
  WriteHeader(w, kTicketKind);
  w.U64(nonce);
  w.U32(ticket);
  return w.m_bytes;
}

bool ReadTicket(const std::uint8_t* bytes, std::size_t size, std::uint64_t* nonce,
                std::uint32_t* ticket) {
  if (size != kTicketSize) return false;
  Reader r(bytes, size);
  // Ticket 0 is refused, so a caller can use 0 for having none.
  return ReadHeader(r, kTicketKind) && r.U64(nonce) && r.U32(ticket) && *ticket != 0;
}

Bytes WriteHello(const GUID& application, const std::uint8_t* data, std::size_t size) {
  Writer w;
  w.U8(std::uint8_t(Kind::Hello));
  w.U8(kVersion);
  w.Guid(application);
  w.U32(std::uint32_t(size));
  w.Raw(data, size);
  return w.m_bytes;
}

// No length is written: ReadClientFrame expects exactly kPlayerDataSize bytes after the kind, so
// data must have that size.
Bytes WriteOwnInfo(const Bytes& data) {
  Writer w;
  w.U8(std::uint8_t(Kind::OwnInfo));
  w.Raw(data);
  return w.m_bytes;
}

// A frame of a kind, a player id and bytes (a payload or player data).
Bytes WriteWithId(Kind kind, DPNID id, const std::uint8_t* bytes, std::size_t size) {
  Writer w;
  // One byte of kind and four of id come before the bytes.
  w.m_bytes.reserve(5 + size);
  w.U8(std::uint8_t(kind));
  w.U32(id);
  w.Raw(bytes, size);
  return w.m_bytes;
}

Bytes WriteMessageTo(DPNID target, const std::uint8_t* payload, std::size_t size) {
  return WriteWithId(Kind::MessageTo, target, payload, size);
}

// Entries carry no length of their own. ReadHostFrame steps through them at 4 + kPlayerDataSize
// bytes each, so every player's data must be exactly kPlayerDataSize long.
Bytes WriteWelcome(DPNID id, DPNID hostId, std::uint32_t maxPlayers,
                   const std::vector<PlayerEntry>& players) {
  Writer w;
  w.U8(std::uint8_t(Kind::Welcome));
  w.U32(id);
  w.U32(hostId);
  w.U32(maxPlayers);
  w.U32(std::uint32_t(players.size()));
  for (const PlayerEntry& player : players) {
    w.U32(player.id);
    w.Raw(player.data);
  }
  return w.m_bytes;
}

Bytes WriteRefuse(RefuseReason reason) {
  Writer w;
  w.U8(std::uint8_t(Kind::Refuse));
  w.U8(std::uint8_t(reason));
  return w.m_bytes;
}

Bytes WritePlayerCreated(DPNID id, const Bytes& data) {
  return WriteWithId(Kind::PlayerCreated, id, data.data(), data.size());
}

Bytes WritePlayerDestroyed(DPNID id) { return WriteWithId(Kind::PlayerDestroyed, id, nullptr, 0); }

Bytes WritePlayerInfo(DPNID id, const Bytes& data) {
  return WriteWithId(Kind::PlayerInfo, id, data.data(), data.size());
}

Bytes WriteMessageFrom(DPNID sender, const std::uint8_t* payload, std::size_t size) {
  return WriteWithId(Kind::MessageFrom, sender, payload, size);
}

Bytes WriteTerminate(Kind kind, const std::uint8_t* data, std::size_t size) {
  Writer w;
  w.U8(std::uint8_t(kind));
  w.U32(std::uint32_t(size));
  w.Raw(data, size);
  return w.m_bytes;
}

// Accepts only the kinds a client sends; a host's kinds end in the default and fail. Only the
// fields belonging to the kind are set, the others keep what the caller's frame held.
bool ReadClientFrame(const std::uint8_t* bytes, std::size_t size, Frame* frame) {
  Reader r(bytes, size);
  std::uint8_t kind = 0;
  if (!r.U8(&kind)) return false;
  frame->kind = Kind(kind);
  switch (frame->kind) {
    case Kind::Hello: {
      std::uint32_t dataSize = 0;
      // The version is handed on in the frame without being compared here, so the caller can still
      // answer a client of another version.
      if (!r.U8(&frame->version) || !r.Guid(&frame->application) || !r.U32(&dataSize)) return false;
      return dataSize == r.Left() && r.Copy(dataSize, &frame->data);
    }
    case Kind::OwnInfo:
      return ReadPlayerData(r, &frame->data) && r.Left() == 0;
    case Kind::MessageTo:
      // A target of 0 passes here, whereas ReadHostFrame refuses a MessageFrom whose sender is 0.
      return r.U32(&frame->peer) && ReadPayload(r, frame);
    default:
      return false;
  }
}

// The counterpart for what a host sends. Ids of players must not be 0 in any of these frames.
bool ReadHostFrame(const std::uint8_t* bytes, std::size_t size, Frame* frame) {
  Reader r(bytes, size);
  std::uint8_t kind = 0;
  if (!r.U8(&kind)) return false;
  frame->kind = Kind(kind);
  switch (frame->kind) {
    case Kind::Welcome: {
      std::uint32_t count = 0;
      if (!r.U32(&frame->id) || !r.U32(&frame->hostId) || !r.U32(&frame->maxPlayers) ||
          !r.U32(&count))
        return false;
      if (!ValidId(frame->id) || !ValidId(frame->hostId) || count == 0 ||
          count > kMaxSessionPlayers || frame->maxPlayers > kMaxSessionPlayers)
        return false;
      // The players listed and the joiner fit the session's maximum (0: kMaxSessionPlayers).
      if (count >= (frame->maxPlayers == 0 ? kMaxSessionPlayers : frame->maxPlayers)) return false;
      // Checked before the loop, so the reads in it can't fail and a false count can't make it
      // grow the list.
      if (r.Left() != std::size_t(count) * (4 + kPlayerDataSize)) return false;
      frame->players.clear();
      for (std::uint32_t i = 0; i < count; ++i) {
        PlayerEntry entry;
        r.U32(&entry.id);
        ReadPlayerData(r, &entry.data);
        if (!ValidId(entry.id)) return false;
        // An id listed twice refuses the whole Welcome. The pairwise search stays small because
        // count is below kMaxSessionPlayers.
        for (const PlayerEntry& other : frame->players)
          if (other.id == entry.id) return false;
        frame->players.push_back(std::move(entry));
      }
      return true;
    }
    case Kind::Refuse: {
      std::uint8_t reason = 0;
      if (!r.U8(&reason) || r.Left() != 0) return false;
      frame->reason = RefuseReason(reason);
      // The byte was cast unchecked, so any value but these two is refused here.
      return frame->reason == RefuseReason::Full || frame->reason == RefuseReason::Refused;
    }
    case Kind::PlayerCreated:
    case Kind::PlayerInfo:
      return r.U32(&frame->id) && ValidId(frame->id) && ReadPlayerData(r, &frame->data) &&
             r.Left() == 0;
    case Kind::PlayerDestroyed:
      return r.U32(&frame->id) && ValidId(frame->id) && r.Left() == 0;
    case Kind::MessageFrom:
      return r.U32(&frame->peer) && ValidId(frame->peer) && ReadPayload(r, frame);
    case Kind::Terminate:
    case Kind::Kick:
      return ReadTerminateData(r, frame);
    default:
      return false;
  }
}

}  // namespace wire
}  // namespace dplay8
}  // namespace plat
