#include "ui/Desktop.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/OrinFontSystem.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "ui/WindowLink.h"
#include "zorn/PlatformFacts.h"

namespace {

Menu* Next(const Menu* menu) { return static_cast<Menu*>(menu->GetNextSibling()); }
Menu* Previous(const Menu* menu) { return static_cast<Menu*>(menu->GetPrevSibling()); }

// A menu that hides nothing behind it and holds no input back from it.
bool HidesNothing(const Menu* menu) {
  return !menu->IsModal() && !menu->GetFirstChild() && !menu->GetBackground();
}

// The frame's answer to whether the window was asked to close during its drawing.
struct FrameCut {
  bool cut = false;
  bool asked = false;
  uint32_t askedAt = 0;
};

FrameCut& TheFrameCut() {
  static FrameCut cut;
  return cut;
}

}  // namespace

bool cDesktop::WasFrameCutShort() { return TheFrameCut().cut; }

bool cDesktop::IsFrameCutShort() {
  FrameCut& frame = TheFrameCut();
  if (frame.cut) return true;
  const uint32_t now = cTimer::GetSystemTime();
  if (frame.asked && now - frame.askedAt < kCutCheckMs) return false;
  frame.asked = true;
  frame.askedAt = now;
  frame.cut = plat::IsCloseAsked();
  if (frame.cut) xDebugPrintf("The window is asked to close: the frame being drawn stops short\n");
  return frame.cut;
}

struct cDesktop::ClosingAll {
  struct Closes {
    // Tells a menu from a later one made at the same address.
    WindowLink<Menu> menu;
    int closes = 0;
    // Times it was opened onto the desktop.
    int arrivals = 0;
  };
  // The record of the menu, begun anew when the menu it was kept for has gone.
  Closes& Of(Menu* menu) {
    Closes& closes = menus[menu];
    if (!closes.menu.Is(menu)) closes = Closes{WindowLink<Menu>(menu)};
    return closes;
  }
  bool GivenUp(Menu* menu) const {
    auto at = menus.find(menu);
    return at != menus.end() && at->second.menu.Is(menu) &&
           at->second.closes >= kMaxClosesOfOneMenu;
  }
  void Arrived(Menu* menu) { ++Of(menu).arrivals; }

  std::unordered_map<const Menu*, Closes> menus;
  int closes = 0;
};

cMenuVisits::cMenuVisits(const cDesktop& desktop)
    : m_desktop(desktop), m_present(desktop.StackedSorted()), m_called(m_present->size(), false) {}

bool cMenuVisits::First(const Menu* menu) {
  const auto at = std::lower_bound(m_present->begin(), m_present->end(), menu,
                                   [](const cDesktop::StackedMenu& stacked, const Menu* sought) {
                                     return stacked.menu < sought;
                                   });
  if (at == m_present->end() || at->menu != menu) return false;
  if (at->serial != m_desktop.SerialOf(menu)) return false;
  const size_t index = size_t(at - m_present->begin());
  if (m_called[index]) return false;
  m_called[index] = true;
  return true;
}

std::shared_ptr<const std::vector<cDesktop::StackedMenu>> cDesktop::StackedSorted() const {
  if (!m_stackedSorted) {
    auto sorted = std::make_shared<std::vector<StackedMenu>>();
    sorted->reserve(m_stacked.size());
    for (const Menu* menu : m_stacked) sorted->push_back({menu, SerialOf(menu)});
    std::sort(sorted->begin(), sorted->end(),
              [](const StackedMenu& a, const StackedMenu& b) { return a.menu < b.menu; });
    m_stackedSorted = std::move(sorted);
  }
  return m_stackedSorted;
}

void cDesktop::Restacked(const Menu* menu, bool on) {
  // A walk that has begun keeps the sorted list it took.
  if (on ? m_stacked.insert(menu).second : m_stacked.erase(menu) != 0) m_stackedSorted.reset();
}

void cDesktop::LinkFront(Menu* menu) {
  Restacked(menu, true);
  menu->SetPrevSibling(nullptr);
  menu->SetNextSibling(m_front);
  menu->SetParent(nullptr);
  if (m_front) m_front->SetPrevSibling(menu);
  m_front = menu;
  if (!m_back) m_back = menu;
}

void cDesktop::LinkBack(Menu* menu) {
  Restacked(menu, true);
  menu->SetNextSibling(nullptr);
  menu->SetPrevSibling(m_back);
  menu->SetParent(nullptr);
  if (m_back) m_back->SetNextSibling(menu);
  m_back = menu;
  if (!m_front) m_front = menu;
}

void cDesktop::LinkBehind(Menu* anchor, Menu* menu) {
  Restacked(menu, true);
  Menu* next = Next(anchor);
  menu->SetPrevSibling(anchor);
  menu->SetNextSibling(next);
  menu->SetParent(nullptr);
  anchor->SetNextSibling(menu);
  if (next) {
    next->SetPrevSibling(menu);
  } else {
    m_back = menu;
  }
}

Menu* cDesktop::KeptInFrontOf(const Menu* menu) const {
  if (!menu || HidesNothing(menu)) return nullptr;
  for (Menu* front = m_front; front && front != menu; front = Next(front)) {
    if (front->IsKeptInFront()) return front;
    if (!HidesNothing(front)) return nullptr;
  }
  return nullptr;
}

// A menu that is on the desktop already (one opened again while it closed, or brought to
// the front) moves: linked twice it would make the list a loop.
void cDesktop::PlaceInFront(Menu* menu) {
  Menu* kept = KeptInFrontOf(menu);
  RemoveMenu(menu);
  if (kept) {
    LinkBehind(kept, menu);
  } else {
    LinkFront(menu);
  }
}

void cDesktop::AddMenuToFront(Menu* menu) {
  if (!menu) return;
  ASSERT(menu->IsOpen(), "Can not add menu to Desktop that isn't open");
  if (m_closingAll) m_closingAll->Arrived(menu);
  PlaceInFront(menu);
}

void cDesktop::AddMenuToBack(Menu* menu) {
  if (!menu) return;
  ASSERT(menu->IsOpen(), "Can not add menu to Desktop that isn't open");
  if (m_closingAll) m_closingAll->Arrived(menu);
  RemoveMenu(menu);
  LinkBack(menu);
}

bool cDesktop::IsMenuOnDesktop(Menu* menu) const { return menu && m_stacked.count(menu) != 0; }

void cDesktop::RemoveMenu(Menu* menu) {
  if (!IsMenuOnDesktop(menu)) return;
  Menu* previous = Previous(menu);
  Menu* next = Next(menu);
  if (previous) {
    previous->SetNextSibling(next);
  } else {
    m_front = next;
  }
  if (next) {
    next->SetPrevSibling(previous);
  } else {
    m_back = previous;
  }
  menu->SetPrevSibling(nullptr);
  menu->SetNextSibling(nullptr);
  menu->SetParent(nullptr);
  Restacked(menu, false);
}

void cDesktop::RemoveMenuAndNotify(Menu* menu) {
  if (!menu) return;
  RemoveMenu(menu);
  menu->OnRemovedFromDesktop();
}

void cDesktop::BringToFront(Menu* menu) {
  if (!menu) return;
  ASSERT(menu->IsOpen(), "cant bring a closed menu to the front");
  if (!menu->IsOpen()) return;
  ASSERT(ValidateAllMenus(), "menus not all open");
  PlaceInFront(menu);
}

void cDesktop::SendToBack(Menu* menu) {
  if (!menu) return;
  ASSERT(menu->IsOpen(), "menu is not open");
  if (!menu->IsOpen()) return;
  ASSERT(ValidateAllMenus(), "menus not all open");
  RemoveMenu(menu);
  LinkBack(menu);
}

bool cDesktop::ValidateAllMenus() const {
  for (Menu* menu = m_front; menu; menu = Next(menu)) {
    if (!menu->IsOpen()) return false;
    Menu* next = Next(menu);
    if (next == menu) {
      ASSERT(next != menu, "same menu");
      break;
    }
  }
  return true;
}

Menu* cDesktop::GetNextMenu(Menu* menu) const { return menu ? Next(menu) : nullptr; }

Menu* cDesktop::FindMenu(const char16_t* name) const {
  if (!name) return nullptr;
  for (Menu* menu = m_front; menu; menu = Next(menu)) {
    if (menu->IsOpen() && cString(menu->GetName()).CompareNoCase(name) == 0) return menu;
  }
  return nullptr;
}

bool cDesktop::IsMenuActive(Menu* menu) const {
  for (Menu* current = m_front; current; current = Next(current)) {
    if (current == menu) return current->IsActive();
    if (current->IsModal()) return false;
  }
  return false;
}

bool cDesktop::IsWindowActive(cWindow* window) const {
  if (!window) return false;
  for (Menu* menu = m_front; menu; menu = Next(menu)) {
    if (window->IsInside(menu)) return window->IsActive();
    if (menu->IsModal()) return false;
  }
  return false;
}

std::vector<Menu*> cDesktop::StackedMenus() const {
  std::vector<Menu*> menus;
  for (Menu* menu = m_front; menu; menu = Next(menu)) menus.push_back(menu);
  return menus;
}

std::vector<cDesktop::WalkedMenu> cDesktop::WalkSnapshot() const {
  std::vector<WalkedMenu> menus;
  menus.reserve(m_stacked.size());
  for (Menu* menu = m_front; menu; menu = Next(menu)) menus.push_back({menu, SerialOf(menu)});
  return menus;
}

bool cDesktop::IsStillStacked(const WalkedMenu& walked) const {
  // A destroyed menu has left the list and the stack: its address is looked up, never read.
  return m_stacked.count(walked.menu) != 0 && SerialOf(walked.menu) == walked.serial;
}

uint64_t cDesktop::SerialOf(const Menu* menu) const {
  const auto place = m_menuPlaces.find(menu);
  return place != m_menuPlaces.end() ? place->second.serial : 0;
}

Menu* cDesktop::NextToClose(ClosingAll& closing) const {
  for (Menu* menu = m_front; menu; menu = Next(menu)) {
    if (!closing.GivenUp(menu)) return menu;
  }
  return nullptr;
}

bool cDesktop::CloseAllMenus(WhatStays whatStays) {
  // A close handler that closes every menu itself carries on the closing that runs.
  ClosingAll own;
  const bool outermost = !m_closingAll;
  if (outermost) m_closingAll = &own;
  struct Done {
    ~Done() {
      if (outermost) desktop->m_closingAll = nullptr;
    }
    cDesktop* desktop;
    bool outermost;
  } done{this, outermost};
  ClosingAll& closing = *m_closingAll;

  while (closing.closes < kMaxCloses) {
    Menu* menu = NextToClose(closing);
    if (!menu) break;
    // The handlers may let go of the menu; it is held until it is counted.
    const std::shared_ptr<void> hold = menu->HoldForCall();
    // Counted before its handlers run: one that closes every menu again sees it.
    ClosingAll::Closes& closes = closing.Of(menu);
    ++closes.closes;
    ++closing.closes;
    const int arrivals = closes.arrivals;
    ASSERT(menu->IsOpen(), "Menu is not open");
    menu->Close();
    menu->Close();
    // A menu still on the desktop that was not opened again will not close: it would be
    // the front menu for ever.
    if (IsMenuOnDesktop(menu) && closing.Of(menu).arrivals == arrivals) {
      ASSERT(!IsMenuOnDesktop(menu), "A closed menu is still on the desktop");
      RemoveMenuAndNotify(menu);
    }
  }
  if (!m_front) return true;
  if (!outermost) return false;
  std::string names;
  const std::vector<Menu*> menus = StackedMenus();
  for (Menu* menu : menus) names += (names.empty() ? "" : ", ") + cString(menu->GetName()).ToUTF8();
  xDebugPrintf(
      "cDesktop:: After %d closes (at most %d of one menu), close handlers still open %d "
      "menu(s): %s%s\n",
      closing.closes, kMaxClosesOfOneMenu, int(menus.size()), names.c_str(),
      whatStays == WhatStays::kTakenOff ? " (taken off the desktop)" : "");
  if (whatStays == WhatStays::kTakenOff) {
    for (Menu* menu : menus) menu->Withdraw();
  }
  return false;
}

int32_t cDesktop::BroadcastTimer(int32_t time, int* handlersCalled) {
  Menu::DeleteRetiredWidgets();
  int32_t result = 0;
  int called = 0;
  // The menus on the stack as the broadcast begins, each called once: a handler may close,
  // move, destroy or open any menu. One that has left the stack before its turn is not
  // called; one opened meanwhile is called from the next broadcast on.
  for (const WalkedMenu& walked : WalkSnapshot()) {
    if (!IsStillStacked(walked)) continue;
    const std::shared_ptr<void> hold = walked.menu->HoldForCall();
    const uint32_t start = plat::MessageClockMs();
    result = walked.menu->OnTimer(time);
    ++called;
    // The name is made only for a handler that took a measurable time.
    if (const uint32_t ms = plat::MessageClockMs() - start; ms > 0) {
      OrinInterface::NoteTickWork(
          "the timer of menu '" + cString(walked.menu->GetName()).ToUTF8() + "'", ms);
    }
  }
  if (handlersCalled) *handlersCalled = called;
  return result;
}

void cDesktop::BroadcastDraw(int32_t time) {
  Menu::DeleteRetiredWidgets();
  cMenuVisits visits(*this);
  for (Menu* menu = m_front; menu;) {
    const std::shared_ptr<void> hold = menu->HoldForCall();
    if (visits.First(menu)) menu->OnDraw(time);
    // Read after the call: a menu whose closing ended here has left the stack, and the
    // menus behind it wait for the next frame.
    menu = Next(menu);
  }
}

void cDesktop::OffsetAllMenus(int16_t dx, int16_t dy) {
  if (dx == 0 && dy == 0) return;
  for (Menu* menu = m_front; menu; menu = Next(menu)) {
    menu->Move(static_cast<int16_t>(menu->GetX() + dx), static_cast<int16_t>(menu->GetY() + dy));
  }
}

void cDesktop::ReloadAllMenus() {
  // A copy: a reload may make or destroy menus.
  const std::vector<Menu*> menus(m_allMenus.begin(), m_allMenus.end());
  for (Menu* menu : menus) {
    if (m_menuPlaces.count(menu) != 0) menu->Reload();
  }
}

void cDesktop::RegisterMenu(Menu* menu) {
  if (!menu || m_menuPlaces.count(menu) != 0) return;
  m_menuPlaces.emplace(menu, MenuPlace{m_allMenus.insert(m_allMenus.end(), menu), ++m_listedMenus});
}

void cDesktop::UnregisterMenu(Menu* menu) {
  const auto place = m_menuPlaces.find(menu);
  if (place != m_menuPlaces.end()) {
    m_allMenus.erase(place->second.place);
    m_menuPlaces.erase(place);
  }
  auto adopted = std::find(m_adopted.begin(), m_adopted.end(), menu);
  if (adopted != m_adopted.end()) m_adopted.erase(adopted);
}

void cDesktop::AdoptMenu(Menu* menu) {
  if (menu && !HasAdopted(menu)) m_adopted.push_back(menu);
}

bool cDesktop::HasAdopted(const Menu* menu) const {
  return std::find(m_adopted.begin(), m_adopted.end(), menu) != m_adopted.end();
}

cDesktop::~cDesktop() {
  // Each adopted menu leaves the list as it is destroyed (UnregisterMenu).
  while (!m_adopted.empty()) {
    Menu* menu = m_adopted.back();
    if (menu->IsOpen()) {
      menu->Close();
      if (menu->IsOpen()) menu->Close();
    }
    RemoveMenu(menu);
    m_adopted.pop_back();
    delete menu;
  }
  Menu::DeleteRetiredWidgets();
}

void cDesktop::Draw() {
  TheFrameCut() = FrameCut();
  Menu::BeginAnimationFrame();
  // Back to front, the menus on the stack as the draw begins, each drawn once: a draw may
  // run scripts that close, move, destroy or open any menu. One that has left the stack
  // before its turn is not drawn; one opened meanwhile is drawn from the next frame on.
  const std::vector<WalkedMenu> menus = WalkSnapshot();
  for (auto walked = menus.rbegin(); walked != menus.rend(); ++walked) {
    if (IsFrameCutShort()) return;
    if (!IsStillStacked(*walked)) continue;
    // Held over its drawing, which may let go of it.
    const std::shared_ptr<void> hold = walked->menu->HoldForCall();
    walked->menu->xMessage_Draw();
  }
  // The debug text twice at one place, so that the second copy lies over the first.
  cOrinFontSystem* fonts = xGetFontSystem();
  fonts->DrawText(0, m_debugText, 40, 50);
  fonts->DrawText(0, m_debugText, 40, 50);
  fonts->DrawText(0, m_cornerText, m_cornerX, m_cornerY);
  fonts->DrawBatchText();
}

void cDesktop::SetCornerText(const cString& text) {
  m_cornerText = text;
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  const std::optional<FontInfo> font = xGetFontSystem()->GetFontInfo(0);
  const int pointSize = font ? font->pointSize : 0;
  m_cornerX = static_cast<int16_t>(facts->GetVirtualWidth() -
                                   xGetFontSystem()->GetStringWidth(0, text) - 10);
  m_cornerY = static_cast<int16_t>(facts->GetVirtualHeight() - pointSize - 10);
}
