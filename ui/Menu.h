#pragma once
// Menu: the root window of one screen. It reads its widgets from a screen file
// ("Menu" XML: the root rectangle, graphic and flags, one element per widget, then its
// widget animations), opens onto the desktop's stack, closes (after its "close"
// animation when it has one), reloads, plays its animations and turns the events of its
// widgets into calls of its handlers (OnButton, OnKey, OnMouseLeftButton ...), which a
// derived menu overrides. It also holds the operations by which scripts and the stock
// menus change widgets by name (get_widget_id, set_text, set_list_value ...).
//
// States: uninitialised (made, or after SetXMLFile with a new name, DeleteWidgets or a
// failed Parse) -> initialised (a successful Parse) -> open (on the desktop) -> closing
// (its "close" animation runs; still open) -> closed again. An open menu always closes,
// whether it is still initialised or not, so that no menu is ever left on the desktop
// after it is destroyed. While its "open" or "close" animation runs the menu takes no
// input. Main thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"

class GUIAnimation;
class IListWidget;
class cXMLFile;
struct XMLElement;

class Menu : public cWindow {
 public:
  static constexpr int16_t kParseFailed = 25;
  // Dispatches nested deeper than this are answered handled without a handler call.
  static constexpr int kMaxDispatchDepth = 20;
  // Starts of one name that a finishing handler's reread of the screen may turn to the
  // screen's new animation of that name (Menu::StartAnimation).
  static constexpr int kAnimationStartAttempts = 4;
  // Starts that end handlers may make, in any menu, inside one start or one animation
  // walk: each start ends the running animations, whose handlers may start more, so the
  // starts could branch without end. Those past this are refused (reported once).
  static constexpr int kMaxNestedAnimationStarts = 1024;
  // Starts that end handlers may make between two frames, in every menu together: each
  // timer tick and draw walk of each menu begins a count of its own, so a handler that
  // starts its own animation again would otherwise meet the bound above at every one of
  // them, frame after frame. Far above a frame's work in a real game (a start a frame in
  // each of thousands of open menus); those past it are refused until the next frame.
  static constexpr int kMaxNestedAnimationStartsAFrame = 16384;

  Menu();
  explicit Menu(const cString& fileName);
  ~Menu() override;

  // --- Handlers (MESSAGE_NOT_HANDLED 0 / MESSAGE_HANDLED 1) ---
  // One for each row of ui/MenuHandlers.def, which says what each receives and answers:
  // OnDraw OnTimer OnKey OnMouseMove OnMouseEnter OnMouseLeave OnMouseDoubleClick
  // OnMouseLeftButton OnMouseRightButton OnMouseCenterButton OnMouseWheel OnButton
  // OnButtonHelp OnButtonAvailable OnEditor OnListbox OnListboxDoubleClick OnScrollbar
  // OnDroplist OnOpen OnClose OnRefresh OnLoseFocus OnGainFocus OnGamepadButton
  // OnGamepadSlider OnGamepadDPad OnGamepadJoystick OnGamepadMotion.
#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, parameters, ...) \
  virtual result name parameters;
#include "ui/MenuHandlers.def"
  // finished: 1 when the animation ran to its end, 0 when it was stopped. Makes the menu
  // active again when no animation runs; the end of "close" carries out a pending close.
  virtual int32_t OnAnimationEvent(const cString& name, int32_t finished);
  // Reads the widgets again (the screen size changed); an open menu stays open.
  virtual void Reload();
  // Keeps the menu from being freed while the result is held. Engine code that calls into
  // a menu and goes on using it afterwards holds it: the call may run a script that lets
  // go of the menu (a script menu is freed with its collected script instance). Engine
  // menus give nothing: their owners never free them inside a call into them.
  virtual std::shared_ptr<void> HoldForCall() { return nullptr; }
  // Reads the screen file into the menu: 0, or 25 when it cannot be read.
  virtual int16_t ParseXMLFile();

  // --- cWindow ---
  int32_t xMessage_Draw() override;
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t OnTimerMessage(int32_t time) override;
  int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;
  int32_t OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) override;
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  int32_t OnGamepadMotionMessage(int32_t pad, int32_t input, int32_t value) override;
  bool UsesAsset(Asset* asset) override;

  // --- Life cycle ---
  // Stores the screen file's name (as given when it exists, else with its file part in
  // lower case) and clears initialised; does not read it. On an open menu it reports
  // and changes nothing: the running screen goes on.
  void Initialize(const cString& fileName);
  // A new name clears initialised.
  void SetXMLFile(const cString& fileName);
  const cString& GetXMLFile() const { return m_xmlFile; }
  // Drops the widgets and animations, takes the name from the file title and reads the
  // file: 0, or 25 (the menu stays uninitialised).
  int16_t Parse();
  // 0 when opened (or already open, or unreadable), -1 when OnOpen refused.
  int16_t Open(int16_t x = -1, int16_t y = -1);
  virtual int16_t Close();
  // Closes the menu and takes it off the desktop without running any handler (no focus,
  // close or animation handler): for the end of the game, when closing would not end.
  void Withdraw();
  void DeleteWidgets();
  void MoveToFront();
  void MoveToBack();
  // Lists a menu to close with this one's children; a menu listed already, or while this
  // one is closing, is not listed again.
  void AddChildMenu(Menu* menu);
  void RemoveChildMenu(Menu* menu);
  // Closes the menus listed when it begins; one listed during the call waits for the next.
  void CloseChildMenus();
  // SetPosition with each coordinate that has bit 15 set replaced by the current one.
  void Move(int16_t x, int16_t y);
  void SetAnimatedX(int16_t x);
  void SetAnimatedY(int16_t y);
  // The widget of that name, or null (a trace line).
  cWindow* GetWidget(const cString& name);
  // The same through an index of this menu's tree.
  cWindow* GetWidget(const cString& name, WindowHashIndex& index);

  // --- Animations ---
  void StartAnimation(const cString& name);
  bool IsActiveAnimation() const;
  void CancelAnimations();
  void DeleteAnimations();
  GUIAnimation* FindAnimation(const cString& name) const;
  // Whether the animation is one of the menu's list (not one it let go of).
  bool HoldsAnimation(const GUIAnimation* animation) const;
  int GetAnimationCount() const { return static_cast<int>(m_animations.size()); }
  GUIAnimation* GetAnimation(int index) const;
  // Binds the animation (through the index of this menu's tree when one is given) and
  // keeps it (the menu owns it); one of a name the menu has already is deleted and the
  // existing one rebound. The name is the one the animation has now: it is not renamed
  // while the menu holds it.
  void AddAnimation(GUIAnimation* animation, WindowHashIndex* index = nullptr);

  // --- Accessors ---
  bool IsOpen() const { return m_open; }
  bool IsInitialized() const { return m_initialized; }
  bool IsClosing() const { return m_closePending; }
  bool AcceptTimerEvent() const { return m_acceptTimer; }
  bool AcceptDrawEvent() const { return m_acceptDraw; }
  const char16_t* GetName() const { return m_name.GetString(); }
  void SetGamepadEntry(cWindow* widget) { m_pGamepadEntry = WindowLink<cWindow>(widget); }
  // Null when none was named or it has left the menu.
  cWindow* GetGamepadEntry() const { return OwnWidget(m_pGamepadEntry); }
  bool IsGamepadEntryOn() const { return m_gamepadEntryOn; }
  bool ResetsToGamepadEntry() const { return m_resetToEntry; }
  // A menu kept in front (a timed question that must be seen to be answered) stays in
  // front of the menus opened or brought to the front while it is open: they go just
  // behind it and take neither the front nor the focus (cDesktop::KeptInFrontOf).
  bool IsKeptInFront() const { return m_keptInFront; }
  void SetKeptInFront(bool kept) { m_keptInFront = kept; }
  // Null without a background or while it is gone.
  std::shared_ptr<GraphicAsset> GetBackground() const { return m_pBackground.Get(); }
  // The child menus that still exist, in the order they were listed.
  std::vector<Menu*> GetChildMenus() const;

  // The event callback that Open installs: calls the handler of the event's kind on the
  // menu that handles the event's source.
  static int32_t MenuEventDispatcher(cWindowEvent& event);
  static int GetDispatchDepth();
  // Deletes the widget trees that a menu dropped while one of its widgets was still
  // sending an event. The desktop calls it at the start of every frame and timer tick.
  static void DeleteRetiredWidgets();
  // A new frame: end handlers may make starts again (kMaxNestedAnimationStartsAFrame). The
  // desktop calls it at the start of every frame's draw.
  static void BeginAnimationFrame();

  // The screen file to read: a "widescreen16x9" or "widescreen" variant beside it for
  // the aspect classes 3 and 4 when one exists, else the name itself.
  static cString ResolveScreenFileName(const cString& name);
  // The same for an aspect class and a platform name.
  static cString ResolveScreenFileName(const cString& name, int aspectClass,
                                       const cString& platformName);

  // --- Widget functions (by widget name) ---
  int16_t get_widget_id(const cString& name);
  int16_t get_widget_x(const cString& name);
  int16_t get_widget_y(const cString& name);
  int16_t get_widget_abs_x(const cString& name);
  int16_t get_widget_abs_y(const cString& name);
  int16_t get_widget_w(const cString& name);
  int16_t get_widget_h(const cString& name);
  void set_widget_position(const cString& name, int16_t x, int16_t y);
  void set_widget_size(const cString& name, int16_t width, int16_t height);
  void set_widget_w(const cString& name, int16_t width);
  void set_widget_h(const cString& name, int16_t height);
  int16_t activate_widget(const cString& name);
  int16_t activate_widget_nonclickable(const cString& name);
  int16_t deactivate_widget(const cString& name);
  int16_t gray_widget(const cString& name);
  void hide_widget(const cString& name);
  void set_color(const cString& name, int32_t red, int32_t green, int32_t blue);
  int32_t get_red(const cString& name);
  int32_t get_green(const cString& name);
  int32_t get_blue(const cString& name);
  void set_alpha(const cString& name, float alpha);
  float get_alpha(const cString& name);
  void set_widget_value(const cString& name, int32_t value);
  int32_t get_widget_value(const cString& name);
  void set_text(const cString& name, const cString& key);
  void set_text_raw(const cString& name, const cString& text);
  cString get_text(const cString& name);
  void set_font(const cString& name, const cString& font);
  cString get_font(const cString& name);
  void set_image(const cString& name, const cString& graphic);
  void set_image_flip(const cString& name, int32_t flip);
  void activate_editor(const cString& name);
  void unfocus_editor(const cString& name);
  void check_editor_skip(const cString& name, const cString& next);
  // The number of the last key the edit box took while typing (9 for Tab, 13 for Enter,
  // a typed character's code), 0 before any or for a widget that is no edit box: a
  // screen's OnEditor tells by it what made the edit box report.
  int32_t get_editor_last_key(const cString& name);
  // Lists: indices are 0-based here.
  void reset_list(const cString& name);
  void set_list_option(const cString& name, const cString& text);
  int32_t get_list_option_count(const cString& name);
  cString get_list_option(const cString& name);
  cString get_list_hover_option(const cString& name);
  void set_list_value(const cString& name, int32_t index);
  int32_t get_list_value(const cString& name);
  int32_t get_list_hover_value(const cString& name);
  bool is_list_option_disabled(const cString& name, const cString& text);
  void set_list_option_disabled(const cString& name, const cString& text);
  void set_list_option_enabled(const cString& name, const cString& text);
  void set_listbox_hover(const cString& name, bool hover);
  void fit_listbox_width_to_entries(const cString& name);
  void set_listbox_maxheight(const cString& name, int16_t height);
  void set_listbox_minheight(const cString& name, int16_t height);
  void set_scrollbar_range(const cString& name, int32_t minimum, int32_t maximum);
  void set_scrollbar_value(const cString& name, int32_t value);
  void set_progress_max(const cString& name, int16_t maximum);
  int16_t get_progress_max(const cString& name);
  void set_progress(const cString& name, int16_t progress);
  int16_t get_progress(const cString& name);
  void set_progress_orientation(const cString& name, float radians);
  float get_progress_orientation(const cString& name);
  void set_progress_flipped(const cString& name, bool flipped);
  bool get_progress_flipped(const cString& name);
  void set_progress_graphic_bar(const cString& name, const cString& graphic);
  void set_progress_graphic_fill(const cString& name, const cString& graphic);

 protected:
  // The name used by FindMenu (the screen file's title once the file is read).
  void SetMenuName(const cString& name) { m_name = name; }
  // For menus that build their widgets themselves: opening then reads no screen file.
  void MarkInitialized() { m_initialized = true; }

 private:
  friend class MenuScreenReader;

  // Deletes the animations let go of while one reported, once none does.
  void DeleteRetiredAnimations();
  // Initialize without the open test (Reload re-reads an open menu through it).
  void StoreXMLFile(const cString& fileName);
  // Drops the widgets: at once, or, while an event is dispatched, a widget draws or a
  // script runs, unlinked now (every link to them expires) and deleted at the next frame
  // (a widget of the tree may still be on the call stack).
  void DropWidgetTree();
  // No dispatch, draw or script is in progress: nothing below can hold a widget.
  static bool MayDeleteWidgetsNow();
  // The linked widget while it is one of this menu's, else null.
  cWindow* OwnWidget(const WindowLink<cWindow>& link) const;
  // Every top-level widget leaves the desktop and the input service's focus slots.
  void RemoveWidgetsFromDesktop();
  void OpenAt(int16_t x, int16_t y);
  // The screen offset of the current aspect class.
  static void ScreenOffset(int16_t offset[2]);
  IListWidget* GetList(const cString& name);
  // The widget found for a name; a trace line when there is none.
  cWindow* Found(const cString& name, cWindow* widget) const;

  // Releases what the menu's windows hold (capture, focus, gamepad) and takes the menu
  // and its widgets off the desktop: the part of a close that runs no handler.
  void LeaveDesktop();
  // Appends the menu to the child menus unless it is listed already; links to menus
  // that have gone leave the list on the way.
  void ListChildMenu(Menu* menu);

  cString m_name;
  cString m_xmlFile;
  bool m_initialized = false;
  bool m_open = false;
  bool m_acceptTimer = false;
  bool m_acceptDraw = false;
  bool m_closePending = false;
  bool m_resetToEntry = false;
  bool m_keptInFront = false;
  KeptAsset<GraphicAsset> m_pBackground;
  // Menus listed by AddChildMenu, each once; a link to a menu that has gone answers null.
  std::vector<WindowLink<Menu>> m_childMenus;
  // The same links, ordered to find a menu listed already. Both keep the links to menus
  // that have gone until the list has doubled since they last let go of them.
  std::set<WindowLink<Menu>, WindowLink<Menu>::Order> m_listedChildMenus;
  size_t m_childMenusSweepAt = 0;
  bool m_gamepadEntryOn = false;
  WindowLink<cWindow> m_pGamepadEntry;
  WindowLink<cWindow> m_pRememberedGamepad;
  // Owned, in the order added, one of each name.
  std::vector<GUIAnimation*> m_animations;
  // The same by name.
  std::unordered_map<cString, GUIAnimation*> m_animationsByName;
  // Owned: animations dropped while one of them was reporting; deleted when none is.
  std::vector<GUIAnimation*> m_retiredAnimations;
  int m_animationDepth = 0;
};
