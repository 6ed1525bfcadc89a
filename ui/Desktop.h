#pragma once
// cDesktop: the stack of open menus, front to back, and the list of every menu that
// exists. The front menu has focus and is asked first for input; menus are drawn from
// the back to the front. The stack borrows the menus' own sibling links: an open menu
// has no parent, its previous sibling is the menu in front of it and its next sibling
// the menu behind. The desktop also draws two debug texts over everything. Created on
// first use, destroyed by the input service's shutdown; destroying it deletes no menu
// but those handed over to it (AdoptMenu). Main thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"

class Menu;
class cWindow;

class cDesktop : public Singleton<cDesktop> {
 public:
  cDesktop() = default;
  // Closes and deletes the adopted menus.
  ~cDesktop();

  // --- Stack ---
  // AddMenuToFront and BringToFront put the menu at the front, or just behind the menu
  // kept in front (KeptInFrontOf).
  void AddMenuToFront(Menu* menu);
  void AddMenuToBack(Menu* menu);
  bool IsMenuOnDesktop(Menu* menu) const;
  void RemoveMenu(Menu* menu);
  // RemoveMenu, then the menu's OnRemovedFromDesktop (even when it was not on the stack).
  void RemoveMenuAndNotify(Menu* menu);
  void BringToFront(Menu* menu);
  void SendToBack(Menu* menu);
  // The menu kept in front (Menu::IsKeptInFront) that the menu, opened or brought to the
  // front now, goes just behind; null when it takes the front. A kept menu keeps the
  // front while only menus that hide nothing and hold no input back stand in front of it
  // (not modal, without widgets or a picture: a script's screen that gives keys to the
  // menu behind it); such a menu itself still goes in front of it. Costs a step for each
  // of those menus.
  Menu* KeptInFrontOf(const Menu* menu) const;
  // False at the first menu on the stack that is not open.
  bool ValidateAllMenus() const;
  Menu* GetCurrentMenu() const { return m_front; }
  Menu* GetFirstMenu() const { return m_front; }
  Menu* GetNextMenu(Menu* menu) const;
  // The first open menu from the front whose name matches, ignoring case.
  Menu* FindMenu(const char16_t* name) const;
  // The menu's active flag, unless a modal menu in front of it hides it.
  bool IsMenuActive(Menu* menu) const;
  // Whether a window may take a key or pad press: its own active flag when no modal
  // menu lies in front of its menu.
  bool IsWindowActive(cWindow* window) const;
  // What CloseAllMenus does with the menus close handlers keep opening.
  enum class WhatStays { kOpen, kTakenOff };
  // Closes of one menu in one CloseAllMenus: past them it is reopened by close handlers
  // (its own, or a ring of menus reopening each other) for ever, and is closed no more.
  static constexpr int kMaxClosesOfOneMenu = 100;
  // Closes in one CloseAllMenus, of all menus: past them close handlers that open new
  // menus on every close (an endless chain) are not followed further.
  static constexpr int kMaxCloses = 100000;
  // Closes the front menu, twice so that a closing animation ends at once, and again the
  // front menu until none is left: a menu a close handler opens is in front, and is closed
  // next. The endless cases end at the bounds above; what stays open then is named in the
  // log once, and stays open or, with kTakenOff (the end of the game), is closed without
  // its handlers and taken off the desktop. Returns whether the handlers left the desktop
  // empty. A close handler may call it again: the bounds count for both.
  bool CloseAllMenus(WhatStays whatStays = WhatStays::kOpen);

  // --- Broadcasts, front to back ---
  // Every stacked menu's timer handler; handlersCalled, when given, receives how many ran.
  int32_t BroadcastTimer(int32_t time, int* handlersCalled = nullptr);
  void BroadcastDraw(int32_t time);
  void OffsetAllMenus(int16_t dx, int16_t dy);
  void ReloadAllMenus();

  // --- Menu list ---
  // Appends the menu; one listed already stays where it is.
  void RegisterMenu(Menu* menu);
  void UnregisterMenu(Menu* menu);
  // The number of menus that exist.
  int GetMenuCount() const { return static_cast<int>(m_allMenus.size()); }
  // The desktop becomes the menu's owner: it deletes it when it is destroyed. For menus
  // that nothing else owns any more (a script menu whose script state has gone).
  void AdoptMenu(Menu* menu);
  bool HasAdopted(const Menu* menu) const;

  // --- Drawing ---
  // Back to front, the menus on the stack as the draw begins; once the window has been
  // asked to close meanwhile (IsFrameCutShort), the menus left are not drawn.
  void Draw();
  // Whether the frame being drawn stops short: the window has been asked to close since
  // the desktop's draw began (plat::IsCloseAsked, asked at most every kCutCheckMs of the
  // frame), so that a frame that takes long (a world's first, whose drawing compiles its
  // shaders) does not hold the close up. Once it answers true the rest of the frame is
  // not drawn and the frame is not shown. Main thread.
  static bool IsFrameCutShort();
  // Whether the last answer of IsFrameCutShort in this frame was true (asks nothing).
  static bool WasFrameCutShort();
  static constexpr uint32_t kCutCheckMs = 4;
  void SetDebugText(const cString& text) { m_debugText = text; }
  // Places the text 10 units in from the bottom-right corner of the virtual screen.
  void SetCornerText(const cString& text);
  const cString& GetDebugText() const { return m_debugText; }
  const cString& GetCornerText() const { return m_cornerText; }
  int16_t GetCornerX() const { return m_cornerX; }
  int16_t GetCornerY() const { return m_cornerY; }

 private:
  friend class cMenuVisits;
  // A menu on the stack as a walk found it when it began, with the number it was listed
  // under when it was made: a menu made later at the address of one destroyed meanwhile is
  // not taken for it.
  struct WalkedMenu {
    Menu* menu;
    uint64_t serial;
  };
  // The menus on the stack with their numbers, sorted by address.
  struct StackedMenu {
    const Menu* menu;
    uint64_t serial;
  };
  std::shared_ptr<const std::vector<StackedMenu>> StackedSorted() const;
  // The stack's set of menus has changed.
  void Restacked(const Menu* menu, bool on);
  // The menus on the desktop, front to back.
  std::vector<Menu*> StackedMenus() const;
  // The menus on the stack, front to back, for a walk that calls each of them in turn.
  std::vector<WalkedMenu> WalkSnapshot() const;
  // Whether the menu of a walk's snapshot still exists and is on the stack.
  bool IsStillStacked(const WalkedMenu& walked) const;
  // The number the menu was listed under when it was made; 0 for one never listed.
  uint64_t SerialOf(const Menu* menu) const;
  void LinkFront(Menu* menu);
  void LinkBack(Menu* menu);
  // Links the menu just behind one on the stack.
  void LinkBehind(Menu* anchor, Menu* menu);
  // AddMenuToFront and BringToFront once the menu is known to be open.
  void PlaceInFront(Menu* menu);
  // The closes the running CloseAllMenus has made, menu by menu.
  struct ClosingAll;
  // The front-most menu the running CloseAllMenus has not given up.
  Menu* NextToClose(ClosingAll& closing) const;

  Menu* m_front = nullptr;
  Menu* m_back = nullptr;
  cString m_debugText;
  cString m_cornerText;
  int16_t m_cornerX = 0;
  int16_t m_cornerY = 0;
  // Every menu in order of construction, and where each stands in it: a menu made or
  // destroyed costs the same however many there are.
  // Each listed menu also has its own number, counted from 1.
  std::list<Menu*> m_allMenus;
  struct MenuPlace {
    std::list<Menu*>::iterator place;
    uint64_t serial;
  };
  std::unordered_map<const Menu*, MenuPlace> m_menuPlaces;
  uint64_t m_listedMenus = 0;
  // The menus on the stack, so that finding one there does not walk the stack, and the
  // same sorted, made again after the stack has changed, for the walks (cMenuVisits) to
  // share: a walk of a stack that has not changed begins without copying it.
  std::unordered_set<const Menu*> m_stacked;
  mutable std::shared_ptr<const std::vector<StackedMenu>> m_stackedSorted;
  std::vector<Menu*> m_adopted;
  // While CloseAllMenus runs: what it has closed so far.
  ClosingAll* m_closingAll = nullptr;
};

// The menus a walk of the stack may call: those on the stack when it began, each once. A
// handler may move its menu (or another) to the front or the back, which would bring the
// walk round to menus it has called already, or open a menu where the walk goes next, for
// ever when each handler does so: a walk (the draw broadcast, the input service's routes)
// calls each menu at most once, and a menu opened during it from its next walk on. A menu
// is told by the number it was made with, as the timer broadcast tells it: one made during
// the walk at the address of a menu destroyed meanwhile is not taken for that menu. A menu
// that leaves the stack during the walk is still called when the walk reaches it. A walk
// costs time in proportion to the menus on the stack. (The timer broadcast and the drawing
// walk a snapshot of the stack instead, and skip a menu that has left it before its turn.)
class cMenuVisits {
 public:
  explicit cMenuVisits(const cDesktop& desktop);
  // True the first time for a menu that was on the stack when the walk began.
  bool First(const Menu* menu);

 private:
  const cDesktop& m_desktop;
  // Sorted by address, with the menus called so far marked.
  std::shared_ptr<const std::vector<cDesktop::StackedMenu>> m_present;
  std::vector<bool> m_called;
};
