// Creation of the layer's objects, the thread pool, the layer's settings and what the
// objects share.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Objects.h"

// The identities are the layer's own.
const GUID CLSID_DirectPlay8Peer = {0x6d8e1a01, 0x4f2c, 0x4b7e, {0x9a, 1, 0, 0, 0, 0, 0, 1}};
const GUID CLSID_DirectPlay8Address = {0x6d8e1a01, 0x4f2c, 0x4b7e, {0x9a, 1, 0, 0, 0, 0, 0, 2}};
const GUID CLSID_DirectPlay8ThreadPool = {0x6d8e1a01, 0x4f2c, 0x4b7e, {0x9a, 1, 0, 0, 0, 0, 0, 3}};
const GUID IID_IDirectPlay8Peer = {0x6d8e1a02, 0x4f2c, 0x4b7e, {0x9a, 2, 0, 0, 0, 0, 0, 1}};
const GUID IID_IDirectPlay8Address = {0x6d8e1a02, 0x4f2c, 0x4b7e, {0x9a, 2, 0, 0, 0, 0, 0, 2}};
const GUID IID_IDirectPlay8ThreadPool = {0x6d8e1a02, 0x4f2c, 0x4b7e, {0x9a, 2, 0, 0, 0, 0, 0, 3}};
const GUID CLSID_DP8SP_TCPIP = {0x6d8e1a03, 0x4f2c, 0x4b7e, {0x9a, 3, 0, 0, 0, 0, 0, 1}};
const GUID CLSID_DP8SP_MODEM = {0x6d8e1a03, 0x4f2c, 0x4b7e, {0x9a, 3, 0, 0, 0, 0, 0, 2}};
const GUID CLSID_DP8SP_IPX = {0x6d8e1a03, 0x4f2c, 0x4b7e, {0x9a, 3, 0, 0, 0, 0, 0, 3}};

// Compares field by field, and only Data4 as raw bytes, as it is a plain array of 8.
bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, 8) == 0;
}

namespace plat {
namespace dplay8 {
namespace {

// Everything the layer shares lives here, made on first use and never destroyed, so
// that no static destruction order can pull it away from an object still alive.
struct Shared {
  // Guards every other field. It is not recursive, so code holding it must not call Log,
  // RandomGuid or another function that takes it; log functions and transports are called after it
  // is let go.
  std::mutex lock;
  Backend backend = Backend::Enet;
  Settings settings;
  std::function<void(const std::string&)> log;
  std::vector<std::shared_ptr<PeerObject>> peers;
  // Endpoints of closed peers that still have something to deliver; the list owns them until
  // Linger says they are done.
  std::vector<std::unique_ptr<Transport>> retired;
  int pools = 0;
  // Each draw changes the generator's state, so drawing needs the lock too.
  std::mt19937_64 random{std::random_device{}()};
};

// Falls back when the variable is unset, empty, not wholly a decimal number, or outside 1 to
// 1,048,575. So "500ms" and "0" both give the fallback.
int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (!value || !*value) return fallback;
  char* end = nullptr;
  const long number = std::strtol(value, &end, 10);
  return (*end == 0 && number > 0 && number < 65536 * 16) ? int(number) : fallback;
}

// A time-out shorter than a few frames and keep-alives drops peers that are there; the
// times a peer adds up stay far from the limits of their type.
const std::uint32_t kShortestPeerTimeoutMs = 250;
const std::uint32_t kLongestTimeMs = 65536 * 16 - 1;

// A peer time-out of 100 becomes 250 and one of 2,000,000 becomes 1,048,575. The other times have
// only the upper limit, so 0 passes through for them.
Settings Bounded(Settings settings) {
  settings.peerTimeoutMs =
      std::min(std::max(settings.peerTimeoutMs, kShortestPeerTimeoutMs), kLongestTimeMs);
  settings.joinTimeoutMs = std::min(settings.joinTimeoutMs, kLongestTimeMs);
  settings.probeIntervalMs = std::min(settings.probeIntervalMs, kLongestTimeMs);
  settings.awayAfterMs = std::min(settings.awayAfterMs, kLongestTimeMs);
  return settings;
}

// The initialiser runs once, even when threads race to the first call, so the environment is read
// only then and later changes to it have no effect.
Shared& TheShared() {
  static Shared* shared = [] {
    Shared* made = new Shared();
    Settings& s = made->settings;
    s.firstPort = std::uint16_t(EnvironmentNumber("VANTRELL_NET_PORT_BASE", s.firstPort));
    // Caps the range at 256 ports, whatever the environment asks for.
    s.portCount = std::min(EnvironmentNumber("VANTRELL_NET_PORT_COUNT", s.portCount), 256);
    if (const char* broadcast = std::getenv("VANTRELL_NET_BROADCAST"))
      if (*broadcast) s.broadcastAddress = broadcast;
    s.peerTimeoutMs = std::uint32_t(EnvironmentNumber("VANTRELL_NET_TIMEOUT_MS", 10000));
    // The environment's time-out passes through the same limits as SetSettings, so both ways in
    // keep the same rules.
    s = Bounded(s);
    return made;
  }();
  return *shared;
}

// Spent at most waiting for retired endpoints when the last pool closes.
const std::chrono::milliseconds kFinishLimit(250);

// Above 0 while this thread is inside a DoWork. Being per thread and not per pool, it also stops a
// handler from entering another pool's DoWork.
thread_local int t_workDepth = 0;

class ThreadPoolObject : public IDirectPlay8ThreadPool {
 public:
  ULONG AddRef() override { return ++m_references; }
  ULONG Release() override {
    const ULONG left = --m_references;
    if (left == 0) {
      // A pool released without Close must still be counted out, or the count would never reach 0
      // and the last endpoints would not be waited for.
      if (m_initialized) Close(0);
      delete this;
    }
    return left;
  }
  HRESULT Initialize(void* userContext, PFNDPNMESSAGEHANDLER handler, DWORD) override {
    if (m_initialized) return DPNERR_ALREADYINITIALIZED;
    if (!handler) return DPNERR_INVALIDPARAM;
    m_context = userContext;
    m_initialized = true;
    CountPool(+1);
    return DPN_OK;
  }
  HRESULT Close(DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    // Cleared first, so a second Close answers DPNERR_UNINITIALIZED and the pool is counted out
    // once. Closing the last pool can hold the caller for about kFinishLimit.
    m_initialized = false;
    CountPool(-1);
    return DPN_OK;
  }
  HRESULT SetThreadCount(DWORD, DWORD threads, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    return threads == 0 ? DPN_OK : DPNERR_UNSUPPORTED;
  }
  HRESULT DoWork(DWORD, DWORD) override {
    if (!m_initialized) return DPNERR_UNINITIALIZED;
    // From inside a handler: the work in progress goes on when the handler returns.
    if (t_workDepth > 0) return DPN_OK;
    ++t_workDepth;
    // Retired endpoints belong to no peer any more, so whichever pool works next moves them along,
    // whatever its context.
    ServiceRetiredEndpoints();
    // Only peers that share this pool's user context are worked for.
    for (const std::shared_ptr<PeerObject>& peer : PeersOf(m_context)) WorkOn(*peer);
    --t_workDepth;
    return DPN_OK;
  }

 private:
  std::atomic<ULONG> m_references{1};
  bool m_initialized = false;
  void* m_context = nullptr;
};

}  // namespace

std::string CountMessages(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " message" : " messages");
}

bool operator==(const NetAddress& a, const NetAddress& b) {
  return a.ip == b.ip && a.port == b.port;
}

std::string FormatIp(std::uint32_t ip) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(ip >> 24), unsigned((ip >> 16) & 255),
                unsigned((ip >> 8) & 255), unsigned(ip & 255));
  return text;
}

// Accepts only strict dotted IPv4 and looks up no name; on failure *ip is left as it was. The
// result is in host order, as FormatIp expects.
bool ParseIp(const std::string& text, std::uint32_t* ip) {
  in_addr address;
  if (text.empty() || inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  *ip = ntohl(address.s_addr);
  return true;
}

// Dotted text is answered without a lookup. A name goes to getaddrinfo, which can block the caller
// while the resolver works.
bool ResolveHost(const std::string& text, std::uint32_t* ip) {
  if (ParseIp(text, ip)) return true;
  if (text.empty()) return false;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  // Asking for IPv4 only is what makes the cast to sockaddr_in below right; the first result is
  // taken.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  *ip = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  return true;
}

std::unique_ptr<Transport> MakeTransport(Backend backend, const Settings& settings) {
  return backend == Backend::InProcess ? MakeInProcessTransport() : MakeEnetTransport(settings);
}

void RegisterPeer(const std::shared_ptr<PeerObject>& peer) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.peers.push_back(peer);
}

void UnregisterPeer(PeerObject* peer) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.peers.erase(
      std::remove_if(shared.peers.begin(), shared.peers.end(),
                     [peer](const std::shared_ptr<PeerObject>& p) { return p.get() == peer; }),
      shared.peers.end());
}

// Takes ownership of a closing peer's endpoint, so that the peer need not wait for its last data.
// Null is accepted and ignored.
void RetireEndpoint(std::unique_ptr<Transport> transport) {
  if (!transport) return;
  transport->Shutdown();
  // True means nothing is left to deliver; the endpoint is then destroyed on return, before the
  // lock is taken.
  if (transport->Linger()) return;
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.retired.push_back(std::move(transport));
}

void ServiceRetiredEndpoints() {
  Shared& shared = TheShared();
  std::vector<std::unique_ptr<Transport>> retired;
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    // Takes the whole list out so that Linger and the destructors run without the lock; an
    // endpoint may log as it goes, and Log takes that lock.
    retired.swap(shared.retired);
  }
  for (std::unique_ptr<Transport>& transport : retired)
    if (transport->Linger()) transport.reset();
  std::lock_guard<std::mutex> guard(shared.lock);
  // Finished ones are null by now and are skipped. The rest are appended, not swapped back, so
  // endpoints retired in the meantime stay in the list.
  for (std::unique_ptr<Transport>& transport : retired)
    if (transport) shared.retired.push_back(std::move(transport));
}

namespace {

// What the retired endpoints still have to deliver; they are asked outside the lock, as
// ServiceRetiredEndpoints services them.
std::vector<Undelivered> RetiredUnfinished() {
  Shared& shared = TheShared();
  std::vector<std::unique_ptr<Transport>> retired;
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    // The endpoints are out of the shared list only while they are asked; all of them go back
    // below, finished or not.
    retired.swap(shared.retired);
  }
  std::vector<Undelivered> left;
  for (const std::unique_ptr<Transport>& transport : retired)
    for (Undelivered& undelivered : transport->Unfinished()) left.push_back(std::move(undelivered));
  std::lock_guard<std::mutex> guard(shared.lock);
  for (std::unique_ptr<Transport>& transport : retired)
    shared.retired.push_back(std::move(transport));
  return left;
}

std::string Counted(const Undelivered& left) {
  return CountMessages(left.messages) + " (" + std::to_string(left.bytes) + " bytes)";
}

}  // namespace

// Keeps servicing the retired endpoints until none is left or the limit has passed, logging what
// is undelivered before the wait and again on giving up.
void FinishEndpoints() {
  const Clock::time_point until = Clock::now() + kFinishLimit;
  // Said before the wait, so that the log tells it however the wait ends (a second signal
  // ends the process at once).
  for (const Undelivered& left : RetiredUnfinished())
    Log("dplay8: the game ends while " + left.to + " has yet to take what was sent to it: " +
        Counted(left) + " and the end of its connection; it waits " +
        std::to_string(kFinishLimit.count()) + " ms at most");
  for (;;) {
    // Servicing comes before the check of the time, so an endpoint that finishes in the last round
    // is not reported as abandoned.
    ServiceRetiredEndpoints();
    // Those still lingering at the limit are destroyed outside the lock: an endpoint
    // writes its last log lines (through the shared log function) as it goes.
    std::vector<std::unique_ptr<Transport>> abandoned;
    {
      Shared& shared = TheShared();
      std::lock_guard<std::mutex> guard(shared.lock);
      if (shared.retired.empty()) return;
      if (Clock::now() >= until) abandoned.swap(shared.retired);
    }
    if (!abandoned.empty()) {
      for (const std::unique_ptr<Transport>& transport : abandoned)
        for (const Undelivered& left : transport->Unfinished())
          Log("dplay8: the game ended before " + left.to + " took what was sent to it: " +
              Counted(left) + " and the end of its connection are not delivered");
      return;
    }
    // A short sleep keeps the loop from spinning; at 2 ms it makes at most about 125 rounds within
    // the 250 ms limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Called with +1 when a pool is initialised and -1 when it closes.
void CountPool(int change) {
  bool last = false;
  {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.pools += change;
    // Decided under the lock, so of two pools closing at once only one sees the count reach 0. The
    // wait itself runs after the lock is let go, since FinishEndpoints takes it again.
    last = shared.pools == 0 && change < 0;
  }
  if (last) FinishEndpoints();
}

void Log(const std::string& line) {
  std::function<void(const std::string&)> log;
  {
    Shared& shared = TheShared();
    std::lock_guard<std::mutex> guard(shared.lock);
    // Calls a copy outside the lock, so a log function may itself call into the layer, even
    // SetLogFunction, without a deadlock.
    log = shared.log;
  }
  if (log)
    log(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Lets 16 lines through in a window, replaces the 17th with one notice, and drops the rest until a
// new window opens.
void DropLog::Report(const std::string& line) {
  const int kLinesPerWindow = 16;
  const Clock::time_point now = Clock::now();
  // The window runs from its first line and is not extended by later ones, so steady input is
  // reported again after 10 seconds.
  if (m_lines == 0 || now - m_windowStart > std::chrono::seconds(10)) {
    m_windowStart = now;
    m_lines = 0;
  }
  ++m_lines;
  if (m_lines <= kLinesPerWindow)
    Log("dplay8: " + line);
  else if (m_lines == kLinesPerWindow + 1)
    Log("dplay8: further dropped input is not reported for a while");
}

GUID RandomGuid() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  GUID guid;
  // Both draws happen under one lock. With a = 0x1122334455667788, Data1 is 0x55667788, Data2 is
  // 0x3344 and Data3 is 0x1122; b fills Data4 from its lowest byte up.
  const std::uint64_t a = shared.random(), b = shared.random();
  guid.Data1 = std::uint32_t(a);
  guid.Data2 = std::uint16_t(a >> 32);
  guid.Data3 = std::uint16_t(a >> 48);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = std::uint8_t(b >> (8 * i));
  return guid;
}

std::uint64_t RandomNonce() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  return shared.random();
}

std::vector<std::shared_ptr<PeerObject>> AllPeers() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  // Returns a copy whose shared pointers keep the peers alive, so a caller can walk it without the
  // lock while peers register or leave.
  return shared.peers;
}

void UseBackend(Backend backend) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.backend = backend;
}

Backend GetBackend() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  return shared.backend;
}

Settings GetSettings() {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  return shared.settings;
}

void SetSettings(const Settings& settings) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  // Only the times are bounded here; ports and the broadcast address are stored as given.
  shared.settings = Bounded(settings);
}

void SetLogFunction(std::function<void(const std::string& line)> log) {
  Shared& shared = TheShared();
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.log = std::move(log);
}

std::string LocalIPv4Address() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return std::string();
  std::string found;
  for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
    // An interface can come without an address, so the null check must precede the look at the
    // family.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    found = FormatIp(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
    break;
  }
  freeifaddrs(interfaces);
  return found.empty() ? std::string("127.0.0.1") : found;
}

}  // namespace dplay8
}  // namespace plat

HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD context, const GUID& interfaceId,
                         void** object) {
  using namespace plat::dplay8;
  // The result is cleared before the other checks, so a failed call leaves null and not an old
  // pointer.
  if (!object) return DPNERR_INVALIDPARAM;
  *object = nullptr;
  // Tests a single bit, so CLSCTX_ALL (0x17) passes as well as CLSCTX_INPROC_SERVER (0x1).
  if (outer || !(context & CLSCTX_INPROC_SERVER)) return DPNERR_CLASSNOTREGISTERED;
  // Class and interface must match as a pair: the peer class asked for with the address interface
  // falls through to DPNERR_CLASSNOTREGISTERED. The casts below fix which interface pointer goes
  // into the void*, as the caller will cast it straight back to that interface.
  if (classId == CLSID_DirectPlay8Peer && interfaceId == IID_IDirectPlay8Peer) {
    *object = NewPeer();
  } else if (classId == CLSID_DirectPlay8Address && interfaceId == IID_IDirectPlay8Address) {
    *object = static_cast<IDirectPlay8Address*>(new AddressObject());
  } else if (classId == CLSID_DirectPlay8ThreadPool && interfaceId == IID_IDirectPlay8ThreadPool) {
    *object = static_cast<IDirectPlay8ThreadPool*>(new ThreadPoolObject());
  } else {
    return DPNERR_CLASSNOTREGISTERED;
  }
  return DPN_OK;
}
