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

-- The application does not call OnStart yet, so the calls run here.
LogPlatformServices()

-- The backdrop: the beacon model, tipped towards the viewer and turned so that its top
-- and two of its sides show.
cSkyBox:Load("Beacon_smf")
cSkyBox:SetView(-0.3, 0.6, 0)
cSkyBox:SetActive(true)

-- The demo's sound: the first track and the wind once the game has loaded, a click
-- every two seconds (forty ticks of 50 ms), a cross-fade to the second track after ten
-- seconds, and the track started again whenever the music channel is free (activating
-- the window stops the music).
local demoTrack = "mus_theme1"
local demoTicks = 0

local function StartDemoSound()
  Sound.FadeInLoopSound(demoTrack, 0)
  PlaySound("amb_wind")
  PlaySound("snd_chime")
end

function OnLoaded()
  StartDemoSound()
end

function OnTick()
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

-- The application does not call OnLoaded yet, so the sound starts here.
StartDemoSound()
