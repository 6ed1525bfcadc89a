// The peer object's input and notices (PeerObject.h): datagrams and frames taken from the
// transport on the host and on a client, the routing of game messages, and the notices
// delivered to the message handler with what follows from their answers.
#include "compat/dplay8/PeerObject.h"

#include <algorithm>

namespace plat {
namespace dplay8 {

// Sorts each event by role and by the connection it names. Datagrams are judged by their content
// alone; a connection is either the one kept in m_hostConnection or a key of m_clients, and an id
// found in neither is ignored or dropped. What a frame leads to is queued as a Notice, and
// Dispatch later calls the handler and acts on its answer, so a join crosses both halves: the
// hello queues a notice here, and Answered admits or refuses the joiner after the handler has
// spoken.
void PeerObject::Take(TransportEvent& event) {
  switch (event.kind) {
    case TransportEvent::Datagram:
      TakeDatagram(event);
      break;
    case TransportEvent::Connected:
      if (m_role == Role::Joining && event.connection == m_hostConnection) {
        // The hello went as the connection came up (Connect).
        m_welcomeAwaited = true;
        // The deadline starts afresh here, so the time spent connecting does not shorten the wait
        // for the welcome.
        m_joinDeadline = Clock::now() + std::chrono::milliseconds(m_settings.joinTimeoutMs);
      } else if (m_role == Role::Hosting && event.connection != m_hostConnection) {
        Client client;
        // A new record begins in AwaitingHello, and this deadline bounds that wait. The record is
        // stored before LimitJoinsInProgress runs, so the newcomer is in the map when the joins
        // are looked at.
        client.deadline = Clock::now() + std::chrono::milliseconds(m_settings.joinTimeoutMs);
        client.address = event.from;
        m_clients[event.connection] = client;
        LimitJoinsInProgress();
      } else {
        // Reached when the connection fits no role, for example when it comes up after the peer
        // has gone back to Idle.
        m_transport->Disconnect(event.connection);
      }
      break;
    case TransportEvent::Disconnected:
      // Zero stands for no host connection, so it is ruled out before the ids are compared.
      if (event.connection == m_hostConnection && m_hostConnection != 0) {
        // Cleared before the calls below, which disconnect any nonzero host connection: this one
        // has already ended.
        m_hostConnection = 0;
        if (m_role == Role::Joining) {
          FinishJoin(DPNERR_NOCONNECTION);
        } else if (m_role == Role::Joined) {
          EndSessionAsClient(nullptr, 0, HostConnectionEnded(event));
        }
      } else {
        auto it = m_clients.find(event.connection);
        // Refuse and LimitBacklogs erase the record themselves, so the end of such a connection
        // finds nothing here and the player's leaving is not announced a second time.
        if (it == m_clients.end()) break;
        const bool joined = it->second.phase == Client::Joined;
        const DPNID player = it->second.player;
        // Worked out while the record still exists, since the log line needs its address. A joiner
        // that was never admitted has no player, so nothing is logged or announced for it.
        const DWORD reason = joined ? ClientConnectionEnded(player, it->second, event)
                                    : DPNDESTROYPLAYERREASON_NORMAL;
        // What the client sent before it left still goes where it was sent.
        for (const wire::Bytes& held : it->second.held)
          TakeClientFrame(it->first, it->second, held, true);
        // Erased before PlayerLeft, so that the announcement to the joined clients does not go to
        // the connection that has just ended. The id was copied above because the record is gone
        // by then.
        m_clients.erase(it);
        if (joined) PlayerLeft(player, reason);
      }
      break;
    case TransportEvent::Received:
      if (event.connection == m_hostConnection && m_hostConnection != 0) {
        TakeHostFrame(event.bytes);
      } else {
        auto it = m_clients.find(event.connection);
        // Only a joined client can have frames held. Before that, frames go straight to
        // TakeClientFrame, which may refuse the joiner and erase its record, so the iterator must
        // not be used after that call.
        if (it != m_clients.end() && it->second.phase == Client::Joined)
          TakeOrHold(it->first, it->second, std::move(event.bytes));
        else if (it != m_clients.end())
          TakeClientFrame(it->first, it->second, event.bytes);
        else
          Drop("a frame on a connection that is not in the session");
      }
      break;
  }
}

std::string PeerObject::PeerTimeOutText() const {
  return "the peer time-out (" + std::to_string(m_settings.peerTimeoutMs) + " ms)";
}

// Only kLeftAGap is tested; any other value gets the wording about cost. A further cause would
// need a branch of its own to be logged correctly.
std::string PeerObject::Misbehaviour(std::uint32_t reason) const {
  if (reason == kLeftAGap)
    return "what it sent waited behind a message it never sent, for twice " + PeerTimeOutText();
  return "what it sent cost more work than a game's messages, for " + PeerTimeOutText();
}

// Looks first at the reason the host gave, then at the cause this side found for ending the
// connection, then at silence. The result reaches the handler in TERMINATE_SESSION when the
// session ends without data; with none of the three it is DPNERR_CONNECTIONLOST.
HRESULT PeerObject::HostConnectionEnded(const TransportEvent& event) {
  const std::string timeout = PeerTimeOutText();
  switch (event.reason) {
    case kFellBehind:
      Log("dplay8: the host let this player go: what it sent waited " + timeout +
          " for this player to take it");
      return DPNERR_BACKLOG;
    case kTooMuchWaiting:
      Log("dplay8: the host let this player go: more waited for this player than a player may "
          "hold");
      return DPNERR_BACKLOG;
    case kHeardNothing:
      Log("dplay8: the host let this player go: it heard nothing from this game for " + timeout);
      return DPNERR_NOTHEARD;
    case kLeftAGap:
    case kTooCostly:
      Log("dplay8: the host let this player go: " + Misbehaviour(event.reason));
      return DPNERR_MISBEHAVED;
    default:
      break;
  }
  if (event.cause != kNoReason) {
    Log("dplay8: the connection to the host is ended: " + Misbehaviour(event.cause));
    return DPNERR_HOSTMISBEHAVED;
  }
  if (event.silent) {
    Log("dplay8: the connection to the host is lost: this game heard nothing from it for " +
        timeout);
    return DPNERR_TIMEDOUT;
  }
  return DPNERR_CONNECTIONLOST;
}

// Unlike HostConnectionEnded, this asks first what the host itself observed (silence, then a
// cause) and only then what the client gave as its reason. The value ends up in the DESTROY_PLAYER
// notice through PlayerLeft; a client that left without any of these counts as a normal leaving.
DWORD PeerObject::ClientConnectionEnded(DPNID player, const Client& client,
                                        const TransportEvent& event) {
  const std::string who =
      "dplay8: player " + std::to_string(player) + " at " + Describe(client.address);
  const std::string timeout = PeerTimeOutText();
  if (event.silent) {
    Log(who + ": nothing heard from it for " + timeout + "; let go");
    return DPNDESTROYPLAYERREASON_NOTHEARD;
  }
  if (event.cause != kNoReason) {
    Log(who + ": " + Misbehaviour(event.cause) + "; let go");
    return DPNDESTROYPLAYERREASON_MISBEHAVED;
  }
  if (event.reason == kHeardNothing) {
    Log(who + " left: it heard nothing from this host for its peer time-out");
    return DPNDESTROYPLAYERREASON_CONNECTIONLOST;
  }
  if (event.reason == kFellBehind) {
    Log(who +
        " left: what it sent before it left waited its peer time-out for this host to "
        "take it");
    return DPNDESTROYPLAYERREASON_HOSTBEHIND;
  }
  return DPNDESTROYPLAYERREASON_NORMAL;
}

// Counts in windows of at least a second: the first query that comes a second or more after the
// window opened starts a new one with empty counts. With 64 in all and 16 for one sender, the 17th
// query from one address is turned away while 48 places remain for others. Refused queries are not
// counted.
bool PeerObject::QueryBudget::Take(const NetAddress& from, Clock::time_point now) {
  if (now - window >= std::chrono::seconds(1)) {
    window = now;
    taken = 0;
    takenFrom.clear();
  }
  // One address that sends many leaves the most part to the others.
  if (taken >= perSecond) return false;
  // Keyed by IP without the port, so a sender gains nothing by changing ports. The entry is made
  // only after the total has been checked, which keeps the map no larger than perSecond addresses.
  int& fromSender = takenFrom[from.ip];
  if (fromSender >= perSenderPerSecond) return false;
  ++fromSender;
  ++taken;
  return true;
}

// Tries the readers in turn, and the first that accepts the bytes decides what the datagram is.
// Probes matter only to a host, answers and tickets only while a search runs. Anything well formed
// that comes at the wrong time, or for another application, is ignored without a log entry.
void PeerObject::TakeDatagram(const TransportEvent& event) {
  wire::Probe probe;
  wire::Answer answer;
  std::uint64_t nonce = 0;
  std::uint32_t ticket = 0;
  const std::uint8_t* bytes = event.bytes.data();
  const std::size_t size = event.bytes.size();
  if (wire::ReadProbe(bytes, size, &probe)) {
    if (m_role != Role::Hosting || probe.application != m_application) return;
    // Proven senders draw on a budget of their own, so a flood of unproven queries that uses up
    // m_queries leaves theirs untouched.
    QueryBudget& budget = event.proven ? m_provenQueries : m_queries;
    if (!budget.Take(event.from, Clock::now())) return;
    Notice query(DPN_MSGID_ENUM_HOSTS_QUERY);
    query.address = event.from;
    // The nonce travels with the notice because the answer is written only after the handler has
    // agreed, and the searcher recognises an answer by it.
    query.nonce = probe.nonce;
    Enqueue(std::move(query));
  } else if (wire::ReadAnswer(bytes, size, &answer)) {
    if (!m_searching || answer.application != m_searchApplication) return;
    SearchedHost* host = Searched(event.from, false);
    const bool ticketed =
        host && host->ticket != 0 && answer.nonce == wire::TicketedNonce(m_nonce, host->ticket);
    // An answer counts only if it repeats the search's own nonce or the one derived from the
    // ticket this very host sent. That ties it to a probe of this search and keeps out answers to
    // an earlier one.
    if (answer.nonce != m_nonce && !ticketed) return;
    // When the table is full, Searched returns null; the answer is still reported, only the host
    // is not remembered.
    if (host || (host = Searched(event.from, true))) host->answered = true;
    const bool known = std::find(m_found.begin(), m_found.end(), answer.instance) != m_found.end();
    if (!known) {
      // The limit applies to new sessions only. With 64 found, a 65th instance is ignored, while
      // further answers from the 64 known ones are still queued and reported.
      if (m_found.size() >= kMaxFoundSessions) return;
      m_found.push_back(answer.instance);
    }
    Notice response(DPN_MSGID_ENUM_HOSTS_RESPONSE);
    response.address = event.from;
    response.answer = std::move(answer);
    Enqueue(std::move(response));
  } else if (wire::ReadTicket(bytes, size, &nonce, &ticket)) {
    // The knock nonce is separate from the probe nonce; a ticket that does not repeat it belongs
    // to no knock of this search.
    if (!m_searching || nonce != m_knockNonce) return;
    if (SearchedHost* host = Searched(event.from, true)) host->ticket = ticket;
  } else if (!wire::ReadKnock(bytes, size, &nonce)) {
    // (A backend that answers no knocks hands them over; they ask for nothing here.)
    Drop("a malformed search datagram from " + Describe(event.from));
  }
}

// The pointer leads into m_searchedHosts and holds only until the next host is added, since the
// vector may then move its elements. Null means unknown when `add` is false, and a full table when
// it is true.
PeerObject::SearchedHost* PeerObject::Searched(const NetAddress& host, bool add) {
  for (SearchedHost& searched : m_searchedHosts)
    if (searched.address == host) return &searched;
  if (!add || m_searchedHosts.size() >= kMaxFoundSessions) return nullptr;
  m_searchedHosts.push_back(SearchedHost{host, 0, false});
  return &m_searchedHosts.back();
}

// True means the frame is finished with, and that includes frames that were dropped; false comes
// only from Route. Refuse erases the client's record, so `client` must not be touched after it.
// That can happen only before the player has joined, which is why the callers that go on using the
// record pass joined clients.
bool PeerObject::TakeClientFrame(ConnectionId connection, Client& client, const wire::Bytes& bytes,
                                 bool force) {
  wire::Frame frame;
  if (!wire::ReadClientFrame(bytes.data(), bytes.size(), &frame)) {
    Drop("a malformed frame of " + std::to_string(bytes.size()) + " bytes from " +
         Describe(client.address));
    // Before the hello, a malformed frame ends the connection. From later phases it is only
    // dropped and the client stays.
    if (client.phase == Client::AwaitingHello) Refuse(connection, wire::RefuseReason::Refused);
    return true;
  }
  switch (client.phase) {
    case Client::AwaitingHello:
      if (frame.kind != wire::Kind::Hello) {
        Drop("a frame before the hello from " + Describe(client.address));
        Refuse(connection, wire::RefuseReason::Refused);
      } else if (frame.version != wire::kVersion || frame.application != m_application ||
                 frame.data.size() != kPlayerDataSize) {
        Drop("a hello of another game, version or data size from " + Describe(client.address));
        Refuse(connection, wire::RefuseReason::Refused);
      } else if (PresentPlayers() >= m_maxPlayers) {
        Refuse(connection, wire::RefuseReason::Full);
      } else {
        // The phase changes before the notice is queued, so whatever the joiner sends until the
        // handler has answered is dropped, and one connection cannot ask to join twice.
        client.phase = Client::AwaitingAnswer;
        // Kept in the record until Answered, where it becomes the new player's data and is
        // announced to the others.
        client.data = std::move(frame.data);
        Notice indicate(DPN_MSGID_INDICATE_CONNECT);
        indicate.connection = connection;
        indicate.address = client.address;
        Enqueue(std::move(indicate));
      }
      break;
    case Client::AwaitingAnswer:
      Drop("a frame from a joiner not yet admitted, " + Describe(client.address));
      break;
    case Client::Joined:
      if (frame.kind == wire::Kind::OwnInfo) {
        Player* player = FindPlayer(client.player);
        if (!player || player->gone) break;
        player->data = frame.data;
        // The sender is left out, as it knows its own data, and is also named as the subject, so
        // that the others receive the change in its place among that player's messages.
        AnnounceToClients(wire::WritePlayerInfo(client.player, frame.data), connection, connection);
        Notice changed(DPN_MSGID_PEER_INFO);
        changed.player = client.player;
        Enqueue(std::move(changed));
      } else if (frame.kind == wire::Kind::MessageTo) {
        return Route(client.player, connection, frame, force);
      } else {
        Drop("a second hello from player " + std::to_string(client.player));
      }
      break;
  }
  return true;
}

// TakeClientFrame gets `bytes` by const reference and does nothing when it returns false, so the
// frame is still whole and can be kept.
void PeerObject::TakeOrHold(ConnectionId connection, Client& client, wire::Bytes bytes) {
  // Once anything is held, later frames are not even tried: a message to a quick player would
  // otherwise overtake an earlier one still waiting for a slow player.
  if (client.held.empty() && TakeClientFrame(connection, client, bytes)) return;
  // Asked for only with the first held frame; ReleaseHeld lifts it when the last one has gone.
  if (client.held.empty()) m_transport->Hold(connection, true);
  client.held.push_back(std::move(bytes));
}

void PeerObject::ReleaseHeld() {
  for (auto& entry : m_clients) {
    Client& client = entry.second;
    if (client.held.empty()) continue;
    // Stops at the first frame that must still wait, even if later ones could go, because the
    // sender's order has to be kept. A frame is removed only after it has been taken.
    while (!client.held.empty() && TakeClientFrame(entry.first, client, client.held.front()))
      client.held.pop_front();
    if (client.held.empty()) m_transport->Hold(entry.first, false);
  }
}

// Works in two steps: it gathers the connections to relay to and checks them all, and only then
// delivers. Target 0 is everyone but the sender, the host included; the host's own id is delivered
// here without a relay.
bool PeerObject::Route(DPNID sender, ConnectionId from, const wire::Frame& frame, bool force) {
  const DPNID target = frame.peer;
  std::vector<ConnectionId> relayTo;
  if (target == 0) {
    for (const auto& client : m_clients)
      if (client.second.phase == Client::Joined && client.first != from)
        relayTo.push_back(client.first);
  } else if (target != m_localId) {
    const Player* player = FindPlayer(target);
    // A message to the sender itself is turned away along with unknown and departed targets. The
    // result is true, since waiting would not help and a false would block all that the client
    // sends later.
    if (!player || player->gone || player->connection == from) {
      Drop("a message from player " + std::to_string(sender) + " for unknown player " +
           std::to_string(target));
      return true;
    }
    relayTo.push_back(player->connection);
  }
  // One full share is enough to make the whole message wait. If some players got it before the
  // check failed, they would get it again when the frame is retried. With 8 MB of this sender's
  // messages waiting for one player of three, none of the three receives the new one yet.
  if (!force)
    for (ConnectionId connection : relayTo)
      if (m_transport->Waiting(connection, from) >= kRelayShare) return false;
  if (target == 0 || target == m_localId) {
    Notice received(DPN_MSGID_RECEIVE);
    received.player = sender;
    received.bytes.assign(frame.payload, frame.payload + frame.payloadSize);
    Enqueue(std::move(received));
  }
  if (relayTo.empty()) return true;
  // The sender's id comes from the host's own record of the connection, so a client cannot speak
  // in another player's name.
  const wire::Bytes relayed = wire::WriteMessageFrom(sender, frame.payload, frame.payloadSize);
  for (ConnectionId connection : relayTo)
    m_transport->Relay(connection, from, relayed.data(), relayed.size());
  return true;
}

void PeerObject::LimitBacklogs() {
  if (m_role != Role::Hosting) return;
  // The ids are copied first because the loop below erases from m_clients, and each is looked up
  // again before use.
  std::vector<ConnectionId> joined;
  for (const auto& entry : m_clients)
    if (entry.second.phase == Client::Joined) joined.push_back(entry.first);
  for (ConnectionId connection : joined) {
    auto it = m_clients.find(connection);
    if (it == m_clients.end()) continue;
    const DPNID id = it->second.player;
    if (!LetGoIfBehind(connection, it->second)) continue;
    // The record goes before PlayerLeft, so the others hear of the leaving and the player let go
    // is not sent it.
    m_clients.erase(connection);
    PlayerLeft(id, DPNDESTROYPLAYERREASON_BACKLOG);
  }
}

bool PeerObject::LetGoIfBehind(ConnectionId connection, const Client& client) {
  const std::size_t backlog = m_transport->Backlog(connection);
  const std::chrono::milliseconds lag = m_transport->Lag(connection);
  const std::string waiting = std::to_string(backlog) + " bytes wait for it";
  std::string why;
  EndReason reason = kNoReason;
  // The size is tested first, so it gives the reason when both limits are passed. Exactly
  // kMaxBacklog bytes are still allowed, whereas a lag equal to the time-out is already too long:
  // at 10000 ms, 9999 stays and 10000 goes.
  if (backlog > kMaxBacklog) {
    why = waiting + ", more than " + std::to_string(kMaxBacklog);
    reason = kTooMuchWaiting;
  } else if (lag >= std::chrono::milliseconds(m_settings.peerTimeoutMs)) {
    why = waiting + ", the oldest for " + std::to_string(lag.count()) + " ms, the peer time-out";
    reason = kFellBehind;
  } else {
    return false;
  }
  Log("dplay8: player " + std::to_string(client.player) + " at " + Describe(client.address) +
      " takes too little of what is sent to it (" + why + "); let go");
  m_transport->LetGo(connection, reason);
  return true;
}

// For joiners that have not been admitted: it announces nothing and makes no DESTROY_PLAYER
// notice. The refusal must be sent before the disconnect. References to the client's record are
// dead when this returns.
void PeerObject::Refuse(ConnectionId connection, wire::RefuseReason reason) {
  const wire::Bytes frame = wire::WriteRefuse(reason);
  m_transport->Send(connection, frame.data(), frame.size());
  m_transport->Disconnect(connection);
  m_clients.erase(connection);
}

void PeerObject::PlayerLeft(DPNID id, DWORD reason) {
  Player* player = FindPlayer(id);
  if (!player || player->gone) return;
  // The flag makes a second call harmless and takes the player out of PresentPlayers at once, so
  // its place is free before the handler has heard. The entry itself stays until Dispatch removes
  // it.
  player->gone = true;
  AnnounceToClients(wire::WritePlayerDestroyed(id), 0, player->connection);
  Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
  destroyed.player = id;
  destroyed.reason = reason;
  Enqueue(std::move(destroyed));
}

// Runs after the handler has returned, and the handler may have ended the session or the joiner
// may be gone, so role, record and phase are all looked at again.
void PeerObject::Answered(ConnectionId connection, HRESULT answer) {
  if (m_role != Role::Hosting) return;
  auto it = m_clients.find(connection);
  if (it == m_clients.end() || it->second.phase != Client::AwaitingAnswer) return;
  if (answer != DPN_OK) {
    Refuse(connection, wire::RefuseReason::Refused);
    return;
  }
  // Several joiners can pass the check at the hello. With a maximum of 4 and 3 present, two may
  // both be waiting for an answer; the first one accepted takes the last place and the second is
  // refused here as Full.
  if (PresentPlayers() >= m_maxPlayers) {
    Refuse(connection, wire::RefuseReason::Full);
    return;
  }
  Client& client = it->second;
  const DPNID id = NewPlayerId();
  // Gathered before the newcomer is added to m_players: a joiner rejects a welcome that lists
  // itself.
  std::vector<wire::PlayerEntry> present;
  for (const Player& player : m_players)
    if (!player.gone) present.push_back(wire::PlayerEntry{player.id, player.data});
  const wire::Bytes welcome = wire::WriteWelcome(id, m_hostId, m_maxPlayers, present);
  // The welcome goes before the phase becomes Joined, since from then on frames for all clients
  // include this one, and a joiner drops whatever comes ahead of its welcome.
  m_transport->Send(connection, welcome.data(), welcome.size());
  AnnounceToClients(wire::WritePlayerCreated(id, client.data), connection, connection);
  client.phase = Client::Joined;
  client.player = id;
  m_transport->Name(connection, "player " + std::to_string(id) + " at " + Describe(client.address));
  m_players.push_back(Player{id, client.data, connection, false});
  Notice created(DPN_MSGID_CREATE_PLAYER);
  created.player = id;
  Enqueue(std::move(created));
  m_transport->Flush();
}

// While joining, only a welcome or a refusal has an effect; once joined, those two are dropped and
// the session's frames count. Each frame is checked against m_players first, so the handler does
// not hear of a player it was never told about.
void PeerObject::TakeHostFrame(const wire::Bytes& bytes) {
  wire::Frame frame;
  if (!wire::ReadHostFrame(bytes.data(), bytes.size(), &frame)) {
    Drop("a malformed frame of " + std::to_string(bytes.size()) + " bytes from the host");
    return;
  }
  if (m_role == Role::Joining) {
    if (!m_welcomeAwaited) return;
    if (frame.kind == wire::Kind::Welcome) {
      TakeWelcome(frame);
    } else if (frame.kind == wire::Kind::Refuse) {
      FinishJoin(frame.reason == wire::RefuseReason::Full ? DPNERR_SESSIONFULL
                                                          : DPNERR_HOSTREJECTEDCONNECTION);
    } else {
      Drop("a frame before the welcome from the host");
    }
    return;
  }
  if (m_role != Role::Joined) return;
  switch (frame.kind) {
    case wire::Kind::PlayerCreated: {
      if (FindPlayer(frame.id) || frame.id == m_localId || PresentPlayers() >= m_maxPlayers) {
        Drop("a player created twice or beyond the session's size: " + std::to_string(frame.id));
        break;
      }
      // Connection 0, because a client reaches the other players only through the host.
      m_players.push_back(Player{frame.id, frame.data, 0, false});
      Notice created(DPN_MSGID_CREATE_PLAYER);
      created.player = frame.id;
      Enqueue(std::move(created));
      break;
    }
    case wire::Kind::PlayerDestroyed: {
      Player* player = FindPlayer(frame.id);
      // The host's leaving and the local player's own are not accepted in this form: either means
      // the end of the session, which comes as Terminate, Kick or a lost connection and is told in
      // full by EndOfSession.
      if (!player || player->gone || frame.id == m_localId || frame.id == m_hostId) {
        Drop("a destroy for player " + std::to_string(frame.id) + ", who cannot leave so");
        break;
      }
      player->gone = true;
      Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
      destroyed.player = frame.id;
      Enqueue(std::move(destroyed));
      break;
    }
    case wire::Kind::PlayerInfo: {
      Player* player = FindPlayer(frame.id);
      if (!player || player->gone || frame.id == m_localId) {
        Drop("information for player " + std::to_string(frame.id) + ", who is not another");
        break;
      }
      player->data = frame.data;
      Notice changed(DPN_MSGID_PEER_INFO);
      changed.player = frame.id;
      Enqueue(std::move(changed));
      break;
    }
    case wire::Kind::MessageFrom: {
      const Player* player = FindPlayer(frame.peer);
      if (!player || player->gone || frame.peer == m_localId) {
        Drop("a message stamped with player " + std::to_string(frame.peer) +
             ", who is not another player");
        break;
      }
      Notice received(DPN_MSGID_RECEIVE);
      received.player = frame.peer;
      received.bytes.assign(frame.payload, frame.payload + frame.payloadSize);
      Enqueue(std::move(received));
      break;
    }
    case wire::Kind::Terminate:
    case wire::Kind::Kick:
      // Both kinds end alike for the handler. With a payload the result is DPN_OK and the data is
      // handed on; without one it is the default, DPNERR_CONNECTIONLOST.
      EndSessionAsClient(frame.payload, frame.payloadSize);
      break;
    default:
      Drop("a welcome or refusal inside the session");
      break;
  }
}

// All checks come before any member changes, so a rejected welcome leaves only a failed join for
// FinishJoin to clear up.
void PeerObject::TakeWelcome(const wire::Frame& frame) {
  bool hostListed = false, selfListed = false;
  for (const wire::PlayerEntry& entry : frame.players) {
    hostListed = hostListed || entry.id == frame.hostId;
    selfListed = selfListed || entry.id == frame.id;
  }
  if (!hostListed || selfListed || frame.id == frame.hostId) {
    Drop("a welcome that does not list the host, or lists the joiner");
    FinishJoin(DPNERR_GENERIC);
    return;
  }
  // The list does not contain the joiner, hence the one added. With a limit of 8, a list of 7 is
  // accepted and a list of 8 is refused, as it would make 9.
  if (frame.players.size() + 1 > m_joinLimit) {
    Drop("a welcome listing " + std::to_string(frame.players.size()) +
         " players, more than the joiner's maximum of " + std::to_string(m_joinLimit) +
         " takes beside it");
    FinishJoin(DPNERR_SESSIONFULL);
    return;
  }
  m_localId = frame.id;
  m_hostId = frame.hostId;
  // A maximum of 0 means that the host set none. The lower of the two limits holds: a joiner's
  // limit of 8 turns a session maximum of 16 into 8 and leaves 4 as it is. PlayerCreated frames
  // are measured against this value later.
  m_maxPlayers = std::min<DWORD>(
      frame.maxPlayers == 0 ? wire::kMaxSessionPlayers : frame.maxPlayers, m_joinLimit);
  m_players.clear();
  m_players.push_back(Player{m_localId, m_localData, 0, false});
  for (const wire::PlayerEntry& entry : frame.players)
    m_players.push_back(Player{entry.id, entry.data, 0, false});
  m_role = Role::Joined;
  m_transport->Name(m_hostConnection, "the host (player " + std::to_string(m_hostId) + ") at " +
                                          Describe(m_hostAddress));
  // The welcome answers a hello with older data, so the current data is sent now, as the first
  // frame of the joined client.
  if (m_helloOutdated) {
    m_helloOutdated = false;
    const wire::Bytes info = wire::WriteOwnInfo(m_localData);
    m_transport->Send(m_hostConnection, info.data(), info.size());
  }
  // The local player stands first in m_players and is therefore reported first. CONNECT_COMPLETE
  // is queued after all of them, so the handler knows every player by the time it hears that the
  // join succeeded.
  for (const Player& player : m_players) {
    Notice created(DPN_MSGID_CREATE_PLAYER);
    created.player = player.id;
    Enqueue(std::move(created));
  }
  Notice complete(DPN_MSGID_CONNECT_COMPLETE);
  complete.handle = m_connectHandle;
  complete.result = DPN_OK;
  complete.player = m_localId;
  Enqueue(std::move(complete));
}

// Called for failed joins only. The list can be cleared at once because no player has been
// reported to the handler, so no DESTROY_PLAYER is owed. Setting m_hostConnection to 0 keeps a
// later event of that connection from being taken for the host's.
void PeerObject::FinishJoin(HRESULT result) {
  Notice complete(DPN_MSGID_CONNECT_COMPLETE);
  complete.handle = m_connectHandle;
  complete.result = result;
  Enqueue(std::move(complete));
  if (m_hostConnection != 0) m_transport->Disconnect(m_hostConnection);
  m_hostConnection = 0;
  m_role = Role::Idle;
  m_players.clear();
}

// Only builds the notices and marks the players as gone; queueing or delivering them is left to
// the caller. Players already marked are passed over, since their own DESTROY_PLAYER is on its way
// and a second would report the same leaving twice.
std::vector<PeerObject::Notice> PeerObject::EndOfSession(const std::uint8_t* data, std::size_t size,
                                                         HRESULT result) {
  std::vector<Notice> ending;
  for (Player& player : m_players) {
    if (player.gone || player.id == m_localId) continue;
    player.gone = true;
    Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
    destroyed.player = player.id;
    ending.push_back(std::move(destroyed));
  }
  if (Player* local = FindPlayer(m_localId)) {
    local->gone = true;
    Notice destroyed(DPN_MSGID_DESTROY_PLAYER);
    destroyed.player = m_localId;
    ending.push_back(std::move(destroyed));
  }
  Notice terminated(DPN_MSGID_TERMINATE_SESSION);
  // Data takes precedence over the result: an end that carries any bytes is reported as DPN_OK
  // whatever the caller passed.
  terminated.result = size > 0 ? DPN_OK : result;
  terminated.hasData = size > 0;
  if (size > 0) terminated.bytes.assign(data, data + size);
  ending.push_back(std::move(terminated));
  return ending;
}

// Unlike FinishJoin, this leaves m_players filled: the queued DESTROY_PLAYER notices still need
// the entries, and Dispatch removes them one by one.
void PeerObject::EndSessionAsClient(const std::uint8_t* data, std::size_t size, HRESULT result) {
  for (Notice& notice : EndOfSession(data, size, result)) Enqueue(std::move(notice));
  if (m_hostConnection != 0) m_transport->Disconnect(m_hostConnection);
  m_hostConnection = 0;
  m_role = Role::Idle;
}

// The records point into the notice or at locals, so they hold only during the call, and a handler
// must copy what it wants to keep. The answer has consequences for two types only: a search query
// and a join request.
void PeerObject::Dispatch(Notice& notice) {
  HRESULT answer = DPN_OK;
  IDirectPlay8Address* address = nullptr;
  switch (notice.type) {
    case DPN_MSGID_CREATE_PLAYER: {
      DPNMSG_CREATE_PLAYER message{sizeof message, notice.player};
      answer = Call(notice.type, &message);
      break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
      DPNMSG_DESTROY_PLAYER message{sizeof message, notice.player, notice.reason};
      answer = Call(notice.type, &message);
      // Removed only after the handler has returned, so the entry exists throughout the call.
      // Asking for `gone` as well as the id protects a player who is still present.
      m_players.erase(
          std::remove_if(m_players.begin(), m_players.end(),
                         [&notice](const Player& p) { return p.gone && p.id == notice.player; }),
          m_players.end());
      break;
    }
    case DPN_MSGID_PEER_INFO: {
      DPNMSG_PEER_INFO message{sizeof message, notice.player};
      answer = Call(notice.type, &message);
      break;
    }
    case DPN_MSGID_RECEIVE: {
      DPNMSG_RECEIVE message{sizeof message, notice.player, notice.bytes.data(),
                             DWORD(notice.bytes.size())};
      answer = Call(notice.type, &message);
      break;
    }
    case DPN_MSGID_CONNECT_COMPLETE: {
      DPNMSG_CONNECT_COMPLETE message{sizeof message, notice.handle, notice.result, notice.player};
      answer = Call(notice.type, &message);
      break;
    }
    case DPN_MSGID_TERMINATE_SESSION: {
      DPNMSG_TERMINATE_SESSION message{sizeof message, notice.result,
                                       notice.hasData ? notice.bytes.data() : nullptr,
                                       DWORD(notice.bytes.size())};
      answer = Call(notice.type, &message);
      break;
    }
    case DPN_MSGID_ENUM_HOSTS_QUERY: {
      address = AddressObject::Make(notice.address);
      DPNMSG_ENUM_HOSTS_QUERY message{sizeof message, address};
      answer = Call(notice.type, &message);
      // Any other answer leaves the searcher without a reply, so the handler can hide the session
      // from it.
      if (answer == DPN_OK) AnswerQuery(notice);
      break;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
      // Reported only while the search that found it runs.
      if (!m_searching) break;
      address = AddressObject::Make(notice.address);
      // The record takes a pointer to writable characters, so it is given a local copy. Taking the
      // address of the first element is valid for an empty name too, where it is the terminator.
      std::u16string name = notice.answer.sessionName;
      DPN_APPLICATION_DESC description{};
      description.dwSize = kApplicationDescSize;
      description.guidInstance = notice.answer.instance;
      description.guidApplication = notice.answer.application;
      description.dwMaxPlayers = notice.answer.maxPlayers;
      description.dwCurrentPlayers = notice.answer.currentPlayers;
      description.pwszSessionName = &name[0];
      DPNMSG_ENUM_HOSTS_RESPONSE message{sizeof message, address, &description};
      answer = Call(notice.type, &message);
      break;
    }
    case DPN_MSGID_INDICATE_CONNECT: {
      address = AddressObject::Make(notice.address);
      DPNMSG_INDICATE_CONNECT message{sizeof message, address};
      answer = Call(notice.type, &message);
      Answered(notice.connection, answer);
      break;
    }
    default:
      break;
  }
  // Gives back the reference made for the three types that carry an address; the others leave the
  // pointer null.
  if (address) address->Release();
}

// Without a handler the answer is DPN_OK, which would admit a joiner. An exception becomes
// DPNERR_GENERIC instead, so a handler that fails on a join request refuses it and one that fails
// on a query leaves it unanswered, and the notices behind it can still be delivered.
HRESULT PeerObject::Call(DWORD type, void* message) {
  if (!m_initialized || !m_handler) return DPN_OK;
  try {
    return m_handler(m_context, type, message);
  } catch (const std::exception& failure) {
    Log(std::string("dplay8: a message handler let an exception out: ") + failure.what());
  } catch (...) {
    Log("dplay8: a message handler let an exception out");
  }
  return DPNERR_GENERIC;
}

void PeerObject::AnswerQuery(const Notice& query) {
  // Checked again because the handler that has just agreed may also have ended the session.
  if (m_role != Role::Hosting || !m_transport) return;
  wire::Answer answer;
  answer.application = m_application;
  answer.nonce = query.nonce;
  answer.instance = m_instance;
  answer.maxPlayers = m_maxPlayers;
  // Counted now and not when the query arrived, so joins and leavings in between are included, and
  // players already marked as gone are not.
  answer.currentPlayers = std::uint32_t(PresentPlayers());
  answer.sessionName = m_sessionName;
  const wire::Bytes bytes = wire::WriteAnswer(answer);
  m_transport->SendDatagram(query.address, bytes.data(), bytes.size());
}

}  // namespace dplay8
}  // namespace plat
