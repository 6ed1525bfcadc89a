-- Keys for the screens of the tour that are more than a column of buttons: the options, the
-- widget gallery and the two-button questions (the yes/no screen and the display
-- confirmation). Loaded by Startup.lua, with which it shares the table Tour.
--
-- A screen's controls are a list of stops in reading order. Up and Down (Tab and
-- Shift+Tab) move the highlight from stop to stop; Left and Right change the highlighted
-- control (step a choice or a scrollbar, toggle a box) or, on a row of buttons, move along
-- the row; Enter (or Space) presses a button, toggles a box, selects a radio button or
-- starts typing into an edit box. Escape is the key of each screen's Cancel or Close
-- button. A stop is a table: name (the widget), press (screen, stop) and change (screen,
-- stop, step of -1 or 1), either left out when the key does nothing there; a stop of a row
-- names the stops left and right of it. A stop whose control is more than one widget names
-- them (widgets) and the one highlighted (highlight).
--
-- The pad and the pointer move the screen's highlight too: before each key the keys take
-- up the stop of the widget the screen highlights, when that has moved since they last set
-- it, so that Enter presses what the screen shows and the arrows move on from there. A
-- stop may name the widget the pad highlights for it (highlight), when that is not the
-- stop's own.

local SHIFT_TAB = Tour.SHIFT_TAB

-- The highlight of a list of stops on a screen: which stop, and how it shows.
class 'KeyStops'

-- show (screen, stop) marks the highlighted stop (nil: the pad's highlight alone).
function KeyStops:__init(stops, show)
  self.stops, self.show, self.at = stops, show, 1
  -- The stop of each widget; the widget the screen highlighted when the keys last set it.
  self.byName, self.shownWidget = {}, nil
  for index, stop in ipairs(stops) do
    self.byName[stop.name] = index
    if stop.highlight then self.byName[stop.highlight] = index end
    for _, widget in ipairs(stop.widgets or {}) do self.byName[widget] = index end
  end
end

function KeyStops:Current() return self.stops[self.at] end

-- Moves to the stop: the one before is left, the screen highlights the new one.
function KeyStops:MoveTo(screen, index)
  local before = self:Current()
  if index ~= self.at and before.leave then before.leave(screen, before) end
  self.at = index
  local stop = self:Current()
  if self.show then self.show(screen, stop) end
  return stop
end

function KeyStops:Highlight(screen, index)
  if not self.stops[index] then return end
  local stop = self:MoveTo(screen, index)
  MenuSystem.SetGamepadWidget(screen, stop.highlight or stop.name)
  -- A widget the pad cannot highlight leaves the screen's highlight where it was.
  self.shownWidget = MenuSystem.GetGamepadWidget(screen)
end

-- Takes up the stop of the widget the screen highlights when the pad or the pointer has
-- moved the highlight since the keys last set it.
function KeyStops:Follow(screen)
  local widget = MenuSystem.GetGamepadWidget(screen)
  if widget == "" or widget == self.shownWidget then return end
  self.shownWidget = widget
  local index = self.byName[widget]
  if not index then return end
  local stop = self:MoveTo(screen, index)
  if stop.widgets then stop.highlight = widget end
end

-- The key on the screen; nil when the key is not one of these.
function KeyStops:Key(screen, key)
  if key ~= Keys.SK_UP and key ~= Keys.SK_DOWN and key ~= Keys.SK_TAB and key ~= SHIFT_TAB and
     key ~= Keys.SK_LEFT and key ~= Keys.SK_RIGHT and key ~= Keys.SK_ENTER and
     key ~= Keys.SK_SPACE then
    return nil
  end
  self:Follow(screen)
  local stop = self:Current()
  if key == Keys.SK_UP or key == Keys.SK_DOWN or key == Keys.SK_TAB or key == SHIFT_TAB then
    local step = (key == Keys.SK_UP or key == SHIFT_TAB) and -1 or 1
    self:Highlight(screen, (self.at - 1 + step) % #self.stops + 1)
  elseif key == Keys.SK_LEFT or key == Keys.SK_RIGHT then
    local step = key == Keys.SK_LEFT and -1 or 1
    local beside = stop.right
    if step < 0 then beside = stop.left end
    if stop.change then
      stop.change(screen, stop, step)
    elseif beside then
      self:Highlight(screen, self.byName[beside])
    end
  elseif key == Keys.SK_ENTER or key == Keys.SK_SPACE then
    if stop.press then stop.press(screen, stop) end
  end
  return MessageStatus.MESSAGE_HANDLED
end

-- Stops of common kinds.
local Stop = {}

-- A button: pressed by its id.
function Stop.Button(name, id, left, right)
  return {name = name, left = left, right = right,
          press = function(screen) screen:OnButton(id, 0, 0) end}
end

-- A check box: Enter, Left and Right toggle it.
function Stop.Check(name)
  local function toggle(screen)
    screen:set_widget_value(name, screen:get_widget_value(name) ~= 0 and 0 or 1)
  end
  return {name = name, press = toggle, change = toggle}
end

-- A radio button: Enter selects it (its group lets the others go).
function Stop.Radio(name)
  return {name = name, press = function(screen) screen:set_widget_value(name, 1) end}
end

-- An edit box: Enter starts typing (the edit box takes the keys then: Enter ends, Escape
-- ends with the text it had); leaving the stop ends typing.
function Stop.Edit(name)
  return {name = name, press = function(screen) screen:activate_editor(name) end,
          leave = function(screen) screen:unfocus_editor(name) end}
end

-- A list or drop list: Left and Right choose the item before or after the chosen one,
-- stopping at the first and the last.
function Stop.List(name)
  return {name = name, change = function(screen, stop, step)
    local count = screen:get_list_option_count(name)
    screen:set_list_value(name, math.max(1, math.min(count, screen:get_list_value(name) + step)))
  end}
end

-- A scrollbar of the range: Left and Right step its value, stopping at the ends.
function Stop.Scroll(name, low, high)
  return {name = name, change = function(screen, stop, step)
    local value = screen:get_widget_value(name) + step
    screen:set_scrollbar_value(name, math.max(low, math.min(high, value)))
  end}
end

Tour.KeyStops, Tour.Stop = KeyStops, Stop

-- The options screen (the stock screen, which takes no keys of its own but its buttons'
-- hot keys): a screen of no size in front of it takes the arrow keys, Enter and Space
-- and works the options screen with them; every other key (Escape, its Cancel) goes on
-- to the options screen, and so do clicks and the pad.
--
-- A drop list of the options (the resolution, the volumes) steps through its choices and
-- stops at its ends: the choice goes to the option by its label, as a choice in the
-- screen's own list does, and the screen shows it again; disabled choices are passed
-- over. The list shows the labels' texts: label (position, text) gives the label of a
-- choice (text keys: "[VOL0]" to "[VOL5]" for the volumes, "[1024x768]" for the
-- resolution shown as "1024 x 768").
local function StepOption(options, name, label, step)
  local option = OptionsManager:GetOption(name:sub(6))
  local count = options:get_list_option_count(name)
  local to = options:get_list_value(name) + step
  while to >= 1 and to <= count do
    options:set_list_value(name, to)
    local text = options:get_list_option(name)
    if not options:is_list_option_disabled(name, text) then
      OptionsManager:SelectOption(option, label(to, text))
      break
    end
    to = to + step
  end
  options:OnRefresh()
end

local function ResolutionLabel(position, text) return "[" .. text:gsub(" ", "") .. "]" end
local function VolumeLabel(position) return "[VOL" .. (position - 1) .. "]" end

-- The window mode between its two buttons: Left and Right press them, Enter the one
-- highlighted.
local function ScreenMode(options, stop, step)
  stop.highlight = step < 0 and "scrollbackward_screen" or "scrollforward_screen"
  MenuSystem.SetGamepadWidget(options, stop.highlight)
  options:OnButton(step < 0 and 11 or 12, 0, 0)
end

-- The window mode's choice as the row shows it: the label whose text it is.
local function ShownScreenMode(options)
  local text = options:get_text("scrolltext_screen")
  for mode = 0, 1 do
    local label = "[SCREEN" .. mode .. "]"
    if translate_text(label) == text then return label end
  end
  return nil
end

-- A stop of an option (its name option) also tells the label of the choice the screen
-- shows (shown).
local function OptionsList(name, label)
  return {name = name, option = name:sub(6),
          shown = function(options)
            local position = options:get_list_value(name)
            if position < 1 then return nil end
            return label(position, options:get_list_option(name))
          end,
          change = function(options, stop, step) StepOption(options, name, label, step) end}
end

local optionStops = {
  OptionsList("drop_resolution", ResolutionLabel),
  {name = "row_screen", highlight = "scrollforward_screen", change = ScreenMode,
   widgets = {"scrollbackward_screen", "scrollforward_screen"},
   option = "screen", shown = ShownScreenMode,
   press = function(options, stop)
     options:OnButton(stop.highlight == "scrollbackward_screen" and 11 or 12, 0, 0)
   end},
  OptionsList("drop_music", VolumeLabel),
  OptionsList("drop_sfx", VolumeLabel),
  Stop.Button("butt_done", 0, nil, "butt_cancel"),
  Stop.Button("butt_cancel", 1, "butt_done", nil),
}

-- A screen of keys: a screen of no size (read from the file) in front of a stock screen
-- (screen), which takes no keys of its own but its buttons' hot keys, working it by the
-- keys of its stops; every other key, clicks and the pad go on to the stock screen. The
-- stock screens are the engine's own and live as long as the game: the screen of keys
-- keeps the one it works, and closes once a key has closed it.
class 'KeysInFront' (Menu)

function KeysInFront:__init(file)
  Menu.__init(self)
  self:Initialize(file)
end

-- The pad's highlight stays on the stock screen.
function KeysInFront:OnGainFocus()
  return MessageStatus.MESSAGE_NOT_HANDLED
end

function KeysInFront:OnKey(key)
  local screen = self.screen
  if not screen or not screen:IsOpen() then return MessageStatus.MESSAGE_NOT_HANDLED end
  local result = self.stops:Key(screen, key)
  if result and not screen:IsOpen() and self:IsOpen() then self:Close() end
  return result or MessageStatus.MESSAGE_NOT_HANDLED
end

local optionKeys = nil

-- The choices the options screen shows as it opens, by option: Cancel selects them again.
-- The stock screen only selects a choice until OK applies it, and keeps a cancelled one
-- selected, to show it at the next opening and apply it at the next OK with the rest; a
-- cancelled choice is undone by selecting the shown one again (nothing was applied).
local function ShownChoices(options)
  local shown = {}
  for _, stop in ipairs(optionStops) do
    if stop.shown then shown[stop.option] = stop.shown(options) end
  end
  return shown
end

local function SelectChoices(shown)
  for name, label in pairs(shown) do
    OptionsManager:SelectOption(OptionsManager:GetOption(name), label)
  end
end

-- Opens the options screen with its keys; done (true for OK) when it closes.
function Tour.OpenOptions(done, save)
  local shown = nil
  open_options_menu(function(ok)
    if optionKeys and optionKeys:IsOpen() then optionKeys:Close() end
    if not ok and shown then SelectChoices(shown) end
    done(ok)
  end, save)
  local options = MenuSystem.GetFrontMenu()
  if not options or options:GetName() ~= "OptionsMenu" then return end
  shown = ShownChoices(options)
  if not optionKeys then
    optionKeys = KeysInFront("Assets/Screens/OptionKeys.xml")
    optionKeys.stops = KeyStops(optionStops)
  end
  optionKeys.screen = options
  optionKeys:Open()
  optionKeys.stops:Highlight(options, 1)
end

-- The yes/no screen and the display confirmation (stock screens, which take no keys of
-- their own but their buttons' hot keys: Enter answers yes, Escape no): a screen of no size
-- in front of either works its two buttons as a row. Left and Right move the highlight
-- along the row, Up, Down, Tab and Shift+Tab to the other button, Enter and Space press the
-- highlighted one; the highlight starts on the first (yes, keep). Escape, clicks and the
-- pad go on to the screen behind (the pad moves the same highlight, A presses it, B
-- answers no). The screen behind is found by its name when it comes to the front, however
-- it was opened (by a script, or by OK on the options screen, or by a switch of the
-- window mode).
local answerStops = {
  YesNoMenu = {Stop.Button("butt_yes", 0, nil, "butt_no"), Stop.Button("butt_no", 1, "butt_yes", nil)},
  TimerMenu = {Stop.Button("btn_yes", 0, nil, "btn_no"), Stop.Button("btn_no", 1, "btn_yes", nil)},
}

local answerKeys = nil

-- Each frame: the keys in front of a question that has come to the front, and gone with it.
function Tour.AnswerKeysFrame()
  if answerKeys and answerKeys:IsOpen() then
    if answerKeys.screen:IsOpen() then
      -- A question asked again while it is up (the window mode switched again during the
      -- display confirmation) comes to the front anew, its highlight on its first button:
      -- the keys go back in front of it and start there too.
      local front = MenuSystem.GetFrontMenu()
      if front and front:GetName() == answerKeys.screen:GetName() then
        answerKeys:MoveToFront()
        answerKeys.stops:Highlight(answerKeys.screen, 1)
      end
      return
    end
    answerKeys:Close()
  end
  local front = MenuSystem.GetFrontMenu()
  local stops = front and answerStops[front:GetName()]
  if not stops then return end
  answerKeys = answerKeys or KeysInFront("Assets/Screens/AnswerKeys.xml")
  answerKeys.screen, answerKeys.stops = front, KeyStops(stops)
  answerKeys:Open()
  answerKeys.stops:Highlight(front, 1)
end
