#pragma once
// PeerObject, the peer object: hosting, searching, joining and the sessions themselves, on
// top of one transport endpoint. Network input only ever becomes queued notices; handlers
// are called while the queue is delivered (inside DoWork) or by the synchronous calls, and
// after every call the peer looks at its state afresh, since a handler may have changed
// anything. Peer.cpp holds its calls and timers, PeerMessages.cpp what it takes from the
// transport and the notices it delivers.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/dplay8/Objects.h"
#include "compat/dplay8/Wire.h"

namespace plat {
namespace dplay8 {

class PeerObject : public IDirectPlay8Peer, public std::enable_shared_from_this<PeerObject> {
 public:
  ULONG AddRef() override { return ++m_references; }

  ULONG Release() override;

  void* Context() const { return m_context; }

  HRESULT Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD) override;
  HRESULT Host(const DPN_APPLICATION_DESC* description, IDirectPlay8Address** devices,
               DWORD deviceCount, const void*, const void*, void*, DWORD) override;
  HRESULT EnumHosts(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                    IDirectPlay8Address* device, const void*, DWORD, DWORD, DWORD, DWORD, void*,
                    DPNHANDLE* handle, DWORD) override;
  HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override;
  HRESULT Connect(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                  IDirectPlay8Address* device, const void*, const void*, const void*, DWORD, void*,
                  void*, DPNHANDLE* handle, DWORD) override;
  HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD, void*,
                 DPNHANDLE* handle, DWORD) override;
  HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void*, DPNHANDLE* handle, DWORD) override;
  HRESULT GetPeerInfo(DPNID id, DPN_PLAYER_INFO* info, DWORD* size, DWORD) override;
  HRESULT DestroyPeer(DPNID id, const void* data, DWORD dataSize, DWORD) override;
  HRESULT TerminateSession(const void* data, DWORD dataSize, DWORD) override;
  HRESULT Close(DWORD) override;

  // One DoWork: the transport's input, the timers, then the notices.
  void Work();

 private:
  // Input taken from the transport, and notices delivered, per peer and DoWork.
  static constexpr std::size_t kEventBudget = 256;
  static constexpr std::size_t kNoticeBudget = 256;
  // Search queries a host takes per second, and of them from one address; the rest go
  // unanswered. Queries whose senders showed that they receive at their address (a
  // probe with the host's ticket, Wire.h) are taken apart, many more in all: their
  // answers go only where they were asked for, and senders that forge their addresses
  // cannot use them up.
  static constexpr int kQueriesPerSecond = 64;
  static constexpr int kQueriesPerSenderPerSecond = 16;
  static constexpr int kProvenQueriesPerSecond = 1024;
  // Sessions one search reports, and hosts it keeps a ticket of.
  static constexpr std::size_t kMaxFoundSessions = 64;
  // Joiners a host waits for the hello of at once, and the connections it keeps open
  // (players and joins in progress).
  static constexpr std::size_t kMaxJoinsInProgress = 8;
  static constexpr std::size_t kMaxConnections = wire::kMaxSessionPlayers + kMaxJoinsInProgress;
  // On the host: what may wait for one player of one other player's messages (queued to
  // go, or not yet acknowledged). A client whose message would go to a player that has
  // this much of its messages waiting is held: its messages wait, at its connection,
  // until the player has taken some (game messages arrive reliably and in order, so
  // none is dropped and none overtakes another). An honest sender never fills its share
  // for a slow player: the player is let go once a message has waited the peer time-out
  // for it (below), and what waits then is what the player did not take of the time-out's
  // worth of the sender's messages, 8 MB only for a sender of 800 KB a second (a level's
  // worth streamed is 500 KB a second) at the usual time-out of 10 s. A flooder fills it
  // at once and is slowed at its own connection.
  static constexpr std::size_t kRelayShare = 8 << 20;
  // On the host: a player for whom a message has waited the peer time-out (it stays
  // behind what is sent to it, or takes nothing), or for whom more than kMaxBacklog
  // wait at any time, is let go, and told why. A game's largest send, a world of
  // 100,000 objects at once, is some 19 MB with the messages' allowances; a player that
  // is busy takes it in at its endpoint, and one that reads takes it at its own pace.
  static constexpr std::size_t kMaxBacklog = 64 << 20;

  static std::string Describe(const NetAddress& address) {
    return FormatIp(address.ip) + ":" + std::to_string(address.port);
  }

  enum class Role { Idle, Hosting, Joining, Joined };

  struct Player {
    DPNID id;
    wire::Bytes data;
    ConnectionId connection;  // on the host: the client's connection
    bool gone;                // left; kept until its DESTROY_PLAYER has been delivered
  };

  // A connection to the host, on the host.
  struct Client {
    enum Phase { AwaitingHello, AwaitingAnswer, Joined } phase = AwaitingHello;
    Clock::time_point deadline;
    NetAddress address;
    DPNID player = 0;
    wire::Bytes data;
    // Joined: frames taken from the connection while it is held, in order (at most what
    // the transport had taken of it before it was held).
    std::deque<wire::Bytes> held;
  };

  // The queries of one kind a host takes in a second, in all and from one address.
  struct QueryBudget {
    QueryBudget(int perSecond, int perSenderPerSecond)
        : perSecond(perSecond), perSenderPerSecond(perSenderPerSecond) {}
    // False when the query goes past what the budget takes.
    bool Take(const NetAddress& from, Clock::time_point now);

    const int perSecond, perSenderPerSecond;
    int taken = 0;
    // Only addresses whose queries were taken.
    std::map<std::uint32_t, int> takenFrom;
    Clock::time_point window;
  };

  // A host a search has a ticket of (or an answer from): probed with the ticket when it
  // has not answered since the last round of probes.
  struct SearchedHost {
    NetAddress address;
    std::uint32_t ticket = 0;
    bool answered = false;
  };

  struct Notice {
    explicit Notice(DWORD t) : type(t) {}
    DWORD type;
    DPNID player = 0;
    HRESULT result = DPN_OK;
    DPNHANDLE handle = 0;
    ConnectionId connection = 0;
    NetAddress address;
    std::uint64_t nonce = 0;
    wire::Bytes bytes;
    bool hasData = false;
    wire::Answer answer;
    DWORD reason = DPNDESTROYPLAYERREASON_NORMAL;
  };

  // A search's or join's description and addresses: TCP/IP addresses of the layer.
  static HRESULT CheckRequest(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                              IDirectPlay8Address* device, AddressObject** hostAddress);
  DPNID NewPlayerId();
  DPNHANDLE NewHandle();
  bool OpenEndpoint();
  Player* FindPlayer(DPNID id);

  std::size_t PresentPlayers() const {
    return std::size_t(
        std::count_if(m_players.begin(), m_players.end(), [](const Player& p) { return !p.gone; }));
  }

  void Enqueue(Notice notice) { m_notices.push_back(std::move(notice)); }

  void Drop(const std::string& what) { m_dropLog.Report(what); }

  // Sends the frame to every joined client but the one given.
  void SendToClients(const wire::Bytes& frame, ConnectionId except);
  // The same for a frame about the player of the connection `about` (its arrival, its
  // information, its leaving), which keeps its place among that player's messages.
  void AnnounceToClients(const wire::Bytes& frame, ConnectionId except, ConnectionId about);
  void SendProbes();
  void Timers();

  // A stranger that connects and never says hello would hold its connection until the
  // hello's deadline, and enough of them every few seconds would leave no room for a
  // guest: one joiner more than the room for joins in progress drops the one that has
  // waited longest.
  void LimitJoinsInProgress();
  void Take(TransportEvent& event);
  // The end of a client's connection to its host: logged with its cause when it has one
  // (the host let this player go, or it was silent); the result its session ends with.
  HRESULT HostConnectionEnded(const TransportEvent& event);
  // "the peer time-out (N ms)", as the ends' log lines name it.
  std::string PeerTimeOutText() const;
  // What an end for kLeftAGap or kTooCostly says the other side did.
  std::string Misbehaviour(std::uint32_t reason) const;
  // On the host, the end of a joined client's connection: logged with the player, its
  // address and the cause when the client did not leave at its own wish; the reason its
  // DESTROY_PLAYER gives.
  DWORD ClientConnectionEnded(DPNID player, const Client& client, const TransportEvent& event);
  void TakeDatagram(const TransportEvent& event);
  // On a searcher: what it knows of a host that answered or sent a ticket; with `add`,
  // kept from now on if it was not (null when the search keeps as many as it may).
  SearchedHost* Searched(const NetAddress& host, bool add);

  // On the host: a frame from a client's connection. False when it must wait (nothing
  // was done): a game message for a player who has kRelayShare of the client's waiting
  // (unless `force`, for a client that has left).
  bool TakeClientFrame(ConnectionId connection, Client& client, const wire::Bytes& bytes,
                       bool force = false);
  // A joined client's frame: taken, or kept with those after it while the client is held.
  void TakeOrHold(ConnectionId connection, Client& client, wire::Bytes bytes);
  // The held clients' frames that may go now; a client with none left is let be.
  void ReleaseHeld();
  // On the host: lets go the players that do not take what is sent to them.
  void LimitBacklogs();
  // On the host: lets the joined client go, with the reason, when more waits for it than a
  // player may hold or a message has waited the peer time-out for it (the same before an
  // end as at any time); whether it did. The caller forgets the client.
  bool LetGoIfBehind(ConnectionId connection, const Client& client);

  // On the host: a client's game message, to the host, to one other player or to all;
  // false when it must wait (as TakeClientFrame).
  bool Route(DPNID sender, ConnectionId from, const wire::Frame& frame, bool force);
  void Refuse(ConnectionId connection, wire::RefuseReason reason);

  // On the host: a player left; the others hear of it.
  void PlayerLeft(DPNID id, DWORD reason = DPNDESTROYPLAYERREASON_NORMAL);

  // On the host, once the handler has answered a join.
  void Answered(ConnectionId connection, HRESULT answer);

  // On a joiner or client: a frame from the host.
  void TakeHostFrame(const wire::Bytes& bytes);
  void TakeWelcome(const wire::Frame& frame);
  void FinishJoin(HRESULT result);

  // The notices of a session's end: every remote player leaves, then the local one,
  // then the session ends with the data, or without data with the result (the session
  // was lost, or the host let this player go).
  std::vector<Notice> EndOfSession(const std::uint8_t* data, std::size_t size,
                                   HRESULT result = DPNERR_CONNECTIONLOST);
  void EndSessionAsClient(const std::uint8_t* data, std::size_t size,
                          HRESULT result = DPNERR_CONNECTIONLOST);

  // Calls the handler with the notice's record, then acts on its answer.
  void Dispatch(Notice& notice);
  HRESULT Call(DWORD type, void* message);
  void AnswerQuery(const Notice& query);

  std::atomic<ULONG> m_references{1};
  bool m_initialized = false;
  void* m_context = nullptr;
  PFNDPNMESSAGEHANDLER m_handler = nullptr;
  Settings m_settings;
  std::unique_ptr<Transport> m_transport;
  Role m_role = Role::Idle;
  DropLog m_dropLog;

  // The session.
  GUID m_application{};
  GUID m_instance{};
  std::u16string m_sessionName;
  DWORD m_maxPlayers = 0;
  // The most players a session joined by Connect may hold, the joiner included.
  DWORD m_joinLimit = wire::kMaxSessionPlayers;
  wire::Bytes m_localData;
  std::vector<Player> m_players;
  DPNID m_localId = 0;
  DPNID m_hostId = 0;
  DPNID m_nextPlayerId = 2;
  std::map<ConnectionId, Client> m_clients;
  QueryBudget m_queries{kQueriesPerSecond, kQueriesPerSenderPerSecond};
  QueryBudget m_provenQueries{kProvenQueriesPerSecond, kQueriesPerSenderPerSecond};

  // Joining.
  ConnectionId m_hostConnection = 0;
  NetAddress m_hostAddress;
  bool m_welcomeAwaited = false;
  // The local data changed after the hello went (Connect).
  bool m_helloOutdated = false;
  Clock::time_point m_joinDeadline;
  DPNHANDLE m_connectHandle = 0;

  // Searching.
  bool m_searching = false;
  DPNHANDLE m_searchHandle = 0;
  GUID m_searchApplication{};
  std::uint64_t m_nonce = 0;
  // The nonce of the search's knocks, and the hosts their tickets came from.
  std::uint64_t m_knockNonce = 0;
  std::vector<SearchedHost> m_searchedHosts;
  std::vector<NetAddress> m_probeTargets;
  Clock::time_point m_nextProbe;
  std::vector<GUID> m_found;

  DPNHANDLE m_nextHandle = 1;
  std::deque<Notice> m_notices;
};

}  // namespace dplay8
}  // namespace plat
