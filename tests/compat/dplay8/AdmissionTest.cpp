// Admission to a listening ENet endpoint: what it reads of a request for a connection,
// and the tickets, which hold for the address they were issued to and for two periods.
#include "compat/dplay8/enet/Admission.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/compat/dplay8/RequestFlood.h"

namespace {

using namespace plat::dplay8;
typedef std::vector<std::uint8_t> Bytes;

TEST(AdmissionTest, ARequestIsReadOnlyFromAWholeUncompressedConnectCommand) {
  const Bytes good = test::ConnectionRequest(0x01020304, 0xA1B2C3D4);
  ASSERT_EQ(56u, good.size());
  ConnectRequest request;
  ASSERT_TRUE(ReadConnectRequest(good.data(), good.size(), &request));
  EXPECT_EQ(0x01020304u, request.connectId);
  EXPECT_EQ(0xA1B2C3D4u, request.data);

  // Without the sent time the checksum follows the peer field at once.
  Bytes noTime = good;
  noTime.erase(noTime.begin() + 2, noTime.begin() + 4);
  noTime[0] &= 0x7F;
  ASSERT_TRUE(ReadConnectRequest(noTime.data(), noTime.size(), &request));
  EXPECT_EQ(0xA1B2C3D4u, request.data);

  auto without = [&good](std::size_t at, std::size_t count) {
    Bytes bytes = good;
    bytes.erase(bytes.begin() + at, bytes.begin() + at + count);
    return bytes;
  };
  auto with = [&good](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case refused[] = {
      {"nothing", Bytes()},
      {"one byte", Bytes{0x8F}},
      {"cut short by a byte", Bytes(good.begin(), good.end() - 1)},
      {"a header alone", Bytes(good.begin(), good.begin() + 8)},
      {"without the checksum", without(4, 4)},
      {"naming a slot", with(1, 0xFE)},
      {"compressed", with(0, 0xCF)},
      {"another command first", with(8, 0x80 | 6)},
  };
  for (const Case& c : refused)
    EXPECT_FALSE(ReadConnectRequest(c.bytes.data(), c.bytes.size(), &request)) << c.what;
  // The command's flags and channel do not matter; what follows the command does not.
  EXPECT_TRUE(ReadConnectRequest(with(8, 0x02).data(), good.size(), &request));
  Bytes longer = good;
  longer.push_back(0x80 | 5);
  EXPECT_TRUE(ReadConnectRequest(longer.data(), longer.size(), &request));
}

TEST(AdmissionTest, ATicketHoldsForItsAddressInItsPeriodAndTheNext) {
  typedef TicketOffice::Clock Clock;
  const TicketOffice office, another;
  const NetAddress a{0x7F000001, 40000}, b{0x7F000001, 40001}, c{0x7F000002, 40000};
  // The start of a period.
  const Clock::time_point now((Clock::now().time_since_epoch() / TicketOffice::kPeriod + 1) *
                              TicketOffice::kPeriod);
  const std::uint32_t ticket = office.Issue(a, now);
  EXPECT_NE(0u, ticket);
  EXPECT_EQ(ticket, office.Issue(a, now + std::chrono::seconds(1)));
  EXPECT_TRUE(office.Admits(a, ticket, now));
  EXPECT_TRUE(office.Admits(a, ticket, now + 2 * TicketOffice::kPeriod - std::chrono::seconds(1)));
  EXPECT_FALSE(office.Admits(a, ticket, now + 2 * TicketOffice::kPeriod));
  EXPECT_FALSE(office.Admits(a, ticket, now - std::chrono::seconds(1)));
  EXPECT_FALSE(office.Admits(b, ticket, now)) << "another port";
  EXPECT_FALSE(office.Admits(c, ticket, now)) << "another address";
  EXPECT_FALSE(another.Admits(a, ticket, now)) << "another endpoint's key";
  EXPECT_FALSE(office.Admits(a, 0, now));
  EXPECT_FALSE(office.Admits(a, ticket ^ 1, now));
}

}  // namespace
