-- One player of the multi-process session tests, run by net_peer. ROLE is "host" or the
-- client's name ("C1", "C2"); SCENARIO says what the session does:
--   happy        the host waits for two clients, replicates an object and pings once;
--                C1 answers the host alone, the host sends a barrier, C2 leaves, the
--                host ends the session.
--   kill-client  the host pings every 200 ms once two clients are in; the test kills
--                C2; five pings after C2 has left the host ends the session.
--   kill-host    the host pings every 200 ms to its one client; the test kills it.
--   hostile      the host pings C1 every 200 ms and C1 answers each; the test attacks
--                the host; once the attacker has left and three more answers came, the
--                host ends the session.
--   flood        the host pings both clients once a second, 20 times, and both answer
--                each; the test floods the host's port meanwhile; once every answer has
--                come, the host ends the session.
--   stop         the host pings its one client once (nothing of its waits for the
--                client after that); the test stops the client past the time-out and
--                lets it go on; the host stays until the client must have heard of its
--                end (12 s after its leave), then ends.
-- Every player-event's reason, when it has one, is written as "reason CODE TEXT".
local isHost = ROLE == 'host'
local players = {}
local pongsSeen = 0
local exitAt, exitCode

local function finish(code)
  if not exitAt then
    exitAt = now_ms() + 300
    exitCode = code
  end
end

local function count()
  local n = 0
  mp_get_num_connected_players(function(r, c) n = c end)
  return n
end

class 'Thing' (GameObject)
function Thing:__init(id) GameObject.__init(self, id) end
Thing.AttributeDescriptions = AttributeDescriptionList()

function ConstructFromClassID(id)
  if id == 'ABCD' then return Thing(id) end
end

class 'Ping' (GameEvent)
function Ping:__init() GameEvent.__init(self, 'Ping') end
Ping.AttributeDescriptions = AttributeDescriptionList()
Ping.AttributeDescriptions:AddAttribute('int', 'n', { serialize = 1, max = 65535 })
Ping.AttributeDescriptions:AddAttribute('string', 'text', { serialize = 1, max = 63 })
Ping.AttributeDescriptions:AddAttribute('GameObject', 'object', { serialize = 1 })

class 'Pong' (GameEvent)
function Pong:__init() GameEvent.__init(self, 'Pong') end
Pong.AttributeDescriptions = AttributeDescriptionList()
Pong.AttributeDescriptions:AddAttribute('int', 'n', { serialize = 1, max = 65535 })

class 'Barrier' (GameEvent)
function Barrier:__init() GameEvent.__init(self, 'Barrier') end
Barrier.AttributeDescriptions = AttributeDescriptionList()

class 'Self' (GameEvent)
function Self:__init() GameEvent.__init(self, 'Self') end
Self.AttributeDescriptions = AttributeDescriptionList()
Self.AttributeDescriptions:AddAttribute('string', 'text', { serialize = 1, max = 63 })

function ConstructLuaEvent(name)
  if name == 'Ping' then return Ping() end
  if name == 'Pong' then return Pong() end
  if name == 'Barrier' then return Barrier() end
  if name == 'Self' then return Self() end
end

local object
local sent = 0
local function ping()
  sent = sent + 1
  local e = GameEventManager:Construct('Ping')
  e:SetAttribute('n', sent)
  e:SetAttribute('text', 'h\195\169llo')
  if object then e:SetAttribute('object', object) end
  GameEventManager:Send(e)
end

function Ping:do_OnReceive()
  local o = self:GetAttribute('object')
  local goid = o and o:GetGOID() or -1
  say(string.format('ping %d %s %d %d', self:GetAttribute('n'), self:GetAttribute('text'), goid,
                    o and get_hostID_from_objectID(goid) or -1))
  local answer = (ROLE == 'C1' and SCENARIO == 'happy' and self:GetAttribute('n') == 1)
                 or (ROLE == 'C1' and SCENARIO == 'hostile') or SCENARIO == 'flood'
  if answer then
    local e = GameEventManager:Construct('Pong')
    e:SetAttribute('n', self:GetAttribute('n'))
    GameEventManager:Send(e, mp_get_host_id())
  end
end

local pongs, pongsAfterAttack, attacked = 0, 0, false
local floodPings = 20
local barrierSent = false
function Pong:do_OnReceive()
  if not isHost then
    pongsSeen = pongsSeen + 1
    say('pong seen')
    return
  end
  pongs = pongs + 1
  say('pong ' .. self:GetAttribute('n'))
  if SCENARIO == 'happy' and not barrierSent then
    barrierSent = true
    GameEventManager:Send(GameEventManager:Construct('Barrier'))
  end
  if attacked then pongsAfterAttack = pongsAfterAttack + 1 end
  if SCENARIO == 'flood' and pongs == 2 * floodPings then
    mp_terminate_game(function(r) say('terminate ' .. r) end)
    finish(0)
  end
end

function Barrier:do_OnReceive()
  say('barrier ' .. pongsSeen)
  if ROLE == 'C2' then
    mp_close_game(function(r) say('close ' .. r) end)
    finish(0)
  end
end

function Self:do_OnReceive()
  say('self ' .. self:GetAttribute('text'))
  finish(0)
end

local function tableLine()
  local names = {}
  for _, name in pairs(players) do names[#names + 1] = name end
  table.sort(names)
  say('table ' .. count() .. ' ' .. table.concat(names, ','))
end

local left, pingsAfterLeave, peak = 0, 0, 0
local leftAt
local function onEvent(player, code, reason)
  say(string.format('event %d %d %s', code, player, mp_get_player_name(player)))
  if reason and reason ~= '' then say(string.format('reason %d %s', code, reason)) end
  if code == NetworkMessageIdent.PlayerJoined then
    players[player] = mp_get_player_name(player)
    if isHost then tableLine() end
    say('count ' .. count())
  elseif code == NetworkMessageIdent.PlayerLeft then
    players[player] = nil
    left = left + 1
    leftAt = leftAt or now_ms()
    if isHost then tableLine() end
    if isHost and SCENARIO == 'happy' and barrierSent then
      mp_terminate_game(function(r) say('terminate ' .. r) end)
      finish(0)
    end
  elseif not isHost and (code == NetworkMessageIdent.HostTerminatedSession
                         or code == NetworkMessageIdent.Kicked) then
    finish(0)
  elseif not isHost and code == NetworkMessageIdent.ConnectionLost then
    mp_single_player(function(r) say('single ' .. r) end)
    local e = GameEventManager:Construct('Self')
    e:SetAttribute('text', 'alone')
    e:SetSendToSelf(true)
    GameEventManager:Send(e)
  end
end

mp_init(function(r) say('init ' .. r) end, onEvent)

if isHost then
  mp_create_game(NetworkConnectionType.TCPIP, 'T', 'Host', 'h', 3,
                 function(r) say('created ' .. r) end)
else
  local joining = false
  mp_find_games(NetworkConnectionType.TCPIP, '', '', '', function(r) say('finding ' .. r) end,
    function(name, maxPlayers, current, address)
      if joining then return end
      joining = true
      say(string.format('found %s %d %d', name, maxPlayers, current))
      mp_stop_finding_games(function() end)
      mp_join_game(address, ROLE, string.lower(ROLE), function(r) say('join ' .. r) end)
    end)
end

local wanted = { happy = 3, ['kill-client'] = 3, ['kill-host'] = 2, hostile = 2, flood = 3,
                 stop = 2 }
local pingEvery = SCENARIO == 'flood' and 1000 or 200
local started, nextPing = false, 0
function OnFrame()
  if exitAt then
    if now_ms() >= exitAt then peer_exit(exitCode) end
    return
  end
  if not isHost then return end
  local n = count()
  if n > peak then peak = n end
  if not started and n >= wanted[SCENARIO] then
    started = true
    object = GameObjectManager:Construct('ABCD')
    say('object ' .. object:GetGOID())
    ping()
    nextPing = now_ms() + pingEvery
  end
  local morePings = SCENARIO ~= 'happy' and SCENARIO ~= 'stop'
                    and (SCENARIO ~= 'flood' or sent < floodPings)
  if started and morePings and now_ms() >= nextPing then
    nextPing = now_ms() + pingEvery
    ping()
    if left > 0 then pingsAfterLeave = pingsAfterLeave + 1 end
  end
  if SCENARIO == 'stop' and leftAt and now_ms() >= leftAt + 12000 then
    mp_terminate_game(function(r) say('terminate ' .. r) end)
    finish(0)
  end
  if SCENARIO == 'kill-client' and pingsAfterLeave >= 5 then
    mp_terminate_game(function(r) say('terminate ' .. r) end)
    finish(0)
  end
  if SCENARIO == 'hostile' then
    if peak >= 3 and n == 2 then attacked = true end
    if pongsAfterAttack >= 3 then
      mp_terminate_game(function(r) say('terminate ' .. r) end)
      finish(0)
    end
  end
end
