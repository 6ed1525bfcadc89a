#include "game/GameEvent.h"

GameEvent::GameEvent(const cString& name) : m_name(name), m_sendToSelf(false) {}

GameEvent::~GameEvent() = default;

AttributeDescriptionList* GameEvent::GetAttributeDescriptionList() {
  static AttributeDescriptionList* list = new AttributeDescriptionList();
  return list;
}

void GameEvent::OnReceive() { do_OnReceive(); }

void GameEvent::PostMutate() { do_PostMutate(); }

void GameEvent::OnSend() {
  do_PostMutate();
  do_OnSend();
}

void GameEvent::do_OnSend() {}

void GameEvent::do_OnReceive() {}

void GameEvent::do_PostMutate() {}

void intrusive_ptr_add_ref(GameEvent* p) { intrusive_ptr_add_ref(static_cast<const RefCountedBase*>(p)); }

void intrusive_ptr_release(const GameEvent* p) {
  intrusive_ptr_release(static_cast<const RefCountedBase*>(p));
}
