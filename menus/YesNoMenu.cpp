/*
 * Runs a yes/no question screen laid out by an XML file. The setters go through Show, which keeps
 * a text in its member and also writes it to the widget, so OnRefresh can fill the widgets again
 * from the members. OnButton reads id 0 as yes, closes the screen, which empties texts and
 * callback through OnClose, and then reports the answer.
 */
#include "menus/YesNoMenu.h"

#include "foundation/TextLibrary.h"

YesNoMenu::YesNoMenu() { Initialize(cString(u"Assets\\Screens\\YesNoMenu.xml")); }

// The text is stored even when the widget is not found, so a later OnRefresh can still show it.
void YesNoMenu::Show(const char16_t* widget, cString& stored, const cString& text) {
  stored = text;
  if (cWindow* window = FindChild(cString(widget))) window->SetText(stored);
}

void YesNoMenu::SetHeading(const cString& text) { Show(u"str_heading", m_heading, text); }
void YesNoMenu::SetMessage(const cString& text) { Show(u"str_message", m_message, text); }
void YesNoMenu::SetYesText(const cString& text) { Show(u"butt_yes", m_yesText, text); }
void YesNoMenu::SetNoText(const cString& text) { Show(u"butt_no", m_noText, text); }

void YesNoMenu::OnRefresh() {
  // Copies: the setters store what they are given.
  const cString heading = m_heading, message = m_message, yes = m_yesText, no = m_noText;
  SetHeading(heading);
  SetMessage(message);
  SetYesText(yes);
  SetNoText(no);
}

int32_t YesNoMenu::OnClose() {
  SetHeading(cString());
  SetMessage(cString());
  SetYesText(cString());
  SetNoText(cString());
  m_callback.clear();
  return Menu::OnClose();
}

void YesNoMenu::OpenWith(const cString& heading, const cString& message, const Callback& callback,
                         const cString& yes, const cString& no) {
  Open();
  SetHeading(heading);
  SetMessage(message);
  SetCallback(callback);
  SetYesText(yes.IsEmpty() ? TextLibrary::GetInstance()->GetText(cString(u"[YES]")) : yes);
  SetNoText(no.IsEmpty() ? TextLibrary::GetInstance()->GetText(cString(u"[NO]")) : no);
}

int32_t YesNoMenu::OnButton(int32_t id, int32_t, int32_t) {
  const bool answer = id == 0;
  // The callback runs on a copy after the screen closed (which emptied the stored one).
  const Callback callback = m_callback;
  Close();
  // Calling an empty boost::function throws, so without a callback the button just closes the
  // screen.
  if (callback) callback(answer);
  return 1;
}
