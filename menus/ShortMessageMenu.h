#pragma once
// The stock one-text notice: it shows its message in "str_message" (translated when the
// text is a text key), swallows every button and never closes by itself.

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "ui/Menu.h"

class cShortMessageMenu : public Menu, public Singleton<cShortMessageMenu> {
 public:
  void SetMessage(const cString& message) { m_message = message; }
  const cString& GetMessage() const { return m_message; }

  // Initialize with its screen file, store the text, open (an open notice keeps showing
  // its text until the next refresh).
  void OpenWith(const cString& message);

  int32_t OnOpen() override;
  void OnRefresh() override;
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override;

 private:
  cString m_message;
};
