-- Network play in the tour: loaded by Startup.lua, with which it shares the table Tour.
local ShowNotice, HideNotice = Tour.ShowNotice, Tour.HideNotice

-- Network play: "Host a game" hosts a session, "Join a game" joins the first session found
-- on this network; VANTRELL_DEMO_NET does the same at start-up for unattended runs
-- ("host", "join", or "join:<address>" for the session at that address). Either opens
-- the world: every game sends its walker's place to the others as a game event five
-- times a second, and shows each other player's walker (tinted) where its events put it,
-- with the player's name beside it, as its own walker carries its own name. Players and
-- received greetings go to the log; every two seconds of game time each game greets the
-- others. Leaving the world leaves the session and goes back to the main menu, as the
-- end of the session does.
local eventNames = {[0] = "Kicked", "HostTerminatedSession", "ConnectionLost", "MigratedHost",
                    "PlayerJoined", "PlayerLeft", "PlayerUpdated"}
local net = {mode = nil, myName = nil, players = {}, walkers = {}, initialised = false}

local function ConnectedPlayers()
  local count = 0
  mp_get_num_connected_players(function(result, n) count = n end)
  return count
end

local function InSession()
  return net.mode ~= nil and not mp_is_singleplayer() and ConnectedPlayers() > 1
end

local function LogPlayers()
  local names = {}
  for id, name in pairs(net.players) do names[#names + 1] = name .. " (" .. id .. ")" end
  table.sort(names)
  LOG("Network: players: " .. table.concat(names, ", "))
end

class 'Greeting' (GameEvent)
function Greeting:__init() GameEvent.__init(self, 'Greeting') end
Greeting.AttributeDescriptions = AttributeDescriptionList()
Greeting.AttributeDescriptions:AddAttribute('string', 'from', { serialize = 1, max = 63 })
Greeting.AttributeDescriptions:AddAttribute('int', 'beat', { serialize = 1, max = 65535 })
function Greeting:do_OnReceive()
  LOG("Network: received Greeting " .. self:GetAttribute('beat') .. " from " ..
      self:GetAttribute('from'))
end

-- A name over a walker: a text object that follows it (the world's y runs up).
local function NameTag(name)
  local tag, view = Tour.WorldChild(worldRoot, 0, 0, 'Text', 'MenuTitle')
  tag:SetCursorInteract(false)
  view = CastToTextView(view)
  if view then
    view:SetFont('MenuTitle')
    view:SetString(name)
  end
  return tag
end

local function Follow(tag, thing)
  tag:SetPos({thing:GetX() - 20, thing:GetY() + 70})
end

-- The other players' walkers, by player number: made at the first event from the player,
-- moved to each place the events give, gone with the player or the session.
local function ShowRemoteWalker(player, name, x, y)
  if not worldMenu or not worldRoot or not net.mode then return end
  local remote = net.walkers[player]
  if not remote then
    local thing, view = Tour.WorldChild(worldRoot, x, y, 'Sprite', 'Walker')
    thing:SetCursorInteract(false)
    view:StartAnimation('walk')
    view:SetScale(3)
    view:SetColor(255, 120, 120)
    remote = {thing = thing, tag = NameTag(name), name = name, updates = 0}
    net.walkers[player] = remote
    LOG("Network: showing the walker of " .. name .. " (" .. player .. ") at (" .. x .. ", " ..
        y .. ")")
  end
  remote.thing:SetPos({x, y})
  Follow(remote.tag, remote.thing)
  remote.updates = remote.updates + 1
  if remote.updates % 10 == 0 then
    LOG("Network: the walker of " .. name .. " (" .. player .. ") is at (" .. x .. ", " .. y ..
        ")")
  end
end

local function RemoveRemoteWalker(player)
  local remote = net.walkers[player]
  if not remote then return end
  net.walkers[player] = nil
  worldRoot:RemoveChild(remote.thing)
  worldRoot:RemoveChild(remote.tag)
  GameObjectManager:Destroy(remote.thing)
  GameObjectManager:Destroy(remote.tag)
  LOG("Network: the walker of " .. remote.name .. " (" .. player .. ") is gone")
end

local function RemoveRemoteWalkers()
  local players = {}
  for player in pairs(net.walkers) do players[#players + 1] = player end
  for _, player in ipairs(players) do RemoveRemoteWalker(player) end
end

class 'WalkerAt' (GameEvent)
function WalkerAt:__init() GameEvent.__init(self, 'WalkerAt') end
WalkerAt.AttributeDescriptions = AttributeDescriptionList()
WalkerAt.AttributeDescriptions:AddAttribute('string', 'from', { serialize = 1, max = 63 })
WalkerAt.AttributeDescriptions:AddAttribute('int', 'player', { serialize = 1, max = 65535 })
WalkerAt.AttributeDescriptions:AddAttribute('int', 'x', { serialize = 1, max = 4095 })
WalkerAt.AttributeDescriptions:AddAttribute('int', 'y', { serialize = 1, max = 4095 })
function WalkerAt:do_OnReceive()
  ShowRemoteWalker(self:GetAttribute('player'), self:GetAttribute('from'),
                   self:GetAttribute('x'), self:GetAttribute('y'))
end

function ConstructLuaEvent(name)
  if name == 'Greeting' then return Greeting() end
  if name == 'WalkerAt' then return WalkerAt() end
end

-- The own walker's name, while in a session.
local function ShowOwnName()
  if not worldMenu or net.ownTag then return end
  net.ownTag = NameTag(net.myName)
  Follow(net.ownTag, worldMenu.walker)
end

local function HideOwnName()
  if not net.ownTag then return end
  worldRoot:RemoveChild(net.ownTag)
  GameObjectManager:Destroy(net.ownTag)
  net.ownTag = nil
end

-- Back to a game of one: the session's walkers and names go.
local function EndSession(reason)
  if not net.mode then return end
  LOG("Network: left the session (" .. reason .. ")")
  net.mode = nil
  net.searchingSince = nil
  net.players = {}
  RemoveRemoteWalkers()
  HideOwnName()
end

-- What the other players do shows as a notice: one joining or leaving, and for a guest
-- the host ending the session (or the connection lost), which takes it back to the main
-- menu. A player the host let go for falling behind the game, or whose connection was
-- lost for silence (a game stopped past the time-out), hears why, and so do the host's
-- players.
local endNotices = {[0] = "[NOTICE_KICKED]", "[NOTICE_HOST_LEFT]", "[NOTICE_CONNECTION_LOST]"}

local function OnPlayerEvent(player, code, reason)
  LOG("Network: " .. tostring(eventNames[code]) .. " " .. player .. " " .. mp_get_player_name(player)
      .. ((reason or "") ~= "" and " (" .. reason .. ")" or ""))
  local fellBehind = (reason or ""):find("fell behind", 1, true) ~= nil
  local notHeard = (reason or ""):find("heard nothing", 1, true) ~= nil
  if code == 4 then net.players[player] = mp_get_player_name(player) end
  if code == 5 then
    net.players[player] = nil
    RemoveRemoteWalker(player)
  end
  if code == 4 or code == 5 then LogPlayers() end
  if (code == 4 or code == 5) and player ~= mp_get_my_id() and net.mode == "host" then
    ShowNotice(code == 4 and "[NOTICE_PLAYER_JOINED]"
               or fellBehind and "[NOTICE_PLAYER_FELL_BEHIND]"
               or notHeard and "[NOTICE_PLAYER_NOT_HEARD]" or "[NOTICE_PLAYER_LEFT]", 3000)
  end
  if net.mode ~= "host" and code <= 2 then
    mp_single_player(function() LOG("Network: back to single-player") end)
    EndSession(eventNames[code])
    if worldMenu and worldMenu:IsOpen() then worldMenu:Leave() end
    ShowNotice(code == 2 and fellBehind and "[NOTICE_FELL_BEHIND]"
               or code == 2 and notHeard and "[NOTICE_NOT_HEARD]" or endNotices[code], 4000)
  end
end

-- The world's walker for the session, the notice and the session itself; the world has
-- opened.
local function EnterSession(world, mode)
  -- A guest's walker walks between "b" and "e", so that it seldom stands on the host's.
  local walker = world.walker
  if mode ~= "host" and walker.graph and walker.graph:GetNode('b') and walker.graph:GetNode('e') then
    walker.from, walker.to, walker.leg = 'b', 'e', 1
    Tour.Plan(walker)
    walker:SetPos({walker.graph:GetNode('b'):GetX(), walker.graph:GetNode('b'):GetY()})
    walker:NextStep()
  end
  ShowOwnName()
  if mode == "host" then
    ShowNotice("[NOTICE_HOSTING]", 4000)
    mp_create_game(NetworkConnectionType.TCPIP, "Vantrell demo", net.myName, "", 4,
                   function(result) LOG("Network: hosting " .. result) end)
  else
    -- The search notice stays until a game is found and joined (or the world is left); a
    -- search that has found nothing for a while says so, and that Back gives up.
    ShowNotice("[NOTICE_SEARCHING]")
    net.searchingSince = GetGameTime()
    local address = mode:sub(6)
    mp_find_games(NetworkConnectionType.TCPIP, address, "", "",
                  function(result) LOG("Network: searching " .. result) end,
                  function(name, maxPlayers, current, found)
                    LOG("Network: found " .. name .. " " .. current .. "/" .. maxPlayers)
                    net.searchingSince = nil
                    mp_stop_finding_games(function() end)
                    mp_join_game(found, net.myName, "", function(result)
                      LOG("Network: joined " .. result)
                      ShowNotice(result == 0 and "[NOTICE_JOINED]" or "[NOTICE_JOIN_FAILED]",
                                 3000)
                    end)
                  end)
  end
end

-- Opens the world (at once when quiet: right after the start-up's loading screen) and
-- enters the session there.
local function StartNetwork(mode, quiet)
  if net.mode or Tour.IsWorldLoading() then return end
  net.mode = mode == "host" and "host" or "join"
  net.myName = mode == "host" and "Host" or "Guest"
  if not net.initialised then
    net.initialised = true
    mp_init(function(result) LOG("Network: init " .. result) end, OnPlayerEvent)
  end
  Tour.OpenWorld(function(world) EnterSession(world, mode) end, quiet)
end

-- Leaving the world leaves the session: the host ends it for everybody, a guest leaves.
function Tour.leaveSession()
  if not net.mode then return end
  mp_stop_finding_games(function() end)
  if net.mode == "host" then
    mp_terminate_game(function(result) LOG("Network: ended the session " .. result) end)
  else
    mp_close_game(function(result) LOG("Network: closed the session " .. result) end)
  end
  EndSession("left the world")
  HideNotice()
end

Tour.tour.butt_host = function() StartNetwork("host") end
Tour.tour.butt_join = function() StartNetwork("join") end

-- Beat n falls due at 2n seconds of game time; the walker's place goes out every fourth
-- tick (200 ms).
local beats = 0
local netTicks = 0
-- How long a search finds nothing before the notice says so.
local SEARCH_TOLD_AFTER_MS = 8000

function Tour.NetworkTick(time)
  if not net.mode then return end
  if net.searchingSince and time >= net.searchingSince + SEARCH_TOLD_AFTER_MS then
    net.searchingSince = nil
    ShowNotice("[NOTICE_STILL_SEARCHING]")
  end
  if net.ownTag and worldMenu then Follow(net.ownTag, worldMenu.walker) end
  netTicks = netTicks + 1
  if netTicks % 4 == 0 and worldMenu and worldMenu:IsOpen() and InSession() then
    local place = GameEventManager:Construct('WalkerAt')
    place:SetAttribute('from', net.myName)
    place:SetAttribute('player', mp_get_my_id())
    place:SetAttribute('x', math.max(0, math.min(4095, math.floor(worldMenu.walker:GetX()))))
    place:SetAttribute('y', math.max(0, math.min(4095, math.floor(worldMenu.walker:GetY()))))
    GameEventManager:Send(place, 0)
  end
  if time < 2000 * (beats + 1) then return end
  beats = math.floor(time / 2000)
  if InSession() then
    local greeting = GameEventManager:Construct('Greeting')
    greeting:SetAttribute('from', net.myName)
    greeting:SetAttribute('beat', beats)
    GameEventManager:Send(greeting, 0)
  end
end

local netMode = os.getenv("VANTRELL_DEMO_NET")
if netMode == "host" or netMode == "join" or (netMode and netMode:sub(1, 5) == "join:") then
  Tour.startupNetwork = function() StartNetwork(netMode, true) end
end
