#include "menus/MessageMenu.h"

#include "foundation/CheckedMath.h"
#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "ui/StaticString.h"

namespace {

const char16_t kScreenFile[] = u"Assets/Screens/MessageMenu.xml";

}  // namespace

cMessageMenu::cMessageMenu() { Initialize(cString(kScreenFile)); }

cMessageMenu* GetMessageMenu() { return cMessageMenu::GetInstance(); }

// The single-precision 0.9 widened as it is: a width of 600 gives 539, not 540.
int32_t cMessageMenu::GetMessageWidthLimit() {
  return checked::FloatToInt32(GetWidth() * static_cast<double>(0.9f));
}

int32_t cMessageMenu::GetHeadingWidthLimit() {
  return checked::FloatToInt32(GetWidth() * static_cast<double>(0.9f));
}

void cMessageMenu::ShowText(const cString& text, const char16_t* oneLine, const char16_t* wrapping,
                            const char16_t* fontTag, int32_t limit) {
  cWindow* line = FindChild(cString(oneLine));
  cWindow* wrapped = FindChild(cString(wrapping));
  // Without its font the text is not measured and takes the one-line widget.
  const cFont* font = xGetFontFromTag(cString(fontTag));
  const int32_t width = font ? font->GetStringWidth(text, 1.0f, 1.0f) : 0;
  const bool tooLong = limit < width;
  if (line) line->SetText(tooLong ? cString() : text);
  if (wrapped) wrapped->SetText(tooLong ? text : cString());
  for (cWindow* window : {line, wrapped}) {
    if (auto* string = dynamic_cast<cStaticString*>(window)) string->Layout();
  }
}

void cMessageMenu::SetHeading(const cString& heading) {
  m_heading = heading;
  ShowText(m_heading, u"str_heading", u"str_heading2", u"font_heading", GetHeadingWidthLimit());
}

void cMessageMenu::SetMessage(const cString& message) {
  m_message = message;
  ShowText(m_message, u"str_message", u"str_message2", u"font_system", GetMessageWidthLimit());
}

void cMessageMenu::OnRefresh() {
  // Copies: the setters store what they are given.
  const cString heading = m_heading;
  const cString message = m_message;
  SetHeading(heading);
  SetMessage(message);
}

void cMessageMenu::OpenWith(const cString& heading, const cString& message,
                            const Callback& callback) {
  Close();
  if (IsActiveAnimation()) CancelAnimations();
  Initialize(cString(kScreenFile));
  if (!IsInitialized()) Parse();
  SetHeading(heading);
  SetMessage(message);
  SetCallback(callback);
  Open();
}

int32_t cMessageMenu::OnButton(int32_t id, int32_t, int32_t) {
  if (id != 0) return 1;
  // The callback runs on a copy after the screen closed, so it may open it again.
  const Callback callback = m_callback;
  Close();
  m_callback.clear();
  if (callback) callback();
  return 1;
}
