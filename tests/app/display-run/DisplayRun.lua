-- Appended to a copy of the demo's start-up script by VantrellDisplayRunTest. OnEnd keeps
-- a setting, as a game keeps its player's choices at its end. With VANTRELL_DISPLAY_RUN_BUSY
-- set, the game, once loaded, runs a script that never returns.

local demoOnEnd = OnEnd
function OnEnd()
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
