-- Figures of one game in a network session, for scripts/net-flood-session.sh, which runs
-- the demo from a copy whose Startup.lua ends by loading this file. Once the game is in a
-- session (two players or more), it counts the time between its frames on the system's
-- clock, and sends the others its clock ten times a second (a game event, as the demo's own
-- go): each game on this machine reads the same clock, so a stamp's delay is its receiver's
-- clock when the event is handled less the time it carries. Logged every five seconds and
-- at the end, the counts since the session began:
--   Figures: frames N, between frames p99 X ms, longest Y ms
--   Figures: stamps from NAME (ID): N, delay p99 X ms, most Y ms
local figures = {since = nil, last = nil, frames = {}, count = 0, stamps = {}, nextStamp = 0,
                 nextLog = 0}

-- Histograms by whole milliseconds: a value's count, and the count of all.
local function Add(histogram, ms)
  histogram.counts = histogram.counts or {}
  histogram.counts[ms] = (histogram.counts[ms] or 0) + 1
  histogram.total = (histogram.total or 0) + 1
end

-- The value that `share` of the values reach or stay under, and the largest.
local function Percentile(histogram, share)
  local values = {}
  for ms in pairs(histogram.counts or {}) do values[#values + 1] = ms end
  table.sort(values)
  local wanted, seen = math.ceil((histogram.total or 0) * share), 0
  for _, ms in ipairs(values) do
    seen = seen + histogram.counts[ms]
    if seen >= wanted then return ms, values[#values] end
  end
  return 0, 0
end

local function InSession()
  if mp_is_singleplayer() then return false end
  local count = 0
  mp_get_num_connected_players(function(result, n) count = n end)
  return count > 1
end

local function LogFigures()
  local p99, most = Percentile(figures.frames, 0.99)
  LOG("Figures: frames " .. (figures.frames.total or 0) .. ", between frames p99 " .. p99 ..
      " ms, longest " .. most .. " ms")
  local senders = {}
  for sender in pairs(figures.stamps) do senders[#senders + 1] = sender end
  table.sort(senders)
  for _, sender in ipairs(senders) do
    local stamps = figures.stamps[sender]
    p99, most = Percentile(stamps, 0.99)
    LOG("Figures: stamps from " .. sender .. ": " .. stamps.total .. ", delay p99 " .. p99 ..
        " ms, most " .. most .. " ms")
  end
end

class 'FiguresStamp' (GameEvent)
function FiguresStamp:__init() GameEvent.__init(self, 'FiguresStamp') end
FiguresStamp.AttributeDescriptions = AttributeDescriptionList()
FiguresStamp.AttributeDescriptions:AddAttribute('string', 'from', { serialize = 1, max = 63 })
FiguresStamp.AttributeDescriptions:AddAttribute('string', 'sent', { serialize = 1, max = 15 })
function FiguresStamp:do_OnReceive()
  local sent = tonumber(self:GetAttribute('sent'))
  if not sent or not figures.since then return end
  local sender = self:GetAttribute('from')
  figures.stamps[sender] = figures.stamps[sender] or {}
  Add(figures.stamps[sender], math.max(0, GetSystemTime() - sent))
end

local construct = ConstructLuaEvent
function ConstructLuaEvent(name)
  if name == 'FiguresStamp' then return FiguresStamp() end
  return construct(name)
end

local frame = OnFrame
function OnFrame(time)
  local now = GetSystemTime()
  if figures.since then
    Add(figures.frames, math.max(0, now - figures.last))
  elseif InSession() then
    figures.since = now
    figures.nextLog = now + 5000
    LOG("Figures: counting from here")
  end
  figures.last = now
  if figures.since and now >= figures.nextStamp and InSession() then
    figures.nextStamp = now + 100
    local stamp = GameEventManager:Construct('FiguresStamp')
    stamp:SetAttribute('from', mp_get_player_name(mp_get_my_id()) .. " (" .. mp_get_my_id() .. ")")
    stamp:SetAttribute('sent', tostring(now))
    GameEventManager:Send(stamp, 0)
  end
  if figures.since and now >= figures.nextLog then
    figures.nextLog = now + 5000
    LogFigures()
  end
  frame(time)
end

local ended = OnEnd
function OnEnd()
  if figures.since then LogFigures() end
  ended()
end
