-- One game of the session-end runs (VantrellSessionEndRunTest, in
-- tests/app/VantrellNetworkRunTest.cpp): the host or the guest of a session of two on this
-- machine. Once both are in, the sender (the host; the guest for "guest-close") sends the
-- other SESSION_END_MESSAGES numbered events in one frame and ends in that frame:
-- "terminate", "kick" or "close" (the host's), "guest-close" (the guest's). The other game
-- logs the end it hears: its code, how many of the events came before it and whether in
-- order, and the reason it was given; then any that came after it. Both run until they
-- are told to end. With SESSION_END_AFTER_MS the sender plays that long once both are in
-- before it sends; with SESSION_END_STREAM it sends that many events a second, frame by
-- frame, until it has sent them all, then ends.
local role = os.getenv('SESSION_END_ROLE')
local ending = os.getenv('SESSION_END')
local count = tonumber(os.getenv('SESSION_END_MESSAGES'))
local sessionName = os.getenv('SESSION_END_NAME')
local after = tonumber(os.getenv('SESSION_END_AFTER_MS') or '0') or 0
local rate = tonumber(os.getenv('SESSION_END_STREAM') or '0') or 0
local sends = (ending == 'guest-close') == (role == 'guest')

class 'Numbered' (GameEvent)
function Numbered:__init() GameEvent.__init(self, 'Numbered') end
Numbered.AttributeDescriptions = AttributeDescriptionList()
Numbered.AttributeDescriptions:AddAttribute('int', 'n', { serialize = 1, max = 16777215 })
function ConstructLuaEvent(name) if name == 'Numbered' then return Numbered() end end

local received, inOrder = 0, true
local heardEnd, atEnd, toldLate = false, 0, false
function Numbered:do_OnReceive()
  received = received + 1
  if self:GetAttribute('n') ~= received then inOrder = false end
end

local other, joined, sent, readyAt = nil, false, false, nil
local streamed, streamedFrom = 0, nil
local ends = {
  [NetworkMessageIdent.Kicked] = true,
  [NetworkMessageIdent.HostTerminatedSession] = true,
  [NetworkMessageIdent.ConnectionLost] = true,
}
local function onEvent(player, code, reason)
  LOG(string.format('event %d %d', code, player))
  if code == NetworkMessageIdent.PlayerJoined and player ~= mp_get_my_id() then other = player end
  -- A guest hears its host leave (PlayerLeft) just before the session's end.
  local isEnd = ends[code] or
                (role == 'host' and code == NetworkMessageIdent.PlayerLeft and player == other)
  if isEnd and not sends and not heardEnd then
    heardEnd, atEnd = true, received
    LOG(string.format('end %d after %d of %d, %s; reason: %s', code, received, count,
                      inOrder and 'in order' or 'out of order', reason or ''))
  end
end

mp_init(function(r) LOG('init ' .. r) end, onEvent)
if role == 'host' then
  mp_create_game(NetworkConnectionType.TCPIP, sessionName, 'Host', 'h', 2,
                 function(r) LOG('hosting ' .. r) end)
else
  local joining = false
  mp_find_games(NetworkConnectionType.TCPIP, '127.0.0.1', '', '',
    function(r) LOG('finding ' .. r) end,
    function(name, maxPlayers, current, address)
      if joining or name ~= sessionName then return end
      joining = true
      mp_stop_finding_games(function() end)
      mp_join_game(address, 'Guest', 'g', function(r)
        joined = r == 0
        LOG('joined ' .. r)
      end)
    end)
end

local function done(r) LOG('ended ' .. r) end

function OnStart() end
function OnLoaded() end
function OnEnd() end

function OnFrame()
  if heardEnd and received > atEnd and not toldLate then
    toldLate = true
    LOG(string.format('%d came after the end', received - atEnd))
  end
  local ready = other and (role == 'host' or joined)
  if not sends or sent or not ready then return end
  readyAt = readyAt or GetSystemTime()
  if GetSystemTime() - readyAt < after then return end
  local start = GetSystemTime()
  streamedFrom = streamedFrom or start
  local due = rate > 0 and math.min(count, math.floor((start - streamedFrom) * rate / 1000))
              or count
  for n = streamed + 1, due do
    local event = GameEventManager:Construct('Numbered')
    event:SetAttribute('n', n)
    GameEventManager:Send(event)
  end
  streamed = due
  if streamed < count then return end
  sent = true
  local queued = GetSystemTime()
  if ending == 'terminate' then
    mp_terminate_game(done)
  elseif ending == 'kick' then
    mp_kick_player(done, other)
  else
    mp_close_game(done)
  end
  LOG(string.format('sent %d and ended (%s): %d ms to queue them, %d ms to end', count, ending,
                    queued - start, GetSystemTime() - queued))
end
