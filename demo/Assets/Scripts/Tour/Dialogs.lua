-- The stock dialogs of the tour: loaded by Startup.lua, with which it shares the table
-- Tour.
local ColumnKey, OpenColumn, FocusColumn = Tour.ColumnKey, Tour.OpenColumn, Tour.FocusColumn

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
    Tour.OpenOptions(function(done)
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

function DialogsDemo:OnGainFocus()
  return FocusColumn(self, dialogsButtons)
end

function DialogsDemo:OnGamepadButton(pad, input, pressed)
  if pressed ~= 0 and input == GamepadInput.PC_BUTTON_Y then
    self:ShowHighlightedPopup()
    return MessageStatus.MESSAGE_HANDLED
  end
  if pressed ~= 0 then self:ClosePopup("pad") end
  return Tour.CloseOnBack(self, pad, input, pressed)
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
-- Frames left until an unattended yes/no screen answers itself.
local yesNoFramesLeft = nil

-- Unattended (VANTRELL_DEMO=dialogs), the yes/no screen and a popup open with it.
function Tour.OpenDialogs(unattended)
  dialogsMenu = dialogsMenu or DialogsDemo()
  dialogsMenu:Open()
  LOG("Dialogs demo opened")
  if not unattended then return end
  yesNoFramesLeft = 20
  OpenDemoYesNo()
  set_custompopup_menu_delay(0)
  dialogsMenu.highlighted = 3
  dialogsMenu:ShowHighlightedPopup()
  LOG("Dialogs demo: popup open " .. tostring(is_custompopup_menu_open()))
end

-- Each frame: the unattended yes/no screen's twenty frames, the short message's three
-- seconds and the popup's watch.
function Tour.DialogsFrame(time)
  if yesNoFramesLeft then
    yesNoFramesLeft = yesNoFramesLeft - 1
    if yesNoFramesLeft <= 0 then
      yesNoFramesLeft = nil
      if is_yesno_menu_open() then close_yesno_menu(true, true) end
    end
  end
  if shortMessageCloser and shortMessageCloser:IsOpen() and
     time >= shortMessageCloser.opened + SHORT_MESSAGE_MS then
    shortMessageCloser:Dismiss("time")
  end
  if dialogsMenu and dialogsMenu:IsOpen() then dialogsMenu:WatchPopup(time) end
end
