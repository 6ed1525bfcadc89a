#pragma once
// Menu: the root window of one screen. This is the least of it that the desktop stack
// and the input service need until the screens arrive: a cWindow, created active and
// modal, that enters the desktop's list of menus when it is made and leaves it when it
// goes, opens onto the front of the stack and closes off it, and answers its frame and
// timer handlers with the base results (0). Reading screen files, animations, focus
// and the event dispatcher come with the screens. Main thread only.

#include <cstdint>

#include "foundation/String.h"
#include "ui/Window.h"

class Menu : public cWindow {
 public:
  Menu();
  ~Menu() override;

  // Called every frame by the desktop (advances the menu's animations): 0.
  virtual int32_t OnDraw(int32_t time);
  // Called on every timer tick by the desktop: 0.
  virtual int32_t OnTimer(int32_t time);
  // Called by the desktop on every menu when the screen resolution changes.
  virtual void Reload();

  // Places the menu (-1 keeps a coordinate), marks it open, puts it at the front of
  // the desktop and makes it active. 0; nothing when it is open already.
  int16_t Open(int16_t x = -1, int16_t y = -1);
  // Takes an open menu off the desktop (which tells it OnRemovedFromDesktop) and clears
  // open. Returns 0. A menu that plays a closing animation first may override it and
  // close on a second call.
  virtual int16_t Close();
  // SetPosition with each coordinate that has bit 15 set replaced by the current one.
  void Move(int16_t x, int16_t y);

  bool IsOpen() const { return m_open; }
  const char16_t* GetName() const { return m_name.GetString(); }

 protected:
  // The screen's name (the screen file's title once screens are read).
  void SetMenuName(const cString& name) { m_name = name; }
  void SetOpen(bool open) { m_open = open; }

 private:
  cString m_name;
  bool m_open = false;
};
