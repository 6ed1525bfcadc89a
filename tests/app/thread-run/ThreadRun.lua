-- Appended to a copy of the demo's start-up script by VantrellThreadRunTest: once the world
-- is up (VANTRELL_DEMO=world), batches of the background loader run behind their loading
-- screen while the world draws and the script plays, loads and unloads the sounds the
-- batch loads; a batch cancelled at once follows; then the game ends through its own
-- shutdown.

local threadRun = {frames = 0, batch = 0, started = nil, sounds = {"snd_chime", "snd_hum",
  "amb_wind", "snd_questconv", "snd_questconvclick"}}

local function Batch()
  for _, sound in ipairs(threadRun.sounds) do BackgroundLoader:AddAsset(sound) end
  BackgroundLoader:AddAssetGroup("NIS/Demo_Assets")
  BackgroundLoader:AddAsset("DemoAtlas")
  BackgroundLoader:AddSprite("Walker")
  BackgroundLoader:AddPolysprite("Glow")
  BackgroundLoader:AddParticles("Assets/Particles/smoke.xml")
  BackgroundLoader:AddParticles("Assets/Particles/spiral.xml")
  BackgroundLoader:AddModel("Beacon")
end

local function Done(result)
  threadRun.batch = threadRun.batch + 1
  LOG("Thread run: batch " .. threadRun.batch .. " done with " .. result)
  if threadRun.batch == 1 then
    -- A batch asked to stop before its first job: it still ends the usual way.
    Batch()
    BackgroundLoader:Run("Assets/Screens/Loading.xml", Done)
    BackgroundLoader:Cancel()
  else
    LOG("Thread run: ending")
    ForceExit(0)
  end
end

local frameBeforeThreadRun = OnFrame
function OnFrame(time)
  frameBeforeThreadRun(time)
  if not loaded or Tour.IsWorldLoading() then return end
  threadRun.frames = threadRun.frames + 1
  if threadRun.frames == 5 then
    LOG("Thread run: first batch")
    Batch()
    BackgroundLoader:Run("Assets/Screens/Loading.xml", Done)
  end
  -- The sounds the batch loads, played, loaded and unloaded here meanwhile.
  if threadRun.frames > 5 then
    local sound = threadRun.sounds[threadRun.frames % #threadRun.sounds + 1]
    if threadRun.frames % 3 == 0 then
      Sound.UnloadSound(sound)
    elseif threadRun.frames % 3 == 1 then
      Sound.LoadSound(sound)
    else
      PlaySound(sound)
    end
  end
end
