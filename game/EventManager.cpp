/*
 * Creates events by name, queues them for timed delivery and carries them over the network. Local
 * sends and received messages meet in Queue, which keeps a heap ordered by due time and sequence
 * number; Update delivers what is due at the time it is given, and DeliverReceivedNow drains the
 * heap early, up to the last received message. Network sends bypass the queue: the event is
 * written as a name length, a name and its attributes, and ConstructFromStream reads them back in
 * that order.
 */
#include "game/EventManager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "net/CommsSystem.h"

namespace {
// The standard heap functions put the greatest element in front, so this reversed comparison
// brings up the earliest due time, and among equal times the lowest sequence number. Entries (100,
// 7), (100, 9) and (50, 12) come out as 50, then 7, then 9.
struct Later {
  template <class Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.dueTime != b.dueTime) return a.dueTime > b.dueTime;
    return a.sequence > b.sequence;
  }
};
}  // namespace

// Time stands at 0 until the first Update, so events sent for now before that are due at 0 and go
// out in that first update.
EventManager::EventManager()
    : m_sequence(0), m_now(0), m_reportedCut(false), m_updating(0), m_takenNow(0) {}

EventManager::~EventManager() = default;

void EventManager::RegisterEvent(const cString& name, const Creator& creator) {
  ASSERT(m_creators.find(name) == m_creators.end(),
         "Tried to register an Event name that was alread registered");
  m_creators[name] = creator;
}

// A registered creator takes precedence; the script constructor is asked only when the name has
// none. Returns null when neither yields an event, so callers must check.
boost::intrusive_ptr<GameEvent> EventManager::ConstructEvent(const cString& name) {
  boost::intrusive_ptr<GameEvent> p;
  auto it = m_creators.find(name);
  if (it != m_creators.end())
    p = it->second();
  else
    p = ConstructScriptEvent(name);
  if (!p) {
    ASSERT(p, "Couldnt resolve GameEvent type " + name.ToAnsi());
    return p;
  }
  // Attributes are set up here for native and script events alike, after the object is fully
  // constructed and before a caller can read or deserialise them.
  p->InitAttributes();
  ASSERT(p->GetName() == name,
         "Event constructor returned an event of a different type than requested.");
  return p;
}

boost::intrusive_ptr<GameEvent> EventManager::ConstructScriptEvent(const cString& name) {
  if (!m_scriptConstructor) return boost::intrusive_ptr<GameEvent>();
  return m_scriptConstructor(name);
}

void EventManager::SendDelayed(boost::intrusive_ptr<GameEvent> event,
                               boost::weak_ptr<EventReceiver> receiver, std::uint32_t dueTime) {
  Queue(event, receiver, dueTime, false);
}

void EventManager::SendReceived(boost::intrusive_ptr<GameEvent> event) {
  Queue(event, boost::weak_ptr<EventReceiver>(), m_now, true);
}

// The hooks run before the entry gets its sequence number, so an event that OnSend itself queues
// for the same due time is delivered ahead of this one.
void EventManager::Queue(boost::intrusive_ptr<GameEvent> event,
                         boost::weak_ptr<EventReceiver> receiver, std::uint32_t dueTime,
                         bool received) {
  if (!event) return;
  event->PostMutate();
  event->OnSend();
  // Marks entries that could prolong the running update. With m_now at 500, an event a handler
  // sends for 500 is marked and counts towards the bound; one sent for 600 is not.
  const bool sentDuringUpdate = m_updating > 0 && dueTime <= m_now;
  m_queue.push_back(
      Entry{dueTime, m_sequence++, event, receiver, sentDuringUpdate, received, false});
  std::push_heap(m_queue.begin(), m_queue.end(), Later());
}

// The queue must not be empty. Clearing the mark here, whichever loop removes the entry, keeps
// m_takenNow equal to the number of marked entries still in the queue.
EventManager::Entry EventManager::PopFront() {
  std::pop_heap(m_queue.begin(), m_queue.end(), Later());
  Entry entry = std::move(m_queue.back());
  m_queue.pop_back();
  if (entry.takenNow) {
    entry.takenNow = false;
    --m_takenNow;
  }
  return entry;
}

// Entries keep their due time and sequence number and so return to their old place in the order.
// Each is pushed singly because push_heap expects everything before the last element to be a heap
// already.
void EventManager::Requeue(std::vector<Entry>* entries) {
  for (Entry& entry : *entries) {
    m_queue.push_back(std::move(entry));
    std::push_heap(m_queue.begin(), m_queue.end(), Later());
  }
  entries->clear();
}

// The event's own hook runs first. The receiver is held by a shared pointer during its call; if it
// has expired, or none was given, only the hook runs.
void EventManager::Deliver(Entry& entry) {
  entry.event->OnReceive();
  if (boost::shared_ptr<EventReceiver> receiver = entry.receiver.lock())
    receiver->OnEvent(entry.event);
}

void EventManager::Send(boost::intrusive_ptr<GameEvent> event,
                        boost::weak_ptr<EventReceiver> receiver) {
  SendDelayed(event, receiver, m_now);
}

void EventManager::Send(boost::intrusive_ptr<GameEvent> event) {
  CommsSystem* comms = CommsSystem::GetInstance();
  Send(event, comms->IsHost() ? 0u : comms->GetHostID());
}

void EventManager::Send(boost::intrusive_ptr<GameEvent> event, std::uint32_t player) {
  if (!event) return;
  // Returns before the hooks below because Queue runs them itself; otherwise they would run twice.
  if (CommsSystem::GetInstance()->IsSinglePlayerGame()) {
    SendDelayed(event, boost::weak_ptr<EventReceiver>(), m_now);
    return;
  }
  // The hooks come before serialisation, so attribute changes they make are part of the message.
  event->PostMutate();
  event->OnSend();
  SendNetworkEvent(event, player);
}

bool EventManager::SendNetworkEvent(boost::intrusive_ptr<GameEvent> event, std::uint32_t target) {
  if (!event) return false;
  const std::string name = event->GetName().ToAnsi();
  xDebugPrintf("EventManager:: Sending network event %s to %d\n", name.c_str(), int(target));
  cBitStream stream;
  // CommsMessageHandler drops a message whose event name holds a blank, so such a name is reported
  // on the sending side.
  if (name.find(' ') != std::string::npos)
    xAssertFailed("eventname.ToAnsi().find(0x20) == cString::npos",
                  "Event Name is not ANSI compatible");
  WriteNetworkEventHeader(stream, name);
  event->SerializeAttributes(stream);

  const std::int64_t byteCount = stream.GetByteCount();
  if (byteCount > CommsSystem::kMaxMessageBytes) {
    xAssertFailedF("byteCount <= CommsSystem::kMaxMessageBytes",
                   "Network event %s is %lld bytes, over the limit of %d; not sent", name.c_str(),
                   static_cast<long long>(byteCount), CommsSystem::kMaxMessageBytes);
    return false;
  }
  std::vector<std::uint8_t> buffer(std::size_t(byteCount), 0);
  if (byteCount > 0) stream.CopyBytesTo(buffer.data());
  stream.Clear();
  // The count passes through a signed 16-bit parameter, and CommsMessageHandler casts its length
  // back to unsigned: 40000 would travel as -25536 and be read as 40000 again.
  return CommsSystem::GetInstance()->Send(buffer.data(), std::int16_t(byteCount), target,
                                          event->SendToSelf(), false);
}

// The length goes out lowest byte first, whatever the machine's byte order: "GOCtor" becomes 6, 0,
// 0, 0 and then its six characters.
void EventManager::WriteNetworkEventHeader(cBitStream& stream, const std::string& name) {
  const std::uint32_t length = std::uint32_t(name.size());
  const unsigned char header[4] = {
      static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  stream.WriteBytes(header, 4);
  stream.WriteBytes(name.data(), int(name.size()));
}

// On kNameCutShort the length holds the claimed value and the stream stands just past the four
// length bytes, which ConstructFromStream uses for its report. A length of zero counts as read and
// gives an empty name.
EventManager::HeaderRead EventManager::ReadNetworkEventHeader(cBitStream& stream, std::string* name,
                                                              std::uint32_t* length) {
  name->clear();
  *length = 0;
  if (stream.GetBitsLeft() < 32) return HeaderRead::kNoLength;
  unsigned char header[4] = {0, 0, 0, 0};
  stream.ReadBytes(header, 4);
  *length = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 |
            std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
  // The length comes from another player: it must fit the rest of the
  // message before anything of that size is made.
  if (*length > std::uint32_t(stream.GetBitsLeft() / 8)) return HeaderRead::kNameCutShort;
  name->assign(std::size_t(*length), '\0');
  if (*length > 0) stream.ReadBytes(&(*name)[0], int(*length));
  return HeaderRead::kRead;
}

boost::intrusive_ptr<GameEvent> EventManager::ConstructFromStream(cBitStream& stream) {
  const int bits = int(stream.GetBitsLeft());
  std::string bytes;
  std::uint32_t length = 0;
  switch (ReadNetworkEventHeader(stream, &bytes, &length)) {
    case HeaderRead::kNoLength:
      xDebugPrintf("EventManager:: Dropped a network event of %d bits: no name\n", bits);
      return boost::intrusive_ptr<GameEvent>();
    case HeaderRead::kNameCutShort:
      xDebugPrintf("EventManager:: Dropped a network event: name length %u, %d bytes left\n",
                   unsigned(length), int(stream.GetBitsLeft() / 8));
      return boost::intrusive_ptr<GameEvent>();
    case HeaderRead::kRead:
      break;
  }
  // The text up to the first zero byte.
  const cString name(bytes.c_str());

  boost::intrusive_ptr<GameEvent> newevent = ConstructEvent(name);
  if (!newevent) {
    ASSERT(newevent, "Could not construct new event from stream");
    return newevent;
  }
  const bool complete = newevent->DeserializeAttributes(stream);
  if (!complete || !stream.IsGood()) {
    xDebugPrintf("EventManager:: Dropped network event %s: the message is cut short or malformed\n",
                 name.ToAnsi().c_str());
    return boost::intrusive_ptr<GameEvent>();
  }
  // Messages travel in whole bytes, so up to seven spare bits may be padding: 13 bits of data fill
  // two bytes and leave 3. A whole byte left over means the sender's fields do not match this
  // event's.
  if (stream.GetBitsLeft() >= 8) {
    xDebugPrintf("EventManager:: Dropped network event %s: %d bytes beyond its last field\n",
                 name.ToAnsi().c_str(), static_cast<int>(stream.GetBitsLeft() / 8));
    return boost::intrusive_ptr<GameEvent>();
  }
  return newevent;
}

void EventManager::Update(std::uint32_t now) {
  m_now = now;
  // The queue is read afresh in every pass and an entry leaves it before its hooks run, so
  // an event a hook or handler sends for now is delivered in this update, after the entries
  // already due. Those are counted: a receipt that sends another of its kind for ever
  // would keep the pass going, so past kMaxSentDuringUpdate of them the rest are held
  // back, while the entries due when the update began are all delivered. The held ones go
  // back into the queue, still counted, for the next update: however long the chain, no
  // update delivers more than the bound of them.
  struct Delivering {
    explicit Delivering(EventManager* manager) : m_manager(manager) { ++m_manager->m_updating; }
    ~Delivering() {
      --m_manager->m_updating;
      m_manager->Requeue(&m_heldBack);
    }
    EventManager* m_manager;
    std::vector<Entry> m_heldBack;
  } delivering(this);
  std::size_t sentDelivered = 0;
  while (!m_queue.empty() && m_queue.front().dueTime <= now) {
    Entry entry = PopFront();
    if (entry.sentDuringUpdate) {
      if (sentDelivered == kMaxSentDuringUpdate) {
        if (!m_reportedCut)
          xDebugPrintf(
              "EventManager:: Events sent while events are delivered went past %d "
              "in one update; the rest wait for the next update\n",
              int(kMaxSentDuringUpdate));
        m_reportedCut = true;
        // Held entries stay outside the queue until the loop has ended; put back at once, they
        // would be due again and the loop would not finish.
        delivering.m_heldBack.push_back(std::move(entry));
        continue;
      }
      ++sentDelivered;
    }
    Deliver(entry);
  }
}

void EventManager::DeliverReceivedNow() {
  // The last received message still waiting; it and everything before it are taken.
  const Entry* last = nullptr;
  // Takes the received entry that would be delivered last, by due time and then sequence; the
  // heap's storage order does not show this, so the whole queue is scanned.
  for (const Entry& entry : m_queue)
    if (entry.received && (!last || Later()(entry, *last))) last = &entry;
  if (!last) return;
  // Later compares just these two fields, so the rest can stay empty.
  const Entry bound{last->dueTime, last->sequence, nullptr, {}, false, false, false};
  for (Entry& entry : m_queue) {
    // Local events ahead of the bound are taken too, which preserves the order. With a bound of
    // (100, 4), a local (100, 3) is marked while (100, 5) and (200, 1) stay. Skipping marked
    // entries keeps a nested call from counting them twice.
    if (!entry.takenNow && !Later()(entry, bound)) {
      entry.takenNow = true;
      ++m_takenNow;
    }
  }
  // Entries a delivery queues before the bound are set aside and go back afterwards, so
  // that no delivery can keep this call going.
  struct SetAside {
    explicit SetAside(EventManager* manager) : m_manager(manager) {}
    ~SetAside() { m_manager->Requeue(&m_entries); }
    EventManager* m_manager;
    std::vector<Entry> m_entries;
  } aside(this);
  // The count is a member because a handler may call Update or this method again; entries removed
  // there lower it, and this loop then ends without waiting for them.
  while (m_takenNow > 0 && !m_queue.empty()) {
    // Read before PopFront, which clears the mark.
    const bool taken = m_queue.front().takenNow;
    Entry entry = PopFront();
    if (taken)
      Deliver(entry);
    else
      aside.m_entries.push_back(std::move(entry));
  }
}
