#pragma once

#include <boost/function.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/Singleton.h"

// The network system as the game sees it: whether this peer hosts the game,
// whether the game is single-player, the players' ids, and the game messages
// that travel between the players.
//
// Outgoing messages are copied into a queue by Send and leave at the next
// Tick; messages from other players are queued by the transport
// (ReceiveMessage) and handed to the message handler inside Tick, on the
// calling thread. A new system is a single-player game that does not host,
// with local player id 1 and no transport.
class CommsSystem : public Singleton<CommsSystem> {
 public:
  typedef std::uint32_t PlayerID;
  // (bytes, length) of one received game message; the result says whether the
  // handler took it.
  typedef boost::function<bool(const std::uint8_t*, std::int16_t)> MessageHandler;

  // Message lengths travel as 16-bit signed counts.
  static const int kMaxMessageBytes = 32767;

  // Carries messages between the players' systems.
  class Transport {
   public:
    virtual ~Transport();
    // To one player (never 0).
    virtual void Deliver(PlayerID from, PlayerID to, const std::vector<std::uint8_t>& bytes) = 0;
    // To every player but the sender.
    virtual void Broadcast(PlayerID from, const std::vector<std::uint8_t>& bytes) = 0;
  };

  CommsSystem();
  ~CommsSystem();

  bool IsHost() const { return m_isHost; }
  bool IsSinglePlayerGame() const { return m_isSinglePlayerGame; }
  // The host's player id.
  PlayerID GetHostID() const { return m_hostID; }
  PlayerID GetMyID() const { return m_myID; }

  void SetIsHost(bool isHost) { m_isHost = isHost; }
  void SetSinglePlayerGame(bool singlePlayer) { m_isSinglePlayerGame = singlePlayer; }
  void SetHostID(PlayerID hostID) { m_hostID = hostID; }
  void SetMyID(PlayerID myID) { m_myID = myID; }
  void SetTransport(Transport* transport) { m_transport = transport; }
  void SetMessageHandler(const MessageHandler& handler) { m_messageHandler = handler; }

  // Queues a copy of the bytes for the target: 0 sends to every other player,
  // the local player's own id or any single player sends to that player only.
  // With sendToSelf the local message handler receives the bytes as well. A
  // null pointer or a negative length is refused with a report and false
  // (callers refuse messages over kMaxMessageBytes before they narrow the
  // length). The confirm flag is accepted and not used.
  bool Send(const void* data, std::int16_t length, PlayerID target, bool sendToSelf, bool confirm);

  // Hands the queued outgoing messages to the transport, then every received
  // message to the message handler. A handler that throws is reported and
  // the next message is handled. The close flag is accepted and not used.
  void Tick(bool closeAllowed);
  // The number of ticks so far.
  int GetTickCount() const { return m_ticks; }

  // Queues a message from another player, handled at the next Tick. A message
  // longer than kMaxMessageBytes is dropped with a log line.
  void ReceiveMessage(PlayerID from, const std::uint8_t* data, std::size_t length);

  // While the message handler runs: the id of the player whose message it
  // handles (the local id for a message sent to self).
  PlayerID GetMessageSender() const { return m_messageSender; }

  int GetNumOutgoing() const { return int(m_outgoing.size()); }
  int GetNumIncoming() const { return int(m_incoming.size()); }

 private:
  struct Message {
    std::vector<std::uint8_t> bytes;
    PlayerID player;  // the target of an outgoing message, the sender of an incoming one
    bool sendToSelf;
  };

  bool m_isHost;
  bool m_isSinglePlayerGame;
  PlayerID m_hostID;
  PlayerID m_myID;
  PlayerID m_messageSender;
  Transport* m_transport;
  MessageHandler m_messageHandler;
  std::deque<Message> m_outgoing;
  std::deque<Message> m_incoming;
  int m_ticks = 0;
};
