#pragma once
// WindowLink: a widget or menu kept past the call that found it. A window belongs to the
// tree of its menu, and a script may drop that tree (reading the screen again), close the
// menu or let go of it from inside any call the engine makes; the link then answers null.
// It expires when the window is destroyed or its tree is dropped from its menu
// (cWindow::ExpireLinks), whichever comes first, so a holder tests it where it uses it
// and never reads a window that is gone. Main thread only.

#include <memory>

template <class T>
class WindowLink {
 public:
  WindowLink() = default;
  // Null gives an empty link.
  explicit WindowLink(T* window) : m_window(window) {
    if (window) m_life = window->LifeToken();
  }

  // The window, or null when none was set or it is gone.
  T* Get() const { return m_life.expired() ? nullptr : m_window; }
  explicit operator bool() const { return Get() != nullptr; }
  // Whether the link holds this very window (never for null).
  bool Is(const void* window) const { return window && Get() == window; }
  // An order of links by the window each was made for, which stays while the link is kept
  // after the window has gone (a window made later at the same address is another).
  bool Before(const WindowLink& other) const { return m_life.owner_before(other.m_life); }
  struct Order {
    bool operator()(const WindowLink& a, const WindowLink& b) const { return a.Before(b); }
  };
  void Reset() { *this = WindowLink(); }

 private:
  // Read only while m_life has not expired.
  T* m_window = nullptr;
  std::weak_ptr<const void> m_life;
};
