#pragma once
// The stock message screen: a heading, a message and one acknowledging button (id 0).
// Each text goes to a one-line widget, or to a second, wrapping one when it is wider than
// 90 % of the screen. Pressing the button closes the screen and then runs the stored
// callback, which may open the screen again.

#include <boost/function.hpp>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "ui/Menu.h"

class cMessageMenu : public Menu, public Singleton<cMessageMenu> {
 public:
  using Callback = boost::function<void()>;

  cMessageMenu();

  void SetHeading(const cString& heading);
  void SetMessage(const cString& message);
  void SetCallback(const Callback& callback) { m_callback = callback; }
  const Callback& GetCallback() const { return m_callback; }
  const cString& GetHeading() const { return m_heading; }
  const cString& GetMessage() const { return m_message; }

  // The opening the script functions use: closes, re-reads the screen file, stores the
  // texts and the callback (the previous callback is dropped uncalled) and opens.
  void OpenWith(const cString& heading, const cString& message, const Callback& callback);

  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;
  void OnRefresh() override;

  // The widest text that still goes to the one-line widget.
  virtual int32_t GetMessageWidthLimit();
  virtual int32_t GetHeadingWidthLimit();

 private:
  // Shows the text in the one-line or the wrapping widget of the pair.
  void ShowText(const cString& text, const char16_t* oneLine, const char16_t* wrapping,
                const char16_t* fontTag, int32_t limit);

  cString m_heading;
  cString m_message;
  Callback m_callback;
};

// The process's one message screen, made on first use.
cMessageMenu* GetMessageMenu();
