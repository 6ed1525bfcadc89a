#pragma once
// The layer's objects behind the interfaces of DPlay8.h, and what they share: the
// registry of live peers, the endpoints that finish their disconnects after their
// peer has closed, and the limited log of dropped input.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"

namespace plat {
namespace dplay8 {

typedef std::chrono::steady_clock Clock;

class AddressObject : public IDirectPlay8Address {
 public:
  // The layer's address behind an interface pointer (null for anything else).
  static AddressObject* From(IDirectPlay8Address* address);
  // A TCP/IP address with the host as dotted text and the port.
  static AddressObject* Make(const NetAddress& address);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetSP(const GUID* provider) override;
  HRESULT GetSP(GUID* provider) override;
  HRESULT AddComponent(const char16_t* name, const void* data, DWORD dataSize,
                       DWORD dataType) override;
  HRESULT GetComponentByName(const char16_t* name, void* buffer, DWORD* bufferSize,
                             DWORD* dataType) override;
  HRESULT Duplicate(IDirectPlay8Address** copy) override;
  HRESULT IsEqual(IDirectPlay8Address* other) override;

  bool IsTcpip() const;
  // The "hostname" component as UTF-8, empty when there is none.
  std::string HostName() const;
  // The "port" component, 0 when there is none.
  std::uint32_t Port() const;

 private:
  struct Component {
    std::u16string name;
    DWORD type;
    std::vector<std::uint8_t> data;
  };
  const Component* Find(const std::u16string& name) const;

  std::atomic<ULONG> m_references{1};
  bool m_hasProvider = false;
  GUID m_provider{};
  std::vector<Component> m_components;
};

class PeerObject;

// The live peers (made by CoCreateInstance, until their last Release).
void RegisterPeer(const std::shared_ptr<PeerObject>& peer);
void UnregisterPeer(PeerObject* peer);
std::vector<std::shared_ptr<PeerObject>> AllPeers();
// The live peers initialised with that user context.
std::vector<std::shared_ptr<PeerObject>> PeersOf(void* userContext);
// Runs the work of one peer (PeerObject::Work).
void WorkOn(PeerObject& peer);
IDirectPlay8Peer* NewPeer();

// Endpoints whose peer closed finish their disconnects here: every DoWork services
// them; FinishEndpoints waits a little for them (when the last pool closes).
void RetireEndpoint(std::unique_ptr<Transport> transport);
void ServiceRetiredEndpoints();
void FinishEndpoints();

// The pools alive now (the last one to close finishes the endpoints).
void CountPool(int change);

void Log(const std::string& line);

// Limits the lines about dropped input: a few per window, then one line saying the
// rest is not reported.
class DropLog {
 public:
  void Report(const std::string& line);

 private:
  Clock::time_point m_windowStart;
  int m_lines = 0;
};

GUID RandomGuid();
std::uint64_t RandomNonce();

}  // namespace dplay8
}  // namespace plat
