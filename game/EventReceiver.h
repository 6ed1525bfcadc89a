#pragma once
// EventReceiver: the base of whatever receives game events.

#include <boost/intrusive_ptr.hpp>

class GameEvent;

// Whatever receives game events. The event manager delivers a due event
// through OnEvent; scripts offer an event for changing through MutateEvent.
// Game objects are the receivers, addressed through boost::weak_ptr made from
// the game-object manager's shared pointer, so a receiver expires with its
// object. The base versions do nothing.
class EventReceiver {
 public:
  virtual ~EventReceiver();
  virtual void MutateEvent(boost::intrusive_ptr<GameEvent>& event);
  virtual void OnEvent(boost::intrusive_ptr<GameEvent>& event);
};
