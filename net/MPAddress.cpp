/*
 * Wraps one reference-counted DirectPlay address and converts between it and plain host text and
 * port. MPAddress owns a single reference, taken over without an extra AddRef and given back by
 * Release. The free functions build such an object or read its components, and answer with an
 * empty value on failure.
 */
#include "net/MPAddress.h"

#include <cstring>

#include "compat/dplay8/DPlay8.h"
#include "foundation/Debug.h"

MPAddress::MPAddress() : m_address(nullptr) {}

MPAddress::MPAddress(IDirectPlay8Address* address) : m_address(address) {}

MPAddress::~MPAddress() { Release(); }

void MPAddress::SetAddress(IDirectPlay8Address* address) {
  // Storing the held address again must not release it first, as that could destroy the object
  // being kept.
  if (address == m_address) return;
  Release();
  m_address = address;
}

void MPAddress::Release() {
  if (m_address) m_address->Release();
  // Cleared so that the destructor, or a second call, releases nothing more.
  m_address = nullptr;
}

bool MPAddress::IsEqual(const MPAddress& other) const {
  // An empty address equals nothing, not even another empty one.
  return m_address && other.m_address && m_address->IsEqual(other.m_address) == DPNSUCCESS_EQUAL;
}

boost::shared_ptr<MPAddress> GetMPAddressFromIP(const cString& serverIP, std::uint16_t port) {
  xDebugPrintf("GetMPAddressFromIP %s\n", serverIP.ToUTF8().c_str());
  // The text goes through a buffer of 16 units: a longer one makes no address.
  if (serverIP.GetLength() >= 16) {
    xAssertFailed("serverIP.GetLength() < 16", "IP too long");
    return boost::shared_ptr<MPAddress>();
  }
  void* made = nullptr;
  if (CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_ALL, IID_IDirectPlay8Address,
                       &made) != DPN_OK)
    return boost::shared_ptr<MPAddress>();
  IDirectPlay8Address* address = static_cast<IDirectPlay8Address*>(made);
  HRESULT hr = address->SetSP(&CLSID_DP8SP_TCPIP);
  ASSERT(DPN_SUCCEEDED(hr), "SetSP failed");
  char16_t host[16] = {};
  std::memcpy(host, serverIP.GetString(), std::size_t(serverIP.GetLength()) * 2);
  hr = address->AddComponent(DPNA_KEY_HOSTNAME, host, DWORD(serverIP.GetLength() + 1) * 2,
                             DPNA_DATATYPE_STRING);
  ASSERT(DPN_SUCCEEDED(hr), "AddComponent failed");
  const DWORD portValue = port;
  hr = address->AddComponent(DPNA_KEY_PORT, &portValue, 4, DPNA_DATATYPE_DWORD);
  ASSERT(DPN_SUCCEEDED(hr), "AddComponent failed");
  // The new object takes over the reference made by CoCreateInstance, so there is no Release here.
  return boost::shared_ptr<MPAddress>(new MPAddress(address));
}

cString GetIPFromAddress(IDirectPlay8Address* address) {
  if (!address) {
    xAssertFailed("pAddress", "Invalid IDirectPlay8Address");
    return cString();
  }
  char16_t buffer[16] = {};
  DWORD size = sizeof buffer, type = DPNA_DATATYPE_STRING;
  if (address->GetComponentByName(DPNA_KEY_HOSTNAME, buffer, &size, &type) != DPN_OK ||
      type != DPNA_DATATYPE_STRING)
    return cString();
  // The scan is bounded by the buffer, so it does not depend on a closing zero.
  int length = 0;
  while (length < 16 && buffer[length] != 0) ++length;
  const cString ip(buffer, length);
  xDebugPrintf("ip address: %s\n", ip.ToUTF8().c_str());
  return ip;
}

std::uint16_t GetPortFromAddress(IDirectPlay8Address* address) {
  if (!address) return 0;
  std::uint32_t port = 0;
  DWORD size = 4, type = DPNA_DATATYPE_DWORD;
  if (address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type) != DPN_OK) return 0;
  // The component is stored as 32 bits; only the low 16 are returned.
  return std::uint16_t(port);
}

cString GetLocalIPAddress() { return cString(plat::dplay8::LocalIPv4Address()); }
