/*
 * The message is stored before Open() so that OnOpen has the new text to put in the widget; each
 * refresh writes it again.
 */
#include "menus/ShortMessageMenu.h"

void cShortMessageMenu::OpenWith(const cString& message) {
  Initialize(cString(u"Assets\\Screens\\ShortMessageMenu.xml"));
  SetMessage(message);
  Open();
}

int32_t cShortMessageMenu::OnOpen() {
  set_text(cString(u"str_message"), m_message);
  return Menu::OnOpen();
}

void cShortMessageMenu::OnRefresh() { set_text(cString(u"str_message"), m_message); }

int32_t cShortMessageMenu::OnButton(int32_t, int32_t, int32_t) { return 1; }
