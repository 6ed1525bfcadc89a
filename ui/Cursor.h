#pragma once
// Cursor: a mouse cursor of the input service. What the shell and the frame need:
// whether it is active (follows the mouse) and visible.

class Cursor {
 public:
  bool IsActive() const { return m_active; }
  bool IsVisible() const { return m_visible; }
  void SetActive(bool active) { m_active = active; }
  void SetVisible(bool visible) { m_visible = visible; }

 private:
  bool m_active = true;
  bool m_visible = true;
};
