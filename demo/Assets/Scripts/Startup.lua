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
-- started again when the music channel has played and is free again (activating the
-- window stops the music). A track that never started is not asked for again at every
-- tick.
local demoTrack = "mus_theme1"
local demoTicks = 0
local musicPlayed = false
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

-- A pad button on a screen that pad B closes: B closes it, any other goes on to the
-- screen's widgets.
local function CloseOnBack(menu, pad, input, pressed)
  if IsBack(input, pressed) then
    menu:Close()
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnGamepadButton(menu, pad, input, pressed)
end

-- The widget gallery: Escape (its Close button's key), pad B or OK or Close goes back. Its
-- list box, drop list and progress bar show content; the horizontal scrollbar and the
-- Left and Right halves of the two-text button move the bar, and Reset (the plain button)
-- puts everything back as it opened. The keys and the pad work every control (Assets/
-- Scripts/Tour/Keys.lua), a frame round the one highlighted, which is the one the pointer
-- last moved the highlight to as well.
class 'Gallery' (Menu)

function Gallery:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Widgets.xml")
end

-- The widgets as the screen opens (and after Reset).
function Gallery:Fill()
  for _, name in ipairs({"edit_name", "edit_town"}) do self:set_text(name, "") end
  self:reset_list("list_items")
  for item = 1, 5 do self:set_list_option("list_items", "[WIDGETS_ITEM" .. item .. "]") end
  self:set_list_value("list_items", 2)
  self:reset_list("drop_mode")
  for mode = 1, 3 do self:set_list_option("drop_mode", "[WIDGETS_MODE" .. mode .. "]") end
  self:set_list_value("drop_mode", 1)
  self:set_widget_value("chk_sound", 0)
  self:set_widget_value("radio_easy", 1)
  for _, name in ipairs({"scroll_items", "scroll_prop"}) do self:set_scrollbar_value(name, 0) end
  self:set_scrollbar_value("scroll_volume", 7)
  self:set_progress("bar_load", 7)
end

-- The bar follows the horizontal scrollbar (0 to 10).
function Gallery:MoveBar(step)
  local value = math.max(0, math.min(10, self:get_widget_value("scroll_volume") + step))
  self:set_scrollbar_value("scroll_volume", value)
  self:set_progress("bar_load", value)
end

-- The frame round the highlighted control: four bars two units thick, three outside it.
local function FrameControl(screen, stop)
  local x, y = screen:get_widget_x(stop.name) - 3, screen:get_widget_y(stop.name) - 3
  local w, h = screen:get_widget_w(stop.name) + 6, screen:get_widget_h(stop.name) + 6
  screen:set_widget_position("icon_focus_top", x, y)
  screen:set_widget_size("icon_focus_top", w, 2)
  screen:set_widget_position("icon_focus_bottom", x, y + h - 2)
  screen:set_widget_size("icon_focus_bottom", w, 2)
  screen:set_widget_position("icon_focus_left", x, y)
  screen:set_widget_size("icon_focus_left", 2, h)
  screen:set_widget_position("icon_focus_right", x + w - 2, y)
  screen:set_widget_size("icon_focus_right", 2, h)
end

local GALLERY_OK, GALLERY_CLOSE, GALLERY_RESET, GALLERY_HALVES = 1, 2, 3, 4

-- The controls in reading order; the bar's scrollbar and the two halves move the bar.
local function GalleryStops()
  local Stop = Tour.Stop
  local function moveBar(screen, stop, step) screen:MoveBar(step) end
  -- The list box takes the pad's Up and Down itself while the pad highlights it: the pad
  -- rests on an icon of no size while the list is framed.
  local listStop = Stop.List("list_items")
  listStop.highlight = "icon_pad_rest"
  return {
    Stop.Check("chk_sound"), Stop.Radio("radio_easy"), Stop.Radio("radio_hard"),
    Stop.Edit("edit_name"), Stop.Edit("edit_town"), listStop,
    Stop.Scroll("scroll_items", 0, 10), Stop.Scroll("scroll_prop", 0, 75),
    {name = "scroll_volume", change = moveBar},
    Stop.List("drop_mode"),
    Stop.Button("btn_ok", GALLERY_OK, nil, "btn_plain"),
    Stop.Button("btn_plain", GALLERY_RESET, "btn_ok", "btn_double"),
    {name = "btn_double", change = moveBar,
     press = function(screen) screen:MoveBar(1) end},
    Stop.Button("btn_close", GALLERY_CLOSE, "btn_double", nil),
  }
end

-- The widgets exist once the screen is open: the lists and the bar are filled then, and
-- the keys' highlight starts on OK, where the pad's does.
function Gallery:OnOpen()
  local result = Menu.OnOpen(self)
  self:Fill()
  self.keys = self.keys or Tour.KeyStops(GalleryStops(), FrameControl)
  self.keys:Highlight(self, self.keys.byName["btn_ok"])
  return result
end

function Gallery:OnKey(key)
  return self.keys:Key(self, key) or Menu.OnKey(self, key)
end

function Gallery:OnButton(id, x, y)
  if id == GALLERY_OK or id == GALLERY_CLOSE then
    self:Close()
  elseif id == GALLERY_RESET then
    self:Fill()
  elseif id == GALLERY_HALVES then
    -- The half under the pointer (the right one when the pointer is not on the button,
    -- as when the pad presses it).
    local at = Interface:GetCursor(0):GetPosition()
    local left, top = self:get_widget_abs_x("btn_double"), self:get_widget_abs_y("btn_double")
    local width, height = self:get_widget_w("btn_double"), self:get_widget_h("btn_double")
    local on = at.x >= left and at.x < left + width and at.y >= top and at.y < top + height
    self:MoveBar((on and at.x < left + width / 2) and -1 or 1)
  else
    return Menu.OnButton(self, id, x, y)
  end
  return MessageStatus.MESSAGE_HANDLED
end

-- An edit box being typed into keeps Tab for itself and reports it: Tab moves on from it
-- one stop as from any other control (typing ends), as Shift+Tab moves back.
local GALLERY_EDITS = {[20] = "edit_name", [21] = "edit_town"}

function Gallery:OnEditor(id, text)
  local name = GALLERY_EDITS[id]
  if name and self:get_editor_last_key(name) == Keys.SK_TAB then
    self.keys:Key(self, Keys.SK_TAB)
    return MessageStatus.MESSAGE_HANDLED
  end
  return Menu.OnEditor(self, id, text)
end

function Gallery:OnScrollbar(id, value)
  if id == 33 then self:set_progress("bar_load", value) end
  return Menu.OnScrollbar(self, id, value)
end

-- The pad works the gallery as the keys do: the d-pad's Up and Down move the highlight
-- from control to control, Left and Right change the one highlighted (or move along the
-- row of buttons); A presses what its widget leaves unpressed (it starts typing into an
-- edit box), B closes.
local DPAD_KEYS = {up = Keys.SK_UP, down = Keys.SK_DOWN, left = Keys.SK_LEFT, right = Keys.SK_RIGHT}

function Gallery:OnGamepadDPad(pad, input, x, y)
  local key = (y > 0 and DPAD_KEYS.up) or (y < 0 and DPAD_KEYS.down) or
              (x < 0 and DPAD_KEYS.left) or (x > 0 and DPAD_KEYS.right)
  if not key then return MessageStatus.MESSAGE_NOT_HANDLED end
  return self.keys:Key(self, key) or MessageStatus.MESSAGE_NOT_HANDLED
end

function Gallery:OnGamepadButton(pad, input, pressed)
  if input == GamepadInput.PC_BUTTON_A and pressed ~= 0 then
    self.keys:Follow(self)
    local stop = self.keys:Current()
    if stop.press then
      stop.press(self, stop)
      return MessageStatus.MESSAGE_HANDLED
    end
  end
  return Tour.CloseOnBack(self, pad, input, pressed)
end

-- Each frame: the frame goes to the control the pad or the pointer highlighted.
function Gallery:FollowHighlight()
  if self:IsOpen() and self.keys then self.keys:Follow(self) end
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
-- second. Its time starts when it is first drawn over the screen it tells about (not
-- while the world is still loading), so a slow load does not use it up. Each notice goes
-- to the log as well.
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
  notice.ms, notice.ends = ms, nil
  LOG("Notice: " .. translate_text(key))
end

local function HideNotice()
  if notice and notice:IsOpen() then notice:Close() end
end

-- Each draw: the notice's time starts with the first frame that shows it over its screen.
local function StartNoticeTime(time)
  if notice and notice:IsOpen() and notice.ms and not notice.ends and not Tour.IsWorldLoading() then
    notice.ends = time + notice.ms
  end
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

-- In front again (a screen it opened has closed), a column's highlight is where it was:
-- the screen would otherwise fall back on its first button when it lost the highlight's
-- widget meanwhile (a display change that moves the screens reads them anew).
local function FocusColumn(menu, buttons)
  local highlighted = menu.highlighted
  local result = Menu.OnGainFocus(menu)
  menu.highlighted = highlighted
  MenuSystem.SetGamepadWidget(menu, buttons[highlighted])
  return result
end

function MainMenu:OnGainFocus()
  return FocusColumn(self, mainButtons)
end

function MainMenu:OnButtonAvailable(id, x, y, available)
  if available and mainButtons[id] then
    self.highlighted = id
  end
  return Menu.OnButtonAvailable(self, id, x, y, available)
end

-- The key code of Tab with Shift held (the script key enum names no such key).
local SHIFT_TAB = 11

-- Up and Down (Shift+Tab and Tab) move the highlight of a column of buttons (their ids 1,
-- 2, ... in the order of the names), Enter presses the highlighted one; nil for any other
-- key.
local function ColumnKey(menu, buttons, key)
  if key == Keys.SK_UP or key == Keys.SK_DOWN or key == Keys.SK_TAB or key == SHIFT_TAB then
    local step = (key == Keys.SK_UP or key == SHIFT_TAB) and -1 or 1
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
  -- However the button was pressed (by its letter too), the highlight goes to it, as a
  -- click or the pad puts it there: the menu shows it on the way back, and Enter presses
  -- it again.
  self.highlighted = id
  MenuSystem.SetGamepadWidget(self, name)
  tour[name]()
  return MessageStatus.MESSAGE_HANDLED
end

mainMenu = nil

local function OpenMainMenu()
  mainMenu = mainMenu or MainMenu()
  mainMenu:Open()
end

-- The cut scene takes keys and pad buttons, not clicks: a screen in front of it takes
-- the clicks and ends it as a key does, from the time a key may (two seconds in, the
-- cut scene's "interrupt_after"), and says so at the bottom from then on. Keys and the
-- pad go on to the cut scene.
local CUTSCENE_SKIP_AFTER_MS = 2000

class 'CutSceneSkip' (Menu)

function CutSceneSkip:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/CutSceneSkip.xml")
end

function CutSceneSkip:OnOpen()
  local result = Menu.OnOpen(self)
  self.opened = GetGameTime()
  self:set_alpha("str_skip", 0)
  return result
end

function CutSceneSkip:OnGainFocus()
  return MessageStatus.MESSAGE_NOT_HANDLED
end

function CutSceneSkip:CanSkip()
  return GetGameTime() >= self.opened + CUTSCENE_SKIP_AFTER_MS
end

function CutSceneSkip:OnMouseLeftButton(id, x, y, up)
  if up and self:CanSkip() then
    LOG("Demo cut scene: skipped by a click")
    close_cutscene_menu()
  end
  return MessageStatus.MESSAGE_HANDLED
end

local cutSceneSkip = nil

-- Each frame: the hint shows once a click may end the cut scene.
local function UpdateCutSceneSkip()
  if cutSceneSkip and cutSceneSkip:IsOpen() and cutSceneSkip:CanSkip() then
    cutSceneSkip:set_alpha("str_skip", 1)
  end
end

-- The demo scenes (VANTRELL_DEMO=nis and =cutscene), each in front of the black
-- backdrop: the scripted scene holds at its pause until a key, a click or pad A (Escape
-- or pad B end it); the cut scene can be ended by a key, a click or a pad button after
-- two seconds. Each screen calls back once when it ends.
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
      if cutSceneSkip and cutSceneSkip:IsOpen() then cutSceneSkip:Close() end
      CloseBackdrop()
      LOG("Demo cut scene: ended (" .. tostring(value) .. ")")
    end)
    cutSceneSkip = cutSceneSkip or CutSceneSkip()
    cutSceneSkip:Open()
  end
end

-- The other stops of the tour live in Assets/Scripts/Tour/: what they share with this file
-- and with each other goes through the table Tour.
Tour = {IsBack = IsBack, CloseOnBack = CloseOnBack, OpenColumn = OpenColumn,
        FocusColumn = FocusColumn, ColumnKey = ColumnKey, SHIFT_TAB = SHIFT_TAB,
        ShowNotice = ShowNotice, HideNotice = HideNotice, OpenMainMenu = OpenMainMenu,
        OpenDemoConversation = OpenDemoConversation, tour = tour}
dofile("Assets/Scripts/Tour/Keys.lua")
dofile("Assets/Scripts/Tour/Dialogs.lua")
dofile("Assets/Scripts/Tour/World.lua")
dofile("Assets/Scripts/Tour/Network.lua")

tour.butt_continue = function()
  Tour.OpenWorld(function(world) world:Load() end)
end
tour.butt_world = function() Tour.OpenWorld() end
tour.butt_conversation = function() OpenDemoConversation("main menu") end
tour.butt_scene = function() OpenDemoScene("nis") end
tour.butt_cutscene = function() OpenDemoScene("cutscene") end
tour.butt_dialogs = function() Tour.OpenDialogs(false) end
tour.butt_widgets = function()
  gallery = gallery or Gallery()
  gallery:Open()
end
tour.butt_options = function()
  Tour.OpenOptions(function(done) LOG("Options: closed " .. tostring(done)) end, true)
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
  if Tour.startupNetwork then
    Tour.startupNetwork()
    return
  end
  if demo == "world" then
    Tour.OpenWorld(nil, true)
    return
  end
  OpenMainMenu()
  if demo == "conversation" then
    OpenDemoConversation("start-up")
  elseif demo == "nis" or demo == "cutscene" then
    OpenDemoScene(demo)
  elseif demo == "dialogs" then
    Tour.OpenDialogs(true)
  end
end

function OnFrame(time)
  frames = frames + 1
  if time < lastFrameTime then
    LOG("OnFrame: the game time went back from " .. lastFrameTime .. " to " .. time)
  end
  lastFrameTime = time
  Tour.DialogsFrame(time)
  Tour.WorldLoadingFrame(time)
  Tour.WorldFrame(time)
  Tour.AnswerKeysFrame()
  if gallery then gallery:FollowHighlight() end
  UpdateNotice(time)
  UpdateCutSceneSkip()
  -- The backdrop with nothing in front of it any more.
  local front = MenuSystem.GetFrontMenu()
  if backdrop and backdrop:IsOpen() and front and front:GetName() == "Backdrop" then
    LOG("Backdrop: closed, nothing in front of it")
    CloseBackdrop()
  end
end

function OnDraw(time)
  draws = draws + 1
  Tour.WorldLoadingDraw()
  StartNoticeTime(time)
end

-- Every tick once the game has loaded: the click, the cross-fade and the track started again.
local function SoundTick()
  demoTicks = demoTicks + 1
  if demoTicks % 40 == 0 then
    PlaySound("snd_click")
  end
  if demoTicks == 200 then
    demoTrack = "mus_theme2"
    Sound.FadeInLoopSound(demoTrack, 2000)
  elseif Sound.IsMusicPlaying() then
    musicPlayed = true
  elseif musicPlayed then
    musicPlayed = false
    Sound.FadeInLoopSound(demoTrack, 0)
  end
end

function OnTick(time)
  ticks = ticks + 1
  if loaded then SoundTick() end
  Tour.NetworkTick(time)
end

function OnEnd()
  LOG("OnEnd: " .. frames .. " frames, " .. ticks .. " ticks, " .. draws .. " draws, "
      .. "last frame at " .. lastFrameTime)
end
