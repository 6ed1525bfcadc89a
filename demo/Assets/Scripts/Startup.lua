-- Runs once at start-up, after the engine's script API is registered.
LOG("Startup.lua running")

-- One call of each platform-service family, with its answer in the log. The
-- services answer with fixed results on this platform; the file search is real.
local function LogPlatformServices()
  local scripts = FileSystem.FindFiles("Assets/Scripts/*.lua")
  local calls = {
    {"GetPlayerName(1)", GetPlayerName(1)},
    {"FileSystem.FindFiles(\"Assets/Scripts/*.lua\")", table.concat(scripts, ", ")},
    {"profilerOn()", profilerOn()},
    {"check_nand_space()", check_nand_space()},
    {"RegisterForEvent_SigninChanged(callback)", RegisterForEvent_SigninChanged(function() end)},
    {"MsgDialogUtility.DisplayError(1)", MsgDialogUtility.DisplayError(1)},
    {"Keyboard.GetResult()", Keyboard.GetResult()},
    {"HasAchievement(\"ACH_DEMO\")", HasAchievement("ACH_DEMO")},
    {"show_messagebox_ui(\"Demo\", \"Hello\", \"OK\")", show_messagebox_ui("Demo", "Hello", "OK")},
    {"XboxContentAvailable()", XboxContentAvailable()},
    {"FlushStats()", FlushStats()},
    {"FindLeaderboard(callback, \"Demo\")", FindLeaderboard(function() end, "Demo")},
  }
  for _, call in ipairs(calls) do
    LOG("Platform services: " .. call[1] .. " = " .. tostring(call[2]))
  end
end

-- Called before the loading screen opens, with the program path and its arguments.
function OnStart(args)
  LOG("OnStart: " .. table.concat(args, " "))
  LogPlatformServices()
end

-- The backdrop: the beacon model, tipped towards the viewer and turned so that its top
-- and two of its sides show.
cSkyBox:Load("Beacon_smf")
cSkyBox:SetView(-0.3, 0.6, 0)
cSkyBox:SetActive(true)

-- Light the beacon: a warm key light from the upper left, in front of it, and a dim cool
-- fill from the right. Without lights the model shows its ambient colour only.
zorn.set_light_type(1, zorn.light_type.directional)
zorn.set_light_color(1, 1.0, 0.92, 0.8, 1.0)
zorn.set_light_direction(1, 0.5, -0.9, 0.6)
zorn.set_light_enabled(1, true)
zorn.set_light_type(2, zorn.light_type.directional)
zorn.set_light_color(2, 0.25, 0.35, 0.55, 1.0)
zorn.set_light_direction(2, -1.0, 0.2, 0.3)
zorn.set_light_enabled(2, true)

-- The demo's sound: the first track and the wind once the game has loaded (the sound
-- assets load with the asset index during the load), a click every two seconds (forty
-- ticks of 50 ms), a cross-fade to the second track after ten seconds, and the track
-- started again whenever the music channel is free (activating the window stops the
-- music).
local demoTrack = "mus_theme1"
local demoTicks = 0
local loaded = false

-- How often the application called the frame, tick and draw globals; OnEnd logs them.
local frames, ticks, draws = 0, 0, 0
local lastFrameTime = -1

local function StartDemoSound()
  Sound.FadeInLoopSound(demoTrack, 0)
  PlaySound("amb_wind")
  PlaySound("snd_chime")
end

function OnLoaded(args)
  LOG("OnLoaded: " .. table.concat(args, " ") .. " at game time " .. GetGameTime())
  loaded = true
  StartDemoSound()
end

function OnFrame(time)
  frames = frames + 1
  if time < lastFrameTime then
    LOG("OnFrame: the game time went back from " .. lastFrameTime .. " to " .. time)
  end
  lastFrameTime = time
end

function OnDraw(time)
  draws = draws + 1
end

function OnTick(time)
  ticks = ticks + 1
  if not loaded then
    return
  end
  demoTicks = demoTicks + 1
  if demoTicks % 40 == 0 then
    PlaySound("snd_click")
  end
  if demoTicks == 200 then
    demoTrack = "mus_theme2"
    Sound.FadeInLoopSound(demoTrack, 2000)
  elseif not Sound.IsMusicPlaying() then
    Sound.FadeInLoopSound(demoTrack, 0)
  end
end

function OnEnd()
  LOG("OnEnd: " .. frames .. " frames, " .. ticks .. " ticks, " .. draws .. " draws, "
      .. "last frame at " .. lastFrameTime)
end
