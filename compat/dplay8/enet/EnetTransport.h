#pragma once
// The ENet backend: one ENet host per endpoint, one reliable channel. Search datagrams
// share the endpoint's socket: ENet's intercept hands the ones that start like a
// search to the layer and leaves everything else to ENet's own protocol.
// EnetTransport.cpp holds the caller's calls and the endpoint's set-up and end,
// EnetTransportThread.cpp the thread that reads the socket, EnetTransportAdmission.cpp
// the knocks, tickets and requests for a connection, EnetTransportQueue.cpp the
// queue of what has arrived until Poll hands it over, and EnetTransportOutbox.cpp what
// waits to be sent on each connection.
//
// Serving: each endpoint has a thread of its own that reads its socket as datagrams
// come (and runs ENet's acknowledgements, resends and keep-alives), whatever the pace
// of the caller, and keeps what it takes in the endpoint's queue until the caller's
// Poll hands it over. A game that draws few frames a second (a slow or loaded machine)
// thus reads a flood of junk as it comes, and no datagram of its players is lost to a
// full socket. One lock guards the ENet host and the endpoint's state; the caller's
// calls take it, and the thread gives way to a caller that waits for it. Log lines
// made on the thread wait in the endpoint until a call of the caller writes them.
//
// ENet drops a peer's undelivered packets when a disconnect arrives, and a disconnect
// waits until what was sent has been acknowledged (enet_peer_disconnect_later), which
// ENet does as it takes a message in, not as it hands it over: a peer whose messages wait
// inside ENet (the queue is full, or the connection held) would lose them, the last
// words of a session (the host's end with its data among them) to its end. The intercept
// therefore moves such a peer's waiting messages into the queue, past its bounds (ENet
// holds at most kMaximumWaitingData of them), before ENet reads a datagram that ends the
// connection (TakeBeforeEnd), once a connection: a peer's own datagrams could announce an
// end that ENet then does not honour, and so would carry its messages past the bounds for
// good.
//
// Reading: one run of ENet stops at the first datagram it cannot use (an empty one
// ends its reading as an empty socket does, an oversized one as an error does), so
// the endpoint takes such datagrams at the head of the socket itself and runs ENet
// again, until the socket is empty. Junk (empty, oversized, malformed, or for no peer
// of the endpoint) is refused at the cost of a look at its header, counted, and
// reported in the log at most once in a while.
//
// Silence: ENet looks at a connection's time-out only when a resend falls due, which
// with its growing resend intervals can be seconds after the time-out. The endpoint
// keeps, for each connection, when a datagram of it (one with its checksum, below) was
// last read, and ends the connection once that is the time-out ago. It judges as far as
// it read: up to the run that emptied the socket, so that a pause of its own process (with
// the peers' datagrams still waiting to be read) never passes for their silence; while a
// flood keeps the socket from emptying, up to kUnreadAtMost ago (the socket holds far less
// than that of reading), so that the flood keeps no rule from its turn. Nor does a
// pause of the peer's process with its own (both on one machine that stood still, or in
// one process): silence is counted on the endpoint's own clock (OwnNow), which leaves out
// the time its thread was kept from running past kLongestStep between two of its runs.
// ENet's keep-alive goes a few times within the time-out, so a peer with nothing to say
// is heard.
//
// Requests: a joiner knocks first and asks for its connection with the ticket the
// knock brought back (Admission.h), so a request whose sender's address is forged is
// refused without taking a slot. ENet holds a slot for each admitted request until its
// sender acknowledges the answer (one round trip for a joiner, whose endpoint is
// served by its thread), and for each connection let go until the other side
// acknowledges the end. A request that ENet has already taken and that its sender
// repeats keeps its slot. When one address has kMaxRequestsPerAddress requests
// waiting, its oldest gives its slot up to its new one; when the slots run out, the
// waiting one of the address with the most waiting, heard longest ago, gives its slot
// up. Refused requests and requests given up are counted and reported apart from junk.
//
// Searches: the layer's search datagrams wait in the queue for the caller, a few from
// each address at most. A searcher knocks as a joiner does and puts the ticket in its
// probes (Wire.h); such probes wait apart and reach the layer marked as proven, so that
// a stranger that forges its addresses, however many, crowds out none of them.
//
// Forgery: ENet's header names a slot, and a datagram naming it from its connection's
// address is that connection's, whatever it says (an end of the connection among
// others). A stranger that forges a player's address (every player of a session knows
// the others') ended the player's connection with 288 datagrams, one for each slot and
// session number. Every endpoint's datagrams therefore carry ENet's checksum, which for
// a connection starts from the connection's id (drawn by the joiner, never sent again
// after the handshake): one that does not match is dropped by ENet, and the endpoint
// drops it before ENet sees it, so that it does not count as hearing from the peer
// either: a dead guest would otherwise stay as long as datagrams came from its address.
//
// Waiting messages: the session layer takes a few hundred events a poll, and takes
// none while the game is busy (a level loading, a long frame), while a host may send an
// event for each of thousands of objects at once. The thread moves ENet's events into
// the endpoint's queue while that holds fewer than kMaxWaitingMessages messages and
// kMaxWaitingBytes bytes of all connections; past that it runs ENet without taking
// events, which stay inside ENet. ENet hands each peer's messages over in turn and holds a
// peer's undelivered data to kMaximumWaitingData by not acknowledging more of it: the
// sender sends it again later, so a sender faster than the reader is slowed to the
// reader's pace (and unreliable packets past it are dropped) instead of growing the
// queue, and what waits for a reader that polls (however slowly) stays at the sender,
// where the host shares its turns among the senders. A caller that has not polled for
// the away time (Settings::awayAfterMs, a second; a quarter of the peer time-out at most)
// is away, busy with something else: the queue then takes what comes, acknowledged, up to
// kMaxAwayCost (the messages' bytes and allowances), so that a game that loads a level for
// half a minute while its host sends the level's objects neither stalls its host nor is
// taken for a dead one. (What the queue holds of one connection is read in order: a
// message that comes on a connection, another player's relayed by the host among them,
// waits behind what the endpoint took in of it before, some 2 MB with ENet's share for a
// caller that polls, however slowly, and up to kMaxAwayCost after a while away.) Once
// the caller is back, the queue takes again what each poll hands over, until the caller
// has taken it under the usual bounds, but never more than it held before the poll: what
// came while the caller was away drains, and when more comes than the caller takes, the
// rest waits at the sender as it would have without the while away, and the sender sees
// that its reader stays behind (a backlog that fed itself would keep the caller up to
// 64 MB behind for good, with every message acknowledged).
// Poll hands each connection's events over in turn (the search datagrams take a turn as
// one more), each connection's in order: a connection with much waiting (a flooder's
// messages taken while the caller was away) delays another's by one event a turn.
// No connection is ended for what it sends; one whose data waits unacknowledged past the
// peer time-out ends as a silent one does. A held connection (Hold) is left out of
// ENet's turns altogether: its messages wait inside ENet, at most kMaximumWaitingData of
// them, and past that the sender sends them again later.
//
// Gaps: ENet counts toward that limit the messages it holds behind one it has not
// received (lost on the way, or refused at the limit and sent again after those behind it,
// whose resend came sooner). Had those filled it, the missing messages would be refused as
// any other, and nothing behind them could be handed over: the connection would take a
// message at a time, each when the sender next tries it (the missing run of a burst took
// minutes), or none at all. So what is held behind a gap has a limit of its own
// (kMaximumHeldAhead, kMaximumHeldMessages: what a sender's window lets it have on its way
// past a message, so that an honest sender's messages are never refused for it), beside
// the limit of what is ready; both together are below ENet's own. The run a gap waits for
// always finds room once the caller has taken what was ready; should what is held alone
// fill the limit all the same, the message that fills the gap is let in past it.
//
// Intake: ENet counts only a message's bytes toward that limit, files each reliable
// message it reads (a duplicate too) into the list of those held behind a gap by walking
// the list from its end, and looks up each acknowledgement by walking what it sent. A
// joined stranger that kept thousands of empty messages held behind a gap it never filled,
// each new one numbered below them, made every datagram cost a walk of thousands of
// entries a command: the thread held the lock for a second at a time, the caller's frames
// waited on it, and honest players were let go. So the intercept reads each datagram of a
// connection first (PlanIntake, Commands.h, over ENet's own state of the connection) and
// hands ENet only what it is to read: without each message past what may wait
// (kMaximumWaitingData, kMaximumWaitingMessages: an empty message costs its records), or
// that would be held behind a gap past its limits, and without each command whose work
// (list entries walked, and the answer of one that brings nothing new) would pass the
// datagram's share; without the acknowledgements of messages ENet does not hold
// (Unacknowledged), which would each walk all it sent. What is left out is not
// acknowledged, and the sender sends it again. What ENet holds is kept between datagrams as
// the plan left it (checked against the ends of ENet's list), not read anew for each. ENet's
// own walks are kept short for honest traffic: an acknowledgement's command is moved to the
// head of what ENet sent before ENet looks for it, and the held messages beyond all of a
// datagram's are out of ENet's list while it reads the datagram (HeldTail). A connection's
// datagrams may cost kWorkPerDatagram each and kWorkPerSecond over time (kWorkBurst at
// once): far above a game's traffic (some 10 to 20 units a message over a lossy, reordering
// link), and some tens of milliseconds of the thread a second at the most. A connection
// whose datagrams were cut for their work for the peer
// time-out is let go, with the reason (kTooCostly), as a silent one is; so is one that kept
// messages held behind one it never sent for twice the peer time-out (kLeftAGap): a game
// sends a missing message again within a second or two, and its ENet ends a connection
// whose message goes unacknowledged that long, so a link that drops the message each time
// ends either way. The thread gives way to a waiting
// caller between its steps, so what a caller waits for is one run of ENet over at most a
// socket's worth of datagrams, each of bounded work.
//
// Sending: ENet sends a connection's messages in the order given, so whatever was
// given before a message goes before it. What is sent on a connection therefore waits
// in the endpoint's outbox, one queue for each origin (the endpoint's own messages, and
// those relayed for each other connection), and goes to ENet an origin's turn at a
// time (as much as one of the largest messages, in as many messages as that takes) while
// the sender's window (kMaximumInFlight, a span from the oldest message unacknowledged)
// has room, less than kMaximumUnsent given to ENet waits inside it to be sent, and the other
// side acknowledges (MayFeed): a message waits behind what the line is carrying, that much
// more and one turn of each other origin, however much one origin has sent, and on a slow
// line too. An announcement about a connection (Announce,
// on the endpoint's own queue) and the messages relayed from that connection keep their
// order: an origin whose first message may not go yet (MayGo) lets the others have their
// turns meanwhile. ENet lets a packet go once
// the other side has acknowledged it (or the connection has ended), which charges it off
// (Waiting, Backlog); each message keeps when it was given to ENet, so that Lag tells how
// long the oldest on its way had waited unacknowledged when the endpoint last emptied its
// socket, on the endpoint's own clock (as for silence, a pause of its own process, with the
// acknowledgements unread or its peer's process paused with it, counts for nothing), unless
// the other side catches up (CatchingUp): what waits in the outbox waits for the sender's
// own window (a far or lossy link's pace), not for the reader, and a steady reader of a
// burst far larger than a time-out's worth is not behind, with an end behind it or not. Disconnect
// hands everything waiting to ENet first; LetGo drops it and sends the end with its reason,
// reliably, ahead of nothing (ENet's disconnect data).
//
// Closing: ENet ends a connection the caller ends (Disconnect, Shutdown) once everything
// given to it is acknowledged (enet_peer_disconnect_later). The caller forgets the
// connection, but the endpoint keeps it (m_closing) until ENet has ended it (its end
// acknowledged, or the other side's own end), however long the other side takes to read:
// a session's last words, however many, arrive before its end. It gives up only as it
// gives up on any connection, judged as silence and lag are (after a run that emptied the
// socket, on the own clock): when nothing came from the other side for the peer time-out,
// or a message waited unacknowledged for it, or the end itself did once it went (when
// nothing before it was left). It then ends the connection with the reason, which the other
// side hears, and logs what waited (the messages, or the end alone). A
// shut-down endpoint lingers until none is left. The thread does the work, so the caller's
// frames never wait for it; a game that quits meanwhile can tell what it leaves
// undelivered (Unfinished).
//
// ENet's own time-out for data it sent and never saw acknowledged is twice the peer
// time-out: the session layer judges a connection by Lag and by silence at the peer
// time-out, and ENet ends it only where those are not looked at (a caller that does not
// work). ENet counts on the steady clock; the thread, or a caller if it comes first, moves
// what was sent before a pause of its own (past kLongestStep) later by the pause
// (LeaveOutOfEnet), so that a game stopped for a while with a keep-alive unacknowledged is
// not ended by ENet as it comes back, before it reads what came meanwhile (the other side's
// end with its reason).
//
// Ends: an end a listening endpoint (a host's) gives with a reason (LetGo; a silent
// connection's, with kHeardNothing) is sent again until the other side acknowledges it,
// for kEndKeptTimeOuts peer time-outs, so that a game stopped that long hears it once it
// is back; a joiner's endpoint tells its end once and frees the slot for its next join. An end that
// comes is taken from ENet whatever room the queue has (TakeEnds), behind what came before
// it: a busy game whose queue is full hears the reason, and is not taken meanwhile for a
// silent one.
//
// Resends: ENet doubles the interval before a message is sent again each time it goes
// unacknowledged, without end, so that after some seconds of silence (a machine asleep
// with its lid closed, a line down) the next try of either side comes only after the
// peer time-out, though the line is back long before: both sides then end a connection
// that works. And it judges the round trip from each acknowledgement, so that a datagram of
// acknowledgements of one datagram left it with no spread, and a message that took a little
// longer went again needlessly. After each run the endpoint sets what ENet sent since to
// wait as long as the round trips tell (RoundTrips, Commands.h), and at most
// kMaxResendInterval (a quarter of the peer time-out at most) or that round trip; the
// oldest of a window that went unacknowledged once go again twice as often, a few times,
// while the other side acknowledges messages on their way (HurryOldest). ENet sends again in the
// order it sent, as far as its window lets it: when the newer messages on their way fill it while
// an older one waits to go again, the newest go back behind it, to be sent again after it.

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "compat/dplay8/Objects.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "compat/dplay8/enet/Admission.h"
#include "compat/dplay8/enet/Commands.h"

namespace plat {
namespace dplay8 {

// What the ENet endpoints of this process have met (GetEnetCounts reads it).
struct EnetCounters {
  std::atomic<std::uint64_t> datagrams{0}, junk{0}, refusedRequests{0}, givenUpRequests{0},
      largestBacklog{0}, outboxes{0};
  // Microseconds: the longest a caller's call waited for the lock; nanoseconds: the
  // processor time of the endpoints' threads; the intake's units of work.
  std::atomic<std::uint64_t> longestCallerWait{0}, threadTime{0}, intakeWork{0};
};
extern EnetCounters g_enetCounters;

class EnetTransport : public Transport {
 public:
  explicit EnetTransport(const Settings& settings) : m_settings(settings) {}
  ~EnetTransport() override { Destroy(); }

  bool Listen(std::uint16_t firstPort, int portCount, std::size_t maxConnections) override;
  bool Open() override;
  bool IsListening() const override { return m_listening; }
  std::uint16_t GetPort() const override { return m_host ? m_host->address.port : 0; }
  // The connection starts with a knock; ENet's request follows with the ticket.
  ConnectionId Connect(const NetAddress& to) override;
  bool Send(ConnectionId connection, const std::uint8_t* data, std::size_t size) override;
  bool Relay(ConnectionId connection, ConnectionId origin, const std::uint8_t* data,
             std::size_t size) override;
  bool Announce(ConnectionId connection, ConnectionId about, const std::uint8_t* data,
                std::size_t size) override;
  std::size_t Waiting(ConnectionId connection, ConnectionId origin) override;
  std::size_t Backlog(ConnectionId connection) override;
  std::chrono::milliseconds Lag(ConnectionId connection) override;
  void Hold(ConnectionId connection, bool hold) override;
  void LetGo(ConnectionId connection, EndReason reason) override;
  bool SendWhenUp(ConnectionId connection, const std::uint8_t* data, std::size_t size) override;
  void Disconnect(ConnectionId connection) override;
  bool SendDatagram(const NetAddress& to, const std::uint8_t* data, std::size_t size) override;
  void Flush() override;
  void Poll(std::vector<TransportEvent>* events, std::size_t limit) override;
  void Shutdown() override;
  bool Linger() override;
  void Name(ConnectionId connection, const std::string& name) override;
  std::vector<Undelivered> Unfinished() override;

 private:
  // Packets just above the largest frame; a peer may not hold much undelivered data.
  static constexpr std::size_t kMaximumPacketSize = 40000;
  static constexpr std::size_t kMaximumWaitingData = 1 << 20;
  // And in messages: each costs ENet its records (some 200 bytes), an empty one too. A
  // million bytes of a burst's smallest messages (some 30 bytes) is some 33,000.
  static constexpr std::size_t kMaximumWaitingMessages = 32768;
  // What a sender may have on its way on a connection (its window): from the oldest message
  // it gave ENet that the other side has not acknowledged to the newest, at most
  // kMaximumInFlight bytes as they go on the wire (a message's bytes and its command's) and
  // kMaximumInFlightMessages messages. A window of a span, not a sum: what the other side
  // holds behind a message that did not reach it is never more than the sender's window,
  // however long the message takes to come again. Over a link of 300 ms each way that loses
  // 5% of its datagrams, a lost message is acknowledged about a second after it was first
  // sent: the window carries some 14,000 of a burst's small messages (30 bytes) a second.
  // ENet starts no new block of 4,096 message numbers while one six blocks back has a message
  // on its way: the window stays below that.
  static constexpr std::size_t kMaximumInFlight = 1024 * 1024;
  static constexpr std::size_t kMaximumInFlightMessages = 20480;
  // What may be held behind a message not yet received, in bytes and in messages: what a
  // sender's window lets it send meanwhile (each message's bytes are less than it costs on
  // the wire). An endpoint of this layer never has more held behind a gap; what an older one
  // sends past it is refused and comes again once the gap is filled. ENet walks past each held
  // message for each that comes below it, so that a datagram that fills a gap costs its
  // commands times the messages held.
  static constexpr std::size_t kMaximumHeldAhead = kMaximumInFlight;
  static constexpr std::size_t kMaximumHeldMessages = kMaximumInFlightMessages;
  // ENet's own limit on what a connection has waiting (bytes alone), above anything the
  // intake lets in (what is ready and what is held, both at most kMaximumWaitingData and
  // kMaximumHeldAhead together, and a message in order, one held and the first fragment of one
  // past that): ENet never refuses what the intake took.
  static constexpr std::size_t kEnetWaitingLimit =
      kMaximumWaitingData + kMaximumHeldAhead + 4 * kMaximumPacketSize;
  // ENet's own window of bytes on their way (its messages' bytes alone), above the sender's
  // window, which decides.
  static constexpr enet_uint32 kEnetWindow = kMaximumInFlight + 2 * kMaximumPacketSize;
  // ENet's work on a connection's datagrams (list entries walked, commands handled, and
  // acknowledgements queued and sent): one datagram may cost kWorkPerDatagram, and the
  // connection's kWorkPerSecond, of which kWorkBurst at once. A game's ENet puts at most 32
  // commands in a datagram: one that fills a gap costs at most 32 times the messages held
  // (twice that for a message's fragments), and its acknowledgements; a datagram of
  // acknowledgements a look each, and more only as far as messages were sent again. An
  // acknowledgement ENet is to send costs kAnswerWork (queued, and a part of a datagram of
  // its own). A unit is a few nanoseconds of the thread.
  static constexpr std::uint64_t kAnswerWork = 128;
  static constexpr std::uint64_t kWorkPerDatagram =
      ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS * (2 * kMaximumHeldMessages + 2 + kAnswerWork);
  static constexpr std::uint64_t kWorkPerSecond = 1 << 22;
  static constexpr std::uint64_t kWorkBurst = 2 * kWorkPerDatagram;
  // Acknowledgements of ENet's own commands of a connection (its handshake, keep-alives and
  // end) a datagram may bring, and how far back they may number: a few are on their way.
  static constexpr int kOwnAcknowledgements = 8;
  static constexpr enet_uint16 kOwnAcknowledgementWindow = 64;
  // The events TakeEvents moves, and the messages FeedAll gives ENet, before they let a
  // waiting caller in; and how long a run of ENet reads before it does (GiveWay).
  static constexpr int kEventsBeforeGivingWay = 256;
  static constexpr int kFedBeforeGivingWay = 256;
  static constexpr std::chrono::microseconds kRunBeforeGivingWay{1000};
  // Of the sender's window, what ENet has not sent yet, past which the rest waits in the
  // outbox: a line slower than the window holds only what it is carrying and one message
  // more, and each sender's turn comes that soon.
  static constexpr std::size_t kMaximumUnsent = 32 * 1024;
  // What a message costs beside its bytes while it waits or travels: its queue entry,
  // ENet's packet and command records.
  static constexpr std::size_t kMessageAllowance = 160;
  // An origin's turn in the outbox: the cost of one of the largest messages, so that a
  // sender of many small messages gets as many bytes through as one of the largest.
  static constexpr std::size_t kTurnCost = kMaxMessageSize + kMessageAllowance;
  // Search datagrams waiting in the endpoint's queue, and of them from one address (the
  // thread reads faster than the caller takes: one sender must not fill the queue); more
  // are dropped. Probes that carry a ticket of the endpoint's for their sender's address
  // wait apart, as many again, so that senders that forge their addresses (and so never
  // hold a ticket) cannot crowd them out.
  static constexpr std::size_t kMaxPendingDatagrams = 256;
  static constexpr std::size_t kMaxPendingDatagramsPerSender = 16;
  // Messages, and their bytes, the endpoint's queue takes from ENet while it holds fewer
  // (of all connections together): four polls of the session layer. What a busy game has
  // not read waits inside ENet, each peer's in turn.
  static constexpr std::size_t kMaxWaitingMessages = 1024;
  static constexpr std::size_t kMaxWaitingBytes = kMaximumWaitingData;
  // A caller that has not polled for the settings' away time (a quarter of the peer
  // time-out at the most) is away; the queue then takes up to kMaxAwayCost of messages
  // (their bytes and allowances, of all connections together): a level's objects are some
  // 5 MB, a world of 100,000 objects sent at once some 19 MB, half a minute of a level
  // streamed at 500 KB/s 15 MB.
  static constexpr std::size_t kMaxAwayCost = 64 << 20;
  // The longest wait before a message goes again (Resends, above).
  static constexpr std::chrono::milliseconds kMaxResendInterval{1000};
  // An end a listening endpoint gives with a reason (LetGo, a silent connection) goes
  // again until the other side acknowledges it, for this many peer time-outs at most: a
  // game stopped for a while (a debugger, a machine asleep) hears why once it is back.
  static constexpr std::uint32_t kEndKeptTimeOuts = 6;
  // With nothing to read, the thread runs ENet this often (its resends and keep-alives)
  // and sees this soon that it is to stop.
  static constexpr int kIdleWaitMs = 5;
  // The longest time between two steps of the thread that its own clock counts whole
  // (OwnNow): far above a run and its wait on a loaded machine, far below a time-out.
  static constexpr std::chrono::milliseconds kLongestStep{100};
  // How long the socket's datagrams wait at most to be read while the thread reads on.
  static constexpr std::chrono::milliseconds kUnreadAtMost{1000};
  // Empty and oversized datagrams the endpoint takes off the socket between two runs of
  // ENet, at most (a run reads up to 256 of the others).
  static constexpr int kDiscardsPerRun = 256;
  // Requests for a connection one address may have waiting for their answer's
  // acknowledgement (a few players behind one router join at once).
  static constexpr int kMaxRequestsPerAddress = 4;
  // A joiner knocks this often until its ticket comes, for up to the peer time-out.
  static constexpr std::chrono::milliseconds kKnockInterval{250};
  // Unwanted input is reported at most once in this time, once this much has come: a
  // stray datagram or two (a late one of a connection that just ended) is ordinary.
  static constexpr std::chrono::seconds kReportInterval{10};
  static constexpr long kWorthReporting = 16;

  // One kind of unwanted input: counted, and reported once enough has come, then at most
  // once an interval; a few in an interval are forgotten.
  class Tally {
   public:
    Tally(const char* what, const char* detail, const char* fate)
        : m_what(what), m_detail(detail), m_fate(fate) {}
    void Note(const NetAddress* from);
    // Appends the report to the lines when one is due.
    void Report(std::uint16_t port, std::vector<std::string>* lines);

   private:
    std::string m_what, m_detail, m_fate;
    long m_count = 0;
    Clock::time_point m_since;
    NetAddress m_from;
    Clock::time_point m_reported;
  };

  // Takes the endpoint's lock for a call of the caller; the thread gives way meanwhile.
  class CallerLock {
   public:
    explicit CallerLock(EnetTransport& transport);
    ~CallerLock();
    CallerLock(const CallerLock&) = delete;
    CallerLock& operator=(const CallerLock&) = delete;

   private:
    EnetTransport& m_transport;
  };

  // A connection on its way: knocking at `to` until a ticket comes.
  struct Knocking {
    NetAddress to;
    std::uint64_t nonce = 0;
    Clock::time_point deadline;
  };

  struct Ticketed {
    ConnectionId id;
    NetAddress to;
    std::uint32_t ticket;
  };

  // A message waiting to be given to ENet, and when it was given to the endpoint (on its
  // own clock, OwnNow); its place among all given on the connection (Outbox::stamps); for
  // an announcement (origin 0), the origin it is about; for a message relayed after an
  // announcement about its origin, that announcement's stamp (it goes after it).
  struct Queued {
    wire::Bytes bytes;
    Clock::time_point since;
    std::uint64_t stamp = 0;
    ConnectionId about = 0;
    std::uint64_t after = 0;
  };

  // A message given to ENet: what it costs on the wire, when it was given to ENet (own clock),
  // and whether ENet has let it go.
  struct Given {
    std::size_t wire;
    Clock::time_point at;
    bool done;
    enet_uint16 sequence;  // its (last) command's number
  };

  // What waits to be sent on one connection, and what it has unacknowledged, by origin.
  struct Outbox {
    // By origin; no queue is empty.
    std::map<ConnectionId, std::deque<Queued>> queues;
    // The origin whose turn it is, and what its messages cost in this turn so far: its
    // turn ends once they cost kTurnCost (or its queue is empty).
    ConnectionId turnOrigin = 0;
    std::size_t turnCost = 0;
    // By origin: waiting in the queues and given to ENet, not yet acknowledged.
    std::map<ConnectionId, std::size_t> waiting;
    std::size_t backlog = 0;
    // Given to ENet and not yet let go: how many, and their bytes.
    std::size_t inFlight = 0;
    std::size_t inFlightBytes = 0;
    // The sender's window (kMaximumInFlight): what was given to ENet, in the order given,
    // from the oldest ENet has not let go; the number of the first of them (SentPacket), and
    // what they cost on the wire.
    std::deque<Given> given;
    std::uint64_t firstGiven = 0;
    std::size_t givenWire = 0;
    // When the other side last acknowledged one, or something went on its way with nothing
    // else on it (own clock).
    Clock::time_point progressed;
    // The last stamp given (Queued), and the announcements waiting about each origin:
    // the latest one's stamp.
    std::uint64_t stamps = 0;
    std::map<ConnectionId, std::uint64_t> announcing;
    // The backlog as it was within the last peer time-out, an eighth of it apart (own
    // clock), the latest last (SampleBacklogs).
    std::deque<std::pair<Clock::time_point, std::size_t>> backlogs;
  };

  // Lag, under the lock: none while the other side catches up.
  std::chrono::milliseconds LagOf(ConnectionId connection) const;
  // Whether the other side catches up: what waits for it went down by an eighth or more
  // from the most it was within the last peer time-out. A reader that takes a burst far
  // larger than a time-out's worth steadily is not behind, however long the burst's last
  // message waits; one that stops, or takes less than comes, is.
  static bool CatchingUp(const Outbox& outbox);
  // Notes each outbox's backlog, an eighth of the peer time-out apart.
  void SampleBacklogs();

  // A message given to ENet: charged off when ENet lets its packet go; its place among those
  // given on the connection (Outbox::given); its peer's slot, and the number of its command
  // when it has one alone (listed in SlotIntake::commands while the packet lives).
  struct SentPacket {
    EnetTransport* transport;
    ConnectionId connection;
    ConnectionId origin;
    std::size_t cost;
    std::uint64_t number;
    std::size_t slot;
    enet_uint16 sequence;
    const ENetOutgoingCommand* command;
  };

  // A connection the caller ended, until ENet has ended it (Closing, above): its peer's
  // slot and ENet's id of the connection (the slot may serve another one after it), what
  // the log calls its other side, when the end was given (own clock), and whether ENet has
  // it (once the outbox had given ENet all that was sent before it).
  struct Closing {
    ConnectionId connection;
    std::size_t slot;
    enet_uint32 connectId;
    std::string name;
    Clock::time_point since;
    bool endGiven;
  };

  // Search datagrams in m_events of one kind (with a ticket or not), in all and from
  // each sender's address.
  struct Pending {
    std::size_t count = 0;
    std::map<std::uint32_t, std::size_t> from;
  };

  static ENetAddress ToEnet(const NetAddress& address);
  static NetAddress FromEnet(const ENetAddress& address);
  static std::string Describe(const NetAddress& address);
  static bool Same(const ENetAddress& a, const ENetAddress& b) {
    return a.host == b.host && a.port == b.port;
  }

  // The endpoint's set-up and end, and its connections (EnetTransport.cpp).
  bool Create(const ENetAddress* address, std::size_t peerCount);
  void Destroy();
  // Writes the lines made under the lock (on the caller's thread, without the lock).
  void WriteLines();
  ConnectionId NewId();
  void Adopt(ENetPeer* peer, ConnectionId id);
  // The connection is over for the caller; what waits for it is dropped, with `dropWaiting`.
  void Forget(ENetPeer* peer, bool dropWaiting = true);
  // The caller ends the connection: it is forgotten (what waits for it is kept, with
  // `keepWaiting`, and goes on at its pace); its peer, null when it has none.
  ENetPeer* Leave(ConnectionId connection, bool keepWaiting);
  // Ends a forgotten connection with the reason (LetGo, silence).
  void SendEnd(ENetPeer* peer, EndReason reason);
  // The caller ended the connection of the peer: what waits in its outbox goes on to ENet at
  // the usual pace, then the end (EndOnceFed); ENet ends it once what it holds is
  // acknowledged, and the endpoint keeps it until then (Closing, above).
  void Close(ConnectionId connection, ENetPeer* peer, const std::string& name);
  void EndOnceFed(Closing& closing);
  // What the log calls the connection's other side.
  std::string NameOf(ConnectionId connection, const ENetPeer& peer) const;
  // Whether the peer is the one of a connection still closing.
  bool IsClosing(const ENetPeer& peer) const;
  // ENet's reset of a peer (enet_peer_reset, and enet_peer_disconnect_now of one ending)
  // clears its flags before its queues, so that a peer listed as having events to hand over
  // stays listed: the next connection in its slot is listed over it, the list loops on
  // itself, and ENet's next look at it never ends (the thread spins under the lock, and
  // every call of the caller waits for ever). Every reset goes through these, which unlist it
  // first.
  static void Unlist(ENetPeer* peer) {
    if (!(peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH)) return;
    enet_list_remove(&peer->dispatchList);
    peer->flags &= ~ENET_PEER_FLAG_NEEDS_DISPATCH;
  }
  static void ResetPeer(ENetPeer* peer) {
    Unlist(peer);
    enet_peer_reset(peer);
  }
  static ConnectionId IdOf(ENetPeer* peer) {
    return ConnectionId(reinterpret_cast<std::uintptr_t>(peer->data));
  }
  ENetPeer* Find(ConnectionId connection);
  bool SendRaw(const NetAddress& to, const std::uint8_t* data, std::size_t size);

  // The thread (EnetTransportThread.cpp).
  // The endpoint's own clock, by which silence and lag are judged: the steady clock less
  // the time the thread was kept from running (its process paused, or starved of the
  // processor, or the lock held) past kLongestStep between two of its steps. Either thread
  // reads it under the lock; between two steps it stops kLongestStep after the last.
  Clock::time_point OwnNow() const;
  // The thread steps its clock at the start of each run and before it judges silence.
  void StepOwnClock();
  // ENet's own time-outs leave the time out too: what was sent before the gap counts as
  // sent that much later.
  void LeaveOutOfEnet(Clock::duration gap);
  // A run whenever datagrams wait, else one every kIdleWaitMs.
  void Serve();
  // One run of ENet and what follows it (under the lock): the empty and oversized
  // datagrams at the head of the socket, the requests of tickets, the knocks; after a
  // run that emptied the socket, the connections silent too long; the reports. True
  // when datagrams still wait.
  bool ServiceOnce();
  // One run of ENet, and the events it has. A run stops reading at an empty datagram,
  // which ENet takes for an empty socket (though it notes the sender), and at an
  // oversized one, which it takes for a failure: both are junk, counted when the run
  // shows which it met (an empty datagram from the sender of the datagram ENet took
  // last looks like an empty socket).
  void RunEnet();
  // The size of the datagram at the head of the socket; -1 when there is none.
  long NextDatagramSize();
  bool DiscardNext(NetAddress* from);
  // The intercept: knocks and the tickets of its own connections are the endpoint's,
  // the other search datagrams the layer's, and the rest ENet's when it comes from a peer
  // of the endpoint with the connection's checksum or asks for a connection with a valid
  // ticket. Every datagram of a peer with the checksum counts as hearing from it.
  int Intercept();
  static int InterceptCallback(ENetHost* host, ENetEvent*);
  // A run of ENet reads datagrams until the socket is empty (256 at most), and the caller
  // waits for all of them: once a caller waits and the run has read for
  // kRunBeforeGivingWay, the datagram being read is its last. The host's socket is none
  // until the run's end: ENet's next read fails and ends the run (what it sends and hands
  // over waits for the next run), and the socket is its own again before ENet sends
  // (ChecksumCallback) or after the run (RunEnet).
  void GiveWay();
  // ENet's checksum of a datagram it reads or sends; before it sends, the endpoint's own
  // socket is put back.
  static enet_uint32 ChecksumCallback(const ENetBuffer* buffers, std::size_t count);
  void RestoreSocket() {
    if (m_host && m_host->socket != m_socket) m_host->socket = m_socket;
  }
  // The intercept's answer for a datagram ENet is not to see. ENet notes the sender of
  // an empty datagram but not of an empty socket: with the sender of a datagram taken
  // here forgotten, a run that ends after it tells which it met (RunEnet).
  int Taken();
  // The slot the header of the datagram being read names (ENet's peer id; its largest
  // value, a request for a new connection), or -1 for a datagram too short to name one.
  int NamedSlot() const;
  // The peer the datagram being read comes from: its header names the peer's slot and
  // session, and it comes from the peer's address. Null for none. (The peer of a slot may
  // still be connecting, or disconnecting after Disconnect.)
  ENetPeer* SenderOf() const;
  // Whether the datagram being read carries the peer's connection's checksum, as ENet
  // checks it: a CRC-32 of the datagram with the connection's id in the checksum's place.
  bool CarriesChecksum(const ENetPeer& peer);
  // Reads the datagram being read, of the peer's connection (it carries the checksum), as
  // ENet is to read it (PlanIntake): cuts it and leaves acknowledgements out, charges its
  // work to the connection, and notes whether a gap is filled.
  void TakeIntake(ENetPeer* peer);
  // While ENet reads a plain datagram of a connection with at least kShortenedAtLeast held
  // messages numbered beyond all of the datagram's, those are out of its list (HeldTail,
  // Commands.h): ENet's run then ends after the datagram, and Lengthen puts them back at once.
  static constexpr std::size_t kShortenedAtLeast = 64;
  void ShortenWalks(const HeldTail& tail);
  void Lengthen();
  // Whether the datagram being read ends its peer's connection (a disconnect command).
  bool BringsEnd() const;
  // Calls `visit` with each command of the datagram being read (ENet's header with the
  // checksum skipped), in order, while it answers true; stops at one ENet does not know
  // or that the datagram cuts short (EachEnetCommand, Commands.h).
  template <class Visit>
  void EachCommand(Visit visit) const;
  // Moves the messages ENet holds of the peer, ready to be handed over, into the queue; once
  // a connection (m_endTaken).
  void TakeBeforeEnd(ENetPeer* peer);
  // Takes the ends ENet holds (the other side's, with its reason) whatever room the queue
  // has: a busy caller with its queue full hears of an end behind what came before it,
  // and the connection is not judged silent meanwhile.
  void TakeEnds();
  void EndSilentConnections();
  // Forgets the closing connections ENet has ended, and (after a run that emptied the
  // socket) gives up those the other side is silent or behind on, with the reason.
  void WatchClosing(bool emptied);
  // What a closing connection still has to deliver.
  Undelivered Left(const Closing& closing) const;
  // After each run: ENet's window kept open, what it sent since paced (Resends, above).
  void LimitResends();
  // The sender's window decides what goes (MayFeed), not ENet's (kEnetWindow).
  static void KeepWindowOpen(ENetPeer* peer);
  void PaceResends(std::size_t slot);
  // The oldest messages of a connection's window that went unacknowledged once go again twice
  // as often (kUrgentMessages at most, while the other side acknowledges, and not more often
  // than kLeastHurriedMs): the window waits for the slowest of its messages, and over a link
  // that loses one datagram in twenty the slowest of thousands takes four or five tries. A
  // message is hurried until it went kMostHurriedTries times, then goes at the usual pace: a
  // peer that acknowledges everything but the oldest draws that many copies of each, no more.
  // Only an acknowledgement of a message on its way, with the time it last went, counts as the
  // other side's (RoundTrips): one it makes up acknowledges nothing.
  static constexpr std::size_t kUrgentMessages = 64;
  static constexpr enet_uint32 kLeastHurriedMs = 10;
  static constexpr enet_uint32 kMostHurriedTries = 6;
  // How long a connection with something on its way may go without an acknowledgement before
  // no more is given to ENet (MayFeed): twice the round trip, this at the least.
  static constexpr std::chrono::milliseconds kSilentAfter{100};
  void HurryOldest(ENetPeer* peer, enet_uint32 estimate, enet_uint32* due);
  // Puts messages on their way back behind older ones ENet is to send again while those
  // find its window full (Resends, above).
  void MakeRoomForResends(ENetPeer* peer);
  // From an unknown sender when null.
  void NoteJunk(const NetAddress* from);

  // Admission (EnetTransportAdmission.cpp).
  // A request for a connection: whether ENet is to see it. Only a listening endpoint
  // takes requests, and only with a ticket of its own for the sender's address.
  bool Admit(const NetAddress& from);
  // ENet answers an admitted request in the first free slot and keeps the slot until the
  // requester acknowledges the answer; a connection the endpoint has let go keeps its
  // slot until the other side acknowledges the end, which a stranger may never do. The
  // address's oldest waiting request gives its slot up when the address has too many
  // waiting; otherwise, when no slot is free, the waiting one of the address with the
  // most waiting, heard longest ago, does. The time of a request is kept in the slot it
  // is about to take.
  void MakeRoomForRequest(const NetAddress& from);
  ENetPeer* FirstFree() const;
  // A request ENet answered whose answer is not yet acknowledged.
  static bool IsWaitingRequest(ENetPeer* peer);
  // A waiting request, or a connection let go that is not yet over (not one closing).
  bool IsUnserved(ENetPeer* peer) const;
  void Knock(const Knocking& knocking);
  // A ticket for one of the endpoint's knocks: its request follows after this run. False
  // when it answers no knock of a connection (it may be for the layer's search).
  bool TakeTicket(const NetAddress& from, std::uint64_t nonce, std::uint32_t ticket);
  // The requests of the tickets that came, and the knocks due again or given up.
  void Knocks();

  // The outbox (EnetTransportOutbox.cpp).
  static std::size_t Cost(std::size_t size) { return size + kMessageAllowance; }
  // An announcement about `about` when that is not 0 (the origin is 0).
  bool Queue(ConnectionId connection, ConnectionId origin, const std::uint8_t* data,
             std::size_t size, ConnectionId about = 0);
  // Gives the connection's waiting messages to ENet, in turns, while less than
  // kMaximumInFlight is unacknowledged and less than kMaximumUnsent is not yet sent (a
  // connection the caller ended too, until its end is given). True when it gave any.
  bool Feed(ConnectionId connection);
  // The peer of a connection whose outbox is fed: the caller's, or one closing whose end
  // is not yet given; null for none.
  ENetPeer* FedPeer(ConnectionId connection);
  // Whether the first message of the origin's queue may go now: an announcement once
  // the messages of its origin given before it have gone, and a message relayed after an
  // announcement about its origin once that has gone. The first message given of all
  // those waiting always may (what it waits for was given before it), so some origin
  // always has its turn.
  static bool MayGo(const Outbox& outbox, const Queued& first);
  // ... and, while something is on its way, only as long as the other side acknowledges: a
  // game stopped for a while (a laptop's lid closed) is sent what it takes once it is back,
  // not a window of which its line keeps little, to be sent again after it.
  bool MayFeed(const Outbox& outbox, const ENetPeer& peer) const;
  // What a message of `size` bytes costs on the wire: its bytes, and its command (one for
  // each fragment of a message larger than a datagram takes).
  static std::size_t WireCost(std::size_t size, enet_uint32 mtu);
  void FeedAll();
  // Sends on ENet, charged to the connection's origin until ENet lets the packet go.
  bool SendPacket(ENetPeer* peer, ConnectionId connection, ConnectionId origin,
                  const Queued& message, std::uint64_t number);
  static void PacketFreed(ENetPacket* packet);
  // What a message cost leaves the outbox; `sent` is the packet of one given to ENet.
  void ChargeOff(ConnectionId connection, ConnectionId origin, std::size_t cost,
                 const SentPacket* sent);
  // Drops what waits in the connection's outbox (its connection has ended).
  void DropWaiting(ConnectionId connection);
  // The outbox of a connection that has ended goes once nothing of it is left.
  void ForgetOutboxIfDone(ConnectionId connection);
  // Keeps held connections out of ENet's turns of handing events over (their
  // messages stay inside ENet), before every call that may hand events over; puts one
  // back once it is let be, or no longer connected.
  void WithholdHeld();
  void Redispatch(ENetPeer* peer);

  // The queue (EnetTransportQueue.cpp).
  // Whether the queue takes more of ENet's events: under its usual bounds, or up to
  // m_awayRoom (kMaxAwayCost while the caller is away, which this finds out).
  bool QueueHasRoom();
  bool UnderUsualBounds() const {
    return m_waitingMessages < kMaxWaitingMessages && m_waitingBytes < kMaxWaitingBytes;
  }
  // Moves the events ENet has read into the queue while it has room.
  void TakeEvents();
  void Take(ENetEvent& event);
  // Into the queue of the event's connection (of the search datagrams: kDatagramTurn).
  void Push(TransportEvent event);
  // A search datagram for the layer, into the queue unless its kind has as many waiting
  // as may wait, in all or from its sender's address.
  void QueueDatagram(const NetAddress& from, const std::uint8_t* data, std::size_t size,
                     bool proven);
  // What an event leaving the queue leaves of its kind's share.
  void Unqueue(const TransportEvent& event);

  Settings m_settings;
  ENetHost* m_host = nullptr;
  bool m_listening = false;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_callersWaiting{0};
  // Guards everything below, and the ENet host, while the thread runs.
  std::mutex m_lock;
  bool m_shutdown = false;
  std::map<ConnectionId, ENetPeer*> m_connections;
  // What the log calls the other side of each connection (Name).
  std::map<ConnectionId, std::string> m_names;
  // The connections the caller ended that ENet has not yet ended.
  std::vector<Closing> m_closing;
  ConnectionId m_nextConnection = 1;
  // What Poll hands over: each connection's events in order, by connection (no queue is
  // empty), the search datagrams under kDatagramTurn; and whose turn Poll served last.
  static constexpr ConnectionId kDatagramTurn = 0;
  std::map<ConnectionId, std::deque<TransportEvent>> m_events;
  ConnectionId m_pollTurn = kDatagramTurn;
  // Search datagrams in m_events: without a ticket, and with one.
  Pending m_datagrams[2];
  // The connections' messages in m_events, their bytes, and their bytes with allowances.
  std::size_t m_waitingMessages = 0;
  std::size_t m_waitingBytes = 0;
  std::size_t m_waitingCost = 0;
  // When the caller last polled, and what the queue may hold past its usual bounds
  // (m_waitingCost): kMaxAwayCost while the caller is away, then what it held when the
  // caller last came for it (Poll), none once the caller has taken it under the usual
  // bounds.
  Clock::time_point m_lastPoll;
  std::size_t m_awayRoom = 0;
  // When a datagram of the connection in each of ENet's slots was last read (own clock).
  std::vector<Clock::time_point> m_lastHeard;
  // When a run of the thread last emptied the socket (Lag), on the own clock; when the
  // backlogs were last sampled.
  Clock::time_point m_lastEmptied;
  Clock::time_point m_lastSampled;
  // The own clock: the thread's last step, and the time it has left out (OwnNow).
  Clock::time_point m_lastStep;
  Clock::duration m_leftOut{0};
  // When LimitResends last looked at what ENet sent (ENet's clock).
  enet_uint32 m_lastPaced = 0;
  // Whether the connection in each slot is held (and kept out of ENet's dispatch queue,
  // WithholdHeld), and how many are.
  static constexpr char kNotHeld = 0, kHeld = 1, kWithheld = 2;
  std::vector<char> m_held;
  std::size_t m_heldCount = 0;
  // What the intake keeps of the connection in each slot (TakeIntake): what ENet holds of it
  // (once read: ENet's held list as the plan of its last datagram left it), the messages given
  // to ENet and not acknowledged; the work its datagrams may still cost, when that was last
  // refilled, and since when its datagrams are cut for their work; since when ENet holds its
  // messages behind a gap that none of its datagrams fills (both Clock::time_point() for none).
  struct SlotIntake {
    IntakeState state;
    bool known = false;
    Unacknowledged unacknowledged;
    // The command of each message of one command given to ENet, by its number, while its
    // packet lives (ENet lets the packet go as it lets the command go): an acknowledgement of it
    // moves it to the head of what ENet sent, where ENet's look for it starts. ENet looks for
    // each acknowledgement from the head of all it has on its way: with thousands on their way
    // over a link that reorders, each cost a walk past a thousand, some 150 ms of the thread a
    // second.
    std::unordered_map<enet_uint16, ENetOutgoingCommand*> commands;
    RoundTrips roundTrips;
    double work = double(kWorkBurst);
    Clock::time_point refilled, overSince, gapSince;
  };
  std::vector<SlotIntake> m_intake;
  // The checksum ENet is to find for the datagram being read, which the intercept has checked
  // (ChecksumCallback), while `m_checksumKnown`.
  enet_uint32 m_knownChecksum = 0;
  bool m_checksumKnown = false;
  // The held messages out of a connection's list while ENet reads a datagram (ShortenWalks).
  HeldTail m_shortened;
  // Whether TakeEvents left events in ENet for a waiting caller.
  bool m_moreToTake = false;
  // The host's own socket (GiveWay); when the current run of ENet started, and whether it
  // gave way.
  ENetSocket m_socket = ENET_SOCKET_NULL;
  Clock::time_point m_runStart;
  bool m_gaveWay = false;
  // Whether the connection in each slot has had its waiting messages taken before its end
  // (TakeBeforeEnd): once a connection, so that datagrams that announce an end ENet does
  // not honour (a peer's forgery) cannot carry its messages past the queue's bounds again
  // and again.
  std::vector<char> m_endTaken;
  // By connection (kept while ENet holds packets of an ended one).
  std::map<ConnectionId, Outbox> m_outboxes;
  // The datagrams the intercept saw in this run of ENet, and the last one's sender.
  int m_readsInRun = 0;
  ENetAddress m_lastRead{};
  // Admission: the tickets this endpoint gives (listening), and its own connections on
  // their way (knocking, or with a ticket come in this run).
  TicketOffice m_tickets;
  std::map<ConnectionId, Knocking> m_knocking;
  std::vector<Ticketed> m_ticketed;
  Clock::time_point m_nextKnocks;
  // The first message of each of its connections on their way, sent once it is up.
  std::map<ConnectionId, wire::Bytes> m_firstMessages;
  bool m_flushNow = false;
  // Unwanted input, and the log lines waiting for the caller.
  Tally m_junk{"junk datagrams", "empty, oversized, malformed or for no connection", "ignored"};
  Tally m_refused{"requests for a connection without a valid ticket",
                  "their senders never received a ticket at their address", "refused"};
  Tally m_givenUp{"requests for a connection not completed", "each gave its slot up to a newer one",
                  "let go"};
  std::vector<std::string> m_lines;
};

}  // namespace dplay8
}  // namespace plat
