#pragma once
// cWindow: the base of every widget and of Menu. A window is a rectangle in 16-bit
// virtual-screen units placed relative to its parent, with an ordered list of children
// that it owns, a name found through its hash, a text, a colour and alpha, behaviour
// flags, an optional event callback and gamepad navigation data (four neighbour names
// resolved into four neighbour windows, and the pad input that presses it).
//
// Messages travel through a tree from the first child to the last; the first active
// child that handles one stops it, and a modal window answers handled for whatever its
// children left. Drawing runs the other way (the first child is drawn last, on top).
// A widget's events reach the nearest window up the parent chain that holds an event
// callback, in practice its menu. Open menus borrow the sibling links to form the
// desktop's stack. Main thread only.

#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "ui/WindowEvent.h"
#include "ui/WindowLink.h"

class Asset;
class Menu;
class WindowHashIndex;

// What message handlers answer; any non-zero value counts as handled.
enum MessageStatus : int32_t { MESSAGE_NOT_HANDLED = 0, MESSAGE_HANDLED = 1 };

// Directions of gamepad navigation and stick steps.
enum eGamepadDirection : int32_t {
  GAMEPAD_DIRECTION_NONE = -1,
  GAMEPAD_DIRECTION_UP = 0,
  GAMEPAD_DIRECTION_RIGHT = 1,
  GAMEPAD_DIRECTION_DOWN = 2,
  GAMEPAD_DIRECTION_LEFT = 3,
};

class cWindow {
 public:
  using EventCallback = boost::function<int32_t(cWindowEvent&)>;

  cWindow();
  // Leaves the input service's focus slots it holds, then deletes the children (handing
  // them to the DeleteChildren that deletes this window, when one does). It does not
  // unlink itself from its parent: whoever deletes a child removes it first, or deletes it
  // through the parent's DeleteChildren.
  virtual ~cWindow();
  cWindow(const cWindow&) = delete;
  cWindow& operator=(const cWindow&) = delete;

  // The name hash, the asset names' (xHashAssetName).
  static int32_t HashName(const cString& name);

  // --- Virtual operations ---
  virtual void SetPosition(int16_t x, int16_t y);
  virtual void SetSize(int16_t width, int16_t height);
  virtual void SetId(int16_t id) { m_id = id; }
  virtual int16_t GetId() const { return m_id; }
  virtual void SetX(int16_t x) { m_x = x; }
  virtual void SetY(int16_t y) { m_y = y; }
  virtual void SetWidth(int16_t width) { m_width = width; }
  virtual void SetHeight(int16_t height) { m_height = height; }
  virtual int16_t GetWidth() const { return m_width; }
  virtual int16_t GetHeight() const { return m_height; }
  virtual void SetValue(int32_t value) { m_value = value; }
  // Called on a menu when it leaves the desktop and on each top-level widget of a menu
  // that closes or reloads.
  virtual void OnRemovedFromDesktop() {}
  virtual void SetGamepadNeighbourName(int32_t direction, const cString& name);
  virtual void SetGamepadNeighbourNames(const cString& up, const cString& right,
                                        const cString& down, const cString& left);
  virtual void SetGamepadNeighbour(int32_t direction, cWindow* window);
  virtual void SetGamepadNeighbours(cWindow* up, cWindow* right, cWindow* down, cWindow* left);
  // The empty text for a direction outside 0-3.
  virtual const char16_t* GetGamepadNeighbourName(int32_t direction) const;
  virtual cWindow* GetGamepadNeighbour(int32_t direction) const;
  virtual void SetGamepadButton(int32_t input) { m_gamepadButton = input; }
  virtual void SetGamepadButtonByName(const cString& name);
  virtual int32_t GetGamepadButton() const { return m_gamepadButton; }
  virtual cWindow* FindGamepadNeighbour(int32_t direction, bool fallback);
  virtual bool IsGamepadSelectable() { return false; }

  // Mouse messages (ui/MouseMessages.def): coordinates relative to this window.
#define VANTRELL_MOUSE_MESSAGE(name, word) virtual int32_t name(int16_t x, int16_t y);
#include "ui/MouseMessages.def"
  // A key input of KeyTranslation.h (key code or typed character).
  virtual int32_t OnKeyMessage(uint32_t key);
  virtual int32_t OnTimerMessage(int32_t time);
  virtual int32_t xMessage_Draw();
  virtual int32_t OnGamepadFocus(bool focused);
  virtual int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step);
  virtual int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed);
  virtual int32_t OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value);
  virtual int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y);
  virtual int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y);
  virtual int32_t OnGamepadMotionMessage(int32_t pad, int32_t input, int32_t value);
  // Whether the window draws with the asset.
  virtual bool UsesAsset(Asset* /*asset*/) { return false; }
  virtual int32_t Redraw() { return xMessage_Draw(); }
  virtual void SetText(const cString& text) { m_text = text; }
  virtual const cString& GetText() const { return m_text; }
  // Resolves the neighbour names of this window's tree to windows of root's tree (what
  // root's FindChildByHash finds), visiting the windows in its order and letting each
  // adopt its group members first (AdoptGroupMembers); walks without recursion.
  virtual void ResolveGamepadNeighbours(cWindow* root);
  // A group's part of ResolveGamepadNeighbours: adopts what it names of root's tree,
  // moving windows only through the index. Nothing for other windows.
  virtual void AdoptGroupMembers(cWindow* /*root*/, WindowHashIndex& /*index*/) {}

  // --- Geometry ---
  int16_t GetX() const { return m_x; }
  int16_t GetY() const { return m_y; }
  int16_t GetAbsoluteX() const;
  int16_t GetAbsoluteY() const;
  float GetAbsoluteAlpha() const;
  // 0 <= x < width and 0 <= y < height.
  bool HitTest(int16_t x, int16_t y);

  // --- Appearance ---
  void SetColor(int32_t red, int32_t green, int32_t blue);
  void SetColorValue(uint32_t argb) { m_color = argb; }
  uint32_t GetColor() const { return m_color; }
  uint8_t GetRed() const { return static_cast<uint8_t>(m_color >> 16); }
  uint8_t GetGreen() const { return static_cast<uint8_t>(m_color >> 8); }
  uint8_t GetBlue() const { return static_cast<uint8_t>(m_color); }
  void SetAlpha(float alpha) { m_alpha = alpha; }
  float GetAlpha() const { return m_alpha; }

  // --- Flags and values ---
  void Show() { m_visible = true; }
  void Hide() { m_visible = false; }
  bool IsVisible() const { return m_visible; }
  void Enable() { m_enabled = true; }
  void Disable() { m_enabled = false; }
  bool IsEnabled() const { return m_enabled; }
  void SetModal(bool modal) { m_modal = modal; }
  bool IsModal() const { return m_modal; }
  void SetActive(bool active) { m_active = active; }
  bool IsActive() const { return m_active; }
  void SetGamepadEnabled(bool enabled) { m_gamepadEnabled = enabled; }
  bool IsGamepadEnabled() const { return m_gamepadEnabled; }
  int16_t SetState(int16_t state) { return m_state = state; }
  int16_t GetState() const { return m_state; }
  void SetGroup(int16_t group) { m_group = group; }
  int16_t GetGroup() const { return m_group; }
  int32_t GetValue() const { return m_value; }
  bool HasGamepadFocus() const { return m_gamepadFocus; }

  // --- Name ---
  // Stores the name and its hash; the parent's child table keeps the old hash.
  void SetName(const cString& name);
  const cString& GetName() const { return m_name; }
  int32_t GetNameHash() const { return m_nameHash; }

  // --- Tree ---
  // A window tree has at most this many levels, its root's included: far more than any
  // screen uses, and few enough that the walks that recurse through the children (drawing,
  // input, timers, focus) stay well inside the stack. AddChild and AddChildFirst refuse what
  // would make a tree deeper, so every tree a screen file or a script builds keeps to it.
  static constexpr int kMaxTreeLevels = 256;
  cWindow* GetParent() const { return m_parent; }
  cWindow* GetFirstChild() const { return m_firstChild; }
  cWindow* GetLastChild() const { return m_lastChild; }
  cWindow* GetNextSibling() const { return m_next; }
  cWindow* GetPrevSibling() const { return m_prev; }
  void SetParent(cWindow* parent) { m_parent = parent; }
  void SetNextSibling(cWindow* next) { m_next = next; }
  void SetPrevSibling(cWindow* prev) { m_prev = prev; }
  // Whether the window with its tree may become a child of this one: it is not this
  // window or one of its ancestors (a loop), and this tree stays within kMaxTreeLevels.
  // Where the window is now does not matter.
  bool MayAdopt(const cWindow* window) const;
  // Links the window (which has no parent) as the last or the first child. False when
  // MayAdopt refuses it: nothing changes and the caller still owns the window.
  bool AddChild(cWindow* window);
  bool AddChildFirst(cWindow* window);
  // Unlinks only; the caller owns the window afterwards.
  void RemoveChild(cWindow* window);
  // Deletes the children from the first to the last, each before its own children, and
  // each unlinked before it is deleted; without recursion, whatever the depth.
  void DeleteChildren();
  // This window when the hash is its own, else the first hit of a walk of its tree (each
  // window's child table before its children, children from the first), or null.
  cWindow* FindChildByHash(int32_t hash);
  cWindow* FindChild(const cString& name) { return FindChildByHash(HashName(name)); }
  // The child table's entry of the hash (as AddChild last entered it), or null.
  cWindow* FindInChildTable(int32_t hash) const;
  // The child table: one entry per hash, sorted by hash (signed).
  const std::vector<std::pair<int32_t, cWindow*>>& GetChildTable() const { return m_childTable; }
  // The top ancestor (this window without a parent) when it is a menu, else null.
  Menu* GetRootMenu();
  // Whether `ancestor` is this window or one of its ancestors.
  bool IsInside(const cWindow* ancestor) const;
  // The window after this one in a depth-first walk of top's tree (a window before its
  // children, children from the first), or null after the last. It reads the links as they
  // are when asked: a window unlinked from top's tree ends the walk after its own tree.
  cWindow* NextInTree(const cWindow* top) const;
  // The window when it is still a child of this one, else null: a walk over the children
  // reads the next one before each call and asks this after it, since the call may run a
  // script that drops the tree (which unlinks every child) under the walk.
  cWindow* IfStillChild(cWindow* window) const {
    return window && window->m_parent == this ? window : nullptr;
  }

  // --- Links (WindowLink) ---
  // What a WindowLink to this window watches.
  std::weak_ptr<const void> LifeToken() const;
  // Every link to this window and to the windows below it answers null from now on: the
  // tree has been dropped from its menu, though it may be deleted only later.
  void ExpireLinks();

  // --- Events ---
  void SetEventCallback(const EventCallback& callback) { m_eventCallback = callback; }
  bool HasEventCallback() const { return !m_eventCallback.empty(); }
  cWindow* FindEventHandler();
  // The handler's answer; 0 when no window of the chain has a callback.
  int32_t SendEvent(cWindowEvent& event);

  // --- Gamepad ---
  // Stores the flag, then tells the window (OnGamepadFocus).
  void SetGamepadFocusFlag(bool focused);
  // Of the visible, enabled, gamepad-enabled windows of this tree (this one included),
  // the one with the smallest absolute y below the bound, the first visited on a tie.
  cWindow* FindTopmostSelectable(int16_t bound);

 private:
  // Unlinks every child, pushing them from the last to the first (the first on top).
  void TakeChildren(std::vector<cWindow*>& pending);
  void EnterChildHash(cWindow* window);
  void EraseChildHash(int32_t hash);

  int16_t m_id = -1;
  bool m_visible = true;
  bool m_enabled = false;
  bool m_modal = false;
  bool m_active = false;
  bool m_gamepadEnabled = true;
  int16_t m_state = 0;
  int16_t m_x = 0;
  int16_t m_y = 0;
  int16_t m_width = 0;
  int16_t m_height = 0;
  uint32_t m_color = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  // The tree's own links: a parent owns its children (DeleteChildren, the destructor) and
  // unlinks each one it lets go of (RemoveChild); the desktop's stack borrows the sibling
  // links of open menus and unlinks a menu as it closes or is destroyed.
  cWindow* m_prev = nullptr;
  cWindow* m_next = nullptr;
  cWindow* m_firstChild = nullptr;
  cWindow* m_lastChild = nullptr;
  cWindow* m_parent = nullptr;
  // Sorted by hash (signed), one entry per hash; only children, erased as they leave.
  std::vector<std::pair<int32_t, cWindow*>> m_childTable;
  cString m_text;
  int32_t m_nameHash = -1;
  cString m_name;
  EventCallback m_eventCallback;
  int16_t m_group = 0;
  int32_t m_value = 0;
  bool m_gamepadFocus = false;
  int32_t m_gamepadButton = 0;
  WindowLink<cWindow> m_gamepadNeighbours[4];
  cString m_gamepadNeighbourNames[4];
  // Made on the first LifeToken; reset when the links expire.
  mutable std::shared_ptr<const char> m_life;
};

// The direction of a stick position (components in -127..127, counted beyond 120), with
// one process-wide auto-repeat on the game clock: a held direction steps at most every
// 500 ms, a new direction steps at once. -1 for none.
int32_t StickToDirection(int32_t x, int32_t y);
// StickToDirection (127 x, 127 y) for d-pad steps of -1, 0 or 1.
int32_t DPadToDirection(int32_t x, int32_t y);
