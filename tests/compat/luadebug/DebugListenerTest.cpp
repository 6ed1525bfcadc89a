/*
 * Plays both ends of a debugger connection from one thread: the listener under test and a plain
 * socket client on the loopback. The listener is asked through Check what is ready, again and
 * again until the kernel has carried a connection, bytes or a close across, and only then is
 * Accept or Receive called. The client serial ties a check's answer to the client it was made for.
 */
#include "compat/luadebug/DebugListener.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/compat/luadebug/LoopbackClient.h"

namespace {

// Checks until the condition holds on a check's result; the last check's result.
template <class Condition>
plat::DebugListener::Readiness CheckUntil(plat::DebugListener& listener, Condition condition) {
  plat::DebugListener::Readiness ready;
  // When the time runs out the last result is returned with the condition unmet, so callers assert
  // the flag themselves.
  loopback::Until([&] {
    ready = listener.Check();
    return condition(ready);
  });
  return ready;
}

TEST(DebugListener, OneClientAtATimeWithoutEverBlocking) {
  plat::DebugListener listener;
  EXPECT_TRUE(listener.Check().failed) << "nothing to check before listening";
  EXPECT_STREQ("select", listener.FailedCall());
  // Port 0 lets the system pick a free port, so the client has to ask Port() where to connect.
  ASSERT_TRUE(listener.Listen(0));
  ASSERT_GT(listener.Port(), 0);
  plat::DebugListener::Readiness ready = listener.Check();
  EXPECT_FALSE(ready.failed || ready.connectionWaiting || ready.clientReadable);

  const int client = loopback::Connect(listener.Port());
  ASSERT_GE(client, 0);
  ready = CheckUntil(listener, [](const auto& r) { return r.connectionWaiting; });
  ASSERT_TRUE(ready.connectionWaiting);
  std::string address;
  int port = 0;
  const uint64_t before = listener.ClientSerial();
  ASSERT_TRUE(listener.Accept(address, port));
  EXPECT_TRUE(listener.HasClient());
  EXPECT_EQ("127.0.0.1", address);
  EXPECT_GT(port, 0);
  EXPECT_NE(before, listener.ClientSerial());

  ASSERT_EQ(3, loopback::Send(client, "abc"));
  ready = CheckUntil(listener, [](const auto& r) { return r.clientReadable; });
  ASSERT_TRUE(ready.clientReadable);
  EXPECT_EQ(listener.ClientSerial(), ready.client);
  char buffer[16] = {};
  EXPECT_EQ(3, listener.Receive(buffer, sizeof buffer));
  EXPECT_EQ("abc", std::string(buffer, 3));

  listener.Send("pong", 4);
  EXPECT_EQ("pong", loopback::Receive(client, 8));

  loopback::Close(client);
  // A close by the other end also makes a socket readable; Receive then gives 0, while -1 below
  // means that there is no client.
  ready = CheckUntil(listener, [](const auto& r) { return r.clientReadable; });
  EXPECT_EQ(0, listener.Receive(buffer, sizeof buffer)) << "the client closed";
  listener.CloseClient();
  EXPECT_FALSE(listener.HasClient());
  EXPECT_NE(ready.client, listener.ClientSerial()) << "an older check no longer names the client";
  listener.Send("lost", 4);  // no client: nothing happens
  EXPECT_EQ(-1, listener.Receive(buffer, sizeof buffer));
}

TEST(DebugListener, APortInUseIsReportedByCall) {
  plat::DebugListener first;
  ASSERT_TRUE(first.Listen(0));
  plat::DebugListener second;
  EXPECT_FALSE(second.Listen(first.Port()));
  EXPECT_FALSE(second.IsListening());
  EXPECT_STREQ("bind", second.FailedCall());
  EXPECT_EQ(EADDRINUSE, second.ErrorNumber());
}

}  // namespace
