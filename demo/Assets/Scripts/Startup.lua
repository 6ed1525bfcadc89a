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

-- A black screen across the whole screen (side bars included) behind the conversation,
-- the scripted scene and the cut scene, which draw only their own panels and pictures:
-- opened before the screen it stands behind and closed when that screen ends. Should a
-- screen end without its callback, the backdrop finds itself in front and closes (see
-- OnFrame), so that it never stays as a black screen that answers nothing.
class 'Backdrop' (Menu)

function Backdrop:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Backdrop.xml")
end

local backdrop = nil

local function OpenBackdrop()
  backdrop = backdrop or Backdrop()
  if not backdrop:IsOpen() then backdrop:Open() end
end

local function CloseBackdrop()
  if backdrop and backdrop:IsOpen() then backdrop:Close() end
end

-- Notices: a short caption at the top of the screen for what the tour did where the
-- screen itself shows nothing of it (a save, a load, a session searched for, joined or
-- ended). It is a screen of its own in front of the others that takes no input and no
-- pad focus (keys, clicks and pad buttons go on to the screen below); it stays for its
-- time (or, without one, until the next notice) and fades out over its last half
-- second. Each notice goes to the log as well.
class 'Notice' (Menu)

function Notice:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Notice.xml")
end

-- The pad's highlight stays where it is, on the screen below.
function Notice:OnGainFocus()
  return MessageStatus.MESSAGE_NOT_HANDLED
end

local notice = nil

local function ShowNotice(key, ms)
  notice = notice or Notice()
  if notice:IsOpen() then
    notice:MoveToFront()
  else
    notice:Open()
  end
  notice:set_text("str_notice", key)
  notice:set_alpha("str_notice", 1)
  notice:set_alpha("icon_notice", 1)
  notice.ends = ms and GetGameTime() + ms or nil
  LOG("Notice: " .. translate_text(key))
end

local function HideNotice()
  if notice and notice:IsOpen() then notice:Close() end
end

-- Each frame: the notice fades over its last half second and closes at its end.
local function UpdateNotice(time)
  if not notice or not notice:IsOpen() or not notice.ends then return end
  if time >= notice.ends then
    notice:Close()
  elseif notice.ends - time < 500 then
    notice:set_alpha("str_notice", (notice.ends - time) / 500)
    notice:set_alpha("icon_notice", (notice.ends - time) / 500)
  end
end

-- The demo conversation: the sage in the hall, then the scout in the garden, zooming out
-- of the screen's middle in front of its black backdrop; the hero is male (his thought
-- is kept, her thought left out). The screen calls back once it has closed, by its end,
-- its skip button (Escape) or the pad's cancel (B); a click, a key or pad A moves it on.
local function OpenDemoConversation(from)
  LOG("Demo conversation: opening Assets/Conversations/Demo.xml from the " .. from)
  OpenBackdrop()
  open_conversation_menu("Assets/Conversations/Demo.xml", "", "Assets/Portraits/Hero.png",
                         "male", "[CONV_LOCATION]", "", "", function(closed)
    CloseBackdrop()
    LOG("Demo conversation: closed (" .. tostring(closed) .. ")")
  end, 512, 384)
end

-- The first screen: a column of buttons, one for each stop of the tour. Buttons take
-- their hot key (a letter) and the pad, so the arrow keys move the highlight here and
-- Enter presses the highlighted button. Escape (Quit's key) and pad B, which back out of
-- every other screen, ask before the game ends.
class 'MainMenu' (Menu)

local mainButtons = {"butt_continue", "butt_world", "butt_conversation", "butt_scene",
                     "butt_cutscene", "butt_dialogs", "butt_widgets", "butt_options",
                     "butt_host", "butt_join", "butt_quit"}

function MainMenu:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/MainMenu.xml")
  self.highlighted = 1
end

-- Opened again (after the world), a column's highlight is where it was.
local function OpenColumn(menu, buttons)
  local result = Menu.OnOpen(menu)
  MenuSystem.SetGamepadWidget(menu, buttons[menu.highlighted])
  return result
end

function MainMenu:OnOpen()
  return OpenColumn(self, mainButtons)
end

function MainMenu:OnButtonAvailable(id, x, y, available)
  if available and mainButtons[id] then
    self.highlighted = id
  end
  return Menu.OnButtonAvailable(self, id, x, y, available)
end

-- Up and Down move the highlight of a column of buttons (their ids 1, 2, ... in the
-- order of the names), Enter presses the highlighted one; nil for any other key.
local function ColumnKey(menu, buttons, key)
  if key == Keys.SK_UP or key == Keys.SK_DOWN then
    local step = key == Keys.SK_UP and -1 or 1
    menu.highlighted = (menu.highlighted - 1 + step) % #buttons + 1
    MenuSystem.SetGamepadWidget(menu, buttons[menu.highlighted])
    return MessageStatus.MESSAGE_HANDLED
  elseif key == Keys.SK_ENTER then
    return menu:OnButton(menu.highlighted, 0, 0)
  end
  return nil
end

function MainMenu:OnKey(key)
  return ColumnKey(self, mainButtons, key) or Menu.OnKey(self, key)
end

function MainMenu:OnGamepadButton(pad, input, pressed)
  if IsBack(input, pressed) then
    return self:OnButton(#mainButtons, 0, 0)
  end
  return Menu.OnGamepadButton(self, pad, input, pressed)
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

-- The demo scenes (VANTRELL_DEMO=nis and =cutscene), each in front of the black
-- backdrop: the scripted scene holds at its pause until a key, a click or pad A (Escape
-- or pad B end it); the cut scene can be interrupted by a key or a pad button after two
-- seconds. Each screen calls back once when it ends.
local function OpenDemoScene(kind)
  if kind == "nis" then
    LOG("Demo scene: opening Demo")
    OpenBackdrop()
    open_nis_menu("Demo", function(value)
      CloseBackdrop()
      LOG("Demo scene: ended (" .. tostring(value) .. ")")
    end)
    move_nis_menu_to_front()
  elseif kind == "cutscene" then
    LOG("Demo cut scene: opening CutScenes/Demo.xml")
    OpenBackdrop()
    open_cutscene_menu("CutScenes/Demo.xml", function(value)
      CloseBackdrop()
      LOG("Demo cut scene: ended (" .. tostring(value) .. ")")
    end)
  end
end

-- The short message answers no input and never closes itself: whoever opens it closes
-- it. An invisible screen over it takes the first key, click or pad button and closes
-- both, and so does the end of its three seconds. What comes in its first quarter of a
-- second is still the press that opened it and is let pass.
local SHORT_MESSAGE_MS, SHORT_MESSAGE_GUARD_MS = 3000, 250

class 'ShortMessageCloser' (Menu)

function ShortMessageCloser:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Dismiss.xml")
end

function ShortMessageCloser:Show(key)
  open_shortmessage_menu(key)
  self.opened = GetGameTime()
  self:Open()
  LOG("Dialogs demo: short message open")
end

function ShortMessageCloser:Dismiss(how)
  if not self:IsOpen() then return false end
  if how ~= "time" and GetGameTime() < self.opened + SHORT_MESSAGE_GUARD_MS then return false end
  self:Close()
  local front = MenuSystem.GetFrontMenu()
  if front and front:GetName() == "ShortMessageMenu" then front:Close() end
  LOG("Dialogs demo: short message closed (" .. how .. ")")
  return true
end

function ShortMessageCloser:OnKey(key)
  self:Dismiss("key")
  return MessageStatus.MESSAGE_HANDLED
end

function ShortMessageCloser:OnMouseLeftButton(id, x, y, up)
  if up then self:Dismiss("click") end
  return MessageStatus.MESSAGE_HANDLED
end

function ShortMessageCloser:OnGamepadButton(pad, input, pressed)
  if pressed ~= 0 then self:Dismiss("pad") end
  return MessageStatus.MESSAGE_HANDLED
end

local shortMessageCloser = nil

-- The stock dialogs (VANTRELL_DEMO=dialogs): a screen whose buttons open the message,
-- short-message, yes/no and options screens; Up, Down and Enter work it as they work the
-- main menu, and so does the pad. A right click on one of its buttons, or pad
-- Y on the highlighted one, shows a popup about it beside the pointer (or the button). The
-- popup belongs to the screen: it goes when the screen closes or opens another, at any
-- key or pad button, when the pointer leaves its button, and after six seconds. Unattended, the
-- screen opens with the yes/no screen up, which answers itself yes twenty frames later
-- when nobody has, and with the popup of its yes/no button, so that a run without input
-- shows both.
local POPUP_FORMAT = "TITLE/auto/font_heading/TEXT/10/auto/font_system//"
local POPUP_TEXTS = {
  [1] = "[DIALOGS_MESSAGE]/[POPUP_MESSAGE]//",
  [2] = "[DIALOGS_SHORT]/[POPUP_SHORT]//",
  [3] = "[DIALOGS_YESNO]/[POPUP_YESNO]//",
  [4] = "[DIALOGS_OPTIONS]/[POPUP_OPTIONS]//",
  [5] = "[DIALOGS_BACK]/[POPUP_BACK]//",
}
local dialogsButtons = {"butt_message", "butt_short", "butt_yesno", "butt_options", "butt_back"}
local popupShown = nil

class 'DialogsDemo' (Menu)

function DialogsDemo:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Dialogs.xml")
  self.highlighted = 1
end

local function OpenDemoYesNo()
  open_yesno_menu("[DIALOGS_YESNO]", "[DIALOGS_QUESTION]", function(yes)
    LOG("Dialogs demo: yes/no answered " .. tostring(yes))
  end, "[YES]", "[NO]")
  LOG("Dialogs demo: yes/no open " .. tostring(is_yesno_menu_open()))
end

-- The popup of the button, below and right of the point (screen coordinates).
local POPUP_MS = 6000

function DialogsDemo:ShowPopup(id, x, y, byPointer)
  if not POPUP_TEXTS[id] then return end
  open_custompopup_menu(POPUP_FORMAT, POPUP_TEXTS[id], x, y, 3, 200, "Dialogs", id)
  popupShown = id
  self.popupByPointer = byPointer
  self.popupEnds = GetGameTime() + POPUP_MS
  LOG("Dialogs demo: popup " .. dialogsButtons[id] .. " at (" .. x .. ", " .. y .. ")")
end

-- The popup of the highlighted button, at the button's right end.
function DialogsDemo:ShowHighlightedPopup()
  local name = dialogsButtons[self.highlighted]
  self:ShowPopup(self.highlighted, self:get_widget_abs_x(name) + self:get_widget_w(name),
                 self:get_widget_abs_y(name) + math.floor(self:get_widget_h(name) / 2), false)
end

function DialogsDemo:ClosePopup(how)
  if not popupShown then return end
  if is_custompopup_menu_open() then
    close_custompopup_menu(popupShown)
    LOG("Dialogs demo: popup closed (" .. how .. ")")
  end
  popupShown = nil
end

function DialogsDemo:OnButton(id, x, y)
  self:ClosePopup("button")
  if id == 1 then
    open_message_menu("[DIALOGS_MESSAGE]", "[DIALOGS_MESSAGE_TEXT]", function()
      LOG("Dialogs demo: message closed")
    end)
  elseif id == 2 then
    shortMessageCloser = shortMessageCloser or ShortMessageCloser()
    shortMessageCloser:Show("[DIALOGS_SHORT_TEXT]")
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

function DialogsDemo:OnButtonAvailable(id, x, y, available)
  if available and dialogsButtons[id] then self.highlighted = id end
  return Menu.OnButtonAvailable(self, id, x, y, available)
end

-- Whether the point (screen coordinates) lies on the button.
function DialogsDemo:IsOnButton(id, x, y)
  local name = dialogsButtons[id]
  local left, top = self:get_widget_abs_x(name), self:get_widget_abs_y(name)
  return x >= left and x < left + self:get_widget_w(name) and y >= top and
         y < top + self:get_widget_h(name)
end

-- Each frame: a popup shown by the pointer goes once the pointer has left its button, and
-- any popup after its time.
function DialogsDemo:WatchPopup(time)
  if not popupShown then return end
  if not is_custompopup_menu_open() then
    popupShown = nil
    return
  end
  local at = Interface:GetCursor(0):GetPosition()
  if self.popupByPointer and not self:IsOnButton(popupShown, at.x, at.y) then
    self:ClosePopup("left its button")
  elseif time >= self.popupEnds then
    self:ClosePopup("time")
  end
end

function DialogsDemo:OnKey(key)
  self:ClosePopup("key")
  return ColumnKey(self, dialogsButtons, key) or Menu.OnKey(self, key)
end

function DialogsDemo:OnOpen()
  return OpenColumn(self, dialogsButtons)
end

function DialogsDemo:OnGamepadButton(pad, input, pressed)
  if pressed ~= 0 and input == GamepadInput.PC_BUTTON_Y then
    self:ShowHighlightedPopup()
    return MessageStatus.MESSAGE_HANDLED
  end
  if pressed ~= 0 then self:ClosePopup("pad") end
  if IsBack(input, pressed) then
    self:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnGamepadButton(self, pad, input, pressed)
end

function DialogsDemo:OnButtonHelp(id, x, y)
  -- The right click's event has no place of its own: the popup goes by the pointer.
  local at = Interface:GetCursor(0):GetPosition()
  self:ShowPopup(id, at.x, at.y, true)
  return 1
end

function DialogsDemo:OnClose()
  self:ClosePopup("screen closed")
  return Menu.OnClose(self)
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
  dialogsMenu.highlighted = 3
  dialogsMenu:ShowHighlightedPopup()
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
  -- The sage: a glow three times the looper's size, with its name and what a click does
  -- beside it.
  local sage, sageView = WorldChild(worldRoot, 400, 300, 'GraphicAsset', 'DemoGlow')
  sageView:SetScale(3)
  sage.says = "Assets/Conversations/Demo.xml"
  local cue, cueView = WorldChild(worldRoot, 400, 256, 'Text', 'MenuFont')
  cue:SetCursorInteract(false)
  cueView = CastToTextView(cueView)
  if cueView then
    cueView:SetFont('MenuFont')
    cueView:SetString(translate_text('[WORLD_SAGE]'))
  end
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
end

-- The beam across the sky. Beams are drawn in screen coordinates, not through the world's
-- view: its points are the world's (a 1024 x 768 area) moved by where the screen puts the
-- world, which a wide screen centres. A beam lives ten minutes; each visit makes a new one
-- when the last has ended or the world has moved, and empties the one it replaces.
local BEAM_LIFETIME = 600000

function DemoWorld:PlaceBeam()
  local x = self:GetX()
  local now = GetGameTime()
  if self.beam and now + 1000 < self.beamEnds and self.beamX == x then return end
  if self.beam and now + 1000 < self.beamEnds then
    self.beam:begin_update()
    self.beam:clear_points()
    self.beam:end_update()
  end
  self.beam = create_beam('Assets/Beams/Ray.png', 1, BEAM_LIFETIME)
  self.beamEnds, self.beamX = now + BEAM_LIFETIME, x
  self.beam:begin_update()
  self.beam:push_back_point(x + 100, 300, 1, 0.8, 0.4, 1, 24)
  self.beam:push_back_point(x + 500, 380, 1, 1, 1, 1, 32)
  self.beam:push_back_point(x + 900, 300, 0.4, 0.8, 1, 1, 24)
  self.beam:end_update()
end

-- The spotlight of the shadow pass shines while the world is open only: left on, it
-- would go on casting the beacon's shadow on the main menu's backdrop.
function DemoWorld:OnOpen()
  local result = cGameMenu.OnOpen(self)
  zorn.set_light_enabled(3, true)
  self:PlaceBeam()
  return result
end

function DemoWorld:OnClose()
  zorn.set_light_enabled(3, false)
  return cGameMenu.OnClose(self)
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
    ShowNotice("[NOTICE_SAVE_FAILED]", 3000)
    return
  end
  local base = name:gsub("%.[^.]*$", "")
  for _, other in ipairs(SaveGameManager:Enumerate()) do
    if other ~= base then
      SaveGameManager:Delete(other)
    end
  end
  LOG("World: saved " .. DescribeWalker(state))
  ShowNotice("[NOTICE_SAVED]", 2500)
end

-- Reads the last save back into the scene; false when there is none or it is unreadable.
function DemoWorld:Load()
  local names = SaveGameManager:Enumerate()
  table.sort(names)
  local name = names[#names]
  if not name then
    LOG("World: no save to load")
    ShowNotice("[NOTICE_NO_SAVE]", 3000)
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
    ShowNotice("[NOTICE_LOAD_FAILED]", 3000)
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
  ShowNotice("[NOTICE_LOADED]", 2500)
  return true
end

-- The screen's buttons: Save (S, pad X), Load (L, pad Y) and Back (Escape, pad B), which
-- goes back to the main menu.
local WORLD_SAVE, WORLD_LOAD, WORLD_BACK = 2, 3, 4

-- Set by the network part below: leaves the session, if any.
leaveSession = nil

function DemoWorld:Leave()
  if leaveSession then leaveSession() end
  self:Close()
  LOG("World: back to the main menu")
  OpenMainMenu()
end

function DemoWorld:OnButton(id, x, y)
  if id == WORLD_BACK then
    self:Leave()
  elseif id == WORLD_SAVE then
    self:Save()
  elseif id == WORLD_LOAD then
    self:Load()
  else
    return cGameMenu.OnButton(self, id, x, y)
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
-- Quit asks first: Enter or pad A answers yes, Escape or pad B no.
tour.butt_quit = function()
  open_yesno_menu("[QUIT_HEADING]", "[QUIT_QUESTION]", function(yes)
    LOG("Main menu: quit answered " .. tostring(yes))
    if yes then ForceExit(0) end
  end, "[YES]", "[NO]")
end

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
  -- The short message's three seconds; the backdrop with nothing in front of it any more.
  if shortMessageCloser and shortMessageCloser:IsOpen() and
     time >= shortMessageCloser.opened + SHORT_MESSAGE_MS then
    shortMessageCloser:Dismiss("time")
  end
  UpdateNotice(time)
  if dialogsMenu and dialogsMenu:IsOpen() then dialogsMenu:WatchPopup(time) end
  local front = MenuSystem.GetFrontMenu()
  if backdrop and backdrop:IsOpen() and front and front:GetName() == "Backdrop" then
    LOG("Backdrop: closed, nothing in front of it")
    CloseBackdrop()
  end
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

-- What the other players do shows as a notice: one joining or leaving, and for a guest
-- the host ending the session (or the connection lost), which takes it back to the main
-- menu.
local endNotices = {[0] = "[NOTICE_KICKED]", "[NOTICE_HOST_LEFT]", "[NOTICE_CONNECTION_LOST]"}

local function OnPlayerEvent(player, code)
  LOG("Network: " .. tostring(eventNames[code]) .. " " .. player .. " " .. mp_get_player_name(player))
  if code == 4 then net.players[player] = mp_get_player_name(player) end
  if code == 5 then
    net.players[player] = nil
    RemoveRemoteWalker(player)
  end
  if code == 4 or code == 5 then LogPlayers() end
  if (code == 4 or code == 5) and player ~= mp_get_my_id() and net.mode == "host" then
    ShowNotice(code == 4 and "[NOTICE_PLAYER_JOINED]" or "[NOTICE_PLAYER_LEFT]", 3000)
  end
  if net.mode ~= "host" and code <= 2 then
    mp_single_player(function() LOG("Network: back to single-player") end)
    EndSession(eventNames[code])
    if worldMenu and worldMenu:IsOpen() then worldMenu:Leave() end
    ShowNotice(endNotices[code], 4000)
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
    ShowNotice("[NOTICE_HOSTING]", 4000)
    mp_create_game(NetworkConnectionType.TCPIP, "Vantrell demo", net.myName, "", 4,
                   function(result) LOG("Network: hosting " .. result) end)
  else
    -- The search notice stays until a game is found and joined (or the world is left).
    ShowNotice("[NOTICE_SEARCHING]")
    local address = mode:sub(6)
    mp_find_games(NetworkConnectionType.TCPIP, address, "", "",
                  function(result) LOG("Network: searching " .. result) end,
                  function(name, maxPlayers, current, found)
                    LOG("Network: found " .. name .. " " .. current .. "/" .. maxPlayers)
                    mp_stop_finding_games(function() end)
                    mp_join_game(found, net.myName, "", function(result)
                      LOG("Network: joined " .. result)
                      ShowNotice(result == 0 and "[NOTICE_JOINED]" or "[NOTICE_JOIN_FAILED]",
                                 3000)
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
  HideNotice()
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
