/*
 * Checks the conversions between dotted IP text with a port and a DirectPlay address object, in
 * both directions. An address is built from text, read back through its components and compared
 * with others. Text that is too long, a null address and absent components must yield empty or
 * zero results.
 */
#include "net/MPAddress.h"

#include <gtest/gtest.h>

#include "compat/dplay8/DPlay8.h"
#include "foundation/Debug.h"

namespace {

TEST(MPAddressTest, AnAddressFromAnIpHoldsTheHostAndPort) {
  boost::shared_ptr<MPAddress> address = GetMPAddressFromIP(cString("192.168.100.200"), 47624);
  ASSERT_TRUE(address);
  ASSERT_TRUE(address->GetAddress());
  DWORD size = 0, type = 0;
  // A null buffer with size 0 only asks for the room needed, so the call reports a short buffer
  // and fills in the size in bytes: (15 + 1) * 2 = 32.
  EXPECT_EQ(DPNERR_BUFFERTOOSMALL,
            address->GetAddress()->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type));
  EXPECT_EQ(32u, size) << "15 units and the terminator";
  EXPECT_EQ(cString("192.168.100.200"), GetIPFromAddress(address->GetAddress()));
  EXPECT_EQ(47624, GetPortFromAddress(address->GetAddress()));

  boost::shared_ptr<MPAddress> same = GetMPAddressFromIP(cString("192.168.100.200"), 47624);
  // Same host, port one higher, so equality has to take the port into account.
  boost::shared_ptr<MPAddress> other = GetMPAddressFromIP(cString("192.168.100.200"), 47625);
  EXPECT_TRUE(address->IsEqual(*same));
  EXPECT_FALSE(address->IsEqual(*other));
  // After this the wrapper holds no address, and comparing it must give false even against its
  // former equal.
  address->Release();
  EXPECT_EQ(nullptr, address->GetAddress());
  EXPECT_FALSE(address->IsEqual(*same));
}

TEST(MPAddressTest, TextsThatDoNotFitAndMissingComponentsGiveEmptyResults) {
  cDebugOutputCapture capture;
  // Sixteen characters, one more than the longest dotted IPv4 text.
  EXPECT_FALSE(GetMPAddressFromIP(cString("1234567890123456"), 1));
  EXPECT_TRUE(capture.Contains("IP too long"));
  EXPECT_EQ(cString(), GetIPFromAddress(nullptr));
  EXPECT_TRUE(capture.Contains("Invalid IDirectPlay8Address"));

  void* made = nullptr;
  ASSERT_EQ(DPN_OK, CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_ALL,
                                     IID_IDirectPlay8Address, &made));
  MPAddress bare(static_cast<IDirectPlay8Address*>(made));
  EXPECT_EQ(0, GetPortFromAddress(bare.GetAddress()));
  EXPECT_EQ(cString(), GetIPFromAddress(bare.GetAddress()));
  // A host name of 16 units or more does not fit the 16-unit read.
  const std::u16string longHost(u"a-host-name-of-20-chars");
  // The size is in bytes and counts the terminator: 23 units give (23 + 1) * 2 = 48.
  bare.GetAddress()->AddComponent(DPNA_KEY_HOSTNAME, longHost.c_str(),
                                  DWORD((longHost.size() + 1) * 2), DPNA_DATATYPE_STRING);
  EXPECT_EQ(cString(), GetIPFromAddress(bare.GetAddress()));
}

TEST(MPAddressTest, TheLocalAddressIsDottedTextOfAtMost15Characters) {
  const cString ip = GetLocalIPAddress();
  ASSERT_FALSE(ip.IsEmpty());
  EXPECT_LT(ip.GetLength(), 16);
  EXPECT_TRUE(GetMPAddressFromIP(ip, 1));
}

}  // namespace
