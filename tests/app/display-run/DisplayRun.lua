-- Appended to a copy of the demo's start-up script by VantrellDisplayRunTest. OnEnd keeps
-- a setting, as a game keeps its player's choices at its end. With VANTRELL_DISPLAY_RUN_BUSY
-- set, the game, once loaded, runs a script that never returns. With
-- VANTRELL_DISPLAY_RUN_HOLD_END set to a path, OnEnd waits until a file is there.

local demoOnEnd = OnEnd
local holdEnd = os.getenv("VANTRELL_DISPLAY_RUN_HOLD_END")
function OnEnd()
  if holdEnd then
    LOG("Display run: OnEnd waits")
    local released = io.open(holdEnd)
    while not released do released = io.open(holdEnd) end
    released:close()
  end
  demoOnEnd()
  Settings:Write("DisplayRunEnded", 1)
  Settings:Save()
  LOG("Display run: OnEnd saved the settings")
end

local demoOnLoaded = OnLoaded
function OnLoaded(args)
  demoOnLoaded(args)
  if os.getenv("VANTRELL_DISPLAY_RUN_BUSY") then
    LOG("Display run: busy for ever")
    local work = 0
    while true do work = #{work} end
  end
end

-- With VANTRELL_DISPLAY_RUN_BATCH set, the game, once loaded, runs a batch of the
-- background loader behind its screen, and a few frames later (its one picture loaded)
-- holds its main thread for three seconds, the screen still open.
local displayRunFrames = 0
local demoOnFrame = OnFrame
function OnFrame(time)
  demoOnFrame(time)
  if not loaded or not os.getenv("VANTRELL_DISPLAY_RUN_BATCH") then return end
  displayRunFrames = displayRunFrames + 1
  if displayRunFrames == 5 then
    BackgroundLoader:AddAsset("DemoAtlas")
    BackgroundLoader:Run("Assets/Screens/Loading.xml", function() end)
  elseif displayRunFrames == 9 then
    LOG("Display run: behind the batch's screen")
    local start = os.clock()
    while os.clock() - start < 3 do end
  end
end
