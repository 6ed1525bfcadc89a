#include "ui/TimerMenu.h"

#include <string>

#include "foundation/Timer.h"
#include "zorn/PlatformFacts.h"

TimerMenu::TimerMenu() : Menu() {
  Initialize(cString(u"Assets/Screens/TimerMenu.xml"));
  // Its time runs out unseen when a menu opened meanwhile hides it.
  SetKeptInFront(true);
}

TimerMenu::~TimerMenu() = default;

cString TimerMenu::FormatSeconds(const cString& format, int32_t seconds) {
  const cString number(std::to_string(seconds));
  cString text;
  const int length = format.GetLength();
  for (int i = 0; i < length; ++i) {
    if (format[i] == u'%' && i + 1 < length && format[i + 1] == u'd') {
      text += number;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

void TimerMenu::SetHeading(const cString& heading) {
  m_heading = heading;
  set_text_raw(cString(u"str_heading"), m_heading);
}

void TimerMenu::ShowSeconds(int32_t seconds) {
  set_text_raw(cString(u"str_message"), FormatSeconds(m_messageFormat, seconds));
}

int32_t TimerMenu::OnOpen() {
  m_startTime = m_lastUpdate = xGetGameClock().GetTime();
  ShowSeconds(m_timeout / 1000);
  return Menu::OnOpen();
}

int32_t TimerMenu::OnTimer(int32_t now) {
  if (!xGetPlatformFacts()->IsActive()) {
    // The countdown stands still while the game window is inactive.
    if (now - m_lastUpdate > 1000) {
      m_startTime += now - m_lastUpdate;
      m_lastUpdate = now;
    }
  } else if (now - m_startTime > m_timeout) {
    // Closing clears the callback: take it first.
    Callback callback;
    callback.swap(m_callback);
    Close();
    if (!callback.empty()) callback(false);
  } else if (now - m_lastUpdate > 1000) {
    ShowSeconds((m_startTime + m_timeout - now + 1000) / 1000);
    m_lastUpdate = now;
  }
  return Menu::OnTimer(now);
}

int32_t TimerMenu::OnButton(int32_t id, int32_t, int32_t) {
  Callback callback;
  callback.swap(m_callback);
  Close();
  if (!callback.empty()) callback(id == 0);
  return MESSAGE_HANDLED;
}

int32_t TimerMenu::OnClose() {
  SetHeading(cString());
  m_messageFormat = cString();
  m_timeout = m_startTime = m_lastUpdate = 0;
  // Menu::Close is still under way: the answer waits until it is done (see Close).
  if (m_refusedOnClose) m_unanswered.swap(m_callback);
  m_refusedOnClose = false;
  m_callback.clear();
  return Menu::OnClose();
}

int16_t TimerMenu::Close() {
  const int16_t result = Menu::Close();
  // Taken out before the call: the callback may open, close or ask again.
  Callback refused;
  refused.swap(m_unanswered);
  if (!refused.empty()) refused(false);
  return result;
}

void TimerMenu::OnRefresh() {
  set_text_raw(cString(u"str_heading"), m_heading);
  ShowSeconds((m_timeout + m_startTime - m_lastUpdate) / 1000);
}
