#include "game/CommsMessageHandler.h"

#include <chrono>
#include <exception>
#include <map>
#include <string>

#include "foundation/BitStream.h"
#include "foundation/Debug.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "net/CommsSystem.h"

namespace {

// Reported drops per sender and window; past that a sender's messages are handled
// without reports until the window ends.
const int kReportedDrops = 16;
const std::chrono::seconds kDropWindow(10);

struct DropCount {
  std::chrono::steady_clock::time_point windowStart;
  int drops = 0;
};

std::map<CommsSystem::PlayerID, DropCount>& DropCounts() {
  static std::map<CommsSystem::PlayerID, DropCount> counts;
  return counts;
}

// The sender's count of drops in the current window.
DropCount& CountOf(CommsSystem::PlayerID sender) {
  std::map<CommsSystem::PlayerID, DropCount>& counts = DropCounts();
  const auto now = std::chrono::steady_clock::now();
  // A peer that sends many ids cannot grow the table without bound.
  if (counts.size() > 64) counts.clear();
  DropCount& count = counts[sender];
  if (count.drops == 0 || now - count.windowStart > kDropWindow) {
    count.windowStart = now;
    count.drops = 0;
  }
  return count;
}

// Whether the message starts with an event name the receiver may look up: at least one
// character, all inside the message, without blanks or control characters. A name is
// written in single-byte form, so letters past ASCII come as bytes from 0x80 up; its
// length is bounded by the message's. The stream is left where it was.
bool NameIsPlausible(cBitStream& stream) {
  const std::int64_t start = stream.GetReadPos();
  std::string name;
  std::uint32_t length = 0;
  const bool read = EventManager::ReadNetworkEventHeader(stream, &name, &length) ==
                    EventManager::HeaderRead::kRead;
  stream.SetReadPos(start);
  if (!read || name.empty()) return false;
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool Handle(const std::uint8_t* data, std::uint16_t size) {
  try {
    cBitStream stream;
    stream.WriteBytes(data, size);
    if (!NameIsPlausible(stream)) {
      xDebugPrintf(
          "CommsMessageHandler: dropped a message of %u bytes without a plausible event "
          "name\n",
          unsigned(size));
      return false;
    }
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
      EventManager::GetInstance()->SendReceived(event);
    return true;
  } catch (const std::exception& failure) {
    xDebugPrintf("CommsMessageHandler: dropped a message: %s\n", failure.what());
  } catch (...) {
    xDebugPrintf("CommsMessageHandler: dropped a message\n");
  }
  return false;
}

}  // namespace

bool CommsMessageHandler(const std::uint8_t* data, std::int16_t length) {
  const std::uint16_t size = std::uint16_t(length);
  if (size < 2) return false;
  if (!data || size > CommsSystem::kMaxMessageBytes) {
    xDebugPrintf("CommsMessageHandler: dropped a message of %u bytes\n", unsigned(size));
    return false;
  }
  const CommsSystem::PlayerID sender = CommsSystem::GetInstance()->GetMessageSender();
  bool taken;
  if (CountOf(sender).drops < kReportedDrops) {
    taken = Handle(data, size);
  } else {
    cDebugQuiet quiet;
    taken = Handle(data, size);
  }
  // Looked up again: handling may have run scripts that received messages themselves.
  if (!taken && ++CountOf(sender).drops == kReportedDrops)
    xDebugPrintf(
        "CommsMessageHandler: further dropped messages from player %u are not reported "
        "for a while\n",
        unsigned(sender));
  return taken;
}

void DeliverReceivedBefore(std::int16_t playerEvent) {
  switch (playerEvent) {
    case Kicked:
    case HostTerminatedSession:
    case ConnectionLost:
    case PlayerLeft:
      // The game's shutdown destroys the event manager before the script's OnEnd, which
      // may still end the session: nothing waits then, and none is made.
      if (EventManager::HasInstance()) EventManager::GetInstance()->DeliverReceivedNow();
      break;
    default:
      break;
  }
}
