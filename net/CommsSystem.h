#pragma once
// CommsSystem: the engine's network service, with its connection kinds and player events.

#include <array>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "foundation/Mutex.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

class MPAddress;
struct IDirectPlay8Peer;
struct IDirectPlay8ThreadPool;

// The connection kinds of a session. Only TCPIP and TCPIPLAN work here (the modem and
// IPX providers do not exist); the others are refused.
struct ConnectionType {
  enum Enum { None = 0, Wifi = 1, Modem = 2, IPX = 3, TCPIP = 4, TCPIPLAN = 5, LAN = 6 };
};

// The player events of a session, as scripts see them (NetworkMessageIdent).
enum NetworkMessageIdent {
  Kicked = 0,
  HostTerminatedSession = 1,
  ConnectionLost = 2,
  MigratedHost = 3,
  PlayerJoined = 4,
  PlayerLeft = 5,
  PlayerUpdated = 6,
};

// The engine's network service: peer-to-peer sessions of up to eight players over the
// session layer (compat/dplay8). It hosts a session, searches for sessions on the
// local network or at a named host, joins one, keeps the players' table with a name
// and a free data text each, and carries the event system's game messages: queued by
// Send, sent at the next Tick, received inside Tick and handed to the message handler.
//
// Everything runs on the main thread. The layer works only inside Tick (its thread
// pool has no threads) or inside the synchronous calls (hosting, publishing the local
// player's information, terminating); the handlers it calls may call back into the
// service, so nothing here keeps an iterator or a callback in hand across them.
//
// Beyond the plain design: messages for one player go to that player only; the local
// id is kept apart from the local record, so a removed local record leaves the id
// readable; a failed send is logged once per target and session; what a script sent
// before it closed, ended the session or kicked a player goes out before that end (the
// local deliveries wait for the next tick as ever); sizes, names and the player limit
// are bounded; a player the host lets go (it fell behind what is sent to it, or nothing
// came from it for the peer time-out), or whose connection is lost for want of anything
// from the host, hears why (GetEventReason), and so does the host.
class CommsSystem : public Singleton<CommsSystem> {
 public:
  typedef std::uint32_t PlayerID;
  // (bytes, length) of one game message; the result is not used.
  typedef boost::function<bool(const std::uint8_t*, std::int16_t)> MessageHandler;
  // (player, NetworkMessageIdent code).
  typedef boost::function<void(PlayerID, std::int16_t)> PlayerEventHandler;
  // A NetworkError result: 0, -1, -2 (not the host) or -3 (the session is full).
  typedef boost::function<void(std::int16_t)> ResultCallback;
  // (session name, maximum players, current players, the host's address).
  typedef boost::function<void(const cString&, std::int16_t, std::int16_t,
                               boost::weak_ptr<MPAddress>)>
      FindGamesCallback;
  // The application's re-entrant main-loop turn (OrinPlatform::Step).
  typedef boost::function<void()> StepFunction;

  static constexpr int k_nMaxPlayers = 8;
  // Message lengths travel as 16-bit signed counts.
  static constexpr int kMaxMessageBytes = 32767;
  // Sessions one search reports.
  static constexpr std::size_t kMaxFoundHosts = 64;

  // A player: the name and data text it publishes, and its id in the session.
  struct PlayerInfo {
    cString name;
    cString data;
    PlayerID id = 0;
  };

  CommsSystem();
  ~CommsSystem();

  // Creates the layer's objects (the thread pool once, a fresh peer each time).
  void Initialize();

  // --- Sessions ---
  // Hosts a session; the callback gets 0 or -1 before this returns. The session name
  // must be shorter than 255 characters; the maximum is held to 1..8 (below 1: -1).
  void CreateGame(const ResultCallback& callback, ConnectionType::Enum kind,
                  const cString& sessionName, const cString& playerName, const cString& playerData,
                  int maxPlayers);
  // Starts an endless search (broadcast for an empty host name); 0 or -1. The host
  // name must be shorter than 1024 characters.
  std::int16_t FindGames(ConnectionType::Enum kind, const cString& hostName,
                         const FindGamesCallback& callback);
  void StopFindingGames();
  // Joins the session at the address; -1 at once on a failure, otherwise the callback
  // gets 0, -3 or -1 from a later tick.
  void JoinGameActual(const ResultCallback& callback, boost::weak_ptr<MPAddress> host,
                      const cString& playerName, const cString& playerData);
  // Asks for a close, which the next tick that allows it carries out, after handing the
  // layer the network sends queued by then; 0.
  std::int16_t CloseGame();
  // The host ends the session for everybody, after the network sends queued so far: 0,
  // or -1 on a client or when the layer refuses.
  std::int16_t TerminateGame();
  // The host lets the player go, after the network sends queued so far: 0, -2 when this
  // peer is not the host, -1 otherwise.
  std::int16_t KickPlayer(PlayerID player);
  std::int16_t SetSinglePlayer();
  std::int16_t StartGame();
  std::int16_t EndGame();
  void SetAllowNewPlayers(bool allow) { m_allowNewPlayers = allow; }
  std::int16_t SetPlayerName(const cString& name);
  std::int16_t SetPlayerData(const cString& data);
  // An empty handler leaves the installed one.
  void SetMessageHandler(const MessageHandler& handler);
  void SetPlayerEventHandler(const PlayerEventHandler& handler);
  // The turn TerminateGame runs; start-up installs OrinPlatform::Step.
  void SetStepFunction(const StepFunction& step) { m_step = step; }

  // --- Queries ---
  bool IsHost() const { return m_isHost; }
  bool IsSinglePlayerGame() const { return m_singlePlayer; }
  PlayerID GetMyID() const { return m_myID; }
  PlayerID GetHostID() const;
  std::int16_t GetNumConnectedPlayers() const { return m_numPlayers; }
  std::int16_t GetMaxPlayers() const { return m_maxPlayers; }
  cString GetPlayerName(PlayerID player) const;
  // The record in slot 0 to 7 (null for an empty slot or any other index).
  const PlayerInfo* GetPlayer(int index) const;
  int GetLocalPlayerIndex() const;
  bool CanAcceptNewPlayers() const;
  bool IsGameStarted() const { return m_gameStarted; }

  // --- Messages ---
  // Queues a game message of 0 to 32767 bytes for the target (0: every other player);
  // with sendToSelf the local message handler receives it too. False (after a report)
  // for a null pointer or a length out of range.
  bool Send(const void* data, int length, PlayerID target, bool sendToSelf, bool completeOnProcess);
  void QueueMessage(const void* data, std::int16_t length, PlayerID target, std::uint32_t sendFlags,
                    bool sendToSelf);
  // Sends what is due, lets the layer work, and (when allowed) closes a game whose
  // close was asked for.
  void Tick(bool allowClose);
  // While the message handler runs: the player whose message it handles (the local
  // id for a message sent to self), else 0.
  PlayerID GetMessageSender() const { return m_messageSender; }
  // While the player-event handler runs: why the player left or the session ended, when
  // the layer says (the host let a player go because what was sent to it waited too
  // long for it); empty otherwise. The codes stay as they are (PlayerLeft, ConnectionLost).
  const cString& GetEventReason() const { return m_eventReason; }

  // The layer's one callback, for every notice of the peer and the pool.
  static std::int32_t DirectPlayMessageHandler(void* context, std::uint32_t type, void* message);
  std::int32_t OnIncomingMessage(void* context, std::uint32_t type, void* message);

  // Counters for tests and diagnostics.
  int GetNumOutgoing() const { return int(m_outgoing.size()); }
  int GetTickCount() const { return m_ticks; }

 private:
  struct MessageToSelf {
    int length;
    PlayerID target;
    std::uint32_t sendFlags;
    bool sendToNetwork;
    bool sendToSelf;
    std::vector<std::uint8_t> bytes;
    std::int32_t dueTime;
  };

  struct FoundHost {
    std::array<std::uint8_t, 16> instance;
    boost::shared_ptr<MPAddress> address;
  };

  std::int32_t OnReceive(void* message);
  std::int32_t OnCreatePlayer(void* message);
  std::int32_t OnPeerInfoChange(void* message);
  std::int32_t OnDestroyPlayer(void* message);
  std::int32_t OnHostMigrate(void* message);
  std::int32_t OnTerminateSession(void* message);
  std::int32_t OnConnectComplete(void* message);
  std::int32_t OnEnumHostsResponse(void* message);
  std::int32_t OnAcceptTest();

  void Report(PlayerID player, std::int16_t code, const cString& reason = cString());
  // Reads the player's published block into the record; false when it cannot be read
  // or is not a full block.
  bool ReadPeerInfo(PlayerID player, PlayerInfo* record, std::uint32_t* flags, const char* failure);
  void ActualCloseGame();
  // Hands the message to the layer when it still has to go on the network.
  void SendOnNetwork(MessageToSelf& message);
  // Before the session or a player's part in it ends (a close, a termination, a kick):
  // every network send still queued goes to the layer now, ahead of the end; the local
  // deliveries stay for the next tick.
  void SendQueuedNow();
  // Network mode with a fresh local record and an empty table (hosting or joining).
  void StartSession(const cString& playerName, const cString& playerData);
  std::int16_t SetLocalPeerInfo();
  PlayerInfo* LocalRecord();
  void AddPlayer(PlayerInfo* info);
  PlayerInfo* FindPlayer(PlayerID player) const;
  int FindPlayerIndex(PlayerID player) const;
  void RemovePlayer(int index);
  void ClearPlayers();
  void ForgetSendFailures() { m_sendFailures.clear(); }

  bool m_isHost;
  bool m_peerClosed;
  bool m_closeRequested;
  bool m_singlePlayer;
  MessageHandler m_messageHandler;
  PlayerEventHandler m_playerEventHandler;
  std::deque<boost::shared_ptr<MessageToSelf>> m_outgoing;
  PlayerInfo* m_players[k_nMaxPlayers];
  PlayerInfo* m_localPlayer;
  PlayerInfo* m_hostPlayer;
  std::int16_t m_numPlayers;
  std::int16_t m_maxPlayers;
  bool m_findStopped;
  cMutex m_hostListLock;  // recursive: a found-game callback may search again
  std::uint32_t m_connectHandle;
  std::uint32_t m_enumHandle;
  bool m_allowNewPlayers;
  bool m_gameStarted;
  IDirectPlay8ThreadPool* m_threadPool;
  IDirectPlay8Peer* m_peer;
  ConnectionType::Enum m_connectionType;
  FindGamesCallback m_findGamesCallback;
  ResultCallback m_joinCallback;
  std::vector<FoundHost> m_foundHosts;

  // The local player's id, kept apart from its record.
  PlayerID m_myID;
  PlayerID m_messageSender;
  cString m_eventReason;
  StepFunction m_step;
  // Targets whose failed sends were logged in this session.
  std::set<PlayerID> m_sendFailures;
  bool m_destroying;
  int m_ticks;
};
