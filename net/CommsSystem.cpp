#include "net/CommsSystem.h"

#include <exception>

#include "foundation/Debug.h"

CommsSystem::Transport::~Transport() = default;

CommsSystem::CommsSystem()
    : m_isHost(false),
      m_isSinglePlayerGame(true),
      m_hostID(0),
      m_myID(1),
      m_messageSender(0),
      m_transport(nullptr) {}

CommsSystem::~CommsSystem() = default;

bool CommsSystem::Send(const void* data, std::int16_t length, PlayerID target, bool sendToSelf,
                       bool) {
  if (!data) {
    xAssertFailed("p_pData != NULL", "");
    return false;
  }
  if (length < 0) {
    xAssertFailedF("length >= 0", "Network message with a negative length %d; not sent",
                   int(length));
    return false;
  }
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  m_outgoing.push_back(
      Message{std::vector<std::uint8_t>(bytes, bytes + length), target, sendToSelf});
  return true;
}

void CommsSystem::ReceiveMessage(PlayerID from, const std::uint8_t* data, std::size_t length) {
  if (!data || length > std::size_t(kMaxMessageBytes)) {
    xDebugPrintf("CommsSystem: dropped a message of %zu bytes from %u\n", length, unsigned(from));
    return;
  }
  m_incoming.push_back(Message{std::vector<std::uint8_t>(data, data + length), from, false});
}

void CommsSystem::Tick(bool) {
  ++m_ticks;
  std::deque<Message> outgoing;
  outgoing.swap(m_outgoing);
  for (Message& message : outgoing) {
    const bool networkGame = !m_isSinglePlayerGame && m_transport;
    if (networkGame && message.player == 0)
      m_transport->Broadcast(m_myID, message.bytes);
    else if (networkGame && message.player != m_myID)
      m_transport->Deliver(m_myID, message.player, message.bytes);
    if (message.sendToSelf) {
      message.player = m_myID;
      m_incoming.push_back(std::move(message));
    }
  }

  // Only the messages present now: what handlers send waits for the next tick.
  for (std::size_t n = m_incoming.size(); n > 0 && !m_incoming.empty(); --n) {
    Message message = std::move(m_incoming.front());
    m_incoming.pop_front();
    if (!m_messageHandler) continue;
    m_messageSender = message.player;
    try {
      m_messageHandler(message.bytes.data(), std::int16_t(message.bytes.size()));
    } catch (const std::exception& failure) {
      xDebugPrintf("CommsSystem: message handler failed: %s\n", failure.what());
    } catch (...) {
      xDebugPrintf("CommsSystem: message handler failed\n");
    }
    m_messageSender = 0;
  }
}
