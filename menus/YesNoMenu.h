#pragma once
// The stock yes/no question: a heading, a message and the buttons "butt_yes" (id 0) and
// "butt_no" (id 1) with settable captions. A button closes the screen and then passes the
// answer (true for id 0, false for any other id) to the stored callback. Closing by any
// route clears the texts and the callback, so a callback runs at most once.

#include <boost/function.hpp>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "ui/Menu.h"

class YesNoMenu : public Menu, public Singleton<YesNoMenu> {
 public:
  using Callback = boost::function<void(bool)>;

  YesNoMenu();

  void SetHeading(const cString& text);
  void SetMessage(const cString& text);
  void SetYesText(const cString& text);
  void SetNoText(const cString& text);
  void SetCallback(const Callback& callback) { m_callback = callback; }
  const Callback& GetCallback() const { return m_callback; }

  // The script functions' opening: open first (an open screen stays open), then the
  // texts and the callback; empty captions take the texts of "[YES]" and "[NO]".
  void OpenWith(const cString& heading, const cString& message, const Callback& callback,
                const cString& yes, const cString& no);
  // Answers as the button of that id would.
  void Answer(bool yes) { OnButton(yes ? 0 : 1, 0, 0); }

  void OnRefresh() override;
  int32_t OnClose() override;
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;

 private:
  void Show(const char16_t* widget, cString& stored, const cString& text);

  cString m_heading;
  cString m_message;
  cString m_yesText;
  cString m_noText;
  Callback m_callback;
};
