#pragma once
// TimerMenu: the stock menu that shows a heading and a message with a countdown in whole
// seconds and answers yes or no through a callback: yes when the button with id 0 is
// pressed before the time runs out, no for any other button or when the time runs out.
// The graphics facade uses it to confirm a new screen resolution. It reads
// "Assets/Screens/TimerMenu.xml", whose text widgets "str_heading" and "str_message"
// show the texts. The texts it is given are already translated. While open it stays in
// front of the menus opened or brought to the front after it (Menu::IsKeptInFront), so that
// its time does not run out unseen. Main thread only.

#include <boost/function.hpp>
#include <cstdint>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "ui/Menu.h"

class TimerMenu : public Menu, public Singleton<TimerMenu> {
 public:
  using Callback = boost::function<void(bool)>;

  TimerMenu();
  ~TimerMenu() override;

  void SetHeading(const cString& heading);
  // The message with "%d" where the remaining seconds go.
  void SetMessage(const cString& format) { m_messageFormat = format; }
  void SetTime(int32_t milliseconds) { m_timeout = milliseconds; }
  // A new callback is not answered by a close (see SetRefusedOnClose).
  void SetCallback(const Callback& callback) {
    m_callback = callback;
    m_refusedOnClose = false;
  }
  // When set, closing the menu without an answer (Close() from anywhere, every menu
  // closed at once) answers the callback no once the close is done, as the countdown
  // does; a question whose silence means no sets it after SetCallback. A close clears it.
  void SetRefusedOnClose(bool refused) { m_refusedOnClose = refused; }

  const cString& GetHeading() const { return m_heading; }
  int32_t GetTime() const { return m_timeout; }
  bool HasCallback() const { return !m_callback.empty(); }
  const Callback& GetCallback() const { return m_callback; }

  int32_t OnTimer(int32_t now) override;
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;
  int32_t OnOpen() override;
  int32_t OnClose() override;
  void OnRefresh() override;
  // Closes, then gives a callback refused by the close its answer.
  int16_t Close() override;

  // The format with every "%d" replaced by the number, without printf: a stray "%s" in
  // a translated text stays as it is.
  static cString FormatSeconds(const cString& format, int32_t seconds);

 private:
  void ShowSeconds(int32_t seconds);

  Callback m_callback;
  // Taken from m_callback by a close that refuses it, answered when the close is done.
  Callback m_unanswered;
  bool m_refusedOnClose = false;
  int32_t m_startTime = 0;
  int32_t m_timeout = 0;
  cString m_heading;
  cString m_messageFormat;
  int32_t m_lastUpdate = 0;
};
