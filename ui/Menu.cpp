#include "ui/Menu.h"

#include <algorithm>
#include <string>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/ScriptActivity.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetUserGraphic.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteDrawInfo.h"
#include "ui/Desktop.h"
#include "ui/GUIAnimation.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowHashIndex.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"
#include "zorn/postprocess.h"

namespace {

int g_dispatchDepth = 0;
// Menus drawing now: a widget's drawing may run a script (a user graphic) that drops the
// widget tree under the walk.
int g_drawDepth = 0;
// Animation starts and walks under way in every menu, and the starts made inside the
// outermost of them.
int g_animationDepth = 0;
int g_nestedAnimationStarts = 0;
bool g_nestedAnimationStartsReported = false;
// The starts made inside animation scopes since the frame began, in every menu.
int g_nestedAnimationStartsThisFrame = 0;
bool g_frameAnimationStartsReported = false;
// Widget trees dropped during a dispatch, waiting for the next frame.
std::vector<cWindow*> g_retiredWidgets;

const cString kOpen(u"open");
const cString kClose(u"close");
const cString kPostProcess(u"post_process");

// The user graphic "post_process": drawing it draws the sprites queued so far and then
// runs the graphics layer's post-process pass at that point of the frame.
void RegisterPostProcessGraphic() {
  AssetSystem* assets = AssetSystem::GetInstance();
  if (assets->FindAsset(kPostProcess)) return;
  assets->AddUserFunction(kPostProcess, [](int32_t, xUSERASSETCONTEXT*) {
    xGetSpriteBatcher()->Flush();
    zorn::postprocess::render_effects();
  });
  auto* graphic = new AssetUserGraphic();
  graphic->Init(kPostProcess, kPostProcess, 0);
  // The table owns it from here: when another name holds its hash, the table reports the
  // refusal and frees the graphic.
  assets->AddAsset(graphic);
}

// Every window below the root (not the root itself), depth first.
void TellGamepadFocusLost(cWindow* root) {
  for (cWindow* window = root->GetFirstChild(); window; window = window->NextInTree(root))
    window->OnGamepadFocus(false);
}

// Holds a counter up for the length of a scope.
struct DepthGuard {
  explicit DepthGuard(int* depth) : m_depth(depth) { ++*m_depth; }
  ~DepthGuard() { --*m_depth; }
  int* m_depth;
};

// Holds a menu's animation depth and every menu's up for a scope; the outermost scope
// begins a new count of the starts made inside it.
struct AnimationScope {
  explicit AnimationScope(int* menuDepth) : m_menuDepth(menuDepth) {
    if (g_animationDepth++ == 0) g_nestedAnimationStarts = 0;
    ++*m_menuDepth;
  }
  ~AnimationScope() {
    --*m_menuDepth;
    --g_animationDepth;
  }
  int* m_menuDepth;
};

}  // namespace

Menu::Menu() {
  SetPosition(-1, -1);
  SetSize(-1, -1);
  SetActive(true);
  SetModal(true);
  cDesktop::GetInstance()->RegisterMenu(this);
}

Menu::Menu(const cString& fileName) : Menu() { Initialize(fileName); }

Menu::~Menu() {
  // A second Close ends a "close" animation that the first one started.
  if (m_open) Close();
  if (m_open) Close();
  DeleteAnimations();
  for (GUIAnimation* animation : m_retiredAnimations) delete animation;
  m_retiredAnimations.clear();
  DeleteChildren();
  m_initialized = false;
  m_pGamepadEntry.Reset();
  m_pRememberedGamepad.Reset();
  if (cDesktop::HasInstance()) {
    cDesktop* desktop = cDesktop::GetInstance();
    // Never leave the stack pointing at a destroyed menu.
    desktop->RemoveMenu(this);
    desktop->UnregisterMenu(this);
  }
}

// ---------------------------------------------------------------------------
// Handlers

int32_t Menu::OnDraw(int32_t time) {
  const std::shared_ptr<void> hold = HoldForCall();
  {
    AnimationScope guard(&m_animationDepth);
    for (size_t i = 0; i < m_animations.size(); ++i) {
      GUIAnimation* animation = m_animations[i];
      if (animation && animation->IsRunning()) animation->Update(time);
    }
  }
  DeleteRetiredAnimations();
  return 0;
}

// The handlers whose answer ui/MenuHandlers.def gives; their parameters go unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, parameters, ...) \
  VANTRELL_MENU_ANSWER_##answer(result, name, parameters)
#define VANTRELL_MENU_ANSWER_NOT_HANDLED(result, name, parameters) \
  result Menu::name parameters { return MESSAGE_NOT_HANDLED; }
#define VANTRELL_MENU_ANSWER_HANDLED(result, name, parameters) \
  result Menu::name parameters { return MESSAGE_HANDLED; }
#define VANTRELL_MENU_ANSWER_NOTHING(result, name, parameters) \
  result Menu::name parameters {}
#define VANTRELL_MENU_ANSWER_MENU_CPP(result, name, parameters)
#include "ui/MenuHandlers.def"
#undef VANTRELL_MENU_ANSWER_NOT_HANDLED
#undef VANTRELL_MENU_ANSWER_HANDLED
#undef VANTRELL_MENU_ANSWER_NOTHING
#undef VANTRELL_MENU_ANSWER_MENU_CPP
#pragma GCC diagnostic pop

int32_t Menu::OnLoseFocus() {
  cWindow* widget = OrinInterface::GetGamepadWidget();
  if (OrinInterface::IsGamepadActive() && widget && widget->IsInside(this))
    m_pRememberedGamepad = WindowLink<cWindow>(widget);
  CloseChildMenus();
  return 0;
}

int32_t Menu::OnGainFocus() {
  if (!OrinInterface::IsGamepadActive() || !IsGamepadEnabled()) return 0;
  cWindow* current = OrinInterface::GetGamepadWidget();
  if (current && current->IsInside(this)) return 0;
  cWindow* target = nullptr;
  cWindow* remembered = OwnWidget(m_pRememberedGamepad);
  cWindow* entry = OwnWidget(m_pGamepadEntry);
  if (remembered && remembered->IsEnabled() && remembered->IsGamepadEnabled()) {
    target = remembered;
  } else if (entry && entry->IsEnabled()) {
    target = entry;
  } else if (entry) {
    target = entry->FindGamepadNeighbour(GAMEPAD_DIRECTION_DOWN, true);
  }
  OrinInterface::SetGamepadWidget(target);
  return 0;
}

int32_t Menu::OnAnimationEvent(const cString& name, int32_t) {
  if (!IsActiveAnimation()) SetActive(true);
  if (name != kClose) return 0;
  if (m_closePending) Close();
  return 1;
}

// ---------------------------------------------------------------------------
// cWindow overrides

int32_t Menu::xMessage_Draw() {
  if (!IsVisible()) return 0;
  DepthGuard drawing(&g_drawDepth);
  xDrawWidgetGraphic(m_pBackground, GetAbsoluteX(), GetAbsoluteY(), GetWidth(), GetHeight(),
                     GetColor(), GetAbsoluteAlpha());
  cWindow::xMessage_Draw();
  // The menu's text is finished before the next menu draws over it.
  xGetFontSystem()->DrawBatchText();
  return 0;
}

namespace {

// Asks the widgets from the first to the last until one answers true, the next read before
// each question so that a widget may remove itself (a next one removed too ends the walk).
// True when one answered true.
template <class Ask>
bool AskChildren(Menu* menu, bool gamepadEnabledOnly, Ask ask) {
  for (cWindow* child = menu->GetFirstChild(); child;) {
    cWindow* next = child->GetNextSibling();
    if ((!gamepadEnabledOnly || child->IsGamepadEnabled()) && ask(child)) return true;
    child = menu->IfStillChild(next);
  }
  return false;
}

// The widgets from the first to the last, a result of exactly 1 ends the walk; then the
// event with the packed values goes to the menu's callback.
template <class Ask>
int32_t AskChildrenThenSend(Menu* menu, bool gamepadEnabledOnly, Ask ask, int16_t type,
                            int32_t packed) {
  if (!menu->IsActive()) return 0;
  if (AskChildren(menu, gamepadEnabledOnly, [&](cWindow* w) { return ask(w) == 1; })) return 1;
  if (!menu->HasEventCallback()) return menu->IsModal() ? 1 : 0;
  cWindowEvent event;
  event.Init(type, menu, packed, 0, 0, 0, 0, 0, 0);
  return menu->SendEvent(event);
}

}  // namespace

int32_t Menu::OnKeyMessage(uint32_t key) {
  if (!IsActive()) return 0;
  if (AskChildren(this, false, [&](cWindow* w) { return w->OnKeyMessage(key) != 0; })) return 1;
  // The handlers compare the key number: a typed Escape is 27 like its key code.
  cWindowEvent event;
  event.Init(WINDOW_EVENT_KEY, this, static_cast<int32_t>(xKeyNumber(key)), 0, 0, 0, 0, 0, 0);
  if (SendEvent(event) != 0) return 1;
  return IsModal() ? 1 : 0;
}

int32_t Menu::OnTimerMessage(int32_t time) {
  // Every widget hears the time, whatever it answers; then the menu's callback.
  AskChildren(this, false, [&](cWindow* w) {
    w->OnTimerMessage(time);
    return false;
  });
  cWindowEvent event;
  event.Init(WINDOW_EVENT_TIMER, this, time, 0, 0, 0, 0, 0, 0);
  SendEvent(event);
  return 0;
}

int32_t Menu::OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) {
  if (!IsActive()) return 0;
  if (AskChildren(this, false, [&](cWindow* w) { return w->OnMouseWheelMessage(x, y, step) != 0; }))
    return 1;
  return IsModal() ? 1 : 0;
}

int32_t Menu::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  return AskChildrenThenSend(
      this, false, [&](cWindow* w) { return w->OnGamepadButtonMessage(pad, input, pressed); },
      WINDOW_EVENT_GAMEPAD_BUTTON, xPackGamepadValues(pad, input, pressed));
}

int32_t Menu::OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) {
  return AskChildrenThenSend(
      this, false, [&](cWindow* w) { return w->OnGamepadSliderMessage(pad, input, value); },
      WINDOW_EVENT_GAMEPAD_SLIDER, xPackGamepadValues(pad, input, value));
}

int32_t Menu::OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return AskChildrenThenSend(
      this, true, [&](cWindow* w) { return w->OnGamepadDPadMessage(pad, input, x, y); },
      WINDOW_EVENT_GAMEPAD_DPAD, xPackGamepadValues(pad, input, x, y));
}

int32_t Menu::OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return AskChildrenThenSend(
      this, true, [&](cWindow* w) { return w->OnGamepadJoystickMessage(pad, input, x, y); },
      WINDOW_EVENT_GAMEPAD_JOYSTICK, xPackGamepadValues(pad, input, x, y));
}

int32_t Menu::OnGamepadMotionMessage(int32_t pad, int32_t input, int32_t value) {
  return AskChildrenThenSend(
      this, false, [&](cWindow* w) { return w->OnGamepadMotionMessage(pad, input, value); },
      WINDOW_EVENT_GAMEPAD_MOTION, xPackGamepadValues(pad, input, value));
}

bool Menu::UsesAsset(Asset* asset) { return cWindow::UsesAsset(asset) || m_pBackground.Is(asset); }

// ---------------------------------------------------------------------------
// Dispatch

int Menu::GetDispatchDepth() { return g_dispatchDepth; }

int32_t Menu::MenuEventDispatcher(cWindowEvent& event) {
  if (!cDesktop::GetInstance()->GetCurrentMenu()) return 0;
  DepthGuard guard(&g_dispatchDepth);
  if (g_dispatchDepth > kMaxDispatchDepth) return 1;
  cWindow* source = event.GetSource();
  cWindow* handler = source ? source->FindEventHandler() : nullptr;
  Menu* menu = dynamic_cast<Menu*>(handler);
  if (!menu) {
    xAssertFailed("pMenu", "");
    return 0;
  }
  // The widget that sends the event goes on after the handler: its menu stays.
  const std::shared_ptr<void> hold = menu->HoldForCall();
  const int32_t id = event.GetId();
  const int32_t value = event.GetValue();
  const int32_t x = static_cast<int16_t>(event.GetX());
  const int32_t y = static_cast<int16_t>(event.GetY());
  auto unpack = [&](int index) { return xUnpackGamepadValue(id, index); };
  switch (event.GetType()) {
    case WINDOW_EVENT_BUTTON:
      return menu->OnButton(id, x, y);
    case WINDOW_EVENT_KEY:
      return menu->OnKey(id);
    case WINDOW_EVENT_EDITOR:
      return menu->OnEditor(id, event.GetText() ? cString(event.GetText()) : cString());
    case WINDOW_EVENT_LISTBOX:
      return menu->OnListbox(id, value);
    case WINDOW_EVENT_SCROLLBAR:
      return menu->OnScrollbar(id, value);
    case WINDOW_EVENT_LISTBOX_DOUBLE_CLICK:
      return menu->OnListboxDoubleClick(id, value);
    case WINDOW_EVENT_BUTTON_AVAILABLE:
      return menu->OnButtonAvailable(id, x, y, value != 0);
    case WINDOW_EVENT_DROPLIST:
      return menu->OnDroplist(id, value);
    case WINDOW_EVENT_MOUSE:
      switch (value) {
        case MOUSE_LEFT_DOWN:
          return menu->OnMouseLeftButton(id, x, y, 0);
        case MOUSE_LEFT_UP:
          return menu->OnMouseLeftButton(id, x, y, 1);
        case MOUSE_RIGHT_DOWN:
          return menu->OnMouseRightButton(id, x, y, 0);
        case MOUSE_RIGHT_UP:
          return menu->OnMouseRightButton(id, x, y, 1);
        case MOUSE_CENTER_DOWN:
          return menu->OnMouseCenterButton(id, x, y, 0);
        case MOUSE_CENTER_UP:
          return menu->OnMouseCenterButton(id, x, y, 1);
        case MOUSE_WHEEL_DOWN:
          return menu->OnMouseWheel(id, 0);
        case MOUSE_WHEEL_UP:
          return menu->OnMouseWheel(id, 1);
        case MOUSE_MOVE:
          return menu->OnMouseMove(id, x, y, 1);
        case MOUSE_DRAG:
          return menu->OnMouseMove(id, x, y, 0);
        case MOUSE_DOUBLE_CLICK:
          return menu->OnMouseDoubleClick(id, x, y);
        case MOUSE_ENTER:
          return menu->OnMouseEnter(id, x, y);
        case MOUSE_LEAVE:
          return menu->OnMouseLeave(id, x, y);
        default:
          return 0;
      }
    case WINDOW_EVENT_BUTTON_HELP:
      return menu->OnButtonHelp(id, x, y);
    case WINDOW_EVENT_GAMEPAD_BUTTON:
      return menu->OnGamepadButton(unpack(0), unpack(1), unpack(2));
    case WINDOW_EVENT_GAMEPAD_DPAD:
      return menu->OnGamepadDPad(unpack(0), unpack(1), unpack(2), unpack(3));
    case WINDOW_EVENT_GAMEPAD_JOYSTICK:
      return menu->OnGamepadJoystick(unpack(0), unpack(1), unpack(2), unpack(3));
    case WINDOW_EVENT_GAMEPAD_SLIDER:
      return menu->OnGamepadSlider(unpack(0), unpack(1), unpack(2));
    case WINDOW_EVENT_GAMEPAD_MOTION:
      return menu->OnGamepadMotion(unpack(0), unpack(1), unpack(2));
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Life cycle

void Menu::Initialize(const cString& fileName) {
  RegisterPostProcessGraphic();
  if (m_open) {
    xDebugTrace("Menu::Initialize called while menu is OPEN!! (%s)\n", fileName.ToUTF8().c_str());
    return;
  }
  StoreXMLFile(fileName);
}

void Menu::StoreXMLFile(const cString& fileName) {
  cString chosen = fileName;
  cString resolved = xResolvePlatformFileName(fileName);
  if (!xFileExists(resolved)) {
    const cString folder = xGetPathFromFileName(fileName);
    cString file = fileName.Right(fileName.GetLength() - folder.GetLength());
    std::u16string lower = file.ToWide();
    for (char16_t& unit : lower) {
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    const cString candidate = folder + cString(lower);
    const cString resolvedCandidate = xResolvePlatformFileName(candidate);
    if (xFileExists(resolvedCandidate)) {
      chosen = candidate;
      resolved = resolvedCandidate;
    }
  }
  m_xmlFile = chosen;
  m_initialized = false;
  if (resolved.IsEmpty())
    xAssertFailed("xResolvePlatformFileName(m_sXMLFile) != '\\0'", "Menu XMLFile Not Found");
}

void Menu::SetXMLFile(const cString& fileName) {
  if (fileName == m_xmlFile) return;
  m_xmlFile = fileName;
  m_initialized = false;
}

void Menu::RemoveWidgetsFromDesktop() {
  for (cWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    child->OnRemovedFromDesktop();
    if (OrinInterface::GetKeyFocus() == child) OrinInterface::ClearKeyFocus();
    if (OrinInterface::GetGamepadWidget() == child) OrinInterface::ClearGamepadWidget();
  }
}

bool Menu::MayDeleteWidgetsNow() {
  return g_dispatchDepth == 0 && g_drawDepth == 0 && !xIsScriptRunning();
}

void Menu::DropWidgetTree() {
  m_initialized = false;
  m_pGamepadEntry.Reset();
  m_pRememberedGamepad.Reset();
  if (MayDeleteWidgetsNow()) {
    DeleteChildren();
    return;
  }
  // A widget of this tree may be sending the event or drawing the graphic that got us
  // here, or engine code below the script that asked for the drop may hold one: unlink
  // the tree now, so that no link or walk finds it, and delete it once nothing can be
  // using it (the next frame or timer tick with no script running).
  while (cWindow* child = GetFirstChild()) {
    child->ExpireLinks();
    cWindow* capture = OrinInterface::GetMouseCapture();
    if (capture && capture->IsInside(child)) OrinInterface::ReleaseMouseCapture();
    cWindow* focus = OrinInterface::GetKeyFocus();
    if (focus && focus->IsInside(child)) OrinInterface::ClearKeyFocus();
    cWindow* pad = OrinInterface::GetGamepadWidget();
    if (pad && pad->IsInside(child)) OrinInterface::ClearGamepadWidget();
    RemoveChild(child);
    g_retiredWidgets.push_back(child);
  }
}

void Menu::BeginAnimationFrame() { g_nestedAnimationStartsThisFrame = 0; }

void Menu::DeleteRetiredWidgets() {
  if (!MayDeleteWidgetsNow()) return;
  std::vector<cWindow*> retired;
  retired.swap(g_retiredWidgets);
  for (cWindow* widget : retired) delete widget;
}

void Menu::DeleteWidgets() {
  DeleteAnimations();
  DropWidgetTree();
}

int16_t Menu::Parse() {
  DeleteAnimations();
  DropWidgetTree();
  m_name = xGetFileTitleFromFileName(m_xmlFile);
  const int16_t status = ParseXMLFile();
  if (status != 0) {
    xDebugTrace("Unable to ParseXMLFile %s\n", m_xmlFile.ToUTF8().c_str());
    return status;
  }
  m_initialized = true;
  if (m_gamepadEntryOn && !GetGamepadEntry())
    m_pGamepadEntry = WindowLink<cWindow>(FindTopmostSelectable(10000));
  return status;
}

void Menu::ScreenOffset(int16_t offset[2]) {
  offset[0] = offset[1] = 0;
  if (OrinGraphics* graphics = xGetGraphics()) graphics->GetCurrentScreenOffset(offset);
}

void Menu::OpenAt(int16_t x, int16_t y) {
  if (m_open) return;
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  if (x == -1)
    x = static_cast<int16_t>((static_cast<int16_t>(facts->GetVirtualWidth()) >> 1) -
                             (GetWidth() >> 1));
  if (y == -1)
    y = static_cast<int16_t>((static_cast<int16_t>(facts->GetVirtualHeight()) >> 1) -
                             (GetHeight() >> 1));
  SetPosition(x, y);
  SetEventCallback(&Menu::MenuEventDispatcher);
  m_open = true;
  cDesktop::GetInstance()->AddMenuToFront(this);
}

int16_t Menu::Open(int16_t x, int16_t y) {
  // The handlers it calls may let go of this menu.
  const std::shared_ptr<void> hold = HoldForCall();
  if (!m_initialized) Parse();
  if (!m_initialized)
    xAssertFailedF("IsInitialized()", "Couldnt Init Menu from xml file (%s)",
                   m_xmlFile.ToUTF8().c_str());
  if (IsActiveAnimation()) CancelAnimations();
  if (m_open) {
    xDebugTrace("Menu %s already open. ignoring open request. (check caller. may be bug prone)\n",
                m_name.ToUTF8().c_str());
    return 0;
  }
  if (!m_initialized) return 0;
  int16_t offset[2];
  ScreenOffset(offset);
  x = static_cast<int16_t>((x == -1 ? GetX() : x) + offset[0]);
  y = static_cast<int16_t>((y == -1 ? GetY() : y) + offset[1]);
  cDesktop* desktop = cDesktop::GetInstance();
  Menu* front = desktop->GetCurrentMenu();
  // Opened behind a menu kept in front, the menu takes neither the front nor the focus.
  if (front && front != this && !desktop->KeptInFrontOf(this)) front->OnLoseFocus();
  m_closePending = false;
  OpenAt(x, y);
  // The focus handler above may have opened a menu kept in front: the place is taken now.
  const Menu* kept = desktop->KeptInFrontOf(this);
  const bool inFront = kept == nullptr;
  if (inFront ? desktop->GetCurrentMenu() != this : GetPrevSibling() != kept)
    xAssertFailed("cDesktop::GetInstance()->GetCurrentMenu() == this",
                  "This menu not at front of desktop");
  SetActive(true);
  cWindow* entry = GetGamepadEntry();
  if (inFront && OrinInterface::IsGamepadActive() && m_resetToEntry && entry && entry->IsEnabled())
    OrinInterface::SetGamepadWidget(entry);
  if (OnOpen() == 0) return -1;
  if (!m_open) return 0;  // OnOpen closed it again
  if (IsModal()) {
    for (Menu* behind = desktop->GetNextMenu(this); behind; behind = desktop->GetNextMenu(behind))
      TellGamepadFocusLost(behind);
  }
  OnRefresh();
  if (inFront) OnGainFocus();
  StartAnimation(kOpen);
  return 0;
}

int16_t Menu::Close() {
  // The handlers it calls may let go of this menu.
  const std::shared_ptr<void> hold = HoldForCall();
  if (IsActiveAnimation()) CancelAnimations();
  // An open menu always closes, initialised or not: one left on the desktop would stay
  // there for ever.
  if (!m_open) return 0;
  if (!m_closePending && FindAnimation(kClose)) {
    m_closePending = true;
    Disable();
    StartAnimation(kClose);
    return 0;
  }
  m_open = false;
  OnLoseFocus();
  // A handler the losing of the focus ran (a script's) may have opened the menu again:
  // that opening stands.
  if (m_open) return 0;
  cDesktop* desktop = cDesktop::GetInstance();
  Menu* frontBefore = desktop->GetCurrentMenu();
  LeaveDesktop();
  Menu* frontAfter = desktop->GetCurrentMenu();
  OnClose();
  if (frontAfter && frontAfter != frontBefore && desktop->GetCurrentMenu() == frontAfter)
    frontAfter->OnGainFocus();
  int16_t offset[2];
  ScreenOffset(offset);
  SetPosition(static_cast<int16_t>(GetX() - offset[0]), static_cast<int16_t>(GetY() - offset[1]));
  return 0;
}

void Menu::LeaveDesktop() {
  // Only what a window of this menu holds is released: another menu's pressed
  // scrollbar or open drop list keeps its capture and focus.
  cWindow* capture = OrinInterface::GetMouseCapture();
  if (capture && capture->IsInside(this)) OrinInterface::ReleaseMouseCapture();
  cWindow* focus = OrinInterface::GetKeyFocus();
  if (focus && focus->IsInside(this)) OrinInterface::ClearKeyFocus();
  RemoveWidgetsFromDesktop();
  cDesktop::GetInstance()->RemoveMenuAndNotify(this);
  cWindow* pad = OrinInterface::GetGamepadWidget();
  if (pad && pad->IsInside(this)) OrinInterface::ClearGamepadWidget();
}

void Menu::Withdraw() {
  m_closePending = false;
  m_open = false;
  LeaveDesktop();
}

void Menu::Reload() {
  const std::shared_ptr<void> hold = HoldForCall();
  // An open menu keeps the centre its opening gave it on each axis its file leaves to
  // the placing (-1); the file's own coordinates are taken as they are.
  const int16_t centreX = static_cast<int16_t>(GetX() + (GetWidth() >> 1));
  const int16_t centreY = static_cast<int16_t>(GetY() + (GetHeight() >> 1));
  RemoveWidgetsFromDesktop();
  DeleteAnimations();
  DropWidgetTree();
  if (!m_xmlFile.IsEmpty()) {
    StoreXMLFile(m_xmlFile);
    Parse();
  }
  if (m_open && (GetX() == -1 || GetY() == -1)) {
    SetPosition(GetX() == -1 ? static_cast<int16_t>(centreX - (GetWidth() >> 1)) : GetX(),
                GetY() == -1 ? static_cast<int16_t>(centreY - (GetHeight() >> 1)) : GetY());
  }
  if (m_open) {
    OnRefresh();
    StartAnimation(kOpen);
    CancelAnimations();
  }
}

void Menu::MoveToFront() {
  cDesktop* desktop = cDesktop::GetInstance();
  Menu* front = desktop->GetCurrentMenu();
  // Behind a menu kept in front the menu goes no further: the front keeps the focus.
  if (front && front != this && !desktop->KeptInFrontOf(this)) front->OnLoseFocus();
  desktop->BringToFront(this);
  if (front != this && desktop->GetCurrentMenu() == this) OnGainFocus();
}

void Menu::MoveToBack() {
  cDesktop* desktop = cDesktop::GetInstance();
  const bool wasFront = desktop->GetCurrentMenu() == this;
  if (wasFront) OnLoseFocus();
  desktop->SendToBack(this);
  if (wasFront) {
    if (Menu* front = desktop->GetCurrentMenu()) front->OnGainFocus();
  }
}

void Menu::AddChildMenu(Menu* menu) {
  if (!menu || m_closePending) return;
  ListChildMenu(menu);
}

void Menu::ListChildMenu(Menu* menu) {
  // A script may list a menu again, or let go of one it listed, as often as it likes: a
  // menu is listed once, and the links to menus that have gone leave once the list has
  // doubled, so that listing costs the same whatever the list holds.
  const WindowLink<Menu> link(menu);
  if (!m_listedChildMenus.insert(link).second) return;
  m_childMenus.push_back(link);
  if (m_childMenus.size() < m_childMenusSweepAt) return;
  m_childMenus.erase(std::remove_if(m_childMenus.begin(), m_childMenus.end(),
                                    [this](const WindowLink<Menu>& listed) {
                                      if (listed) return false;
                                      m_listedChildMenus.erase(listed);
                                      return true;
                                    }),
                     m_childMenus.end());
  m_childMenusSweepAt = std::max<size_t>(16, 2 * m_childMenus.size());
}

void Menu::RemoveChildMenu(Menu* menu) {
  auto at = std::find_if(m_childMenus.begin(), m_childMenus.end(),
                         [menu](const WindowLink<Menu>& link) { return link.Is(menu); });
  if (at == m_childMenus.end()) return;
  m_listedChildMenus.erase(*at);
  m_childMenus.erase(at);
}

std::vector<Menu*> Menu::GetChildMenus() const {
  std::vector<Menu*> menus;
  for (const WindowLink<Menu>& link : m_childMenus) {
    if (Menu* menu = link.Get()) menus.push_back(menu);
  }
  return menus;
}

void Menu::CloseChildMenus() {
  // The menus listed when the call begins are closed, the last listed first; a menu listed
  // meanwhile (a child's handler may open it again and list it once more) stays listed
  // for the next call, so that no handler keeps the loop going. A child's close closes its
  // own child menus inside it. Beyond a few levels a menu's children are handed to the
  // outermost call, whose loop closes them next: a chain of child menus as long as a
  // script cares to make ends without a nested close for each level. A menu destroyed
  // meanwhile is skipped: its link answers null.
  constexpr int kNestedCloses = 32;
  static std::vector<WindowLink<Menu>>* outermost = nullptr;
  static int depth = 0;
  std::vector<WindowLink<Menu>> closing;
  closing.swap(m_childMenus);
  m_listedChildMenus.clear();
  m_childMenusSweepAt = 0;
  if (outermost && depth >= kNestedCloses) {
    outermost->insert(outermost->end(), closing.begin(), closing.end());
    return;
  }
  if (depth == 0) outermost = &closing;
  ++depth;
  while (!closing.empty()) {
    Menu* child = closing.back().Get();
    closing.pop_back();
    if (child) child->Close();
  }
  if (--depth == 0) outermost = nullptr;
}

void Menu::Move(int16_t x, int16_t y) {
  SetPosition((x & 0x8000) ? GetX() : x, (y & 0x8000) ? GetY() : y);
}

void Menu::SetAnimatedX(int16_t x) {
  if (x >= 0) SetX(x);
}

void Menu::SetAnimatedY(int16_t y) {
  if (y >= 0) SetY(y);
}

cWindow* Menu::OwnWidget(const WindowLink<cWindow>& link) const {
  cWindow* widget = link.Get();
  return widget && widget->IsInside(this) ? widget : nullptr;
}

cWindow* Menu::GetWidget(const cString& name) { return Found(name, FindChild(name)); }

cWindow* Menu::GetWidget(const cString& name, WindowHashIndex& index) {
  return Found(name, index.Find(HashName(name)));
}

cWindow* Menu::Found(const cString& name, cWindow* widget) const {
  if (!widget)
    xDebugTrace("cOrinMenu::GetWidget() - '%s' is looking for nonexistent widget '%s'\n",
                m_name.ToUTF8().c_str(), name.ToUTF8().c_str());
  return widget;
}

// ---------------------------------------------------------------------------
// Animations

void Menu::StartAnimation(const cString& name) {
  // The starts call handlers, which may let go of this menu.
  const std::shared_ptr<void> hold = HoldForCall();
  const bool nested = g_animationDepth > 0;
  const bool pastCall = nested && ++g_nestedAnimationStarts > kMaxNestedAnimationStarts;
  const bool pastFrame =
      nested && ++g_nestedAnimationStartsThisFrame > kMaxNestedAnimationStartsAFrame;
  if (pastCall || pastFrame) {
    if (pastCall && !g_nestedAnimationStartsReported) {
      g_nestedAnimationStartsReported = true;
      xAssertFailedF("nested starts <= kMaxNestedAnimationStarts",
                     "Menu %s: animation end handlers started more than %d animations inside "
                     "one start; the starts past it are refused",
                     m_name.ToUTF8().c_str(), kMaxNestedAnimationStarts);
    } else if (!pastCall && !g_frameAnimationStartsReported) {
      g_frameAnimationStartsReported = true;
      xAssertFailedF("nested starts a frame <= kMaxNestedAnimationStartsAFrame",
                     "Menu %s: animation end handlers started more than %d animations in one "
                     "frame; the starts past it are refused until the next frame",
                     m_name.ToUTF8().c_str(), kMaxNestedAnimationStartsAFrame);
    }
    // A refused closing animation still closes the menu, without it.
    if (name == kClose && m_closePending) Close();
    return;
  }
  {
    AnimationScope guard(&m_animationDepth);
    // A start first finishes the running animations; a handler of one of those ends may
    // read the screen again, which replaces the animation being started. The start then
    // goes on with the one of that name the screen has now, a few times at most.
    for (int attempt = 0; attempt < kAnimationStartAttempts; ++attempt) {
      GUIAnimation* animation = FindAnimation(name);
      if (!animation) break;
      // Inactive before the start: an animation of no length ends inside Start, and its
      // end makes the menu active again.
      if (name == kOpen || name == kClose) SetActive(false);
      if (animation->Start(0)) break;
    }
  }
  DeleteRetiredAnimations();
}

bool Menu::HoldsAnimation(const GUIAnimation* animation) const {
  return animation &&
         std::find(m_animations.begin(), m_animations.end(), animation) != m_animations.end();
}

void Menu::DeleteRetiredAnimations() {
  if (m_animationDepth > 0 || m_retiredAnimations.empty()) return;
  std::vector<GUIAnimation*> retired;
  retired.swap(m_retiredAnimations);
  for (GUIAnimation* animation : retired) delete animation;
}

bool Menu::IsActiveAnimation() const {
  for (GUIAnimation* animation : m_animations) {
    if (animation && animation->IsRunning()) return true;
  }
  return false;
}

void Menu::CancelAnimations() {
  // Each stop calls a handler, which may let go of this menu or change its list: the
  // count and the entry are read again at every step.
  const std::shared_ptr<void> hold = HoldForCall();
  {
    AnimationScope guard(&m_animationDepth);
    for (size_t i = 0; i < m_animations.size(); ++i) {
      GUIAnimation* animation = m_animations[i];
      if (animation && animation->IsRunning()) animation->Stop();
    }
  }
  DeleteRetiredAnimations();
  if (IsActiveAnimation())
    xAssertFailed("!IsActiveAnimation()",
                  "Animations still running after attempting to cancel them. Faulty Animation "
                  "handler.");
}

void Menu::DeleteAnimations() {
  if (IsActiveAnimation()) CancelAnimations();
  for (GUIAnimation* animation : m_animations) {
    if (!animation) continue;
    // One that is reporting its end is deleted once it has returned.
    if (m_animationDepth > 0) {
      m_retiredAnimations.push_back(animation);
    } else {
      delete animation;
    }
  }
  m_animations.clear();
  m_animationsByName.clear();
}

GUIAnimation* Menu::FindAnimation(const cString& name) const {
  const auto found = m_animationsByName.find(name);
  return found == m_animationsByName.end() ? nullptr : found->second;
}

GUIAnimation* Menu::GetAnimation(int index) const {
  if (index < 0 || index >= GetAnimationCount()) return nullptr;
  return m_animations[index];
}

void Menu::AddAnimation(GUIAnimation* animation, WindowHashIndex* index) {
  if (!animation) return;
  if (GUIAnimation* existing = FindAnimation(animation->GetName())) {
    delete animation;
    existing->Bind(this, index);
    return;
  }
  animation->Bind(this, index);
  m_animations.push_back(animation);
  m_animationsByName.emplace(animation->GetName(), animation);
}

cString Menu::ResolveScreenFileName(const cString& name) {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  return ResolveScreenFileName(name, facts->GetResolutionAspectClass(-1), facts->GetPlatformName());
}

cString Menu::ResolveScreenFileName(const cString& name, int aspect, const cString& platformName) {
  if (platformName == cString(u"psp")) return name;
  const cString folder = xGetPathFromFileName(name);
  const cString file = name.Right(name.GetLength() - folder.GetLength());
  auto variant = [&](const char16_t* sub) {
    return cString().Format(u"%s%s/%s", folder, cString(sub), file);
  };
  if (aspect == 3) {
    const cString candidate = variant(u"widescreen16x9");
    if (xFileExists(xResolvePlatformFileName(candidate))) return candidate;
  }
  if (aspect == 3 || aspect == 4) {
    const cString candidate = variant(u"widescreen");
    if (xFileExists(xResolvePlatformFileName(candidate))) return candidate;
  }
  return name;
}
