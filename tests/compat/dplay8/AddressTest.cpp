/*
 * Checks DirectPlay address objects through their COM interface: the provider they accept,
 * components written and read back by name, comparison and duplication, and which classes
 * CoCreateInstance will make. The last test leaves the objects aside and checks the conversion
 * between dotted IPv4 text and a 32-bit number.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/CountedRef.h"
#include "tests/compat/dplay8/TestPeer.h"

namespace {

using testing_compat::CountedRef;

// Makes an address with nothing set. The check inside is an EXPECT because a fatal assertion can
// not be used in a function that returns a value; on failure the result may be null, so the caller
// asserts on it.
CountedRef<IDirectPlay8Address> Blank() {
  void* made = nullptr;
  EXPECT_EQ(DPN_OK, CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_ALL,
                                     IID_IDirectPlay8Address, &made));
  return CountedRef<IDirectPlay8Address>(static_cast<IDirectPlay8Address*>(made));
}

TEST(AddressTest, OnlyTheTcpipProviderExists) {
  CountedRef<IDirectPlay8Address> address = Blank();
  ASSERT_TRUE(address);
  GUID provider{};
  // No provider is set at first, and asking for it is an error rather than an empty GUID.
  EXPECT_EQ(DPNERR_DOESNOTEXIST, address->GetSP(&provider));
  EXPECT_EQ(DPNERR_UNSUPPORTED, address->SetSP(&CLSID_DP8SP_MODEM));
  EXPECT_EQ(DPNERR_UNSUPPORTED, address->SetSP(&CLSID_DP8SP_IPX));
  EXPECT_EQ(DPN_OK, address->SetSP(&CLSID_DP8SP_TCPIP));
  EXPECT_EQ(DPN_OK, address->GetSP(&provider));
  EXPECT_TRUE(provider == CLSID_DP8SP_TCPIP);
}

TEST(AddressTest, ComponentsReadBackAndATooSmallBufferTellsTheSize) {
  CountedRef<IDirectPlay8Address> address = test::NewAddress("192.168.100.200", 2302);
  char16_t host[16] = {};
  DWORD size = 0, type = 0;
  // With no buffer and a size of 0 the call fails but writes the size needed, in bytes: 15
  // characters and the terminator are 16 units of two bytes, 32 in all, just what host holds.
  EXPECT_EQ(DPNERR_BUFFERTOOSMALL,
            address->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type));
  EXPECT_EQ(32u, size) << "15 units and the terminator";
  // The size is the capacity on the way in and the length on the way out, so it is set again
  // before a read.
  size = sizeof host;
  ASSERT_EQ(DPN_OK, address->GetComponentByName(DPNA_KEY_HOSTNAME, host, &size, &type));
  EXPECT_EQ(DPNA_DATATYPE_STRING, type);
  EXPECT_EQ(std::u16string(u"192.168.100.200"), std::u16string(host));
  DWORD port = 0;
  size = 4;
  ASSERT_EQ(DPN_OK, address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type));
  EXPECT_EQ(2302u, port);
  EXPECT_EQ(DPNA_DATATYPE_DWORD, type);
  EXPECT_EQ(DPNERR_DOESNOTEXIST, address->GetComponentByName(u"device", &port, &size, &type));

  // Malformed components are refused; a name given twice keeps the later value.
  EXPECT_EQ(DPNERR_INVALIDPARAM,
            address->AddComponent(DPNA_KEY_PORT, &port, 2, DPNA_DATATYPE_DWORD));
  // Five bytes can not be a whole number of two-byte units; the full text with its terminator
  // would be 8.
  EXPECT_EQ(DPNERR_INVALIDPARAM,
            address->AddComponent(DPNA_KEY_HOSTNAME, u"abc", 5, DPNA_DATATYPE_STRING));
  const DWORD other = 9;
  EXPECT_EQ(DPN_OK, address->AddComponent(DPNA_KEY_PORT, &other, 4, DPNA_DATATYPE_DWORD));
  size = 4;
  address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type);
  EXPECT_EQ(9u, port);
}

TEST(AddressTest, CopiesCompareEqualForTheSameHostAndPort) {
  // The capitals differ from those of the address compared below, which must still be equal: case
  // does not count in a host name.
  CountedRef<IDirectPlay8Address> a = test::NewAddress("LocalHost", 5);
  CountedRef<IDirectPlay8Address> copy;
  ASSERT_EQ(DPN_OK, a->Duplicate(copy.out()));
  CountedRef<IDirectPlay8Address> same = test::NewAddress("localhost", 5);
  CountedRef<IDirectPlay8Address> otherPort = test::NewAddress("localhost", 6);
  // Hosts are compared as text, not resolved, so this differs from "localhost" even where both
  // reach the same machine.
  CountedRef<IDirectPlay8Address> otherHost = test::NewAddress("127.0.0.1", 5);
  EXPECT_EQ(DPNSUCCESS_EQUAL, a->IsEqual(copy.get()));
  EXPECT_EQ(DPNSUCCESS_EQUAL, a->IsEqual(same.get()));
  EXPECT_EQ(DPNSUCCESS_NOTEQUAL, a->IsEqual(otherPort.get()));
  EXPECT_EQ(DPNSUCCESS_NOTEQUAL, a->IsEqual(otherHost.get()));
  a.reset();
  // The copy lives on its own.
  char16_t host[16] = {};
  DWORD size = sizeof host, type = 0;
  EXPECT_EQ(DPN_OK, copy->GetComponentByName(DPNA_KEY_HOSTNAME, host, &size, &type));
}

TEST(AddressTest, CreationTakesOnlyTheLayersClassesInProcess) {
  // Starts as a non-null value, so that the null check below proves the failed call cleared it.
  void* made = reinterpret_cast<void*>(1);
  EXPECT_EQ(DPNERR_CLASSNOTREGISTERED, CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_ALL,
                                                        IID_IDirectPlay8Address, &made));
  EXPECT_EQ(nullptr, made);
  // The class is one that CLSCTX_ALL does create, so it is the context that is refused here.
  EXPECT_EQ(DPNERR_CLASSNOTREGISTERED, CoCreateInstance(CLSID_DirectPlay8Address, nullptr, 0x4,
                                                        IID_IDirectPlay8Address, &made));
}

TEST(LocalAddressTest, TheLocalAddressIsDottedText) {
  std::uint32_t ip = 0;
  const std::string text = plat::dplay8::LocalIPv4Address();
  EXPECT_TRUE(text.empty() || (text.size() < 16 && plat::dplay8::ParseIp(text, &ip))) << text;
  // Only four dotted numbers are parsed; a name is not looked up.
  EXPECT_FALSE(plat::dplay8::ParseIp("localhost", &ip));
  EXPECT_FALSE(plat::dplay8::ParseIp("1.2.3.4.5", &ip));
  ASSERT_TRUE(plat::dplay8::ParseIp("127.255.255.255", &ip));
  // The first number goes into the highest byte: 127 is 0x7F, and each 255 after it is 0xFF.
  EXPECT_EQ(0x7FFFFFFFu, ip);
  EXPECT_EQ("127.255.255.255", plat::dplay8::FormatIp(ip));
}

}  // namespace
