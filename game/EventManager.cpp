#include "game/EventManager.h"

#include <algorithm>
#include <string>

#include "foundation/Debug.h"

namespace {
struct Later {
  template <class Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.dueTime != b.dueTime) return a.dueTime > b.dueTime;
    return a.sequence > b.sequence;
  }
};
}  // namespace

EventManager::EventManager() : m_sequence(0), m_now(0) {}

EventManager::~EventManager() = default;

void EventManager::RegisterEvent(const cString& name, const Creator& creator) {
  ASSERT(m_creators.find(name) == m_creators.end(),
         "Tried to register a GameEvent type that was already registered");
  m_creators[name] = creator;
}

boost::intrusive_ptr<GameEvent> EventManager::ConstructEvent(const cString& name) {
  boost::intrusive_ptr<GameEvent> p;
  auto it = m_creators.find(name);
  if (it != m_creators.end()) p = it->second();
  if (!p) {
    const std::string message = "Couldnt resolve GameEvent type " + name.ToUTF8();
    ASSERT(p, message.c_str());
    return p;
  }
  p->InitAttributes();
  ASSERT(p->GetName() == name, "Constructed event has a different name than requested");
  return p;
}

void EventManager::SendDelayed(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver,
                               std::uint32_t dueTime) {
  if (!event) return;
  event->PostMutate();
  event->OnSend();
  m_queue.push_back(Entry{dueTime, m_sequence++, event, receiver});
  std::push_heap(m_queue.begin(), m_queue.end(), Later());
}

void EventManager::Send(boost::intrusive_ptr<GameEvent> event, boost::weak_ptr<EventReceiver> receiver) {
  SendDelayed(event, receiver, m_now);
}

void EventManager::Send(boost::intrusive_ptr<GameEvent> event) {
  SendDelayed(event, boost::weak_ptr<EventReceiver>(), m_now);
}

void EventManager::Update(std::uint32_t now) {
  m_now = now;
  while (!m_queue.empty() && m_queue.front().dueTime <= now) {
    std::pop_heap(m_queue.begin(), m_queue.end(), Later());
    Entry entry = m_queue.back();
    m_queue.pop_back();
    entry.event->OnReceive();
    if (boost::shared_ptr<EventReceiver> receiver = entry.receiver.lock()) receiver->OnEvent(entry.event);
  }
}
