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

-- Escape (the key the screens give their Back or Close buttons) and pad B end every
-- screen of the tour; the main menu stays open below the screens it opens, except under
-- the world, which takes the whole screen and opens it again when it ends.
local function IsBack(input, pressed)
  return input == GamepadInput.PC_BUTTON_B and pressed ~= 0
end

-- The widget gallery: Escape (its Close button's key), pad B or either of its two
-- text buttons goes back. Its list box, drop list and progress bar show content.
class 'Gallery' (Menu)

function Gallery:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Widgets.xml")
end

-- The widgets exist once the screen is open: the lists and the bar are filled then.
function Gallery:OnOpen()
  local result = Menu.OnOpen(self)
  self:reset_list("list_items")
  for item = 1, 5 do self:set_list_option("list_items", "[WIDGETS_ITEM" .. item .. "]") end
  self:set_list_value("list_items", 2)
  self:reset_list("drop_mode")
  for mode = 1, 3 do self:set_list_option("drop_mode", "[WIDGETS_MODE" .. mode .. "]") end
  self:set_list_value("drop_mode", 1)
  self:set_progress("bar_load", 7)
  return result
end

function Gallery:OnButton(id, x, y)
  if id == 1 or id == 2 then
    self:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnButton(self, id, x, y)
end

function Gallery:OnGamepadButton(pad, input, pressed)
  if IsBack(input, pressed) then
    self:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnGamepadButton(self, pad, input, pressed)
end

-- A black screen behind the conversation, opened before it and closed when it ends.
class 'Backdrop' (Menu)

function Backdrop:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Backdrop.xml")
end

local backdrop = nil

-- The demo conversation: the sage in the hall, then the scout in the garden, zooming out
-- of the screen's middle in front of its black backdrop; the hero is male (his thought
-- is kept, her thought left out). The screen calls back once it has closed, by its end,
-- its skip button (Escape) or the pad's cancel (B).
local function OpenDemoConversation(from)
  LOG("Demo conversation: opening Assets/Conversations/Demo.xml from the " .. from)
  backdrop = backdrop or Backdrop()
  backdrop:Open()
  open_conversation_menu("Assets/Conversations/Demo.xml", "", "Assets/Portraits/Hero.png",
                         "male", "[CONV_LOCATION]", "", "", function(closed)
    backdrop:Close()
    LOG("Demo conversation: closed (" .. tostring(closed) .. ")")
  end, 512, 384)
end

-- The first screen: a column of buttons, one for each stop of the tour. Buttons take
-- their hot key (a letter) and the pad, so the arrow keys move the highlight here and
-- Enter presses the highlighted button; Escape is Quit's key.
class 'MainMenu' (Menu)

local mainButtons = {"butt_continue", "butt_world", "butt_conversation", "butt_scene",
                     "butt_cutscene", "butt_dialogs", "butt_widgets", "butt_options",
                     "butt_host", "butt_join", "butt_quit"}

function MainMenu:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/MainMenu.xml")
  self.highlighted = 1
end

-- Opened again (after the world), the highlight is where it was.
function MainMenu:OnOpen()
  local result = Menu.OnOpen(self)
  MenuSystem.SetGamepadWidget(self, mainButtons[self.highlighted])
  return result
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

-- The stops of the tour, by button; defined below.
local tour = {}
gallery = nil

function MainMenu:OnButton(id, x, y)
  local name = mainButtons[id]
  if not name then return Menu.OnButton(self, id, x, y) end
  LOG("Main menu: " .. name)
  tour[name]()
  return MessageStatus.MESSAGE_HANDLED
end

mainMenu = nil

local function OpenMainMenu()
  mainMenu = mainMenu or MainMenu()
  mainMenu:Open()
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

function DialogsDemo:OnGamepadButton(pad, input, pressed)
  if IsBack(input, pressed) then
    self:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnGamepadButton(self, pad, input, pressed)
end

function DialogsDemo:OnButtonHelp(id, x, y)
  if POPUP_TEXTS[id] then
    open_custompopup_menu_raw(POPUP_FORMAT, POPUP_TEXTS[id], x, y, 3, 200)
  end
  return 1
end

local dialogsMenu = nil
local dialogsOpenedAt = nil

-- Unattended (VANTRELL_DEMO=dialogs), the yes/no screen and a popup open with it.
local function OpenDemoDialogs(unattended)
  dialogsMenu = dialogsMenu or DialogsDemo()
  dialogsMenu:Open()
  LOG("Dialogs demo opened")
  if not unattended then return end
  dialogsOpenedAt = frames
  OpenDemoYesNo()
  set_custompopup_menu_delay(0)
  open_custompopup_menu_raw(POPUP_FORMAT, POPUP_TEXTS[3], 700, 300, 3, 200)
  LOG("Dialogs demo: popup open " .. tostring(is_custompopup_menu_open()))
end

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

-- A click on a thing plays the demo burst where it stands; a thing that has something
-- to say (the sage's glow) opens the conversation as well.
local OpenWorldConversation = nil

function WorldThing:OnEventCursorAction(event)
  if self ~= worldRoot and event:GetAttribute('up') then
    if PlayDemoBurst then PlayDemoBurst(worldRoot, self:GetX(), self:GetY()) end
    if self.says then OpenWorldConversation(self) end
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

-- The walker follows the shortest path of the demo graph from "a" to "d", then from "d"
-- back to "a", and so on. Its leg is the index in the path of the place it walks to;
-- places it already stands on are passed over.
local function Plan(thing)
  thing.path = GetPath(thing.graph, thing.graph:GetNode(thing.from), thing.graph:GetNode(thing.to))
end

local function PathStep(thing)
  for turn = 1, 2 do
    while thing.path[thing.leg] and thing.path[thing.leg]:GetX() == thing:GetX() and
          thing.path[thing.leg]:GetY() == thing:GetY() do
      thing.leg = thing.leg + 1
    end
    local to = thing.path[thing.leg]
    if to then
      Move(thing, 'Linear', {Speed = 240, StartX = thing:GetX(), StartY = thing:GetY(),
                             EndX = to:GetX(), EndY = to:GetY()})
      thing.leg = thing.leg + 1
      return
    end
    thing.from, thing.to = thing.to, thing.from
    Plan(thing)
    thing.leg = 1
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
  self.walker = walker
  local graph = LoadGraph('Assets.Scripts.Graphs.Demo')
  if graph and graph:GetNode('a') and graph:GetNode('d') then
    walker.graph, walker.from, walker.to, walker.leg = graph, 'a', 'd', 1
    Plan(walker)
    walker.NextStep = PathStep
    local start = graph:GetNode('a')
    walker:SetPos({start:GetX(), start:GetY()})
    walker:NextStep()
  end
  local looper = WorldChild(worldRoot, 120, 660, 'GraphicAsset', 'DemoGlow')
  looper.step = 0
  looper.NextStep = LoopStep
  looper:NextStep()
  self.looper = looper
  local sage = WorldChild(worldRoot, 400, 300, 'GraphicAsset', 'DemoGlow')
  sage.says = "Assets/Conversations/Demo.xml"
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
  -- The sparks are drawn through the same camera as the model, whose origin is the middle
  -- of the screen (y up): the emitter is moved from the beacon's place by the middle's
  -- coordinates, and up to the model's top, so that they rise from it.
  local sparks = ParticleRenderer:CreateParticleSystem('beacon.xml')
  beacon:AddParticlesPos(sparks, {-512, -384 + 60}, 0)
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

-- Save and load: the save holds one marker object (a save's stream starts with its
-- objects) and then the scene's state as script values: the walker's place, the ends of
-- its walk and its leg, the looper's step and how often the sage has spoken. One save
-- is kept: saving again replaces the older file.
local SAVE_VERSION = 1

local function Round(value) return math.floor(value + 0.5) end

local function DescribeWalker(state)
  return "walker at (" .. state.x .. ", " .. state.y .. ") walking " .. state.from .. " to "
         .. state.to .. " leg " .. state.leg .. ", looper step " .. state.step .. ", "
         .. state.talks .. " conversations"
end

local sageTalks = 0

function DemoWorld:Save()
  local walker = self.walker
  if not walker.path then return end
  local state = {x = Round(walker:GetX()), y = Round(walker:GetY()), from = walker.from,
                 to = walker.to, leg = walker.leg, step = self.looper.step, talks = sageTalks}
  local slot = SaveGameManager:Create("Vantrell demo", SAVE_VERSION)
  local marker = GameObjectManager:ConstructLocal('WTHG')
  local written = slot:Serialize({marker})
  GameObjectManager:Destroy(marker)
  for _, value in ipairs({state.x, state.y, state.from, state.to, state.leg, state.step,
                          state.talks}) do
    slot:WriteAttrib(value)
  end
  local saved = written and slot:Save()
  local name = slot:GetName()
  SaveGameManager:Destroy(name)
  if not saved then
    LOG("World: the save failed")
    return
  end
  local base = name:gsub("%.[^.]*$", "")
  for _, other in ipairs(SaveGameManager:Enumerate()) do
    if other ~= base then
      SaveGameManager:Delete(other)
    end
  end
  LOG("World: saved " .. DescribeWalker(state))
end

-- Reads the last save back into the scene; false when there is none or it is unreadable.
function DemoWorld:Load()
  local names = SaveGameManager:Enumerate()
  table.sort(names)
  local name = names[#names]
  if not name then
    LOG("World: no save to load")
    return false
  end
  local slot = SaveGameManager:Create(name, SAVE_VERSION)
  local objects = slot:Load()
  for _, object in ipairs(objects) do GameObjectManager:Destroy(object) end
  local state = {x = slot:ReadAttrib('int'), y = slot:ReadAttrib('int'),
                 from = slot:ReadAttrib('string'), to = slot:ReadAttrib('string'),
                 leg = slot:ReadAttrib('int'), step = slot:ReadAttrib('int'),
                 talks = slot:ReadAttrib('int')}
  SaveGameManager:Destroy(slot:GetName())
  local walker = self.walker
  local graph = walker.graph
  if #objects == 0 or not graph or not graph:GetNode(state.from) or
     not graph:GetNode(state.to) then
    LOG("World: the save " .. name .. " could not be read")
    return false
  end
  walker.from, walker.to = state.from, state.to
  Plan(walker)
  walker:SetPos({state.x, state.y})
  -- The walk goes on towards the place it was walking to.
  walker.leg = math.max(1, math.min(state.leg - 1, #walker.path + 1))
  walker:NextStep()
  self.looper.step = (state.step - 1) % #loopSteps
  self.looper:NextStep()
  sageTalks = state.talks
  LOG("World: loaded " .. DescribeWalker(state))
  return true
end

-- Escape or pad B goes back to the main menu; S (pad X) saves, L (pad Y) loads.
local KEY_SAVE, KEY_LOAD = string.byte('s'), string.byte('l')

-- Set by the network part below: leaves the session, if any.
leaveSession = nil

function DemoWorld:Leave()
  if leaveSession then leaveSession() end
  self:Close()
  LOG("World: back to the main menu")
  OpenMainMenu()
end

function DemoWorld:OnKey(key)
  if key == Keys.SK_ESCAPE then
    self:Leave()
  elseif key == KEY_SAVE then
    self:Save()
  elseif key == KEY_LOAD then
    self:Load()
  else
    return cGameMenu.OnKey(self, key)
  end
  return MessageStatus.MESSAGE_HANDLED
end

function DemoWorld:OnGamepadButton(pad, input, pressed)
  if IsBack(input, pressed) then
    self:Leave()
  elseif input == GamepadInput.PC_BUTTON_X and pressed ~= 0 then
    self:Save()
  elseif input == GamepadInput.PC_BUTTON_Y and pressed ~= 0 then
    self:Load()
  else
    return cGameMenu.OnGamepadButton(self, pad, input, pressed)
  end
  return MessageStatus.MESSAGE_HANDLED
end

worldMenu = nil

-- Opens the world screen (made once, kept between visits) in place of the main menu.
local function OpenWorld()
  if mainMenu and mainMenu:IsOpen() then mainMenu:Close() end
  worldMenu = worldMenu or DemoWorld()
  worldMenu:Open()
  LOG("World demo opened")
  return worldMenu
end

OpenWorldConversation = function(thing)
  sageTalks = sageTalks + 1
  OpenDemoConversation("world")
end

tour.butt_continue = function()
  OpenWorld():Load()
end
tour.butt_world = function() OpenWorld() end
tour.butt_conversation = function() OpenDemoConversation("main menu") end
tour.butt_scene = function() OpenDemoScene("nis") end
tour.butt_cutscene = function() OpenDemoScene("cutscene") end
tour.butt_dialogs = function() OpenDemoDialogs(false) end
tour.butt_widgets = function()
  gallery = gallery or Gallery()
  gallery:Open()
end
tour.butt_options = function()
  open_options_menu(function(done) LOG("Options: closed " .. tostring(done)) end, true)
end
tour.butt_quit = function() ForceExit(0) end

-- After the load: the arrow cursor, menu mode (a held stick or pad repeats and the
-- stick moves the highlight) and the first screen.
startupNetwork = nil

function OnLoaded(args)
  LOG("OnLoaded: " .. table.concat(args, " ") .. " at game time " .. GetGameTime())
  loaded = true
  StartDemoSound()
  local cursor = Interface:GetCurrentCursor()
  cursor:SetGraphic("DemoCursor")
  cursor:SetActive(true)
  SetIsMenuModeActive(true)
  -- VANTRELL_DEMO opens one stop of the tour at once, for unattended runs.
  local demo = os.getenv("VANTRELL_DEMO")
  if startupNetwork then
    startupNetwork()
    return
  end
  if demo == "world" then
    OpenWorld()
    return
  end
  OpenMainMenu()
  if demo == "conversation" then
    OpenDemoConversation("start-up")
  elseif demo == "nis" or demo == "cutscene" then
    OpenDemoScene(demo)
  elseif demo == "dialogs" then
    OpenDemoDialogs(true)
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
  local tag, view = WorldChild(worldRoot, 0, 0, 'Text', 'MenuTitle')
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
    local thing, view = WorldChild(worldRoot, x, y, 'Sprite', 'Walker')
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
  net.players = {}
  RemoveRemoteWalkers()
  HideOwnName()
end

local function OnPlayerEvent(player, code)
  LOG("Network: " .. tostring(eventNames[code]) .. " " .. player .. " " .. mp_get_player_name(player))
  if code == 4 then net.players[player] = mp_get_player_name(player) end
  if code == 5 then
    net.players[player] = nil
    RemoveRemoteWalker(player)
  end
  if code == 4 or code == 5 then LogPlayers() end
  if net.mode ~= "host" and code <= 2 then
    mp_single_player(function() LOG("Network: back to single-player") end)
    EndSession(eventNames[code])
    if worldMenu and worldMenu:IsOpen() then worldMenu:Leave() end
  end
end

local function StartNetwork(mode)
  if net.mode then return end
  net.mode = mode == "host" and "host" or "join"
  net.myName = mode == "host" and "Host" or "Guest"
  if not net.initialised then
    net.initialised = true
    mp_init(function(result) LOG("Network: init " .. result) end, OnPlayerEvent)
  end
  OpenWorld()
  -- A guest's walker walks between "b" and "e", so that it seldom stands on the host's.
  local walker = worldMenu.walker
  if mode ~= "host" and walker.graph and walker.graph:GetNode('b') and walker.graph:GetNode('e') then
    walker.from, walker.to, walker.leg = 'b', 'e', 1
    Plan(walker)
    walker:SetPos({walker.graph:GetNode('b'):GetX(), walker.graph:GetNode('b'):GetY()})
    walker:NextStep()
  end
  ShowOwnName()
  if mode == "host" then
    mp_create_game(NetworkConnectionType.TCPIP, "Vantrell demo", net.myName, "", 4,
                   function(result) LOG("Network: hosting " .. result) end)
  else
    local address = mode:sub(6)
    mp_find_games(NetworkConnectionType.TCPIP, address, "", "",
                  function(result) LOG("Network: searching " .. result) end,
                  function(name, maxPlayers, current, found)
                    LOG("Network: found " .. name .. " " .. current .. "/" .. maxPlayers)
                    mp_stop_finding_games(function() end)
                    mp_join_game(found, net.myName, "", function(result)
                      LOG("Network: joined " .. result)
                    end)
                  end)
  end
end

-- Leaving the world leaves the session: the host ends it for everybody, a guest leaves.
leaveSession = function()
  if not net.mode then return end
  mp_stop_finding_games(function() end)
  if net.mode == "host" then
    mp_terminate_game(function(result) LOG("Network: ended the session " .. result) end)
  else
    mp_close_game(function(result) LOG("Network: closed the session " .. result) end)
  end
  EndSession("left the world")
end

tour.butt_host = function() StartNetwork("host") end
tour.butt_join = function() StartNetwork("join") end

-- Beat n falls due at 2n seconds of game time; the walker's place goes out every fourth
-- tick (200 ms).
local beats = 0
local netTicks = 0
local demoOnTick = OnTick
function OnTick(time)
  demoOnTick(time)
  if not net.mode then return end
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
  startupNetwork = function() StartNetwork(netMode) end
end
