#pragma once
// What a backend of the session layer provides: one network endpoint with reliable,
// ordered connections and plain datagrams. Nothing waits: Poll hands over what has
// arrived. The peer object (Peer.cpp) builds sessions on top of it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"

namespace plat {
namespace dplay8 {

// An IPv4 address (host byte order) and a port.
struct NetAddress {
  std::uint32_t ip = 0;
  std::uint16_t port = 0;
};
bool operator==(const NetAddress& a, const NetAddress& b);
std::string FormatIp(std::uint32_t ip);
// Dotted text only; false for anything else.
bool ParseIp(const std::string& text, std::uint32_t* ip);
// Dotted text, or a host name looked up (IPv4) when the text is not dotted.
bool ResolveHost(const std::string& text, std::uint32_t* ip);

typedef std::uint32_t ConnectionId;  // 0 is none

// Why an endpoint let a connection go (LetGo, or its own end of a silent connection);
// the other side hears it with the end. Any other value an end brings counts as none.
enum EndReason : std::uint32_t {
  kNoReason = 0,
  // What was sent on it waited the peer time-out unacknowledged.
  kFellBehind = 1,
  // More waited for it than a connection may hold.
  kTooMuchWaiting = 2,
  // Nothing came from the other side for the peer time-out.
  kHeardNothing = 3,
  // It kept messages waiting behind one it never sent, for twice the peer time-out (an honest
  // sender's ENet ends a connection whose message goes unacknowledged that long).
  kLeftAGap = 4,
  // Its datagrams cost the endpoint more work than a game's do, for the peer time-out.
  kTooCostly = 5,
};

struct TransportEvent {
  enum Kind {
    Connected,     // a connection this endpoint made or accepted is up
    Disconnected,  // a connection ended (closed by either side, lost or refused)
    Received,      // bytes on a connection
    Datagram,      // a search datagram from an address
  };
  Kind kind = Received;
  ConnectionId connection = 0;
  NetAddress from;  // Datagram: the sender; Connected: the other side
  std::vector<std::uint8_t> bytes;
  // Datagram: the sender showed that it receives at its address (a probe with a ticket
  // the endpoint gave that address, Wire.h).
  bool proven = false;
  // Disconnected: why the other side let the connection go (EndReason).
  std::uint32_t reason = kNoReason;
  // Disconnected: the endpoint ended the connection itself, having heard nothing from
  // the other side for the peer time-out (the other side hears kHeardNothing).
  bool silent = false;
  // Disconnected: the endpoint ended the connection itself for what the other side sent
  // (kLeftAGap, kTooCostly; the other side hears it).
  std::uint32_t cause = kNoReason;
};

// What a connection being ended still has to deliver: its messages given and not yet
// acknowledged, and their bytes; the end itself follows them.
struct Undelivered {
  std::string to;  // the other side, as the endpoint names it
  std::size_t messages = 0;
  std::size_t bytes = 0;
};

// "1 message", "2 messages": a count of messages as the log lines say it.
std::string CountMessages(std::size_t count);

class Transport {
 public:
  virtual ~Transport() = default;
  // Binds the first free port of [firstPort, firstPort + portCount) on every interface.
  virtual bool Listen(std::uint16_t firstPort, int portCount, std::size_t maxConnections) = 0;
  // Opens an endpoint on a port the system chooses (for searching and joining).
  virtual bool Open() = 0;
  virtual bool IsListening() const = 0;
  virtual std::uint16_t GetPort() const = 0;
  // Starts a connection; Connected or Disconnected follows. 0 when none can start.
  virtual ConnectionId Connect(const NetAddress& to) = 0;
  // Reliable and in order on the connection; false when it is not up. The endpoint's
  // own message, as Relay with origin 0.
  virtual bool Send(ConnectionId connection, const std::uint8_t* data, std::size_t size) = 0;
  // A message that came from the connection `origin` (0: the endpoint's own), reliable
  // and in order with everything else sent on the connection. What waits for one
  // connection goes out a message of each origin in turn, so a message of one origin
  // waits behind little of another's, however much that one sent.
  virtual bool Relay(ConnectionId connection, ConnectionId origin, const std::uint8_t* data,
                     std::size_t size) = 0;
  // The endpoint's own message about the connection `about` (a player's arrival, its
  // information, its leaving), which keeps its place among the messages relayed from
  // `about` as well as among the endpoint's own: it goes after every one of them given
  // before it, and before every one given after it.
  virtual bool Announce(ConnectionId connection, ConnectionId about, const std::uint8_t* data,
                        std::size_t size) = 0;
  // What the endpoint holds for the connection and its other side has not acknowledged
  // (waiting to go, or on its way), in bytes with an allowance for each message's
  // records: of one origin's messages, and of all of them.
  virtual std::size_t Waiting(ConnectionId connection, ConnectionId origin) = 0;
  virtual std::size_t Backlog(ConnectionId connection) = 0;
  // How long the oldest message held for the connection (waiting to go, or on its way
  // and not acknowledged) has waited since it was given, up to when the endpoint last
  // read all that had come; zero when none waits, and while the other side catches up
  // (what waits for it went down by an eighth from the most it was within the last peer
  // time-out: a reader that takes a large burst steadily is not behind).
  virtual std::chrono::milliseconds Lag(ConnectionId connection) = 0;
  // While held, the endpoint takes no more of the connection's messages (those taken
  // already are still handed over): they wait at the other side, which the endpoint no
  // longer acknowledges once a little waits, so a sender is slowed at its connection.
  virtual void Hold(ConnectionId connection, bool hold) = 0;
  // The first message of a connection this endpoint started: sent as soon as the
  // connection is up, without waiting for the caller's next poll (at once when it is up
  // already). False when the connection is not this endpoint's or has ended.
  virtual bool SendWhenUp(ConnectionId connection, const std::uint8_t* data, std::size_t size) = 0;
  // Ends the connection once what was sent on it has arrived; the other side then sees
  // Disconnected. Events of the connection that follow are of no interest. Meanwhile the
  // endpoint goes on delivering, however long the other side takes, and gives up only as
  // it gives up on any connection: nothing heard from the other side for the peer
  // time-out (kHeardNothing), or a message (the end itself included) unacknowledged for
  // it (kFellBehind). The other side then hears why, and the log says what waited.
  virtual void Disconnect(ConnectionId connection) = 0;
  // Ends the connection at once, dropping what waits for it (the other side no longer
  // takes it); the other side hears of the end, with the reason, if it still listens or
  // once it is back within a while (a game stopped for some time-outs).
  virtual void LetGo(ConnectionId connection, EndReason reason) = 0;
  virtual bool SendDatagram(const NetAddress& to, const std::uint8_t* data, std::size_t size) = 0;
  // Sends what is queued now.
  virtual void Flush() = 0;
  // Takes up to `limit` events that have arrived, without waiting. A caller busy for a
  // while (a level loading) finds its endpoint has gone on taking in and acknowledging
  // what came meanwhile, up to a bound far above a level's data.
  virtual void Poll(std::vector<TransportEvent>* events, std::size_t limit) = 0;
  // Disconnects every connection (as Disconnect) and stops taking new ones; Linger
  // then finishes the work and answers true once the endpoint may be destroyed: once
  // every connection it ended so has ended, or been given up.
  virtual void Shutdown() = 0;
  virtual bool Linger() = 0;
  // What the endpoint's log lines call the other side of the connection (the player, the
  // host); until it is named, "the connection to ADDRESS".
  virtual void Name(ConnectionId connection, const std::string& name) = 0;
  // The connections the endpoint is ending (Disconnect, Shutdown) and has not yet ended,
  // with what each still has to deliver (a game that quits now leaves it undelivered).
  virtual std::vector<Undelivered> Unfinished() = 0;
};

// What the ENet endpoints of this process have met since it started (tests and
// benchmarks read it): datagrams read; junk among them (empty, oversized, malformed or
// for no connection); requests for a connection refused for want of a valid ticket;
// requests not completed that gave their slot up to a newer one; the most one
// connection of a listening endpoint (a host's) had waiting for its other side to
// acknowledge (Backlog), since the start or ResetLargestBacklog; and the connections the
// endpoints keep records of what was sent on them for now (each connection a message was
// sent on, until it has ended and ENet has let go of all of it). And for benchmarks: the
// longest a call of a caller waited for its endpoint's thread (since the start or
// ResetLongestCallerWait), and the processor time the endpoints' threads have spent.
struct EnetCounts {
  std::uint64_t datagrams = 0;
  std::uint64_t junk = 0;
  std::uint64_t refusedRequests = 0;
  std::uint64_t givenUpRequests = 0;
  std::uint64_t largestBacklog = 0;
  std::uint64_t outboxes = 0;
  std::chrono::microseconds longestCallerWait{0};
  std::chrono::microseconds threadTime{0};
  // The work the endpoints' intakes let ENet do on what came (units of the intake's work
  // limits: list entries walked, commands handled, acknowledgements to send).
  std::uint64_t intakeWork = 0;
};
EnetCounts GetEnetCounts();
void ResetLargestBacklog();
void ResetLongestCallerWait();

std::unique_ptr<Transport> MakeTransport(Backend backend, const Settings& settings);
std::unique_ptr<Transport> MakeEnetTransport(const Settings& settings);
std::unique_ptr<Transport> MakeInProcessTransport();

}  // namespace dplay8
}  // namespace plat
