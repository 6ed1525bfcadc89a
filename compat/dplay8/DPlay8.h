#pragma once
// The peer-to-peer session layer, shaped like the desktop system's peer session
// service: a thread-pool object, a peer object and an address object, created
// through CoCreateInstance and given back with Release; the notices the peer hands
// to its message handler, the result codes and the flags. The names and values the
// engine relies on are declared here in our own words; every other value is the
// layer's own.
//
// How the layer works:
// - Sessions are a star: clients connect to the host, which keeps the player table,
//   gives every player an id (never 0, which means "all players", nor 1), relays
//   what a client sends to other players and stamps the original sender on it.
//   Player, information, kick and terminate notices come only from the host; a
//   receiver takes the sender of a game message from its connection or from the
//   host's stamp, never from the client's bytes. Delivery is reliable and in order
//   per sender, and never loops back to the sender; a player's arrival, information
//   and leaving keep their place among its messages and the host's. There is no host
//   migration and there are no send-completion notices.
// - The host relays at each receiver's pace: what waits for one player goes out a
//   sender's message at a time, so no sender's flood delays the others' messages, and
//   a client that floods a player (its share of what waits for the player is full) is
//   held at its connection (the host takes no more from it until the player has taken
//   some). A player for whom a message has waited the peer time-out, or for whom more
//   waits than a player may hold, is let go, and hears why (DPNERR_BACKLOG). A game that
//   is busy for a while (a level loading) goes on taking in and acknowledging what comes,
//   up to a bound far above a level's data.
// - A connection that hears nothing for the peer time-out is lost. A host that hears
//   nothing from a player lets it go and tells it so (DPNERR_NOTHEARD), again and again
//   for some time-outs, so that a game stopped for a while hears why once it is back; a
//   client that hears nothing from its host ends its session (DPNERR_TIMEDOUT) and tells
//   the host so, if it still listens.
// - Ends (TerminateSession, DestroyPeer, Close): whatever was sent before an end reaches
//   the other side before it, however long that side takes to read it. The end waits for
//   it as any message waits, and gives up only on a player the layer lets go anyway
//   (nothing heard from it, or a message unacknowledged, for the peer time-out), who hears
//   why. The waiting never holds the caller (a closed peer's endpoint goes on alone); when
//   the last pool closes, the game waits a little for it and logs what it leaves
//   undelivered, and to whom.
// - Only the TCP/IP service provider exists; the Modem and IPX providers fail SetSP.
// - Searching: a probe (application GUID, nonce) goes to every port of the game's
//   port range at the broadcast address, or at the host named in the host address;
//   a host answers from its own port while its handler accepts the query. The
//   address of a found host is where the answer came from.
// - Threads: nothing runs on a thread of the layer. Network work and every call of a
//   message handler happen inside IDirectPlay8ThreadPool::DoWork, which never waits,
//   or inside the synchronous calls (Host, SetPeerInfo, TerminateSession) on the
//   caller's thread. A pool's DoWork works for the peers initialised with the same
//   user context as the pool. Handlers may call back into the layer (join from a
//   search answer, close from a notice); a DoWork called from inside a handler
//   returns at once. Each DoWork handles a bounded number of notices per peer.
// - No socket opens before the first Host, EnumHosts or Connect of a peer.
//
// Two backends carry the sessions: ENet over UDP (the default) and an in-process
// switchboard without sockets, on which peers of one process reach each other
// (tests). The controls of the layer itself are in namespace plat::dplay8 at the end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using HRESULT = std::int32_t;

// A globally unique identifier: applications, session instances, classes and
// service providers.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

using DPNID = DWORD;      // a player of a session; 0 addresses all players
using DPNHANDLE = DWORD;  // an asynchronous operation

// The handler every notice goes to: (user context, message id, message record).
using PFNDPNMESSAGEHANDLER = HRESULT (*)(void* userContext, DWORD messageId, void* message);

// --- Results ---
constexpr bool DPN_SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr HRESULT DPN_OK = 0;
constexpr HRESULT DPNSUCCESS_EQUAL = 0x00158005;
constexpr HRESULT DPNSUCCESS_NOTEQUAL = 0x0015800A;
constexpr HRESULT DPNSUCCESS_PENDING = 0x0015800E;
constexpr HRESULT DPNERR_GENERIC = HRESULT(0x80004005u);
constexpr HRESULT DPNERR_INVALIDPARAM = HRESULT(0x80070057u);
constexpr HRESULT DPNERR_CLASSNOTREGISTERED = HRESULT(0x80040154u);
constexpr HRESULT DPNERR_ALREADYCONNECTED = HRESULT(0x80158010u);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = HRESULT(0x80158020u);
constexpr HRESULT DPNERR_BUFFERTOOSMALL = HRESULT(0x80158030u);
constexpr HRESULT DPNERR_CONNECTIONLOST = HRESULT(0x80158040u);
constexpr HRESULT DPNERR_DOESNOTEXIST = HRESULT(0x80158050u);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = HRESULT(0x80158060u);
constexpr HRESULT DPNERR_INVALIDADDRESSFORMAT = HRESULT(0x80158070u);
constexpr HRESULT DPNERR_INVALIDHANDLE = HRESULT(0x80158080u);
constexpr HRESULT DPNERR_INVALIDPLAYER = HRESULT(0x80158090u);
constexpr HRESULT DPNERR_NOCONNECTION = HRESULT(0x801580A0u);
constexpr HRESULT DPNERR_NOTHOST = HRESULT(0x801580B0u);
constexpr HRESULT DPNERR_NOTREADY = HRESULT(0x801580C0u);
constexpr HRESULT DPNERR_SENDTOOLARGE = HRESULT(0x801580D0u);
constexpr HRESULT DPNERR_SESSIONFULL = HRESULT(0x801580E0u);
constexpr HRESULT DPNERR_TIMEDOUT = HRESULT(0x801580F0u);
constexpr HRESULT DPNERR_UNINITIALIZED = HRESULT(0x80158100u);
constexpr HRESULT DPNERR_UNSUPPORTED = HRESULT(0x80158110u);
constexpr HRESULT DPNERR_NOFREEPORT = HRESULT(0x80158120u);
// The host let this player go: it took too little of what was sent to it (the layer's
// own; TERMINATE_SESSION).
constexpr HRESULT DPNERR_BACKLOG = HRESULT(0x80158130u);
// The host let this player go: it heard nothing from it for the peer time-out (the
// layer's own; TERMINATE_SESSION). A client that heard nothing from its host for the
// time-out ends its session with DPNERR_TIMEDOUT.
constexpr HRESULT DPNERR_NOTHEARD = HRESULT(0x80158140u);
// The host let this player go for what it sent, which no game sends (messages kept behind one
// it never sent, or datagrams of more work than a game's), or this game ended its connection
// to the host for what the host sent (DPNERR_HOSTMISBEHAVED) (the layer's own;
// TERMINATE_SESSION).
constexpr HRESULT DPNERR_MISBEHAVED = HRESULT(0x80158150u);
constexpr HRESULT DPNERR_HOSTMISBEHAVED = HRESULT(0x80158160u);

// --- Creation ---
// The classes and interfaces CoCreateInstance makes; every other pair answers
// DPNERR_CLASSNOTREGISTERED.
extern const GUID CLSID_DirectPlay8Peer;
extern const GUID CLSID_DirectPlay8Address;
extern const GUID CLSID_DirectPlay8ThreadPool;
extern const GUID IID_IDirectPlay8Peer;
extern const GUID IID_IDirectPlay8Address;
extern const GUID IID_IDirectPlay8ThreadPool;
// Service providers.
extern const GUID CLSID_DP8SP_TCPIP;
extern const GUID CLSID_DP8SP_MODEM;
extern const GUID CLSID_DP8SP_IPX;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

// Makes an object of the class with one reference for the caller. The outer object
// must be null and the context must include CLSCTX_INPROC_SERVER.
HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD context, const GUID& interfaceId,
                         void** object);

// --- Flags ---
constexpr DWORD DPNSEND_COMPLETEONPROCESS = 0x0004;  // accepted, not needed
constexpr DWORD DPNSEND_GUARANTEED = 0x0008;         // every send is guaranteed here
constexpr DWORD DPNSEND_NOLOOPBACK = 0x0020;         // nothing loops back here
constexpr DWORD DPNSEND_COALESCE = 0x0100;           // accepted, small sends coalesce anyway
constexpr DWORD DPNCANCEL_ENUM = 0x0004;
constexpr DWORD DPNOP_SYNC = 0x80000000;
constexpr DWORD DPNINFO_NAME = 0x0001;
constexpr DWORD DPNINFO_DATA = 0x0002;
constexpr DWORD DPNPLAYER_LOCAL = 0x0002;
constexpr DWORD DPNPLAYER_HOST = 0x0004;

// Address component names and data types.
constexpr const char16_t* DPNA_KEY_HOSTNAME = u"hostname";
constexpr const char16_t* DPNA_KEY_PORT = u"port";
constexpr DWORD DPNA_DATATYPE_STRING = 1;  // UTF-16 units with their terminator
constexpr DWORD DPNA_DATATYPE_DWORD = 2;   // 4 bytes
constexpr DWORD DPNA_DATATYPE_GUID = 3;
constexpr DWORD DPNA_DATATYPE_BINARY = 4;

// --- Records ---
// The dwSize values the records carry: their size in the 32-bit layout that callers
// fill in and check, whatever the size of the structures on this machine.
constexpr DWORD kApplicationDescSize = 72;
constexpr DWORD kPlayerInfoSize = 24;
// The player data every player publishes: exactly this many bytes.
constexpr DWORD kPlayerDataSize = 512;
// The largest game message; a message holds at least one byte.
constexpr DWORD kMaxMessageSize = 32767;
// The most bytes of terminate or destroy data.
constexpr DWORD kMaxTerminateDataSize = 64;
// Session names hold at most this many UTF-16 units (without their terminator).
constexpr DWORD kMaxSessionNameLength = 254;

struct DPN_APPLICATION_DESC {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidInstance;
  GUID guidApplication;
  DWORD dwMaxPlayers;  // 0: no limit
  DWORD dwCurrentPlayers;
  char16_t* pwszSessionName;
};

struct DPN_PLAYER_INFO {
  DWORD dwSize;
  DWORD dwInfoFlags;
  char16_t* pwszName;
  void* pvData;
  DWORD dwDataSize;
  DWORD dwPlayerFlags;
};

struct DPN_BUFFER_DESC {
  DWORD dwBufferSize;
  BYTE* pBufferData;
};

// --- Notices: message ids and records ---
constexpr DWORD DPN_MSGID_ADD_PLAYER_TO_GROUP = 0xFFFF0001;
constexpr DWORD DPN_MSGID_ASYNC_OP_COMPLETE = 0xFFFF0003;
constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0005;
constexpr DWORD DPN_MSGID_CREATE_GROUP = 0xFFFF0006;
constexpr DWORD DPN_MSGID_CREATE_PLAYER = 0xFFFF0007;
constexpr DWORD DPN_MSGID_DESTROY_GROUP = 0xFFFF0008;
constexpr DWORD DPN_MSGID_DESTROY_PLAYER = 0xFFFF0009;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_QUERY = 0xFFFF000A;
constexpr DWORD DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF000B;
constexpr DWORD DPN_MSGID_HOST_MIGRATE = 0xFFFF000D;
constexpr DWORD DPN_MSGID_INDICATE_CONNECT = 0xFFFF000E;
constexpr DWORD DPN_MSGID_PEER_INFO = 0xFFFF0010;
constexpr DWORD DPN_MSGID_RECEIVE = 0xFFFF0011;
constexpr DWORD DPN_MSGID_REMOVE_PLAYER_FROM_GROUP = 0xFFFF0012;
constexpr DWORD DPN_MSGID_SEND_COMPLETE = 0xFFFF0014;
constexpr DWORD DPN_MSGID_TERMINATE_SESSION = 0xFFFF0016;

struct IDirectPlay8Address;

// The join started by Connect ended: DPN_OK (joined), DPNERR_SESSIONFULL,
// DPNERR_HOSTREJECTEDCONNECTION or another failure. For a joiner the order of
// notices is: its own CREATE_PLAYER, one CREATE_PLAYER per player already in the
// session (the host first), then CONNECT_COMPLETE.
struct DPNMSG_CONNECT_COMPLETE {
  DWORD dwSize;
  DPNHANDLE hAsyncOp;
  HRESULT hResultCode;
  DPNID dpnidLocal;
};

// A player entered the session (on the host also its own player, inside Host).
struct DPNMSG_CREATE_PLAYER {
  DWORD dwSize;
  DPNID dpnidPlayer;
};

// A player left. When a session ends for this peer (terminated, kicked, the host
// gone) the order is: every remote player's DESTROY_PLAYER, the local player's,
// then TERMINATE_SESSION. Close gives no notices. The reason is
// DPNDESTROYPLAYERREASON_NORMAL but on the host for a player whose connection ended
// otherwise than at its own wish: the host let it go because it took too little of what
// was sent to it (DPNDESTROYPLAYERREASON_BACKLOG, the layer's own) or because it heard
// nothing from it for the peer time-out (DPNDESTROYPLAYERREASON_NOTHEARD, the layer's
// own), or the player went saying that it heard nothing from the host for the time-out
// (DPNDESTROYPLAYERREASON_CONNECTIONLOST) or that what it sent before it left waited the
// time-out for the host to take it (DPNDESTROYPLAYERREASON_HOSTBEHIND, the layer's own), or
// the host let it go for what it sent, which no game sends (DPNDESTROYPLAYERREASON_MISBEHAVED,
// the layer's own: messages kept waiting behind one it never sent, or datagrams that cost
// more work than a game's, each for the peer time-out).
struct DPNMSG_DESTROY_PLAYER {
  DWORD dwSize;
  DPNID dpnidPlayer;
  DWORD dwReason;
};
constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 0x0001;
constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 0x0002;
constexpr DWORD DPNDESTROYPLAYERREASON_BACKLOG = 0x8001;
constexpr DWORD DPNDESTROYPLAYERREASON_NOTHEARD = 0x8002;
constexpr DWORD DPNDESTROYPLAYERREASON_HOSTBEHIND = 0x8003;
constexpr DWORD DPNDESTROYPLAYERREASON_MISBEHAVED = 0x8004;

// A searcher probed this host: the handler answers 0 to be found, anything else to
// stay silent.
struct DPNMSG_ENUM_HOSTS_QUERY {
  DWORD dwSize;
  IDirectPlay8Address* pAddressSender;
};

// A host answered this peer's search. The address and description live for the
// handler's call; Duplicate the address to keep it.
struct DPNMSG_ENUM_HOSTS_RESPONSE {
  DWORD dwSize;
  IDirectPlay8Address* pAddressSender;
  const DPN_APPLICATION_DESC* pApplicationDescription;
};

// Never raised by this layer: sessions have no host migration.
struct DPNMSG_HOST_MIGRATE {
  DWORD dwSize;
  DPNID dpnidNewHost;
};

// A player asks to join this host's session: the handler answers 0 to admit, anything
// else to refuse. A full session is refused before the handler is asked.
struct DPNMSG_INDICATE_CONNECT {
  DWORD dwSize;
  IDirectPlay8Address* pAddressPlayer;
};

// A player's information changed (the local player's too, inside SetPeerInfo).
struct DPNMSG_PEER_INFO {
  DWORD dwSize;
  DPNID dpnidPeer;
};

// A game message of 1 to kMaxMessageSize bytes; the bytes live for the handler's call.
struct DPNMSG_RECEIVE {
  DWORD dwSize;
  DPNID dpnidSender;
  BYTE* pReceiveData;
  DWORD dwReceiveDataSize;
};

// The session ended for this peer; the data the host gave TerminateSession or
// DestroyPeer (hResultCode DPN_OK), none when the session was lost or the host closed
// (DPNERR_CONNECTIONLOST), nothing came from the host for the peer time-out
// (DPNERR_TIMEDOUT), the host let this player go for what waited for it
// (DPNERR_BACKLOG), for hearing nothing from it (DPNERR_NOTHEARD) or for what it sent
// (DPNERR_MISBEHAVED), or this game ended the connection for what the host sent
// (DPNERR_HOSTMISBEHAVED).
struct DPNMSG_TERMINATE_SESSION {
  DWORD dwSize;
  HRESULT hResultCode;
  void* pvTerminateData;
  DWORD dwTerminateDataSize;
};

struct DPNMSG_ASYNC_OP_COMPLETE {
  DWORD dwSize;
  DPNHANDLE hAsyncOp;
  HRESULT hResultCode;
};

// --- Interfaces ---
// Every object starts with one reference for its maker; Release gives one back.

struct IDirectPlay8Address {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Only CLSID_DP8SP_TCPIP is accepted (DPNERR_UNSUPPORTED for the others).
  virtual HRESULT SetSP(const GUID* provider) = 0;
  virtual HRESULT GetSP(GUID* provider) = 0;
  // Adds or replaces a component: strings are UTF-16 units with their terminator,
  // whose byte count is even; DWORD data is 4 bytes.
  virtual HRESULT AddComponent(const char16_t* name, const void* data, DWORD dataSize,
                               DWORD dataType) = 0;
  // Copies the component's data. A missing buffer or one smaller than the data
  // answers DPNERR_BUFFERTOOSMALL with the size needed; a missing component
  // DPNERR_DOESNOTEXIST.
  virtual HRESULT GetComponentByName(const char16_t* name, void* buffer, DWORD* bufferSize,
                                     DWORD* dataType) = 0;
  virtual HRESULT Duplicate(IDirectPlay8Address** copy) = 0;
  // DPNSUCCESS_EQUAL when both name the same provider, host text (letter case aside)
  // and port; DPNSUCCESS_NOTEQUAL otherwise.
  virtual HRESULT IsEqual(IDirectPlay8Address* other) = 0;

 protected:
  virtual ~IDirectPlay8Address() = default;
};

struct IDirectPlay8ThreadPool {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
  virtual HRESULT Close(DWORD flags) = 0;
  // Only 0 threads exists: all work happens inside DoWork.
  virtual HRESULT SetThreadCount(DWORD processor, DWORD threads, DWORD flags) = 0;
  // Does the network work that has come in, without waiting for more; the time slice
  // is accepted and not used.
  virtual HRESULT DoWork(DWORD allowedTimeSlice, DWORD flags) = 0;

 protected:
  virtual ~IDirectPlay8ThreadPool() = default;
};

struct IDirectPlay8Peer {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
  // Synchronous: binds the first free port of the port range (or the device address's
  // port) and makes the local player, whose CREATE_PLAYER arrives before Host returns.
  virtual HRESULT Host(const DPN_APPLICATION_DESC* description, IDirectPlay8Address** devices,
                       DWORD deviceCount, const void* security, const void* credentials,
                       void* playerContext, DWORD flags) = 0;
  // Searches until cancelled; answers DPNSUCCESS_PENDING and the handle. A new search
  // replaces a running one. Count, retry interval and time-out are accepted; every
  // search runs until it is cancelled or the peer closes.
  virtual HRESULT EnumHosts(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                            IDirectPlay8Address* device, const void* userData, DWORD userDataSize,
                            DWORD count, DWORD retryInterval, DWORD timeOut, void* asyncContext,
                            DPNHANDLE* handle, DWORD flags) = 0;
  // Cancels the search with that handle, or every search for handle 0 with
  // DPNCANCEL_ENUM.
  virtual HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags) = 0;
  // Joins the session at the host address; answers DPNSUCCESS_PENDING, and the
  // outcome arrives as CONNECT_COMPLETE.
  virtual HRESULT Connect(const DPN_APPLICATION_DESC* description, IDirectPlay8Address* host,
                          IDirectPlay8Address* device, const void* security,
                          const void* credentials, const void* userConnectData,
                          DWORD userConnectDataSize, void* playerContext, void* asyncContext,
                          DPNHANDLE* handle, DWORD flags) = 0;
  // Sends to one player or to all others (0), reliably and in order.
  virtual HRESULT SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount,
                         DWORD timeOut, void* asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
  // Publishes the local player's data (exactly kPlayerDataSize bytes); synchronous.
  virtual HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void* asyncContext, DPNHANDLE* handle,
                              DWORD flags) = 0;
  // The player's information: the record, then its data, in the caller's buffer.
  // Without a buffer, or with one too small, DPNERR_BUFFERTOOSMALL and the size.
  virtual HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) = 0;
  // The host removes a player, who receives the data with its session's end.
  virtual HRESULT DestroyPeer(DPNID player, const void* data, DWORD dataSize, DWORD flags) = 0;
  // The host ends the session for everybody, the data going with it; synchronous.
  virtual HRESULT TerminateSession(const void* data, DWORD dataSize, DWORD flags) = 0;
  // Leaves the session and stops every search: a client's leave reaches the host at
  // once; the host's close ends the session of its clients without data. No notices
  // follow; the peer may be initialised again.
  virtual HRESULT Close(DWORD flags) = 0;

 protected:
  virtual ~IDirectPlay8Peer() = default;
};

// --- Controls of the layer ---
namespace plat {
namespace dplay8 {

enum class Backend {
  Enet,       // UDP through ENet
  InProcess,  // a switchboard inside the process; no sockets
};
// The backend of peers that open their network endpoint from now on.
void UseBackend(Backend backend);
Backend GetBackend();

struct Settings {
  // The game's ports: hosts bind the first free one, searches probe them all.
  std::uint16_t firstPort = 28410;
  int portCount = 16;
  // Where broadcast probes go.
  std::string broadcastAddress = "127.255.255.255";
  // A connection that hears nothing for this long is lost (250 ms at the least).
  std::uint32_t peerTimeoutMs = 10000;
  // A joiner that sends no hello within this time is dropped; a joiner that hears no
  // answer within it gives up.
  std::uint32_t joinTimeoutMs = 5000;
  // Between two rounds of probes.
  std::uint32_t probeIntervalMs = 500;
  // A game that has taken nothing of what came for this long (a quarter of the time-out
  // at the most) is away, busy with something else (a level loading): its endpoint then
  // takes in and acknowledges far more of what comes, a level's worth.
  std::uint32_t awayAfterMs = 1000;
};
// The settings start from the environment: VANTRELL_NET_PORT_BASE,
// VANTRELL_NET_PORT_COUNT, VANTRELL_NET_BROADCAST and VANTRELL_NET_TIMEOUT_MS.
// Peers read them when they open their network endpoint. Times are kept within 1,048,575
// ms, and the time-out no shorter than its least.
Settings GetSettings();
void SetSettings(const Settings& settings);

// Where the layer's log lines go (standard error by default; an empty function
// restores it). Lines about dropped input are limited per peer.
void SetLogFunction(std::function<void(const std::string& line)> log);

// The local machine's IPv4 address as dotted text: the first interface that is up
// and not the loopback one, else "127.0.0.1"; empty when the interfaces cannot be
// read. No name is looked up.
std::string LocalIPv4Address();

}  // namespace dplay8
}  // namespace plat
