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

-- The widget gallery: Escape (its Close button's key), pad B or either of its two
-- text buttons goes back.
class 'Gallery' (Menu)

function Gallery:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Widgets.xml")
end

function Gallery:OnButton(id, x, y)
  if id == 1 or id == 2 then
    self:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnButton(self, id, x, y)
end

function Gallery:OnGamepadButton(pad, input, pressed)
  if input == GamepadInput.PC_BUTTON_B and pressed ~= 0 then
    self:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnGamepadButton(self, pad, input, pressed)
end

-- The first screen. Buttons take only their hot key and the pad, so the arrow keys
-- move the highlight here and Enter presses the highlighted button; Escape is Quit's
-- key.
class 'MainMenu' (Menu)

local mainButtons = {"butt_start", "butt_widgets", "butt_quit"}

function MainMenu:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/MainMenu.xml")
  self.highlighted = 1
end

function MainMenu:OnButtonAvailable(id, x, y, available)
  if available and mainButtons[id] then
    self.highlighted = id
  end
  return Menu.OnButtonAvailable(self, id, x, y, available)
end

function MainMenu:OnKey(key)
  if key == Keys.SK_UP or key == Keys.SK_DOWN then
    local step = key == Keys.SK_UP and -1 or 1
    self.highlighted = (self.highlighted - 1 + step) % #mainButtons + 1
    MenuSystem.SetGamepadWidget(self, mainButtons[self.highlighted])
    return MessageStatus.MESSAGE_HANDLED
  elseif key == Keys.SK_ENTER then
    return self:OnButton(self.highlighted, 0, 0)
  end
  return Menu.OnKey(self, key)
end

gallery = nil

function MainMenu:OnButton(id, x, y)
  LOG("Main menu: " .. tostring(mainButtons[id]))
  if id == 1 or id == 2 then
    gallery = gallery or Gallery()
    gallery:Open()
    return MessageStatus.MESSAGE_HANDLED
  elseif id == 3 then
    ForceExit(0)
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnButton(self, id, x, y)
end

mainMenu = nil

-- The demo conversation (VANTRELL_DEMO=conversation): the sage in the hall, then the
-- scout in the garden, zooming out of the screen's middle above the main menu; the hero
-- is male (his thought is kept, her thought left out). The screen calls back once it has
-- closed, by its end, its skip button or the pad's cancel.
local function OpenDemoConversation()
  LOG("Demo conversation: opening Assets/Conversations/Demo.xml")
  open_conversation_menu("Assets/Conversations/Demo.xml", "", "Assets/Portraits/Hero.png",
                         "male", "[CONV_LOCATION]", "", "", function(closed)
    LOG("Demo conversation: closed (" .. tostring(closed) .. ")")
  end, 512, 384)
end

-- The demo scenes (VANTRELL_DEMO=nis and =cutscene): the scripted scene holds at its
-- pause until a key; the cut scene can be interrupted after two seconds. Each screen
-- calls back once when it ends.
local function OpenDemoScene(kind)
  if kind == "nis" then
    LOG("Demo scene: opening Demo")
    open_nis_menu("Demo", function(value) LOG("Demo scene: ended (" .. tostring(value) .. ")") end)
    move_nis_menu_to_front()
  elseif kind == "cutscene" then
    LOG("Demo cut scene: opening CutScenes/Demo.xml")
    open_cutscene_menu("CutScenes/Demo.xml", function(value)
      LOG("Demo cut scene: ended (" .. tostring(value) .. ")")
    end)
  end
end

-- The stock dialogs (VANTRELL_DEMO=dialogs): a screen whose buttons open the message,
-- short-message, yes/no and options screens and whose buttons show a popup under the
-- pointer. It opens with the yes/no screen up, which answers itself yes twenty frames
-- later when nobody has, so that a run without input shows its callback.
local POPUP_FORMAT = "TITLE/auto/font_heading/TEXT/10/auto/font_system//"
local POPUP_TEXTS = {
  [1] = "Message/A heading and a message with an OK button//",
  [2] = "Short message/One line; any click closes it//",
  [3] = "Yes or no/A question answered through a callback//",
  [4] = "Options/Resolution and window mode//",
  [5] = "Back/Close this screen//",
}

class 'DialogsDemo' (Menu)

function DialogsDemo:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Dialogs.xml")
end

local function OpenDemoYesNo()
  open_yesno_menu("[DIALOGS_YESNO]", "[DIALOGS_QUESTION]", function(yes)
    LOG("Dialogs demo: yes/no answered " .. tostring(yes))
  end, "[YES]", "[NO]")
  LOG("Dialogs demo: yes/no open " .. tostring(is_yesno_menu_open()))
end

function DialogsDemo:OnButton(id, x, y)
  if id == 1 then
    open_message_menu("[DIALOGS_MESSAGE]", "[DIALOGS_MESSAGE_TEXT]", function()
      LOG("Dialogs demo: message closed")
    end)
  elseif id == 2 then
    open_shortmessage_menu("[DIALOGS_SHORT_TEXT]")
  elseif id == 3 then
    OpenDemoYesNo()
  elseif id == 4 then
    open_options_menu(function(done)
      LOG("Dialogs demo: options closed " .. tostring(done))
    end, false)
  elseif id == 5 then
    self:Close()
  end
  return 1
end

function DialogsDemo:OnButtonHelp(id, x, y)
  if POPUP_TEXTS[id] then
    open_custompopup_menu_raw(POPUP_FORMAT, POPUP_TEXTS[id], x, y, 3, 200)
  end
  return 1
end

local dialogsMenu = nil
local dialogsOpenedAt = nil

local function OpenDemoDialogs()
  dialogsMenu = DialogsDemo()
  dialogsMenu:Open()
  LOG("Dialogs demo opened")
  dialogsOpenedAt = frames
  OpenDemoYesNo()
  set_custompopup_menu_delay(0)
  open_custompopup_menu_raw(POPUP_FORMAT, POPUP_TEXTS[3], 700, 300, 3, 200)
  LOG("Dialogs demo: popup open " .. tostring(is_custompopup_menu_open()))
end

-- After the load: the arrow cursor, menu mode (a held stick or pad repeats and the
-- stick moves the highlight) and the first screen.
-- The world screen: the demo's tile map as the world's view, with a walking sprite, a
-- glowing graphic, a caption, a line and the beacon model carrying sparks; a beam across
-- the sky, a ring distortion bending the hills and the ground below them, and a
-- spotlight for the model's shadow pass. Objects under the pointer light up.
class 'WorldThing' (GameObject)

function WorldThing:__init(id)
  GameObject.__init(self, id)
end

WorldThing.AttributeDescriptions = AttributeDescriptionList()

function WorldThing:OnEventCursorEntered(event)
  local view = self:GetView()
  if view and self ~= worldRoot then view:SetColor(255, 255, 160) end
end

function WorldThing:OnEventCursorExited(event)
  local view = self:GetView()
  if view and self ~= worldRoot then view:SetColor(255, 255, 255) end
end

if not ConstructFromClassID then
  function ConstructFromClassID(id) return WorldThing(id) end
end

-- A click on a thing plays the demo burst where it stands.
function WorldThing:OnEventCursorAction(event)
  if self ~= worldRoot and event:GetAttribute('up') and PlayDemoBurst then
    PlayDemoBurst(worldRoot, self:GetX(), self:GetY())
  end
end

-- Each finished movement starts the next step of the thing's walk, if it has one.
function WorldThing:OnEventMovementFinished(event)
  if self.NextStep then self:NextStep() end
end

-- Starts a movement of the kind with the attributes of the table.
local function Move(thing, kind, attributes)
  local movement = MovementManager:Construct(kind)
  for name, value in pairs(attributes) do movement:SetAttribute(name, math.floor(value)) end
  thing:SetMovementController(movement)
end

-- The loop: Linear out, Smooth back, then Inertia out and Linear back again.
local loopSteps = {
  {'Linear', {Duration = 1500, StartX = 120, StartY = 660, EndX = 420, EndY = 660}},
  {'Smooth', {Duration = 1500, StartX = 420, StartY = 660, EndX = 120, EndY = 660}},
  {'Inertia', {MaxAcceleration = 400, MaxSpeed = 250, MaxTurning = 6, EndX = 420, EndY = 600}},
  {'Linear', {Speed = 200, StartX = 420, StartY = 600, EndX = 120, EndY = 660}}}

local function LoopStep(thing)
  thing.step = thing.step % #loopSteps + 1
  local step = loopSteps[thing.step]
  Move(thing, step[1], step[2])
end

-- The walker follows the shortest path of the demo graph from "a" to "d" and back.
local function PathStep(thing)
  if thing.leg > #thing.path then
    thing.path = GetPath(thing.graph, thing.path[#thing.path], thing.path[1])
    thing.leg = 2
  end
  local to = thing.path[thing.leg]
  thing.leg = thing.leg + 1
  if to then
    Move(thing, 'Linear', {Speed = 240, StartX = thing:GetX(), StartY = thing:GetY(),
                           EndX = to:GetX(), EndY = to:GetY()})
  end
end

local function WorldChild(parent, x, y, kind, parameters)
  local thing = GameObjectManager:ConstructLocal('WTHG')
  thing:SetPos({x, y})
  local view = GameObjectViewManager:Construct(kind, parameters)
  thing:SetView(view)
  thing:SetCursorInteract(true)
  parent:AddChild(thing)
  return thing, view
end

class 'DemoWorld' (cGameMenu)

function DemoWorld:__init()
  cGameMenu.__init(self)
  self:Initialize("Assets/Screens/World.xml")
  if not PlayDemoBurst then dofile('Assets/Scripts/Effects/DemoBurst.lua') end
  worldRoot = GameObjectManager:ConstructLocal('WTHG')
  worldRoot:SetView(GameObjectViewManager:Construct('Map', 'Demo'))
  local walker, walkerView = WorldChild(worldRoot, 200, 160, 'Sprite', 'Walker')
  walkerView:StartAnimation('walk')
  walkerView:SetScale(3)
  local graph = LoadGraph('Assets.Scripts.Graphs.Demo')
  local path = graph and GetPath(graph, graph:GetNode('a'), graph:GetNode('d'))
  if path and #path > 0 then
    walker.graph = graph
    walker.path = path
    walker.leg = 1
    walker.NextStep = PathStep
    walker:SetPos({walker.path[1]:GetX(), walker.path[1]:GetY()})
    walker:NextStep()
  end
  local looper = WorldChild(worldRoot, 120, 660, 'GraphicAsset', 'DemoGlow')
  looper.step = 0
  looper.NextStep = LoopStep
  looper:NextStep()
  WorldChild(worldRoot, 400, 300, 'GraphicAsset', 'DemoGlow')
  local caption, text = WorldChild(worldRoot, 380, 560, 'Text', 'MenuTitle')
  text = CastToTextView(text)
  if text then
    text:SetFont('MenuTitle')
    text:SetString('The world')
  end
  local line, lineView = WorldChild(worldRoot, 600, 200, 'Line', '')
  lineView = CastToLineView(lineView)
  if lineView then
    lineView:SetStart(-100, -40)
    lineView:SetEnd(120, 60)
    lineView:SetWidth(4)
  end
  local beacon, model = WorldChild(worldRoot, 800, 250, 'Model3DView', 'Beacon')
  model = CastToModel3DView(model)
  if model then
    -- The camera looks at the middle of the screen; y runs up.
    model:SetPosition(800 - 512, 250 - 384, 0)
    model:SetScale(0.3)
  end
  local ring, ringView = WorldChild(worldRoot, 260, 208, 'Distortion', 'ring')
  ringView = CastToDistortionView(ringView)
  if ringView then
    ringView:SetSize(260, 260)
    ringView:SetCenterRadius(0.55)
    ringView:SetRingWidth(0.3)
    ringView:SetDistortionStrength(0.6)
  end
  local sparks = ParticleRenderer:CreateParticleSystem('sparks.xml')
  beacon:AddParticles(sparks)
  self:SetWorld(worldRoot)
  self.beam = create_beam('Assets/Beams/Ray.png', 1, 600000)
  self.beam:begin_update()
  self.beam:push_back_point(100, 300, 1, 0.8, 0.4, 1, 24)
  self.beam:push_back_point(500, 380, 1, 1, 1, 1, 32)
  self.beam:push_back_point(900, 300, 0.4, 0.8, 1, 1, 24)
  self.beam:end_update()
  -- The 3D part through a perspective camera: at this distance a unit of the plane z = 0
  -- is about a pixel, so the model stands where its position says.
  self:SetCameraPerspective(true)
  self:SetCameraFOV(0.8)
  self:SetCameraViewDepth(10, 4000)
  self:SetCameraPosition(0, 0, -900)
  self:SetCameraTarget(0, 0, 0)
  zorn.set_light_type(3, zorn.light_type.spotlight)
  zorn.set_light_position(3, 800, 600, -400)
  zorn.set_light_direction(3, 800, 250, 0)
  zorn.set_light_beam_angle(3, 0.8)
  zorn.set_light_enabled(3, true)
end

worldMenu = nil

function OnLoaded(args)
  LOG("OnLoaded: " .. table.concat(args, " ") .. " at game time " .. GetGameTime())
  loaded = true
  StartDemoSound()
  local cursor = Interface:GetCurrentCursor()
  cursor:SetGraphic("DemoCursor")
  cursor:SetActive(true)
  SetIsMenuModeActive(true)
  if os.getenv("VANTRELL_DEMO") == "world" then
    worldMenu = DemoWorld()
    worldMenu:Open()
    LOG("World demo opened")
    return
  end
  mainMenu = MainMenu()
  mainMenu:Open()
  if os.getenv("VANTRELL_DEMO") == "conversation" then
    OpenDemoConversation()
  end
  OpenDemoScene(os.getenv("VANTRELL_DEMO"))
  if os.getenv("VANTRELL_DEMO") == "dialogs" then
    OpenDemoDialogs()
  end
end

function OnFrame(time)
  frames = frames + 1
  if dialogsOpenedAt and frames >= dialogsOpenedAt + 20 then
    dialogsOpenedAt = nil
    if is_yesno_menu_open() then close_yesno_menu(true, true) end
  end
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

-- Network play, when VANTRELL_DEMO_NET asks for it: "host" hosts a session, "join" joins
-- the first session found on this network, "join:<address>" the one at that address.
-- Players and received events go to the log. The tick hook beats every two seconds of
-- game time: each beat sends a greeting to the other players.
local netMode = os.getenv("VANTRELL_DEMO_NET")
if netMode == "host" or netMode == "join" or (netMode and netMode:sub(1, 5) == "join:") then
  local eventNames = {[0] = "Kicked", "HostTerminatedSession", "ConnectionLost", "MigratedHost",
                      "PlayerJoined", "PlayerLeft", "PlayerUpdated"}
  local players = {}
  local myName = netMode == "host" and "Host" or "Guest"

  local function ConnectedPlayers()
    local count = 0
    mp_get_num_connected_players(function(result, n) count = n end)
    return count
  end

  local function LogPlayers()
    local names = {}
    for id, name in pairs(players) do names[#names + 1] = name .. " (" .. id .. ")" end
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

  function ConstructLuaEvent(name)
    if name == 'Greeting' then return Greeting() end
  end

  -- Beat n falls due at 2n seconds of game time.
  local beats = 0
  local demoOnTick = OnTick
  function OnTick(time)
    demoOnTick(time)
    if time < 2000 * (beats + 1) then return end
    beats = beats + 1
    if not mp_is_singleplayer() and ConnectedPlayers() > 1 then
      local greeting = GameEventManager:Construct('Greeting')
      greeting:SetAttribute('from', myName)
      greeting:SetAttribute('beat', beats)
      GameEventManager:Send(greeting, 0)
    end
  end

  mp_init(function(result) LOG("Network: init " .. result) end, function(player, code)
    LOG("Network: " .. eventNames[code] .. " " .. player .. " " .. mp_get_player_name(player))
    if code == 4 then players[player] = mp_get_player_name(player) end
    if code == 5 then players[player] = nil end
    if code == 4 or code == 5 then LogPlayers() end
    if netMode ~= "host" and code <= 2 then
      players = {}
      mp_single_player(function() LOG("Network: back to single-player") end)
    end
  end)

  if netMode == "host" then
    mp_create_game(NetworkConnectionType.TCPIP, "Vantrell demo", myName, "", 4,
                   function(result) LOG("Network: hosting " .. result) end)
  else
    local address = netMode:sub(6)
    mp_find_games(NetworkConnectionType.TCPIP, address, "", "",
                  function(result) LOG("Network: searching " .. result) end,
                  function(name, maxPlayers, current, found)
                    LOG("Network: found " .. name .. " " .. current .. "/" .. maxPlayers)
                    mp_stop_finding_games(function() end)
                    mp_join_game(found, myName, "", function(result)
                      LOG("Network: joined " .. result)
                    end)
                  end)
  end
end
