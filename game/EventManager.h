#pragma once
// EventManager: game events made by name, queued and delivered.

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "game/EventReceiver.h"
#include "game/GameEvent.h"

class cBitStream;

// Makes game events by name and delivers them. An event is constructed
// through the creator an engine class registered for its name, or, for events
// defined in scripts, through the script constructor. One queue holds the
// pending deliveries, ordered by due time and then by the order of queuing;
// each update delivers everything due: the event's receive hook, then the
// receiver's OnEvent when the receiver still exists. In a network game the
// sends without a receiver go to the other players as game messages instead.
class EventManager : public Singleton<EventManager> {
 public:
  typedef boost::function<boost::intrusive_ptr<GameEvent>()> Creator;
  typedef boost::function<boost::intrusive_ptr<GameEvent>(const cString&)> ScriptConstructor;

  EventManager();
  ~EventManager();

  // A second registration of a name is reported and replaces the first.
  void RegisterEvent(const cString& name, const Creator& creator);
  // A new, initialised event of that name; null (after a report) when
  // neither a creator nor the script constructor knows the name.
  boost::intrusive_ptr<GameEvent> ConstructEvent(const cString& name);
  // Construction through the script constructor; null when none is set. The
  // script binding installs the one that calls "ConstructLuaEvent"; it may
  // throw the binding's cast error.
  boost::intrusive_ptr<GameEvent> ConstructScriptEvent(const cString& name);
  void SetScriptConstructor(const ScriptConstructor& constructor) {
    m_scriptConstructor = constructor;
  }
  bool HasScriptConstructor() const { return !m_scriptConstructor.empty(); }

  // Queues a delivery at an absolute game time. Every send runs the event's
  // PostMutate and then OnSend (so do_PostMutate twice) before it returns.
  void SendDelayed(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver,
                   std::uint32_t dueTime);
  // Queued for the receiver at the current game time, in every mode.
  void Send(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver);
  // Single-player: queued now without a receiver. Network game: sent to all
  // players from the host, to the host from a client.
  void Send(boost::intrusive_ptr<GameEvent> event);
  // Single-player: queued now without a receiver. Network game: sent to that
  // player only.
  void Send(boost::intrusive_ptr<GameEvent> event, std::uint32_t player);
  // A game message another player sent, rebuilt: queued as Send with no receiver does,
  // and known as received until it is delivered (DeliverReceivedNow).
  void SendReceived(boost::intrusive_ptr<GameEvent> event);

  // Writes the event as a game message (name length in 4 bytes, the name in
  // single-byte form, the serialised attributes) and hands it to the network
  // system with the event's send-to-self flag. A message over 32767 bytes is
  // refused with a report; returns whether the message was handed on.
  bool SendNetworkEvent(boost::intrusive_ptr<GameEvent> event, std::uint32_t target);
  // Rebuilds an event from a game message. Null, with a log line, for a
  // message that is cut short, that holds a length larger than the rest of
  // it or bytes beyond its last field, and (after a report) for a name that
  // nothing constructs. The script constructor's cast error passes through.
  boost::intrusive_ptr<GameEvent> ConstructFromStream(cBitStream& stream);

  // The header of a game message, the event's name: its length n in 4 bytes (unsigned,
  // little-endian), then n bytes of its single-byte form. SendNetworkEvent writes it;
  // ConstructFromStream and the message handler's first look read it.
  static void WriteNetworkEventHeader(cBitStream& stream, const std::string& name);
  enum class HeaderRead {
    kRead,          // the name is read, the stream left at the attributes
    kNoLength,      // fewer than 4 bytes left
    kNameCutShort,  // the length is larger than the rest of the message
  };
  // Reads the header from the stream's read position into the name's n bytes as they
  // came (zero bytes included) and the length; no name is read unless all of it is there.
  static HeaderRead ReadNetworkEventHeader(cBitStream& stream, std::string* name,
                                           std::uint32_t* length);

  // Delivers every entry due at or before now, those the hooks and handlers it runs
  // queue for now included, after the entries already due. Every entry due when the
  // update begins is delivered in it. Of those sent while it delivers (and those an
  // update before held back), at most kMaxSentDuringUpdate are: only a receipt that
  // sends on for ever reaches that, and the rest wait for the next update, reported once.
  void Update(std::uint32_t now);
  static constexpr std::size_t kMaxSentDuringUpdate = 1000000;
  // Delivers at once, in the queue's order, every entry up to the last received game
  // message (SendReceived) still waiting: what came in before a player event reaches the
  // game before that event does. The entries after it, and those the deliveries queue
  // meanwhile, wait for the next update; so the work is bounded by the queue as it is
  // when the call begins. A delivery may call this again: the inner call delivers what
  // both would have.
  void DeliverReceivedNow();

  // The game time of the last update; sends without a due time use it.
  std::uint32_t GetCurrentTime() const { return m_now; }
  int GetNumPending() const { return int(m_queue.size()); }
  // The sequence number the next queued delivery gets; tests move it.
  std::uint32_t GetSequence() const { return m_sequence; }
  void SetSequence(std::uint32_t sequence) { m_sequence = sequence; }

 private:
  struct Entry {
    std::uint32_t dueTime;
    std::uint32_t sequence;
    boost::intrusive_ptr<GameEvent> event;
    boost::weak_ptr<EventReceiver> receiver;
    // Sent while an update delivered, for a time that update reached: counted against
    // kMaxSentDuringUpdate by the update that delivers it.
    bool sentDuringUpdate;
    // A game message from another player (SendReceived).
    bool received;
    // Taken by a DeliverReceivedNow that has not delivered it yet.
    bool takenNow;
  };

  void Queue(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver,
             std::uint32_t dueTime, bool received);
  // Takes the front entry out of the queue (and out of the count of takenNow entries).
  Entry PopFront();
  // Puts entries taken out of the queue back, keeping their places.
  void Requeue(std::vector<Entry>* entries);
  static void Deliver(Entry& entry);

  std::map<cString, Creator> m_creators;
  std::uint32_t m_sequence;
  std::vector<Entry> m_queue;
  std::uint32_t m_now;
  bool m_reportedCut;
  int m_updating;
  // Entries marked takenNow still in the queue.
  std::size_t m_takenNow;
  ScriptConstructor m_scriptConstructor;
};
