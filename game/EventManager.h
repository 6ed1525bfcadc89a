#pragma once

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "game/EventReceiver.h"
#include "game/GameEvent.h"

// Makes game events by name and delivers them to receivers once they are due.
// This is the part the game objects use: registration and construction of
// engine events, and the queue of deliveries ordered by due time, then by the
// order of sending. Network sends, script-defined events and the script class
// build on it.
class EventManager : public Singleton<EventManager> {
 public:
  typedef boost::function<boost::intrusive_ptr<GameEvent>()> Creator;

  EventManager();
  ~EventManager();

  void RegisterEvent(const cString& name, const Creator& creator);
  // A new, initialised event of that name; null (after a report) when no
  // creator knows the name.
  boost::intrusive_ptr<GameEvent> ConstructEvent(const cString& name);

  // Queues a delivery at an absolute game time.
  void SendDelayed(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver,
                   std::uint32_t dueTime);
  // Queued for the receiver at the current game time.
  void Send(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver);
  // Queued without a receiver at the current game time.
  void Send(boost::intrusive_ptr<GameEvent> event);

  // Delivers every entry due at or before now: the event's receive hook,
  // then the receiver's OnEvent when the receiver still exists.
  void Update(std::uint32_t now);

  // The game time of the last update; sends without a due time use it.
  std::uint32_t GetCurrentTime() const { return m_now; }
  int GetNumPending() const { return int(m_queue.size()); }

 private:
  struct Entry {
    std::uint32_t dueTime;
    std::uint32_t sequence;
    boost::intrusive_ptr<GameEvent> event;
    boost::weak_ptr<EventReceiver> receiver;
  };

  std::map<cString, Creator> m_creators;
  std::uint32_t m_sequence;
  std::vector<Entry> m_queue;
  std::uint32_t m_now;
};
