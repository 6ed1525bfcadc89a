#include "ui/Menu.h"

#include "ui/Desktop.h"

Menu::Menu() {
  SetPosition(-1, -1);
  SetSize(-1, -1);
  SetActive(true);
  SetModal(true);
  cDesktop::GetInstance()->RegisterMenu(this);
}

Menu::~Menu() {
  if (m_open) Menu::Close();
  DeleteChildren();
  if (cDesktop::HasInstance()) cDesktop::GetInstance()->UnregisterMenu(this);
}

int32_t Menu::OnDraw(int32_t) { return 0; }

int32_t Menu::OnTimer(int32_t) { return 0; }

void Menu::Reload() {}

int16_t Menu::Open(int16_t x, int16_t y) {
  if (m_open) return 0;
  SetPosition(x == -1 ? GetX() : x, y == -1 ? GetY() : y);
  m_open = true;
  cDesktop::GetInstance()->AddMenuToFront(this);
  SetActive(true);
  return 0;
}

int16_t Menu::Close() {
  if (!m_open) return 0;
  m_open = false;
  if (cDesktop::HasInstance()) cDesktop::GetInstance()->RemoveMenuAndNotify(this);
  return 0;
}

void Menu::Move(int16_t x, int16_t y) {
  SetPosition((x & 0x8000) ? GetX() : x, (y & 0x8000) ? GetY() : y);
}
