/*
 * Drives one DirectPlay 8 peer for a test and writes down what the layer tells it. A TestPeer
 * makes a thread pool and a peer that share one handler; the pool is given no threads, so the
 * layer's work gets done while PumpUntil or PumpFor calls DoWork. The handler copies each message
 * into a Notice, appends it to m_notices and then runs the reaction set for its type, if there is
 * one. Tests call Host, Search or Join, pump, and read the notices. BackendScope sets the backend
 * and ports they run on and restores the former ones.
 */
#pragma once
// A peer of the session layer with its own thread pool, recording every notice its
// handler receives; reactions let a test call back into the layer from a handler.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "tests/compat/CountedRef.h"

namespace test {

using testing_compat::CountedRef;

typedef std::vector<std::uint8_t> Bytes;

// The process id in Data3 keeps test processes that run side by side from finding each other's
// sessions, even with equal seeds. Data4 wraps at a byte: seed 10 gives 310 + i, so it starts at
// 54.
inline GUID MakeGuid(std::uint32_t seed) {
  GUID guid{};
  guid.Data1 = seed;
  guid.Data2 = 0x1234;
  guid.Data3 = std::uint16_t(getpid());
  for (int i = 0; i < 8; ++i) guid.Data4[i] = std::uint8_t(seed * 31 + i);
  return guid;
}

// Player data: the text's bytes, zero-filled to the full size.
inline Bytes PlayerData(const std::string& text) {
  Bytes data(kPlayerDataSize, 0);
  // A text longer than the player data is cut to fit, and one that fills it leaves no zero at the
  // end.
  std::memcpy(data.data(), text.data(), std::min<std::size_t>(text.size(), data.size()));
  return data;
}

// Undoes PlayerData: reads up to the first zero, or to the end where the text fills the data and
// no zero follows.
inline std::string TextOf(const Bytes& data) {
  return std::string(reinterpret_cast<const char*>(data.data()),
                     strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
}

// An empty host leaves the host name out of the address altogether, while the port is written even
// when it is 0.
inline CountedRef<IDirectPlay8Address> NewAddress(const std::string& host = "", DWORD port = 0) {
  void* made = nullptr;
  EXPECT_EQ(DPN_OK, CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_ALL,
                                     IID_IDirectPlay8Address, &made));
  CountedRef<IDirectPlay8Address> address(static_cast<IDirectPlay8Address*>(made));
  EXPECT_EQ(DPN_OK, address->SetSP(&CLSID_DP8SP_TCPIP));
  if (!host.empty()) {
    // Widens char by char, which is right for ASCII names and dotted addresses only.
    std::u16string units(host.begin(), host.end());
    EXPECT_EQ(DPN_OK, address->AddComponent(DPNA_KEY_HOSTNAME, units.c_str(),
                                            DWORD((units.size() + 1) * 2), DPNA_DATATYPE_STRING));
  }
  EXPECT_EQ(DPN_OK, address->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD));
  return address;
}

// Holds the caller's name pointer, not a copy, so the name must outlive the use of the
// description.
inline DPN_APPLICATION_DESC Description(const GUID& application, DWORD maxPlayers = 0,
                                        char16_t* name = nullptr) {
  DPN_APPLICATION_DESC description{};
  description.dwSize = kApplicationDescSize;
  description.guidApplication = application;
  description.dwMaxPlayers = maxPlayers;
  description.pwszSessionName = name;
  return description;
}

// One message as plain values, so a test can read it long after the handler has returned. Fields
// that the message's type does not carry keep their defaults.
struct Notice {
  DWORD type = 0;
  DPNID player = 0;
  HRESULT result = 0;  // CONNECT_COMPLETE, TERMINATE_SESSION
  DWORD reason = 0;    // DESTROY_PLAYER
  Bytes bytes;
  bool hasData = false;
  // Search answers.
  std::u16string sessionName;
  DWORD maxPlayers = 0, currentPlayers = 0;
  GUID instance{};
  std::string host;
  DWORD port = 0;
};

class TestPeer {
 public:
  TestPeer() {
    void* made = nullptr;
    EXPECT_EQ(DPN_OK, CoCreateInstance(CLSID_DirectPlay8ThreadPool, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IDirectPlay8ThreadPool, &made));
    m_pool.reset(static_cast<IDirectPlay8ThreadPool*>(made));
    EXPECT_EQ(DPN_OK, m_pool->Initialize(this, &TestPeer::Handler, 0));
    // Minus one stands for all processors, and a count of 0 leaves the pool without threads: work
    // is done inside DoWork, on the thread that calls it. That is why the notices need no lock,
    // and why a test that stops pumping stops its peer.
    EXPECT_EQ(DPN_OK, m_pool->SetThreadCount(DWORD(-1), 0, 0));
    EXPECT_EQ(DPN_OK, CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IDirectPlay8Peer, &made));
    m_peer.reset(static_cast<IDirectPlay8Peer*>(made));
    EXPECT_EQ(DPN_OK, m_peer->Initialize(this, &TestPeer::Handler, 0));
  }
  // The peer is closed and let go before the addresses it found, and the pool last.
  ~TestPeer() {
    // Closing can still bring notices to the handler, so it happens here, while m_notices and
    // m_reactions exist.
    if (m_peer) m_peer->Close(0);
    m_peer.reset();
    // Left to the members' own order of destruction, m_found would go before m_peer.
    m_found.clear();
    if (m_pool) m_pool->Close(0);
  }

  HRESULT SetData(const std::string& text) {
    Bytes data = PlayerData(text);
    DPN_PLAYER_INFO info{};
    info.dwSize = kPlayerInfoSize;
    info.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    info.pvData = data.data();
    info.dwDataSize = DWORD(data.size());
    // DPNOP_SYNC makes the call finish before it returns, so the local data and info last long
    // enough.
    return m_peer->SetPeerInfo(&info, nullptr, nullptr, DPNOP_SYNC);
  }

  HRESULT Host(const GUID& application, DWORD maxPlayers = 0, const char16_t* name = u"Game") {
    // A writable copy, because the description takes a non-const pointer. The name given must not
    // be null.
    std::u16string session(name);
    DPN_APPLICATION_DESC description = Description(application, maxPlayers, &session[0]);
    CountedRef<IDirectPlay8Address> device = NewAddress();
    IDirectPlay8Address* devices[] = {device.get()};
    return m_peer->Host(&description, devices, 1, nullptr, nullptr, nullptr, 0);
  }

  HRESULT Search(const GUID& application, const std::string& host = "", DWORD port = 0) {
    DPN_APPLICATION_DESC description = Description(application);
    CountedRef<IDirectPlay8Address> hostAddress = NewAddress(host, port);
    CountedRef<IDirectPlay8Address> device = NewAddress();
    // Count and time-out are both infinite, so the search goes on until it is cancelled with
    // m_searchHandle or the peer is closed. A second Search overwrites the handle of the first.
    return m_peer->EnumHosts(&description, hostAddress.get(), device.get(), nullptr, 0, 0xFFFFFFFF,
                             0, 0xFFFFFFFF, nullptr, &m_searchHandle, 0);
  }

  // A maximum other than 0 is the largest session the joiner takes.
  HRESULT Join(const GUID& application, IDirectPlay8Address* host, DWORD maxPlayers = 0) {
    DPN_APPLICATION_DESC description = Description(application, maxPlayers);
    CountedRef<IDirectPlay8Address> device = NewAddress();
    DPNHANDLE handle = 0;
    // Runs asynchronously: the return value tells only whether the attempt began, and its outcome
    // comes as a CONNECT_COMPLETE notice. The handle is dropped, so a test cannot cancel the
    // attempt by it.
    return m_peer->Connect(&description, host, device.get(), nullptr, nullptr, nullptr, 0, nullptr,
                           nullptr, &handle, 0);
  }

  HRESULT Send(DPNID target, const Bytes& bytes) {
    DPN_BUFFER_DESC buffer{DWORD(bytes.size()), const_cast<std::uint8_t*>(bytes.data())};
    DPNHANDLE handle = 0;
    // NOLOOPBACK keeps a message sent to all players from coming back to its sender as a RECEIVE
    // notice.
    return m_peer->SendTo(target, &buffer, 1, 0, nullptr, &handle,
                          DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_COALESCE);
  }

  // The player's data as the layer reports it, with its flags.
  bool Info(DPNID player, std::string* text, DWORD* flags) {
    DWORD size = 0;
    // The first call passes no buffer and must fail with BUFFERTOOSMALL, which leaves the needed
    // size in `size`. Another answer, as for a player the layer does not know, ends here with
    // `text` and `flags` untouched.
    if (m_peer->GetPeerInfo(player, nullptr, &size, 0) != DPNERR_BUFFERTOOSMALL) return false;
    std::vector<std::uint8_t> buffer(size, 0);
    DPN_PLAYER_INFO* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    // The layer checks dwSize to know the structure's version, so it is set before the second
    // call.
    info->dwSize = kPlayerInfoSize;
    if (m_peer->GetPeerInfo(player, info, &size, 0) != DPN_OK) return false;
    if (info->dwDataSize != kPlayerDataSize) return false;
    const std::uint8_t* data = static_cast<const std::uint8_t*>(info->pvData);
    *text = TextOf(Bytes(data, data + info->dwDataSize));
    *flags = info->dwPlayerFlags;
    return true;
  }

  // Copies, in order of arrival, so the result stays valid while further notices are recorded.
  std::vector<Notice> Of(DWORD type) const {
    std::vector<Notice> out;
    for (const Notice& notice : m_notices)
      if (notice.type == type) out.push_back(notice);
    return out;
  }
  int Count(DWORD type) const { return int(Of(type).size()); }
  std::vector<DPNID> Players(DWORD type) const {
    std::vector<DPNID> out;
    for (const Notice& notice : Of(type)) out.push_back(notice.player);
    return out;
  }
  // A joiner's id comes from its first successful CONNECT_COMPLETE; failed attempts are passed
  // over.
  DPNID LocalId() const {
    for (const Notice& notice : m_notices)
      if (notice.type == DPN_MSGID_CONNECT_COMPLETE && notice.result == DPN_OK)
        return notice.player;
    // A host gets no CONNECT_COMPLETE. Its first notice is the creation of its own player, so that
    // one gives the id; with neither, the result is 0.
    return m_notices.empty() || m_notices[0].type != DPN_MSGID_CREATE_PLAYER ? 0
                                                                             : m_notices[0].player;
  }

  CountedRef<IDirectPlay8ThreadPool> m_pool;
  CountedRef<IDirectPlay8Peer> m_peer;
  // In order of arrival. LocalId reads a host's id from the first entry, so a test that clears the
  // list loses it.
  std::vector<Notice> m_notices;
  std::vector<CountedRef<IDirectPlay8Address>> m_found;  // duplicated from each search answer
  DPNHANDLE m_searchHandle = 0;
  // Called after a notice is recorded; the result is the handler's answer.
  std::map<DWORD, std::function<HRESULT(TestPeer&, const Notice&)>> m_reactions;

 private:
  // Serves pool and peer alike, with the TestPeer as context. Messages without a case, such as the
  // pool's own, are recorded by type alone.
  static HRESULT Handler(void* context, DWORD type, void* message) {
    TestPeer& self = *static_cast<TestPeer*>(context);
    Notice notice;
    notice.type = type;
    switch (type) {
      case DPN_MSGID_CREATE_PLAYER:
        notice.player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
        break;
      case DPN_MSGID_DESTROY_PLAYER:
        notice.player = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer;
        notice.reason = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dwReason;
        break;
      case DPN_MSGID_PEER_INFO:
        notice.player = static_cast<DPNMSG_PEER_INFO*>(message)->dpnidPeer;
        break;
      case DPN_MSGID_RECEIVE: {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        notice.player = m->dpnidSender;
        // Copied because the layer's buffer is good only until the handler returns.
        notice.bytes.assign(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize);
        break;
      }
      case DPN_MSGID_CONNECT_COMPLETE: {
        auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
        notice.result = m->hResultCode;
        notice.player = m->dpnidLocal;
        break;
      }
      case DPN_MSGID_TERMINATE_SESSION: {
        auto* m = static_cast<DPNMSG_TERMINATE_SESSION*>(message);
        notice.result = m->hResultCode;
        // Kept apart from the bytes, which are empty both for no data and for data of size 0.
        notice.hasData = m->pvTerminateData != nullptr;
        const std::uint8_t* data = static_cast<const std::uint8_t*>(m->pvTerminateData);
        if (data) notice.bytes.assign(data, data + m->dwTerminateDataSize);
        break;
      }
      case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
        const DPN_APPLICATION_DESC* d = m->pApplicationDescription;
        notice.sessionName = d->pwszSessionName;
        notice.maxPlayers = d->dwMaxPlayers;
        notice.currentPlayers = d->dwCurrentPlayers;
        notice.instance = d->guidInstance;
        CountedRef<IDirectPlay8Address> found;
        // The sender's address belongs to the message. The duplicate stays in m_found, so a test
        // can hand it to Join later.
        EXPECT_EQ(DPN_OK, m->pAddressSender->Duplicate(found.out()));
        // Taken before the move empties `found`; the reference in m_found keeps the object alive.
        IDirectPlay8Address* copy = found.get();
        self.m_found.push_back(std::move(found));
        char16_t host[64] = {};
        DWORD size = sizeof host, kind = 0;
        if (copy->GetComponentByName(DPNA_KEY_HOSTNAME, host, &size, &kind) == DPN_OK)
          notice.host = std::string(host, host + std::char_traits<char16_t>::length(host));
        // GetComponentByName writes the size back, so it is set anew for the four bytes of the
        // port.
        size = 4;
        copy->GetComponentByName(DPNA_KEY_PORT, &notice.port, &size, &kind);
        break;
      }
      default:
        break;
    }
    // Recorded before the reaction runs, so a reaction that counts notices finds this one among
    // them.
    self.m_notices.push_back(notice);
    auto reaction = self.m_reactions.find(type);
    // The reaction gets the local notice, not the list's element: if it calls into the layer and
    // more notices come in, the list may move its elements. It must not remove or replace its own
    // entry while it runs.
    if (reaction != self.m_reactions.end()) return reaction->second(self, notice);
    return DPN_OK;
  }
};

// Works every peer until the condition holds or the time is up.
// The wait is generous: it ends as soon as the condition holds, and a loaded machine
// (or the thread sanitizer's build, many times slower) may leave the peers unscheduled
// for a while.
inline bool PumpUntil(const std::vector<TestPeer*>& peers, const std::function<bool()>& done,
                      int milliseconds = 60000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    for (TestPeer* peer : peers) peer->m_pool->DoWork(100, 0);
    // Tested before the clock, so a condition met in the last round still counts, and even a time
    // of 0 gives each peer one round.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Works every peer for a while (to see that nothing more arrives).
inline void PumpFor(const std::vector<TestPeer*>& peers, int milliseconds) {
  PumpUntil(
      peers, [] { return false; }, milliseconds);
}

// Selects a backend and a port range of this process for one test.
class BackendScope {
 public:
  explicit BackendScope(plat::dplay8::Backend backend) {
    // Each scope puts back what it found, so nested scopes must end in the reverse order of their
    // start.
    m_backend = plat::dplay8::GetBackend();
    m_settings = plat::dplay8::GetSettings();
    plat::dplay8::UseBackend(backend);
    // Starts from the present settings, so those not named below carry over.
    plat::dplay8::Settings settings = m_settings;
    // Sixteen ports for each of 1500 slots: process 1501 falls in slot 1 and gets 30016 to 30031,
    // and the last slot ends at 53999, within the 16-bit range. Processes whose ids differ modulo
    // 1500 never share a port.
    settings.firstPort = std::uint16_t(30000 + (getpid() % 1500) * 16);
    settings.portCount = 16;
    // Long enough that a leave noticed within a few seconds was not a time-out.
    settings.peerTimeoutMs = 10000;
    settings.probeIntervalMs = 100;
    plat::dplay8::SetSettings(settings);
  }
  ~BackendScope() {
    plat::dplay8::UseBackend(m_backend);
    plat::dplay8::SetSettings(m_settings);
  }

 private:
  plat::dplay8::Backend m_backend;
  plat::dplay8::Settings m_settings;
};

}  // namespace test
