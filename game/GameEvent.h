#pragma once
// GameEvent: a named message with attributes that the event manager delivers.

#include <boost/intrusive_ptr.hpp>

#include "foundation/String.h"
#include "game/AttributeHolder.h"
#include "game/RefCountedBase.h"

class cBitStream;

// A game event: a named, attribute-carrying message that the event manager
// delivers to receivers, at once, after a delay, or on the other players'
// machines. Held by boost::intrusive_ptr. The base class has no attributes of
// its own and its three hooks do nothing; subclasses change behaviour only
// through the do_ hooks.
class GameEvent : public AttributeHolder, public RefCountedBase {
 public:
  explicit GameEvent(const cString& name);
  GameEvent(const GameEvent&) = delete;
  GameEvent& operator=(const GameEvent&) = delete;
  ~GameEvent() override;

  AttributeDescriptionListPtr GetAttributeDescriptionList() override;

  // Appends the serialised attributes, then the serialised collections, each
  // in table order, in the network encoding. False (nothing written) when the
  // class has no description list.
  virtual bool SerializeAttributes(cBitStream& stream);
  // Reads them back into an initialised event: values replace the defaults,
  // collection elements are appended, references to objects this peer does
  // not know are dropped from collections. False when the class has no list,
  // and when the stream ends early or holds a length or count larger than
  // the rest of it: decoding then stops, and the event must not be used.
  virtual bool DeserializeAttributes(cBitStream& stream);

  // The class's reactions to being sent, delivered, and changed by receivers.
  virtual void do_OnSend();
  virtual void do_OnReceive();
  virtual void do_PostMutate();

  const cString& GetName() const { return m_name; }
  bool SendToSelf() const { return m_sendToSelf; }
  void SetSendToSelf(bool sendToSelf) { m_sendToSelf = sendToSelf; }

  // do_OnReceive.
  void OnReceive();
  // do_PostMutate.
  void PostMutate();
  // do_PostMutate, then do_OnSend.
  void OnSend();

  // References taken by scripts through "add_ref" and not yet given back
  // through "release_ref".
  int GetScriptReferences() const { return m_scriptReferences; }
  void AddScriptReference();
  // False (after a report) when no script reference is left to give back.
  bool ReleaseScriptReference();
  // Gives back every script reference of every event (the shutdown, once the scripts have
  // ended): an event then goes as soon as nothing else holds it, instead of outliving the
  // game because a script never called release_ref.
  static void ReleaseAllScriptReferences();

 protected:
  // An event used before InitAttributes (a script made it with its class's constructor)
  // is bound to its class's list then, as the event manager binds the events it makes.
  bool BindOnFirstUse() override;

  // Called when the reference count goes from 1 to 2 (shared) and from 2 to
  // 1 (not shared); events with a script side keep it alive while shared.
  virtual void OnSharedChanged(bool shared);

 private:
  friend void intrusive_ptr_add_ref(GameEvent* p);
  friend void intrusive_ptr_release(const GameEvent* p);

  cString m_name;
  bool m_sendToSelf;
  int m_scriptReferences;
};

void intrusive_ptr_add_ref(GameEvent* p);
void intrusive_ptr_release(const GameEvent* p);
