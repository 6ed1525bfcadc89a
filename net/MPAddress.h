#pragma once
// MPAddress: a network address of the session layer, and its conversions.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"

struct IDirectPlay8Address;

// The engine's handle on one network address of the session layer: the address of a
// host that answered a search, handed to scripts (weakly) so that they can join it
// later. It owns its address object and releases it exactly once.
class MPAddress {
 public:
  MPAddress();
  // Takes over the reference of the address.
  explicit MPAddress(IDirectPlay8Address* address);
  ~MPAddress();
  MPAddress(const MPAddress&) = delete;
  MPAddress& operator=(const MPAddress&) = delete;

  // Null for an empty address.
  IDirectPlay8Address* GetAddress() const { return m_address; }
  // Stores the address, taking over its reference (an earlier one is released).
  void SetAddress(IDirectPlay8Address* address);
  void Release();
  // Whether both name the same host and port.
  bool IsEqual(const MPAddress& other) const;

 private:
  IDirectPlay8Address* m_address;
};

// A TCP/IP address of the host text and port; empty (null) when it cannot be made or
// the text is 16 characters or longer (which no dotted address is).
boost::shared_ptr<MPAddress> GetMPAddressFromIP(const cString& serverIP, std::uint16_t port);
// The "hostname" component; empty when there is none or it is longer than 15 units.
cString GetIPFromAddress(IDirectPlay8Address* address);
// The "port" component; 0 when there is none.
std::uint16_t GetPortFromAddress(IDirectPlay8Address* address);
// The local machine's IPv4 address as dotted text (the interfaces are read, no name
// is looked up); empty when they cannot be read.
cString GetLocalIPAddress();
