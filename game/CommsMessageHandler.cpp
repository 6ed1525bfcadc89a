#include "game/CommsMessageHandler.h"

#include <exception>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "net/CommsSystem.h"

bool CommsMessageHandler(const std::uint8_t* data, std::int16_t length) {
  const std::uint16_t size = std::uint16_t(length);
  if (size < 2) return false;
  if (!data || size > CommsSystem::kMaxMessageBytes) {
    xDebugPrintf("CommsMessageHandler: dropped a message of %u bytes\n", unsigned(size));
    return false;
  }
  try {
    cBitStream stream;
    stream.WriteBytes(data, size);
    boost::intrusive_ptr<GameEvent> event =
        EventManager::GetInstance()->ConstructFromStream(stream);
    if (!event) return false;

    const cString& name = event->GetName();
    const bool created = name == HostCreatedObjectEvent::GetEventName();
    if (created || name == HostDestroyedObjectEvent::GetEventName()) {
      CommsSystem* comms = CommsSystem::GetInstance();
      if (comms->GetMessageSender() != comms->GetHostID()) {
        xDebugPrintf("CommsMessageHandler: dropped %s from player %u, who is not the host\n",
                     name.ToAnsi().c_str(), unsigned(comms->GetMessageSender()));
        return false;
      }
    }
    if (created)
      event->OnReceive();
    else
      EventManager::GetInstance()->Send(event, boost::weak_ptr<EventReceiver>());
    return true;
  } catch (const std::exception& failure) {
    xDebugPrintf("CommsMessageHandler: dropped a message: %s\n", failure.what());
  } catch (...) {
    xDebugPrintf("CommsMessageHandler: dropped a message\n");
  }
  return false;
}
