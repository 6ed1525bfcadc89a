#pragma once

#include <boost/intrusive_ptr.hpp>

#include "foundation/String.h"
#include "game/AttributeHolder.h"
#include "game/RefCountedBase.h"

// A game event: a named, attribute-carrying message that the event manager
// delivers to receivers. Held by boost::intrusive_ptr. The base class has no
// attributes of its own and its three hooks do nothing.
class GameEvent : public AttributeHolder, public RefCountedBase {
 public:
  explicit GameEvent(const cString& name);
  ~GameEvent() override;

  AttributeDescriptionList* GetAttributeDescriptionList() override;

  const cString& GetName() const { return m_name; }
  bool SendToSelf() const { return m_sendToSelf; }
  void SetSendToSelf(bool sendToSelf) { m_sendToSelf = sendToSelf; }

  // do_OnReceive.
  void OnReceive();
  // do_PostMutate.
  void PostMutate();
  // do_PostMutate, then do_OnSend.
  void OnSend();

 protected:
  virtual void do_OnSend();
  virtual void do_OnReceive();
  virtual void do_PostMutate();

 private:
  cString m_name;
  bool m_sendToSelf;
};

void intrusive_ptr_add_ref(GameEvent* p);
void intrusive_ptr_release(const GameEvent* p);
