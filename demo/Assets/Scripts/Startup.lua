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
