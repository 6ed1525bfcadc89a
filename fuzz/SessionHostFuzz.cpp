// A host of the session layer, on the in-process backend, fed frames by a client that
// speaks the wire format itself. The input is a list of frames, each a 2-byte length
// and its bytes; when the first byte is odd a proper hello goes first, so the frames
// also reach a joined player's handling. The host's handler admits every join. Whatever
// the frames, the host must neither crash nor leak, and keeps serving.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"

using namespace plat::dplay8;

namespace {
int g_notices = 0;

HRESULT Handler(void*, DWORD, void*) {
  ++g_notices;
  return DPN_OK;
}

template <class Interface>
Interface* Make(const GUID& classId, const GUID& interfaceId) {
  void* made = nullptr;
  if (CoCreateInstance(classId, nullptr, CLSCTX_ALL, interfaceId, &made) != DPN_OK) std::abort();
  return static_cast<Interface*>(made);
}

const GUID kGame = {0x6a6e0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  UseBackend(Backend::InProcess);
  SetLogFunction([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  IDirectPlay8ThreadPool* pool =
      Make<IDirectPlay8ThreadPool>(CLSID_DirectPlay8ThreadPool, IID_IDirectPlay8ThreadPool);
  pool->Initialize(nullptr, &Handler, 0);
  IDirectPlay8Peer* host = Make<IDirectPlay8Peer>(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer);
  host->Initialize(nullptr, &Handler, 0);
  IDirectPlay8Address* device =
      Make<IDirectPlay8Address>(CLSID_DirectPlay8Address, IID_IDirectPlay8Address);
  device->SetSP(&CLSID_DP8SP_TCPIP);
  DPN_APPLICATION_DESC description{};
  description.dwSize = kApplicationDescSize;
  description.guidApplication = kGame;
  description.dwMaxPlayers = 4;
  const Settings settings = GetSettings();
  if (host->Host(&description, &device, 1, nullptr, nullptr, nullptr, 0) == DPN_OK) {
    std::unique_ptr<Transport> client = MakeTransport(Backend::InProcess, settings);
    client->Open();
    // The host took the first port of the range: nothing else runs in this process.
    const ConnectionId connection = client->Connect(NetAddress{0x7F000001, settings.firstPort});
    pool->DoWork(0, 0);
    if (data[0] & 1) {
      const std::vector<std::uint8_t> player(kPlayerDataSize, 'p');
      const wire::Bytes hello = wire::WriteHello(kGame, player.data(), player.size());
      client->Send(connection, hello.data(), hello.size());
      pool->DoWork(0, 0);
    }
    std::size_t at = 1;
    while (at + 2 <= size) {
      const std::size_t length =
          std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
      client->Send(connection, data + at + 2, length);
      at += 2 + length;
      pool->DoWork(0, 0);
    }
    std::vector<TransportEvent> events;
    client->Poll(&events, 1 << 20);
    const std::uint8_t message[1] = {1};
    DPN_BUFFER_DESC buffer{1, const_cast<std::uint8_t*>(message)};
    host->SendTo(0, &buffer, 1, 0, nullptr, nullptr, DPNSEND_GUARANTEED);
    const std::uint32_t code = 1;
    host->TerminateSession(&code, 4, 0);
    pool->DoWork(0, 0);
  }
  device->Release();
  host->Close(0);
  host->Release();
  pool->Close(0);
  pool->Release();
  return 0;
}
