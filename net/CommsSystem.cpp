// CommsSystem: set-up, sessions, the player table and the outgoing queue. The handlers
// of the layer's notices are in CommsSystemHandlers.cpp.
#include "net/CommsSystem.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "compat/dplay8/DPlay8.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "net/ApplicationGuid.h"
#include "net/MPAddress.h"

namespace {
// Guaranteed delivery without loopback: a message for target 0 does not come back from the layer,
// so local delivery is done by Tick through sendToSelf. DPNSEND_NOCOPY is not set, so DirectPlay
// copies the bytes and the queued message may be freed once SendTo returns.
const std::uint32_t kSendFlags = DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_COALESCE;
// Session names go through a buffer of 255 units, host names through one of 1024.
const int kSessionNameBuffer = 255;
const int kHostNameBuffer = 1024;
// Each half of the published block holds this many units.
const int kBlockUnits = 128;

// The service provider of a connection kind; null for kinds that have none.
const GUID* ProviderOf(ConnectionType::Enum kind) {
  switch (kind) {
    case ConnectionType::Modem:
      return &CLSID_DP8SP_MODEM;
    case ConnectionType::IPX:
      return &CLSID_DP8SP_IPX;
    case ConnectionType::TCPIP:
    case ConnectionType::TCPIPLAN:
      return &CLSID_DP8SP_TCPIP;
    default:
      // CreateGame and FindGames test for this null and fail with -1 instead of passing it to
      // SetSP.
      return nullptr;
  }
}

bool UsesPort(ConnectionType::Enum kind) {
  return kind == ConnectionType::TCPIP || kind == ConnectionType::TCPIPLAN;
}

// The caller owns the returned reference and gives it back with ReleaseAddress; null means that
// the object could not be made.
IDirectPlay8Address* NewAddress(DWORD context) {
  void* made = nullptr;
  if (CoCreateInstance(CLSID_DirectPlay8Address, nullptr, context, IID_IDirectPlay8Address,
                       &made) != DPN_OK)
    return nullptr;
  return static_cast<IDirectPlay8Address*>(made);
}

// Accepts null and nulls the caller's pointer, so the session methods can call it on success and
// failure paths alike.
void ReleaseAddress(IDirectPlay8Address*& address) {
  if (address) address->Release();
  address = nullptr;
}

// Hosting, searching and joining start from this same description, so they agree on the
// application identifier. The fields not set here are zero until the caller fills them.
DPN_APPLICATION_DESC Description() {
  DPN_APPLICATION_DESC description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = kApplicationDescSize;
  description.guidApplication = MakeApplicationGuid();
  return description;
}

void Call(const CommsSystem::ResultCallback& callback, std::int16_t result) {
  if (callback) callback(result);
}
}  // namespace

// Starts in single-player mode with a local record that is not yet in the table, hence a player
// count of 0 beside an id of 1. SetSinglePlayer or StartSession replaces that record. Initialize
// comes last because it tests m_peer and m_threadPool, which must be null by then.
CommsSystem::CommsSystem()
    : m_isHost(false),
      m_peerClosed(true),
      m_closeRequested(false),
      m_singlePlayer(true),
      m_localPlayer(new PlayerInfo()),
      m_hostPlayer(nullptr),
      m_numPlayers(0),
      m_maxPlayers(k_nMaxPlayers),
      m_findStopped(false),
      m_connectHandle(0),
      m_enumHandle(0),
      m_allowNewPlayers(true),
      m_gameStarted(false),
      m_threadPool(nullptr),
      m_peer(nullptr),
      m_connectionType(ConnectionType::None),
      m_myID(1),
      m_messageSender(0),
      m_destroying(false),
      m_ticks(0) {
  std::fill(std::begin(m_players), std::end(m_players), nullptr);
  // The session layer's reports of dropped input go to the debug log.
  plat::dplay8::SetLogFunction([](const std::string& line) { xDebugPrintf("%s\n", line.c_str()); });
  Initialize();
}

// The callbacks are emptied before the peer is closed, because closing can still bring notices and
// these must not reach their former receivers. The player records go after the peer, and the
// thread pool goes last, once no peer depends on it.
CommsSystem::~CommsSystem() {
  m_destroying = true;
  m_findGamesCallback.clear();
  m_foundHosts.clear();
  m_messageHandler.clear();
  m_playerEventHandler.clear();
  m_joinCallback.clear();
  if (m_peer) {
    if (!m_peerClosed) m_peer->Close(0);
    m_peer->Release();
    m_peer = nullptr;
    m_peerClosed = true;
  }
  ClearPlayers();
  m_outgoing.clear();
  if (m_threadPool) {
    m_threadPool->Close(0);
    m_threadPool->Release();
    m_threadPool = nullptr;
  }
}

// Makes the thread pool once and a peer whenever there is none. ActualCloseGame therefore has to
// null m_peer before calling this, or it would return early without a new peer. After a failure
// m_peer stays null, which the session methods test for.
void CommsSystem::Initialize() {
  m_connectionType = ConnectionType::None;
  if (m_peer) {
    xDebugPrintf("CommsSystem::Initialize() - system already initialised\n");
    return;
  }
  void* made = nullptr;
  if (!m_threadPool) {
    if (CoCreateInstance(CLSID_DirectPlay8ThreadPool, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IDirectPlay8ThreadPool, &made) == DPN_OK) {
      m_threadPool = static_cast<IDirectPlay8ThreadPool*>(made);
      // The user context ties the pool to this service's peers: the pool works for
      // the peers initialised with the same context.
      m_threadPool->Initialize(this, &CommsSystem::DirectPlayMessageHandler, 0);
      // DWORD(-1) means all processors. With zero threads the pool does no work by itself; its
      // work is done inside the DoWork call in Tick, on the thread that calls Tick.
      m_threadPool->SetThreadCount(DWORD(-1), 0, 0);
    }
  }
  if (CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Peer,
                       &made) != DPN_OK) {
    xDebugTrace(
        "Initialize() - CoCreateInstance() has failed to create object "
        "CLSID_DirectPlay8Peer\n");
    return;
  }
  m_peer = static_cast<IDirectPlay8Peer*>(made);
  const HRESULT hr = m_peer->Initialize(this, &CommsSystem::DirectPlayMessageHandler, 0);
  if (!DPN_SUCCEEDED(hr)) {
    xDebugTrace("Initialize() - IDirectPlay8Peer::Initialize() has failed (%#x)\n", hr);
    // An uninitialised peer is not kept: a non-null m_peer has to mean one that can be used.
    m_peer->Release();
    m_peer = nullptr;
    return;
  }
  m_peerClosed = false;
  m_findStopped = false;
  xDebugPrintf("CommsSystem Initialized\n");
}

// Works through a chain of steps in which a failed one logs its reason and leaves result at -1;
// only a successful Host sets it to 0. The callback is called before this method returns, on
// refusal, failure and success alike.
void CommsSystem::CreateGame(const ResultCallback& callback, ConnectionType::Enum kind,
                             const cString& sessionName, const cString& playerName,
                             const cString& playerData, int maxPlayers) {
  // A name that would not fit its buffer, or a session nobody could join: refused
  // before anything changes.
  if (sessionName.GetLength() >= kSessionNameBuffer || maxPlayers < 1) {
    xDebugPrintf(
        "CommsSystem::CreateGame() - refused a session name of %d characters or a "
        "maximum of %d players\n",
        sessionName.GetLength(), maxPlayers);
    Call(callback, -1);
    return;
  }
  m_findGamesCallback.clear();
  StartSession(playerName, playerData);
  // Only eight players fit the table.
  m_maxPlayers = std::int16_t(std::min(maxPlayers, k_nMaxPlayers));
  m_connectionType = kind;

  // Without a peer no address is made, so the null device test below also covers a missing m_peer
  // and the later branches can use the peer directly.
  IDirectPlay8Address* device = m_peer ? NewAddress(CLSCTX_INPROC_SERVER) : nullptr;
  const GUID* provider = ProviderOf(kind);
  std::int16_t result = -1;
  if (!device) {
    xDebugTrace(
        "CommsSystem::CreateGame() - CoCreateInstance() has failed to create address "
        "object (%#x)",
        unsigned(DPNERR_GENERIC));
  } else if (!provider) {
    xDebugTrace("CommsSystem::CreateGame() - invalid connection type (%d)\n", int(kind));
  } else if (HRESULT hr = device->SetSP(provider); !DPN_SUCCEEDED(hr)) {
    xDebugTrace("CommsSystem::CreateGame() - IDirectPlay8Address::SetSP() has failed (%#x)\n", hr);
  } else if (DWORD port = 0;
             UsesPort(kind) && !DPN_SUCCEEDED(hr = device->AddComponent(DPNA_KEY_PORT, &port, 4,
                                                                        DPNA_DATATYPE_DWORD))) {
    xDebugTrace(
        "CommsSystem::CreateGame() - IDirectPlay8Address::AddComponent(DPNA_KEY_PORT) "
        "has failed (%#x)\n",
        hr);
  } else if (SetLocalPeerInfo() == 0) {
    // The hr declared in the earlier branch condition is still in scope here, as names declared in
    // an if condition reach through the else branches that follow.
    DPN_APPLICATION_DESC description = Description();
    description.dwFlags = 0;
    description.dwMaxPlayers = DWORD(m_maxPlayers);
    // The buffer starts as zeros and the name is at most 254 units long, as 255 was refused above,
    // so at least one zero unit ends it.
    char16_t name[kSessionNameBuffer] = {};
    std::memcpy(name, sessionName.GetString(), std::size_t(sessionName.GetLength()) * 2);
    description.pwszSessionName = name;
    hr = m_peer->Host(&description, &device, 1, nullptr, nullptr, nullptr, 0);
    if (DPN_SUCCEEDED(hr)) {
      m_isHost = true;
      result = 0;
    } else {
      xDebugTrace("CommsSystem::CreateGame() - IDirectPlay8Peer::Host() has failed (%#x)\n", hr);
    }
  }
  ReleaseAddress(device);
  Call(callback, result);
}

// Starts an endless search and returns at once: 0 means that it is running, not that a game was
// found. Hosts found by an earlier search are dropped first.
std::int16_t CommsSystem::FindGames(ConnectionType::Enum kind, const cString& hostName,
                                    const FindGamesCallback& callback) {
  if (callback.empty()) xAssertFailed("p_fnCallback != NULL", "callback is null");
  m_findGamesCallback = callback;
  m_foundHosts.clear();
  m_singlePlayer = false;
  m_findStopped = false;

  IDirectPlay8Address* host = NewAddress(CLSCTX_ALL);
  IDirectPlay8Address* device = NewAddress(CLSCTX_ALL);
  const GUID* provider = ProviderOf(kind);
  std::int16_t result = -1;
  if (host && device && provider && m_peer) {
    HRESULT hr = host->SetSP(provider);
    if (DPN_SUCCEEDED(hr) && !hostName.IsEmpty()) {
      if (hostName.GetLength() >= kHostNameBuffer) {
        hr = DPNERR_INVALIDPARAM;
      } else {
        // The size is in bytes and includes the terminating zero: a host name of 4 characters
        // passes (4 + 1) * 2 = 10.
        hr = host->AddComponent(DPNA_KEY_HOSTNAME, hostName.GetString(),
                                DWORD(hostName.GetLength() + 1) * 2, DPNA_DATATYPE_STRING);
      }
    }
    if (DPN_SUCCEEDED(hr) && UsesPort(kind)) {
      const DWORD port = 0;
      host->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
    }
    if (DPN_SUCCEEDED(hr)) hr = device->SetSP(provider);
    if (DPN_SUCCEEDED(hr)) {
      DPN_APPLICATION_DESC description = Description();
      DPNHANDLE handle = 0;
      // The enumeration count and the timeout are both infinite, so the search runs until it is
      // cancelled through the handle kept in m_enumHandle, by StopFindingGames or by
      // JoinGameActual.
      hr = m_peer->EnumHosts(&description, host, device, nullptr, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF,
                             nullptr, &handle, 0);
      if (DPN_SUCCEEDED(hr)) {
        m_enumHandle = handle;
        result = 0;
      }
    }
  }
  ReleaseAddress(host);
  ReleaseAddress(device);
  return result;
}

// Can be called with no search running: a handle of 0 skips the cancelling, and the flag and
// callback are still set.
void CommsSystem::StopFindingGames() {
  if (m_enumHandle != 0 && m_peer) m_peer->CancelAsyncOperation(m_enumHandle, DPNCANCEL_ENUM);
  m_enumHandle = 0;
  m_findStopped = true;
  m_findGamesCallback.clear();
}

void CommsSystem::JoinGameActual(const ResultCallback& callback, boost::weak_ptr<MPAddress> host,
                                 const cString& playerName, const cString& playerData) {
  // The lock keeps the host's address alive until this method returns, even if the list that held
  // it is emptied meanwhile.
  const boost::shared_ptr<MPAddress> address = host.lock();
  if (!address) {
    xDebugTrace("failed to lock host MPAddress\n");
    Call(callback, -1);
    return;
  }
  m_isHost = false;
  StartSession(playerName, playerData);

  DPN_APPLICATION_DESC description = Description();
  // A session of more players than the game keeps is not joined.
  description.dwMaxPlayers = DWORD(k_nMaxPlayers);
  // As in CreateGame, a missing peer shows up as a null device.
  IDirectPlay8Address* device = m_peer ? NewAddress(CLSCTX_INPROC_SERVER) : nullptr;
  GUID provider{};
  HRESULT hr = DPNERR_GENERIC;
  if (!device) {
    xDebugTrace(
        "CommsSystem::JoinGame() - CoCreateInstance() has failed to create address "
        "object (%#x)\n",
        unsigned(hr));
  } else if (!address->GetAddress() ||
             !DPN_SUCCEEDED(hr = address->GetAddress()->GetSP(&provider))) {
    xDebugTrace("CommsSystem::JoinGame() - IDirectPlay8Address::GetSP() has failed (%#x)\n", hr);
  } else if (!DPN_SUCCEEDED(hr = device->SetSP(&provider))) {
    // The device takes its service provider from the host's address, so both ends of the
    // connection use the same one and no connection kind has to be passed in.
    xDebugTrace("CommsSystem::JoinGame() - IDirectPlay8Address::SetSP() has failed (%#x)\n", hr);
  } else if (SetLocalPeerInfo() == 0) {
    // Stored before Connect so that it is in place when the connection completes. Connect only
    // starts the attempt: on success the callback is not called here, while on failure the stored
    // copy is cleared and the caller gets -1 directly.
    m_joinCallback = callback;
    DPNHANDLE handle = 0;
    hr = m_peer->Connect(&description, address->GetAddress(), device, nullptr, nullptr, nullptr, 0,
                         nullptr, nullptr, &handle, 0);
    if (DPN_SUCCEEDED(hr)) {
      m_connectHandle = handle;
    } else {
      xDebugTrace("CommsSystem::JoinGame() - IDirectPlay8Address::Connect() has failed (%#x)\n",
                  hr);
      m_joinCallback.clear();
    }
    // The search ends once a connection has been tried, whether or not Connect accepted it.
    if (m_enumHandle != 0) {
      m_peer->CancelAsyncOperation(m_enumHandle, DPNCANCEL_ENUM);
      m_enumHandle = 0;
    }
    ReleaseAddress(device);
    if (!DPN_SUCCEEDED(hr)) Call(callback, -1);
    // Leaves here because the common ending below reports failure, which would be wrong for an
    // attempt that has started.
    return;
  }
  ReleaseAddress(device);
  Call(callback, -1);
}

// Replaces all player records with one new local record that is not in the table yet, so the count
// is 0. Leaving single-player mode must come before SetLocalPeerInfo, which otherwise returns 0
// without publishing anything.
void CommsSystem::StartSession(const cString& playerName, const cString& playerData) {
  m_singlePlayer = false;
  ClearPlayers();
  ForgetSendFailures();
  m_localPlayer = new PlayerInfo();
  m_localPlayer->name = playerName;
  m_localPlayer->data = playerData;
  // The id comes with the local player's creation notice.
  m_myID = 0;
  m_numPlayers = 0;
}

// Publishes name and data as one block: the name from byte 0, the data from byte 256, up to 128
// units each. A text of 200 units is cut to 128, and one that fills its half has no terminating
// zero. In single-player mode there is nobody to tell, so it succeeds at once.
std::int16_t CommsSystem::SetLocalPeerInfo() {
  if (m_singlePlayer) return 0;
  if (!m_peer) return -1;
  const PlayerInfo* local = LocalRecord();
  std::uint8_t block[kPlayerDataSize] = {};
  const cString* texts[2] = {&local->name, &local->data};
  for (int half = 0; half < 2; ++half) {
    const int units = std::min(texts[half]->GetLength(), kBlockUnits);
    const char16_t* text = texts[half]->GetString();
    for (int i = 0; i < units; ++i) {
      // Low byte first, whatever the machine's byte order: unit 0x0041 at index 3 of the data goes
      // to bytes 262 (0x41) and 263 (0x00).
      block[half * 256 + i * 2] = std::uint8_t(text[i]);
      block[half * 256 + i * 2 + 1] = std::uint8_t(text[i] >> 8);
    }
  }
  DPN_PLAYER_INFO info;
  std::memset(&info, 0, sizeof info);
  info.dwSize = kPlayerInfoSize;
  info.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
  info.pwszName = nullptr;
  info.pvData = block;
  info.dwDataSize = kPlayerDataSize;
  info.dwPlayerFlags = 0;
  // The call is synchronous, so the block on the stack is no longer needed when this returns.
  return DPN_SUCCEEDED(m_peer->SetPeerInfo(&info, nullptr, nullptr, DPNOP_SYNC)) ? 0 : -1;
}

// Only notes the wish. The peer stays until a Tick that allows closing, so this can be called from
// a message handler without the peer vanishing beneath the running call.
std::int16_t CommsSystem::CloseGame() {
  m_closeRequested = true;
  m_gameStarted = false;
  return 0;
}

// Sends what is queued while the session still exists, then swaps the closed peer for a new one.
// The thread pool is kept, as Initialize makes one only when there is none.
void CommsSystem::ActualCloseGame() {
  if (!m_peerClosed && m_peer) {
    SendQueuedNow();
    const HRESULT hr = m_peer->Close(0);
    if (!DPN_SUCCEEDED(hr))
      xDebugTrace("CommsSystem::CloseGame() - IDirectPlay8Address::Close() has failed (%#x)\n", hr);
  }
  m_peerClosed = true;
  m_connectionType = ConnectionType::None;
  if (m_peer) m_peer->Release();
  m_peer = nullptr;
  m_isHost = false;
  // The handles belonged to the peer just closed.
  m_enumHandle = 0;
  m_connectHandle = 0;
  // Messages still queued keep their local delivery; what a closed peer had not sent
  // would go to a peer without a session.
  for (const boost::shared_ptr<MessageToSelf>& message : m_outgoing) message->sendToNetwork = false;
  ForgetSendFailures();
  Initialize();
}

// For the host alone; in single-player mode there is no session to end and it returns 0. Queued
// messages are handed over first so that they precede the end. The peer itself is closed by a
// later Tick, through m_closeRequested.
std::int16_t CommsSystem::TerminateGame() {
  if (m_singlePlayer) return 0;
  if (!m_isHost || !m_peer) return -1;
  SendQueuedNow();
  const std::uint32_t code = HostTerminatedSession;
  const HRESULT hr = m_peer->TerminateSession(&code, 4, 0);
  if (!DPN_SUCCEEDED(hr)) {
    xDebugPrintf("CommsSystem::TerminateGame() - the session could not be ended (%#x)\n",
                 unsigned(hr));
    return -1;
  }
  if (m_step) m_step();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  m_gameStarted = false;
  m_closeRequested = true;
  return 0;
}

// Returns 0 when the player was removed, -2 when this peer is not the host and -1 for other
// failures. The host sends its queue first, so messages queued before the kick still go out ahead
// of it.
std::int16_t CommsSystem::KickPlayer(PlayerID player) {
  if (!m_peer) return -1;
  if (m_isHost) SendQueuedNow();
  const std::uint32_t code = Kicked;
  const HRESULT hr = m_peer->DestroyPeer(player, &code, 4, 0);
  if (DPN_SUCCEEDED(hr)) return 0;
  return hr == DPNERR_NOTHOST ? -2 : -1;
}

// One record serves as slot 0, local player and host. ClearPlayers relies on comparing these
// pointers to delete it just once.
std::int16_t CommsSystem::SetSinglePlayer() {
  m_connectionType = ConnectionType::None;
  ClearPlayers();
  ForgetSendFailures();
  m_isHost = true;
  m_localPlayer = new PlayerInfo();
  m_localPlayer->id = 1;
  m_players[0] = m_localPlayer;
  m_hostPlayer = m_localPlayer;
  m_myID = 1;
  m_numPlayers = 1;
  m_singlePlayer = true;
  return 0;
}

std::int16_t CommsSystem::StartGame() {
  m_gameStarted = true;
  return 0;
}

std::int16_t CommsSystem::EndGame() {
  m_gameStarted = false;
  return 0;
}

std::int16_t CommsSystem::SetPlayerName(const cString& name) {
  LocalRecord()->name = name;
  return SetLocalPeerInfo();
}

std::int16_t CommsSystem::SetPlayerData(const cString& data) {
  LocalRecord()->data = data;
  return SetLocalPeerInfo();
}

// An empty handler is ignored and the present one stays, unlike SetPlayerEventHandler, where an
// empty one switches the events off.
void CommsSystem::SetMessageHandler(const MessageHandler& handler) {
  if (handler) m_messageHandler = handler;
}

void CommsSystem::SetPlayerEventHandler(const PlayerEventHandler& handler) {
  m_playerEventHandler = handler;
}

// While no host is known, the own id stands in for it.
CommsSystem::PlayerID CommsSystem::GetHostID() const {
  return m_hostPlayer ? m_hostPlayer->id : m_myID;
}

cString CommsSystem::GetPlayerName(PlayerID player) const {
  const PlayerInfo* info = FindPlayer(player);
  return info ? info->name : cString();
}

const CommsSystem::PlayerInfo* CommsSystem::GetPlayer(int index) const {
  ASSERT(index >= 0, "");
  ASSERT(index <= k_nMaxPlayers, "");
  if (index < 0 || index >= k_nMaxPlayers) return nullptr;
  return m_players[index];
}

int CommsSystem::GetLocalPlayerIndex() const {
  if (!m_localPlayer) return -1;
  for (int i = 0; i < k_nMaxPlayers; ++i)
    if (m_players[i] == m_localPlayer) return i;
  return -1;
}

bool CommsSystem::CanAcceptNewPlayers() const {
  return m_numPlayers < m_maxPlayers && m_allowNewPlayers;
}

// Makes a record when RemovePlayer or ClearPlayers has deleted the local one, so the setters
// always have something to write to. The new record is not entered in the table.
CommsSystem::PlayerInfo* CommsSystem::LocalRecord() {
  if (!m_localPlayer) {
    m_localPlayer = new PlayerInfo();
    m_localPlayer->id = m_myID;
  }
  return m_localPlayer;
}

// Puts the record in the first empty slot, after which the table owns it: RemovePlayer and
// ClearPlayers delete it.
void CommsSystem::AddPlayer(PlayerInfo* info) {
  ASSERT(m_numPlayers < k_nMaxPlayers, "");
  ASSERT(info != NULL, "");
  if (!info) return;
  for (PlayerInfo*& slot : m_players) {
    if (!slot) {
      slot = info;
      ++m_numPlayers;
      return;
    }
  }
}

CommsSystem::PlayerInfo* CommsSystem::FindPlayer(PlayerID player) const {
  const int index = FindPlayerIndex(player);
  return index < 0 ? nullptr : m_players[index];
}

int CommsSystem::FindPlayerIndex(PlayerID player) const {
  for (int i = 0; i < k_nMaxPlayers; ++i)
    if (m_players[i] && m_players[i]->id == player) return i;
  return -1;
}

// Later slots do not move up, so an index stays valid for the other players. With slots 0 to 2
// filled, removing 1 leaves a gap there that the next AddPlayer fills; loops over the table must
// expect null slots.
void CommsSystem::RemovePlayer(int index) {
  if (index < 0 || index >= k_nMaxPlayers || !m_players[index]) return;
  PlayerInfo* info = m_players[index];
  if (info == m_localPlayer) m_localPlayer = nullptr;
  if (info == m_hostPlayer) m_hostPlayer = nullptr;
  delete info;
  m_players[index] = nullptr;
  --m_numPlayers;
}

// Deletes the table's records and also a local or host record outside it, such as the one
// StartSession makes. Pointers to a record are nulled before it is deleted, so none is freed
// twice. The player count is not touched; StartSession and SetSinglePlayer set it afterwards.
void CommsSystem::ClearPlayers() {
  for (PlayerInfo*& slot : m_players) {
    if (!slot) continue;
    if (slot == m_localPlayer) m_localPlayer = nullptr;
    if (slot == m_hostPlayer) m_hostPlayer = nullptr;
    delete slot;
    slot = nullptr;
  }
  if (m_localPlayer) {
    if (m_hostPlayer == m_localPlayer) m_hostPlayer = nullptr;
    delete m_localPlayer;
    m_localPlayer = nullptr;
  }
  delete m_hostPlayer;
  m_hostPlayer = nullptr;
}

// True means queued, not sent: the network call comes with a later Tick or SendQueuedNow, and its
// failure is only logged.
bool CommsSystem::Send(const void* data, int length, PlayerID target, bool sendToSelf,
                       bool completeOnProcess) {
  if (!data) {
    xAssertFailed("p_pData != NULL", "");
    return false;
  }
  if (length < 0 || length > kMaxMessageBytes) {
    xAssertFailedF("length >= 0 && length <= kMaxMessageBytes",
                   "Network message of %d bytes; not sent", length);
    return false;
  }
  const std::uint32_t flags =
      completeOnProcess ? kSendFlags | DPNSEND_COMPLETEONPROCESS : kSendFlags;
  // The target is kept: 0 is every other player, any other id that player alone.
  QueueMessage(data, std::int16_t(length), target, flags, sendToSelf);
  return true;
}

void CommsSystem::QueueMessage(const void* data, std::int16_t length, PlayerID target,
                               std::uint32_t sendFlags, bool sendToSelf) {
  if (!data) {
    xAssertFailed("data != NULL", "");
    return;
  }
  boost::shared_ptr<MessageToSelf> message(new MessageToSelf());
  message->length = length;
  message->target = target;
  message->sendFlags = sendFlags;
  // In a network game everything not for this peer itself goes out; in single-player
  // only sends to everybody try the network (and fail without a session).
  message->sendToNetwork = m_singlePlayer ? target == 0 : (target == 0 || target != m_myID);
  message->sendToSelf = sendToSelf;
  // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  message->bytes.assign(bytes, bytes + std::max<int>(length, 0));
  // A message takes the due time of the one before it, so it cannot overtake: at time 450, behind
  // a message due at 500, it is also due at 500. Into an empty queue it goes as due now.
  message->dueTime = m_outgoing.empty() ? xGetGameClock().GetTime() : m_outgoing.back()->dueTime;
  m_outgoing.push_back(message);
}

// Does a pending close, or else delivers the due messages and lets DirectPlay work. With
// allowClose false a close request stays pending for a later call.
void CommsSystem::Tick(bool allowClose) {
  ++m_ticks;
  if (allowClose && m_closeRequested) {
    xDebugTrace("CommsSystem::Tick() - close game detected (1)\n");
    m_closeRequested = false;
    ActualCloseGame();
    return;
  }
  if (!m_peer) {
    xDebugTrace("CommsSystem::Tick() - bail ... no dp pointer\n");
    return;
  }
  if (!m_threadPool) {
    xDebugTrace("CommsSystem::Tick() - bail ... no thread pool pointer\n");
    return;
  }
  // The messages queued now; what handlers queue meanwhile waits for the next tick.
  for (std::size_t left = m_outgoing.size(); left > 0 && !m_outgoing.empty(); --left) {
    const boost::shared_ptr<MessageToSelf> message = m_outgoing.front();
    // Stops at the first message not yet due, which keeps the sending order.
    if (message->dueTime > xGetGameClock().GetTime()) break;
    // Removed before the handler runs, since the handler may queue more; the shared pointer keeps
    // this message alive until the end of the pass.
    m_outgoing.pop_front();
    SendOnNetwork(*message);
    if (m_messageHandler && message->sendToSelf) {
      // A copy, so a handler that installs another one does not destroy itself while running.
      // m_messageSender holds the own id for the length of the call; exceptions are caught here,
      // so it is reset to 0 after a failure too and the remaining messages still go out.
      const MessageHandler handler = m_messageHandler;
      m_messageSender = m_myID;
      try {
        handler(message->bytes.data(), std::int16_t(message->length));
      } catch (const std::exception& failure) {
        xDebugPrintf("CommsSystem: message handler failed: %s\n", failure.what());
      } catch (...) {
        xDebugPrintf("CommsSystem: message handler failed\n");
      }
      m_messageSender = 0;
      message->sendToSelf = false;
    }
  }
  if (m_threadPool) m_threadPool->DoWork(100, 0);
  // Checked again because a message handler, or work done in DoWork, may have asked for the close
  // during this tick.
  if (allowClose && m_closeRequested) {
    xDebugTrace("CommsSystem::Tick() - close game detected (2)\n");
    m_closeRequested = false;
    ActualCloseGame();
  }
}

// Tries a message on the network once. The flag is cleared even after a failure, so there is no
// second try, and a message already sent by SendQueuedNow is not sent again when Tick reaches it.
void CommsSystem::SendOnNetwork(MessageToSelf& message) {
  if (!message.sendToNetwork || !m_peer) return;
  xDebugTrace("   CommsSystem::Tick() - about to send data (size=%ld)\n", long(message.length));
  DPN_BUFFER_DESC buffer;
  buffer.dwBufferSize = DWORD(message.bytes.size());
  buffer.pBufferData = message.bytes.data();
  DPNHANDLE handle = 0;
  const HRESULT hr =
      m_peer->SendTo(message.target, &buffer, 1, 0, nullptr, &handle, message.sendFlags);
  xDebugTrace("   CommsSystem::Tick() - sent data (hr=0x%lx)\n", long(hr));
  // insert reports true only for a target not yet in the set, so repeated failures towards the
  // same player are logged once.
  if (!DPN_SUCCEEDED(hr) && m_sendFailures.insert(message.target).second)
    xDebugPrintf("CommsSystem: a game message for player %u could not be sent (%#x)\n",
                 unsigned(message.target), unsigned(hr));
  message.sendToNetwork = false;
}

void CommsSystem::SendQueuedNow() {
  // The layer keeps the order of what it was handed before an end and delivers it before
  // the end. The queue as it is now: sending calls no handler, and the count is what was
  // queued, whatever the due times.
  const std::vector<boost::shared_ptr<MessageToSelf>> queued(m_outgoing.begin(), m_outgoing.end());
  // The messages stay in m_outgoing, because Tick still has to deliver those with sendToSelf to
  // the local handler.
  for (const boost::shared_ptr<MessageToSelf>& message : queued) SendOnNetwork(*message);
}
