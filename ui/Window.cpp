/*
 * Keeps trees of windows linked, passes messages and drawing down them and events up them, and
 * works out where gamepad focus can go. Adding a child checks for loops and depth, links it among
 * its siblings and enters its name hash in a sorted table that the name searches consult. Message
 * walks read the next sibling before a call and check its parent afterwards, because the call may
 * change the tree. Gamepad neighbours are held as names first and become window links in a
 * separate pass over the tree. Deletion runs as one loop, which the destructors feed through a
 * file-wide pointer.
 */
#include "ui/Window.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/Asset.h"
#include "ui/Desktop.h"
#include "ui/GamepadManager.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "ui/WindowHashIndex.h"

namespace {

// Guards the four-element neighbour arrays; GAMEPAD_DIRECTION_NONE (-1) fails here, so callers
// need no check of their own.
bool ValidDirection(int32_t direction) { return direction >= 0 && direction < 4; }

// Active children from the first to the last, the next read before each call so that a
// child may remove itself; the first non-zero answer gives 1, else the modal flag.
template <class Call>
int32_t ForwardToActiveChildren(const cWindow& window, Call call) {
  cWindow* child = window.GetFirstChild();
  while (child) {
    cWindow* next = child->GetNextSibling();
    if (child->IsActive() && call(child) != 0) return 1;
    // If the call unlinked the next sibling, its parent no longer matches and the walk ends here;
    // the children after it do not get this message, and the modal flag decides the answer.
    child = window.IfStillChild(next);
  }
  return window.IsModal() ? 1 : 0;
}

// A mouse message passed on with the coordinates made relative to each child.
template <class Operation>
int32_t ForwardMouse(const cWindow& window, int16_t x, int16_t y, Operation operation) {
  return ForwardToActiveChildren(window, [&](cWindow* child) {
    // The subtraction runs in int and is cut back to 16 bits: x = 130 over a child at 100 arrives
    // as 30. Calling through the member pointer still dispatches virtually, so a widget's override
    // is reached.
    return (child->*operation)(static_cast<int16_t>(x - child->GetX()),
                               static_cast<int16_t>(y - child->GetY()));
  });
}

// A DeleteChildren loop deleting a window: that window's destructor hands its children to
// the loop, which deletes them next, instead of deleting them itself. A tree of any depth
// is so deleted by one loop, without a nested destructor for each level.
struct Handover {
  // The window being deleted by the loop. A destructor compares itself with this, so some other
  // window destroyed meanwhile still deletes its own children.
  const cWindow* window;
  std::vector<cWindow*>* pending;
};
Handover* g_handover = nullptr;

// The levels below top (0 without children), counted no further than most + 1.
int LevelsBelow(const cWindow* top, int most) {
  int level = 0;
  int deepest = 0;
  const cWindow* window = top;
  for (;;) {
    if (const cWindow* child = window->GetFirstChild()) {
      window = child;
      deepest = std::max(deepest, ++level);
      // Stops as soon as the limit is passed, so an oversized tree is not walked to its end: with
      // most = 0 a single child already gives 1.
      if (deepest > most) return deepest;
      continue;
    }
    // Climbs until a window has a sibling left to visit. The test against top comes first, so
    // top's own siblings are not counted.
    while (window != top && !window->GetNextSibling()) {
      window = window->GetParent();
      --level;
    }
    if (window == top) return deepest;
    window = window->GetNextSibling();
  }
}

}  // namespace

cWindow::cWindow() = default;

cWindow::~cWindow() {
  // The life token goes first, so that links to this window have expired before the rest of the
  // teardown runs.
  m_life.reset();
  // The input service holds plain pointers to the windows in these three slots; each is cleared
  // only when it is this window, leaving another window's focus or capture alone.
  if (OrinInterface::GetKeyFocus() == this) OrinInterface::ClearKeyFocus();
  if (OrinInterface::GetMouseCapture() == this) OrinInterface::ReleaseMouseCapture();
  if (OrinInterface::GetGamepadWidget() == this) OrinInterface::ClearGamepadWidget();
  if (g_handover && g_handover->window == this) {
    TakeChildren(*g_handover->pending);
  } else {
    DeleteChildren();
  }
}

int32_t cWindow::HashName(const cString& name) { return xHashAssetName(name); }

void cWindow::SetPosition(int16_t x, int16_t y) {
  m_x = x;
  m_y = y;
}

void cWindow::SetSize(int16_t width, int16_t height) {
  SetWidth(width);
  SetHeight(height);
}

void cWindow::SetGamepadNeighbourName(int32_t direction, const cString& name) {
  if (ValidDirection(direction)) m_gamepadNeighbourNames[direction] = name;
}

void cWindow::SetGamepadNeighbourNames(const cString& up, const cString& right, const cString& down,
                                       const cString& left) {
  SetGamepadNeighbourName(GAMEPAD_DIRECTION_UP, up);
  SetGamepadNeighbourName(GAMEPAD_DIRECTION_RIGHT, right);
  SetGamepadNeighbourName(GAMEPAD_DIRECTION_DOWN, down);
  SetGamepadNeighbourName(GAMEPAD_DIRECTION_LEFT, left);
}

void cWindow::SetGamepadNeighbour(int32_t direction, cWindow* window) {
  if (ValidDirection(direction)) m_gamepadNeighbours[direction] = WindowLink<cWindow>(window);
}

void cWindow::SetGamepadNeighbours(cWindow* up, cWindow* right, cWindow* down, cWindow* left) {
  // Writes the links directly, without going through the virtual SetGamepadNeighbour; the
  // four-name setter above does call its virtual counterpart.
  m_gamepadNeighbours[GAMEPAD_DIRECTION_UP] = WindowLink<cWindow>(up);
  m_gamepadNeighbours[GAMEPAD_DIRECTION_RIGHT] = WindowLink<cWindow>(right);
  m_gamepadNeighbours[GAMEPAD_DIRECTION_DOWN] = WindowLink<cWindow>(down);
  m_gamepadNeighbours[GAMEPAD_DIRECTION_LEFT] = WindowLink<cWindow>(left);
}

const char16_t* cWindow::GetGamepadNeighbourName(int32_t direction) const {
  return ValidDirection(direction) ? m_gamepadNeighbourNames[direction].GetString() : u"";
}

cWindow* cWindow::GetGamepadNeighbour(int32_t direction) const {
  return ValidDirection(direction) ? m_gamepadNeighbours[direction].Get() : nullptr;
}

void cWindow::SetGamepadButtonByName(const cString& name) {
  // An empty name leaves the present button as it is.
  if (name.IsEmpty()) return;
  SetGamepadButton(GamepadManager::GetInstance()->GetGenericInputByName(name));
}

cWindow* cWindow::FindGamepadNeighbour(int32_t direction, bool fallback) {
  // 5 is searched as up; without this ValidDirection would reject it and only the sibling fallback
  // would remain.
  if (direction == 5) direction = GAMEPAD_DIRECTION_UP;
  cWindow* first = GetGamepadNeighbour(direction);
  cWindow* window = first;
  // A ring of neighbours none of which can be selected ends where it began.
  for (int steps = 0; window && steps <= 10000; ++steps) {
    if (window->IsGamepadSelectable()) return window;
    window = window->GetGamepadNeighbour(direction);
    // Catches a ring that leads back to the first neighbour. A chain such as A, B, C, B never
    // returns to A, and there the step limit ends the search after 10001 windows.
    if (window == first) break;
  }
  // The fallback takes the first selectable child of the parent whatever the direction, which may
  // be this window itself.
  if (fallback && m_parent) {
    for (cWindow* sibling = m_parent->GetFirstChild(); sibling;
         sibling = sibling->GetNextSibling()) {
      if (sibling->IsGamepadSelectable()) return sibling;
    }
  }
  return nullptr;
}

// Each entry of the list becomes a handler that forwards to the same handler of the children. The
// class declaration expands the same list, so a message added there is declared and defined
// together.
#define VANTRELL_MOUSE_MESSAGE(name, word) \
  int32_t cWindow::name(int16_t x, int16_t y) { return ForwardMouse(*this, x, y, &cWindow::name); }
#include "ui/MouseMessages.def"

int32_t cWindow::OnKeyMessage(uint32_t key) {
  return ForwardToActiveChildren(*this, [&](cWindow* child) { return child->OnKeyMessage(key); });
}

int32_t cWindow::OnTimerMessage(int32_t time) {
  cWindow* child = m_firstChild;
  while (child) {
    cWindow* next = child->GetNextSibling();
    // Timers reach inactive children too, and the answer is ignored, so no child can keep the time
    // from its siblings.
    child->OnTimerMessage(time);
    child = IfStillChild(next);
  }
  return 0;
}

int32_t cWindow::xMessage_Draw() {
  // A hidden window returns before its children, so hiding it hides its whole tree whatever their
  // own flags say.
  if (!m_visible) return 0;
  for (cWindow* child = m_lastChild; child; child = child->GetPrevSibling()) {
    // The window asked to close meanwhile: the rest of the frame is not drawn.
    if (cDesktop::IsFrameCutShort()) break;
    // A non-zero answer leaves out the siblings nearer the front. This base version answers 0 in
    // every case, so only an override can cause that.
    if (child->xMessage_Draw() != 0) break;
  }
  return 0;
}

int32_t cWindow::OnGamepadFocus(bool focused) {
  cWindow* child = m_firstChild;
  while (child) {
    cWindow* next = child->GetNextSibling();
    // Unlike the input messages, focus changes are offered to inactive children as well.
    if (child->OnGamepadFocus(focused) != 0) return 1;
    child = IfStillChild(next);
  }
  return m_modal ? 1 : 0;
}

int32_t cWindow::OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) {
  // The wheel position is handed down unchanged, not made relative to each child as the mouse
  // messages are.
  return ForwardToActiveChildren(
      *this, [&](cWindow* child) { return child->OnMouseWheelMessage(x, y, step); });
}

int32_t cWindow::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  return ForwardToActiveChildren(
      *this, [&](cWindow* child) { return child->OnGamepadButtonMessage(pad, input, pressed); });
}

int32_t cWindow::OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) {
  return ForwardToActiveChildren(
      *this, [&](cWindow* child) { return child->OnGamepadSliderMessage(pad, input, value); });
}

int32_t cWindow::OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return ForwardToActiveChildren(
      *this, [&](cWindow* child) { return child->OnGamepadDPadMessage(pad, input, x, y); });
}

int32_t cWindow::OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return ForwardToActiveChildren(
      *this, [&](cWindow* child) { return child->OnGamepadJoystickMessage(pad, input, x, y); });
}

int32_t cWindow::OnGamepadMotionMessage(int32_t pad, int32_t input, int32_t value) {
  return ForwardToActiveChildren(
      *this, [&](cWindow* child) { return child->OnGamepadMotionMessage(pad, input, value); });
}

void cWindow::ResolveGamepadNeighbours(cWindow* root) {
  WindowHashIndex index(root);
  std::vector<cWindow*> above;
  for (cWindow* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent)
    above.push_back(ancestor);
  // Enters the ancestors from the top of the tree down to the parent, the order in which a walk
  // begun at the top would have entered them.
  for (auto at = above.rbegin(); at != above.rend(); ++at) index.EnterWindow(*at);
  // Each window, then the trees of its children from the first: a child's next sibling
  // is read once the child's tree is done, as the tree stands then (a group adopts its
  // members when it is reached, wherever they are, and the pass then walks them again).
  std::vector<cWindow*> open;  // the windows whose children are being walked
  cWindow* window = this;
  for (;;) {
    // Every window visited is charged to the index. Adoption can put windows back in front of the
    // walk, so this budget is what guarantees an end.
    index.Charge(1);
    if (index.Spent()) break;
    index.Visit(window);
    // Adoption must come before the first child is read below, since it can give this window new
    // children that the pass has to visit.
    window->AdoptGroupMembers(root, index);
    for (int32_t direction = 0; direction < 4; ++direction) {
      const cString name = window->GetGamepadNeighbourName(direction);
      // An empty name, a missing root or an unknown name stores null, so running the pass again
      // also clears links whose names are gone.
      cWindow* neighbour = !name.IsEmpty() && root ? index.Find(HashName(name)) : nullptr;
      window->SetGamepadNeighbour(direction, neighbour);
    }
    open.push_back(window);
    index.EnterWindow(window);
    cWindow* next = window->GetFirstChild();
    // Without children, the window is closed and its sibling taken, climbing as far as needed. For
    // A with children B and C: B closes and gives C, C closes and gives nothing, then A closes.
    while (!next) {
      cWindow* done = open.back();
      open.pop_back();
      index.LeaveWindow(done);
      // The starting window has just been closed; stopping here keeps the pass from going on to
      // its siblings.
      if (open.empty()) break;
      next = done->GetNextSibling();
    }
    if (!next) break;
    window = next;
  }
  if (index.Spent()) {
    const Menu* menu = root ? root->GetRootMenu() : nullptr;
    xDebugPrintf(
        "Screen %s: its groups move their members too often; the gamepad neighbours of the "
        "windows not reached are left unresolved\n",
        menu ? menu->GetXMLFile().ToUTF8().c_str() : "(none)");
  }
}

int16_t cWindow::GetAbsoluteX() const {
  int16_t x = 0;
  for (const cWindow* window = this; window; window = window->m_parent) {
    // The sum is cut to 16 bits at each level, so it wraps: 32000 + 1000 becomes -32536.
    x = static_cast<int16_t>(x + window->m_x);
  }
  return x;
}

int16_t cWindow::GetAbsoluteY() const {
  int16_t y = 0;
  for (const cWindow* window = this; window; window = window->m_parent) {
    y = static_cast<int16_t>(y + window->m_y);
  }
  return y;
}

float cWindow::GetAbsoluteAlpha() const {
  float alpha = 1.0f;
  // Alphas multiply up the chain: 0.5 inside a parent of 0.5 gives 0.25, and a parent at 0 makes
  // everything below it 0.
  for (const cWindow* window = this; window; window = window->m_parent) alpha *= window->m_alpha;
  return alpha;
}

bool cWindow::HitTest(int16_t x, int16_t y) {
  return x >= 0 && x < GetWidth() && y >= 0 && y < GetHeight();
}

void cWindow::SetColor(int32_t red, int32_t green, int32_t blue) {
  // Packs the colour as ARGB with a full alpha byte; 255, 128, 0 gives 0xFFFF8000. Each component
  // keeps its low 8 bits only, so 256 turns into 0 rather than 255. The window's transparency is
  // held apart, in m_alpha.
  m_color = 0xFF000000u | (static_cast<uint32_t>(red) & 0xFFu) << 16 |
            (static_cast<uint32_t>(green) & 0xFFu) << 8 | (static_cast<uint32_t>(blue) & 0xFFu);
}

void cWindow::SetName(const cString& name) {
  m_nameHash = HashName(name);
  m_name = name;
}

void cWindow::EnterChildHash(cWindow* window) {
  const int32_t hash = window->GetNameHash();
  auto at = std::lower_bound(
      m_childTable.begin(), m_childTable.end(), hash,
      [](const std::pair<int32_t, cWindow*>& entry, int32_t key) { return entry.first < key; });
  if (at != m_childTable.end() && at->first == hash) {
    // A second child with the same hash takes over the entry, so the table answers the one added
    // last; the earlier one stays in the sibling list.
    at->second = window;
  } else {
    m_childTable.insert(at, {hash, window});
  }
}

void cWindow::EraseChildHash(int32_t hash) {
  auto at = std::lower_bound(
      m_childTable.begin(), m_childTable.end(), hash,
      [](const std::pair<int32_t, cWindow*>& entry, int32_t key) { return entry.first < key; });
  if (at != m_childTable.end() && at->first == hash) m_childTable.erase(at);
}

bool cWindow::MayAdopt(const cWindow* window) const {
  // A window that is this one or an ancestor of it would close a loop, and the walks up and down
  // the tree would not end.
  if (!window || IsInside(window)) return false;
  int levels = 1;  // this window's level, its tree's root being the first
  for (const cWindow* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) ++levels;
  // For a root, levels is 1 and room 254: the root, the new child and 254 levels below it make
  // 256. At level 256 room is -1 and even a childless window is refused.
  const int room = kMaxTreeLevels - levels - 1;  // levels left below the window
  return room >= 0 && LevelsBelow(window, room) <= room;
}

bool cWindow::AddChild(cWindow* window) {
  if (!MayAdopt(window)) return false;
  // The window's old links are overwritten without being followed, so it must already be unlinked.
  // As last child it gets messages after its siblings and is drawn beneath them.
  window->m_prev = m_lastChild;
  window->m_next = nullptr;
  window->m_parent = this;
  if (m_lastChild) {
    m_lastChild->m_next = window;
  } else {
    m_firstChild = window;
  }
  m_lastChild = window;
  EnterChildHash(window);
  return true;
}

bool cWindow::AddChildFirst(cWindow* window) {
  if (!MayAdopt(window)) return false;
  window->m_prev = nullptr;
  // As first child it is offered messages before its siblings and is drawn over them.
  window->m_next = m_firstChild;
  window->m_parent = this;
  if (m_firstChild) {
    m_firstChild->m_prev = window;
  } else {
    m_lastChild = window;
  }
  m_firstChild = window;
  EnterChildHash(window);
  return true;
}

void cWindow::RemoveChild(cWindow* window) {
  // A window whose parent is another one is ignored, so a caller cannot damage this list with it.
  if (!window || window->m_parent != this) return;
  if (window->m_prev) {
    window->m_prev->m_next = window->m_next;
  } else {
    m_firstChild = window->m_next;
  }
  if (window->m_next) {
    window->m_next->m_prev = window->m_prev;
  } else {
    m_lastChild = window->m_prev;
  }
  // Clearing the parent is also what makes IfStillChild answer null to a walk that was holding
  // this window as its next.
  window->m_prev = window->m_next = window->m_parent = nullptr;
  if (!m_childTable.empty()) EraseChildHash(window->GetNameHash());
}

void cWindow::TakeChildren(std::vector<cWindow*>& pending) {
  m_childTable.clear();
  const size_t first = pending.size();
  while (cWindow* child = m_firstChild) {
    m_firstChild = child->m_next;
    child->m_prev = child->m_next = child->m_parent = nullptr;
    pending.push_back(child);
  }
  m_lastChild = nullptr;
  // Only the part just added is reversed, so that the first child is popped first: pending S with
  // children A, B, C becomes S, C, B, A. What was waiting before stays below.
  std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
}

void cWindow::DeleteChildren() {
  // Emptied before the first delete, so that a look-up made by a destructor cannot get a deleted
  // child from this table.
  m_childTable.clear();
  // The trees of the children deleted so far hand their windows over here; this window's
  // own children stay linked until their turn comes.
  std::vector<cWindow*> pending;
  for (;;) {
    cWindow* window = nullptr;
    // Handed-over windows go before the next child of this window. With children A and B, and A1
    // under A, the order is A, A1, B.
    if (!pending.empty()) {
      window = pending.back();
      pending.pop_back();
    } else if ((window = m_firstChild)) {
      m_firstChild = window->m_next;
      if (m_firstChild) {
        m_firstChild->m_prev = nullptr;
      } else {
        m_lastChild = nullptr;
      }
      window->m_prev = window->m_next = window->m_parent = nullptr;
    } else {
      return;
    }
    // Names the window about to be deleted, so its destructor moves its children to pending. They
    // outlive their parent and are deleted on the following turns.
    Handover handover{window, &pending};
    // A destructor may start a DeleteChildren of its own, which sets the pointer for its own loop;
    // restoring the outer value lets the two nest.
    Handover* const outer = g_handover;
    g_handover = &handover;
    delete window;
    g_handover = outer;
  }
}

cWindow* cWindow::FindInChildTable(int32_t hash) const {
  auto at = std::lower_bound(
      m_childTable.begin(), m_childTable.end(), hash,
      [](const std::pair<int32_t, cWindow*>& entry, int32_t key) { return entry.first < key; });
  return at != m_childTable.end() && at->first == hash ? at->second : nullptr;
}

cWindow* cWindow::FindChildByHash(int32_t hash) {
  for (cWindow* window = this; window; window = window->NextInTree(this)) {
    if (window->m_nameHash == hash) return window;
    // The table is asked before the walk goes down, so a direct child wins over a deeper window of
    // the same name.
    if (cWindow* entry = window->FindInChildTable(hash)) return entry;
  }
  return nullptr;
}

Menu* cWindow::GetRootMenu() {
  cWindow* root = this;
  while (root->m_parent) root = root->m_parent;
  return dynamic_cast<Menu*>(root);
}

bool cWindow::IsInside(const cWindow* ancestor) const {
  for (const cWindow* window = this; window; window = window->m_parent) {
    if (window == ancestor) return true;
  }
  return false;
}

cWindow* cWindow::NextInTree(const cWindow* top) const {
  if (m_firstChild) return m_firstChild;
  // With no children left, the nearest ancestor with a next sibling supplies the next window. The
  // climb stops at top, so its siblings are not entered.
  for (const cWindow* window = this; window && window != top; window = window->m_parent) {
    if (window->m_next) return window->m_next;
  }
  return nullptr;
}

std::weak_ptr<const void> cWindow::LifeToken() const {
  // The window holds the owning pointer and links get only a weak one, so a link does not keep the
  // window alive. After ExpireLinks a new call makes a fresh token: new links work while the old
  // ones stay null.
  if (!m_life) m_life = std::make_shared<const char>(0);
  return m_life;
}

void cWindow::ExpireLinks() {
  // Without recursion: a tree is as deep as a script builds it.
  std::vector<cWindow*> pending{this};
  while (!pending.empty()) {
    cWindow* window = pending.back();
    pending.pop_back();
    // Dropping the token expires the links at once; the windows themselves stay linked to each
    // other and can still be deleted as a tree.
    window->m_life.reset();
    for (cWindow* child = window->m_firstChild; child; child = child->m_next)
      pending.push_back(child);
  }
}

cWindow* cWindow::FindEventHandler() {
  cWindow* current = this;
  while (current && current->m_eventCallback.empty()) current = current->m_parent;
  ASSERT(!current || !current->m_eventCallback.empty(), "post condition violated");
  return current;
}

int32_t cWindow::SendEvent(cWindowEvent& event) {
  // The search starts with this window, so its own callback comes before any of its ancestors'.
  cWindow* handler = FindEventHandler();
  if (!handler) return 0;
  // A copy: the callback may replace or clear the handler's own while it runs.
  EventCallback callback = handler->m_eventCallback;
  return callback(event);
}

void cWindow::SetGamepadFocusFlag(bool focused) {
  // Stored first so that an OnGamepadFocus override already reads the new state; only this
  // window's flag changes, not its children's.
  m_gamepadFocus = focused;
  OnGamepadFocus(focused);
}

cWindow* cWindow::FindTopmostSelectable(int16_t bound) {
  cWindow* candidate = nullptr;
  int16_t limit = bound;
  // Depth first, the window before its children, children from the first to the last;
  // each with its absolute y (its parent's plus its own, wrapping as GetAbsoluteY does).
  std::vector<std::pair<cWindow*, int16_t>> pending{{this, GetAbsoluteY()}};
  while (!pending.empty()) {
    const auto [window, y] = pending.back();
    pending.pop_back();
    // Tests the window's own flags only, so children of a hidden window are still considered. The
    // strict comparison keeps the first of two windows at the same y, and a window exactly at the
    // bound is out.
    if (window->IsVisible() && window->IsEnabled() && window->IsGamepadEnabled() && y < limit) {
      candidate = window;
      limit = y;
    }
    // Pushed from the last to the first so that the first child is popped next, which the tie rule
    // depends on.
    for (cWindow* child = window->GetLastChild(); child; child = child->GetPrevSibling()) {
      pending.emplace_back(child, static_cast<int16_t>(y + child->GetY()));
    }
  }
  return candidate;
}

int32_t StickToDirection(int32_t x, int32_t y) {
  // These two are shared by all callers, d-pad steps included, so a step from one source can hold
  // back the same direction from another.
  static int32_t s_lastDirection = GAMEPAD_DIRECTION_NONE;
  static int32_t s_releaseTime = 0;
  constexpr int32_t kCountsBeyond = 127 - 7;
  // 120 still counts as centred and 121 is the first value that moves; each axis is cut on its
  // own.
  if (x <= kCountsBeyond && x >= -kCountsBeyond) x = 0;
  if (y <= kCountsBeyond && y >= -kCountsBeyond) y = 0;
  int32_t direction = GAMEPAD_DIRECTION_NONE;
  // Widened to 64 bits because negating INT32_MIN would overflow in 32.
  const int64_t ax = x < 0 ? -static_cast<int64_t>(x) : x;
  const int64_t ay = y < 0 ? -static_cast<int64_t>(y) : y;
  // The horizontal axis must be strictly larger, so a full diagonal of 127, 127 goes up; positive
  // y is up.
  if (ax > ay) {
    direction = x > 0 ? GAMEPAD_DIRECTION_RIGHT : GAMEPAD_DIRECTION_LEFT;
  } else if (y > 0) {
    direction = GAMEPAD_DIRECTION_UP;
  } else if (y < 0) {
    direction = GAMEPAD_DIRECTION_DOWN;
  }
  const int32_t now = xGetGameClock().GetTime();
  // Right at time 1000 steps and sets the release to 1500; right at 1200 answers none, at 1500 it
  // steps again. Centring the stick is stored as a change of direction too, so pressing right
  // again after it steps at once.
  if (direction == s_lastDirection && now < s_releaseTime) return GAMEPAD_DIRECTION_NONE;
  s_releaseTime = now + 500;
  s_lastDirection = direction;
  return direction;
}

int32_t DPadToDirection(int32_t x, int32_t y) {
  // In 64 bits: a d-pad value is -1, 0 or 1, but nothing stops a caller passing more.
  auto scale = [](int32_t v) {
    const int64_t scaled = static_cast<int64_t>(v) * 127;
    // A step of 1 becomes 127, which passes the 120 threshold that a bare 1 would not. The clamp
    // keeps larger values from wrapping to the opposite sign.
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
  };
  return StickToDirection(scale(x), scale(y));
}
