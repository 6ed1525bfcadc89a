#include "menus/CustomPopupMenu.h"

#include <algorithm>
#include <cstdio>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "foundation/Timer.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "ui/Desktop.h"
#include "ui/GUIAnimation.h"
#include "ui/StaticIcon.h"
#include "ui/StaticString.h"
#include "ui/WidgetGroup.h"
#include "ui/WidgetSupport.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"

int CustomPopupMenu::s_delay = 500;

namespace {

using Token = CustomPopupToken;

// The most lines a help text wraps to, as many as the font's measuring counts.
constexpr int kHelpMaxLines = 32;

const struct {
  const char16_t* word;
  int type;
} kKeywords[] = {{u"TITLE", Token::TOKEN_TITLE},     {u"ICON", Token::TOKEN_ICON},
                 {u"TEXT", Token::TOKEN_TEXT},       {u"TEXTBLOCK", Token::TOKEN_TEXTBLOCK},
                 {u"HELP", Token::TOKEN_HELP},       {u"HELPEX", Token::TOKEN_HELPEX},
                 {u"SHADING", Token::TOKEN_SHADING}, {u"BACKGROUND", Token::TOKEN_BACKGROUND},
                 {u"BORDER", Token::TOKEN_BORDER}};

bool EndsWithDoubleSlash(const cString& text) {
  const int length = text.GetLength();
  return length >= 2 && text[length - 1] == u'/' && text[length - 2] == u'/';
}

std::shared_ptr<AssetBitmapImage> FindImage(const cString& tag) {
  return AssetSystem::GetInstance()->GetAssetRef<AssetBitmapImage>(tag);
}

int LineHeight(cStaticString* widget) {
  const std::shared_ptr<AssetFont> fontAsset = widget->GetFontAsset();
  const cFont* font = xFontOf(fontAsset.get());
  return font ? font->GetLineHeight(cString(u"Ay")) : 0;
}

int Half(int value) { return value / 2; }

}  // namespace

int CustomPopupToken::Read(const cString& source, int position) {
  m_tokenType = TOKEN_END;
  m_text = cString();
  m_number = 0;
  const int length = source.GetLength();
  if (position < 0 || position >= length) return -1;
  while (position < length && source[position] == u'/') ++position;
  if (position >= length) return -1;
  const int start = position;
  while (position < length && source[position] != u'/') ++position;
  m_text = source.Substring(start, position);
  for (const auto& keyword : kKeywords) {
    if (m_text == keyword.word) {
      m_tokenType = keyword.type;
      return position;
    }
  }
  bool digits = true;
  long value = 0;
  for (int i = 0; i < m_text.GetLength() && digits; ++i) {
    const char16_t c = m_text[i];
    digits = c >= u'0' && c <= u'9';
    if (digits) value = std::min<long>(value * 10 + (c - u'0'), kMaxNumber);
  }
  if (digits) {
    m_tokenType = TOKEN_NUMBER;
    m_number = static_cast<int>(value);
  } else {
    m_tokenType = TOKEN_STRING;
  }
  return position;
}

// Reads a format string's arguments: a token of the wrong type is consumed, reported,
// and stands for 0 (or no text).
class CustomPopupMenu::Parser {
 public:
  Parser(const cString& source) : m_source(source) {}

  Token& Next() {
    m_position = myToken.Read(m_source, m_position);
    return myToken;
  }
  int NumberOrWord(const char* typeMessage, const char16_t* word, int16_t marker,
                   const char* wordMessage) {
    Next();
    ASSERT(myToken.m_tokenType == CustomPopupToken::TOKEN_NUMBER ||
               myToken.m_tokenType == CustomPopupToken::TOKEN_STRING,
           typeMessage);
    if (myToken.m_tokenType == Token::TOKEN_NUMBER) return myToken.m_number;
    if (myToken.m_tokenType == Token::TOKEN_STRING && myToken.m_text == word) {
      return marker;
    }
    if (myToken.m_tokenType == Token::TOKEN_STRING) ASSERT(0, wordMessage);
    return 0;
  }
  int Number(const char* message) {
    Next();
    ASSERT(myToken.m_tokenType == CustomPopupToken::TOKEN_NUMBER, message);
    return myToken.m_tokenType == Token::TOKEN_NUMBER ? myToken.m_number : 0;
  }
  cString String(const char* message) {
    Next();
    ASSERT(myToken.m_tokenType == CustomPopupToken::TOKEN_STRING, message);
    return myToken.m_text;
  }
  std::shared_ptr<AssetFont> Font(const char* typeMessage, const char* missingMessage) {
    const cString name = String(typeMessage);
    std::shared_ptr<AssetFont> font =
        name.IsEmpty() ? nullptr : AssetSystem::GetInstance()->GetAssetRef<AssetFont>(name);
    const cFont* pFont = xFontOf(font.get());
    ASSERT(pFont, missingMessage);
    return pFont ? font : nullptr;
  }
  int Justify(const char* message) {
    const cString word = String(message);
    if (word == u"center") return 0x4;
    if (word == u"right") return 0x2;
    if (word == u"left") return 0x1;
    return 0;
  }
  int VJustify(const char* message) {
    const cString word = String(message);
    if (word == u"vcenter") return 0x10;
    if (word == u"top") return 0x8;
    if (word == u"bottom") return 0x20;
    return 0;
  }
  int Colour(const char* message) {
    Next();
    ASSERT(myToken.m_tokenType == CustomPopupToken::TOKEN_NUMBER && myToken.m_number >= 0 &&
               myToken.m_number <= 255,
           message);
    return myToken.m_tokenType == Token::TOKEN_NUMBER ? (myToken.m_number & 0xFF) : 0;
  }

  Token myToken;

 private:
  const cString& m_source;
  int m_position = 0;
};

CustomPopupMenu::CustomPopupMenu() {
  ClearEntries();
  Reset();
  const int width = xGetPlatformFacts()->GetWidth();
  m_smallDisplay = width <= 256;
  m_narrowDisplay = width <= 512;
}

void CustomPopupMenu::ClearEntries() {
  m_entryWidgets.clear();
  m_entryKinds.clear();
  DeleteAnimations();
  DeleteWidgets();
  SetMenuName(cString(u"CustomPopupMenu"));
  SetXMLFile(cString());
  MarkInitialized();
}

void CustomPopupMenu::Reset() {
  m_backdrop = FindImage(cString(u"img_black"));
  SetModal(false);
  m_borderColour = 0xFFFFDCC8u;
  m_popupId = -1;
  m_ownerMenu = cString();
}

bool CustomPopupMenu::IsOpenWithId(int id) const {
  return IsOpen() && m_popupId != -1 && id != -1 && m_popupId == id;
}

Menu* CustomPopupMenu::FindOwner() const {
  if (m_ownerMenu.IsEmpty() || !cDesktop::HasInstance()) return nullptr;
  return cDesktop::GetInstance()->FindMenu(m_ownerMenu.GetString());
}

void CustomPopupMenu::SetPlacement(int x, int y, int direction, int width) {
  // Scripts may pass any integer: beyond 16 bits an anchor is off every screen and a
  // width wider than any popup, so both are held there and the layout's sums stay small.
  m_anchorX = checked::ClampToInt16(x);
  m_anchorY = checked::ClampToInt16(y);
  m_direction = direction;
  m_contentWidth = std::clamp(width, -CustomPopupToken::kMaxNumber, CustomPopupToken::kMaxNumber);
  if (!m_ownerMenu.IsEmpty() && !m_narrowDisplay && FindOwner()) {
    m_anchorX -= (xGetPlatformFacts()->GetVirtualWidth() - 1024) / 2;
  }
}

void CustomPopupMenu::AddEntry(cWindow* widget, int kind) {
  m_entryWidgets.emplace_back(widget);
  m_entryKinds.push_back(kind);
  if (!widget) return;
  widget->SetGamepadEnabled(false);
  AddChild(widget);
}

void CustomPopupMenu::ParseFormat(const cString& format) {
  m_format = format;
  ASSERT(format.GetLength() > 2 && EndsWithDoubleSlash(format),
         "No double slash on the end of format string");
  Parser parser(m_format);
  int titles = 0, icons = 0, texts = 0, helps = 0;
  char name[32];
  auto text = [&](const char* family, int& counter, int16_t x, int16_t y, int16_t width,
                  int16_t height, const std::shared_ptr<AssetFont>& font, int flags) {
    std::snprintf(name, sizeof name, family, ++counter);
    auto* widget = new cStaticString();
    widget->SetName(cString(name));
    widget->SetFont(font);
    widget->SetPosition(x, y);
    widget->SetSize(width, height);
    widget->SetTextFlags(flags);
    widget->SetText(cString());
    return widget;
  };
  auto icon = [&](int16_t x, int16_t y, int16_t width, int16_t height) {
    std::snprintf(name, sizeof name, "str_icon%d", ++icons);
    auto* widget = new cStaticIcon();
    widget->SetName(cString(name));
    widget->SetPosition(x, y);
    widget->SetSize(width, height);
    return widget;
  };
  for (Token* token = &parser.Next(); token->m_tokenType != Token::TOKEN_END;
       token = &parser.Next()) {
    const int kind = token->m_tokenType;
    switch (kind) {
      case Token::TOKEN_TITLE: {
        const int y = parser.NumberOrWord(
            "Illegal token in format string TITLE - expected number or string (y or auto)", u"auto",
            kAuto, "Illegal token in format string TITLE - if y is a string it must be auto");
        std::shared_ptr<AssetFont> font =
            parser.Font("Illegal token in format string TITLE - expected string",
                        "Illegal font in format string TITLE - not found");
        cStaticString* widget =
            text("str_title%d", titles, 0, int16_t(y), int16_t(m_contentWidth), 0, font, 0x814);
        widget->SetSize(int16_t(m_contentWidth), int16_t(LineHeight(widget)));
        AddEntry(widget, kind);
        break;
      }
      case Token::TOKEN_ICON: {
        const int x = parser.NumberOrWord(
            "Illegal token in format string ICON - expected number or string (x or center)",
            u"center", kCenter,
            "Illegal token in format string ICON - if x is a string it must be center");
        const int y = parser.NumberOrWord(
            "Illegal token in format string ICON - expected number or string (y or auto)", u"auto",
            kAuto, "Illegal token in format string ICON - if y is a string it must be auto");
        const int w = parser.Number("Illegal token in format string ICON - expected number (w)");
        const int h = parser.Number("Illegal token in format string ICON - expected number (h)");
        AddEntry(icon(int16_t(x), int16_t(y), int16_t(w), int16_t(h)), kind);
        break;
      }
      case Token::TOKEN_TEXT: {
        const int x = parser.Number("Illegal token in format string TEXT - expected number (x)");
        const int y = parser.NumberOrWord(
            "Illegal token in format string TEXT - expected number or string (y or auto)", u"auto",
            kAuto, "Illegal token in format string TEXT - if y is a string it must be auto");
        std::shared_ptr<AssetFont> font =
            parser.Font("Illegal token in format string TEXT - expected string",
                        "Illegal font in format string TEXT - not found");
        cStaticString* widget =
            text("str_text%d", texts, int16_t(x), int16_t(y), 0, 0, font, 0x811);
        widget->SetSize(int16_t(m_contentWidth - x), int16_t(LineHeight(widget)));
        AddEntry(widget, kind);
        break;
      }
      case Token::TOKEN_TEXTBLOCK: {
        const int x = parser.NumberOrWord(
            "Illegal token in format string TEXTBLOCK - expected number or string (x or center)",
            u"center", kCenter,
            "Illegal token in format string TEXTBLOCK - if x is a string it must be center");
        const int y = parser.NumberOrWord(
            "Illegal token in format string TEXTBLOCK - expected number or string (y or auto)",
            u"auto", kAuto,
            "Illegal token in format string TEXTBLOCK - if y is a string it must be auto");
        const int w =
            parser.Number("Illegal token in format string TEXTBLOCK - expected number (w)");
        const int h =
            parser.Number("Illegal token in format string TEXTBLOCK - expected number (h)");
        std::shared_ptr<AssetFont> font =
            parser.Font("Illegal token in format string TEXTBLOCK - expected string (font)",
                        "Illegal font in format string TEXTBLOCK - not found");
        const int flags =
            parser.Justify(
                "Illegal token in format string TEXTBLOCK - expected string (justify: "
                "center,left,right)") |
            parser.VJustify(
                "Illegal token in format string TEXTBLOCK - expected string "
                "(vjustify: vcenter,top,bottom)");
        AddEntry(
            text("str_text%d", texts, int16_t(x), int16_t(y), int16_t(w), int16_t(h), font, flags),
            kind);
        break;
      }
      case Token::TOKEN_HELP:
      case Token::TOKEN_HELPEX: {
        const int x =
            parser.Number("Illegal token in format string HELP(EX) - expected number (x)");
        const int y = parser.NumberOrWord(
            "Illegal token in format string HELP(EX) - expected number os string (y or auto)",
            u"auto", kAuto,
            "Illegal value in format string HELP(EX) - if y is a string, it must be: auto");
        std::shared_ptr<AssetFont> font =
            parser.Font("Illegal token in format string HELP(EX) - expected string",
                        "Illegal font in format string HELP - not found");
        int flags = 0x9;
        if (kind == Token::TOKEN_HELPEX) {
          flags = parser.Justify(
                      "Illegal token in format string HELPEX - expected string "
                      "(justify: center,left,right)") |
                  parser.VJustify(
                      "Illegal token in format string HELPEX - expected string "
                      "(vjustify: vcenter,top,bottom)");
        }
        cStaticString* widget =
            text("str_help%d", helps, int16_t(x), int16_t(y), 0, 0, font, flags);
        widget->SetSize(int16_t(m_contentWidth - x), int16_t(LineHeight(widget)));
        AddEntry(widget, Token::TOKEN_HELP);
        break;
      }
      case Token::TOKEN_SHADING: {
        const cString tag = parser.String(
            "Illegal token in format string SHADING - expected string (img_asset or off)");
        if (tag == u"off") {
          AddEntry(nullptr, kind);
          break;
        }
        const std::shared_ptr<AssetBitmapImage> img = tag.IsEmpty() ? nullptr : FindImage(tag);
        ASSERT(img != NULL, "Shading bitmap image tag not found");
        cStaticIcon* widget = icon(0, 0, 0, 0);
        widget->SetGraphic(img);
        AddEntry(widget, kind);
        break;
      }
      case Token::TOKEN_BACKGROUND: {
        Token& tagToken = parser.Next();
        if (tagToken.m_tokenType == Token::TOKEN_END) {
          ASSERT(0, "Illegal token in format string - expected image tag");
          break;
        }
        m_backdrop = FindImage(tagToken.m_text);
        ASSERT(m_backdrop.IsSet(), "Backdrop bitmap image tag not found");
        break;
      }
      case Token::TOKEN_BORDER: {
        const uint32_t red = parser.Colour("Border Red value must be between 0..255");
        const uint32_t green = parser.Colour("Border Green value must be between 0..255");
        const uint32_t blue = parser.Colour("Border Blue value must be between 0..255");
        const uint32_t alpha = parser.Colour("Border Alpha value must be between 0..255");
        m_borderColour = alpha << 24 | red << 16 | green << 8 | blue;
        break;
      }
      default:
        ASSERT(false, "Illegal token in format string - expected keyword");
        break;
    }
  }
  // Bands draw behind the other widgets: children draw from the back of the list.
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* band = m_entryWidgets[i].Get();
    if (m_entryKinds[i] != Token::TOKEN_SHADING || !band) continue;
    RemoveChild(band);
    AddChild(band);
  }
  ResolveGamepadNeighbours(this);
}

void CustomPopupMenu::SetData(const cString& data, bool raw) {
  ASSERT(EndsWithDoubleSlash(data), "No double slash on the end of data string");
  Token token;
  int position = 0;
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    const int kind = m_entryKinds[i];
    if (kind == Token::TOKEN_SHADING) continue;
    position = token.Read(data, position);
    cWindow* entry = m_entryWidgets[i].Get();
    if (!entry) continue;
    if (kind == Token::TOKEN_ICON) {
      if (token.m_tokenType == Token::TOKEN_END) {
        ASSERT(false, "Invalid entry in image data list");
        continue;
      }
      const std::shared_ptr<AssetBitmapImage> pImage = FindImage(token.m_text);
      ASSERTF(pImage, "CustomPopupMenu::SetData : %s : Image not found in icon data",
              token.m_text.ToUTF8().c_str());
      static_cast<cStaticIcon*>(entry)->SetGraphic(pImage);
      continue;
    }
    if (token.m_tokenType == Token::TOKEN_END) {
      ASSERT(false, "Invalid entry in text data list");
      continue;
    }
    auto* widget = static_cast<cStaticString*>(entry);
    widget->SetText(raw ? token.m_text : TextLibrary::GetInstance()->GetText(token.m_text));
    widget->Layout();
  }
}

void CustomPopupMenu::BuildShowAnimation() {
  if (m_smallDisplay) return;
  auto* group = new cWidgetGroup(0, 0, GetWidth(), GetHeight());
  group->SetName(cString(u"grp_cpm"));
  group->SetGamepadEnabled(false);
  for (cWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    group->AddGroupMember(child->GetNameHash());
  }
  AddChild(group);
  ResolveGamepadNeighbours(this);
  DeleteAnimations();
  auto* animation = new GUIAnimation();
  animation->SetName(cString(u"open"));
  GUIAnimationTrack wait;
  wait.id = cString(u"grp_cpm");
  wait.active = true;
  wait.start = 0;
  wait.end = s_delay;
  wait.animateAlpha = true;
  wait.startAlpha = 0.0f;
  wait.endAlpha = 0.0f;
  GUIAnimationTrack fade = wait;
  fade.start = s_delay;
  fade.end = checked::SaturatingAdd(s_delay, kFadeTime);
  fade.endAlpha = 1.0f;
  animation->AddTrack(wait);
  animation->AddTrack(fade);
  animation->Reset(checked::SaturatingAdd(s_delay, kFadeTime));
  AddAnimation(animation);
}

void CustomPopupMenu::Layout() {
  int right = m_contentWidth + 8;
  int bottom = 0;
  auto grow = [&](cWindow* widget) {
    if (widget->GetY() + widget->GetHeight() >= bottom)
      bottom = widget->GetY() + widget->GetHeight();
  };
  auto place = [&](cWindow* widget) {
    if (widget->GetY() == kAuto) widget->SetPosition(widget->GetX(), int16_t(bottom + 2));
  };
  auto measure = [](cStaticString* widget, const char* message) {
    const std::shared_ptr<AssetFont> fontAsset = widget->GetFontAsset();
    const cFont* pFont = xFontOf(fontAsset.get());
    ASSERT(pFont, message);
    return pFont ? pFont->GetStringWidth(widget->GetText(), 1.0f, 1.0f) : 0;
  };
  auto pass = [&](int kind, auto&& action) {
    for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
      if (cWindow* widget = m_entryWidgets[i].Get(); widget && m_entryKinds[i] == kind)
        action(widget);
    }
  };
  pass(Token::TOKEN_TITLE, [&](cWindow* widget) {
    const int width = measure(static_cast<cStaticString*>(widget), "Title Font not found");
    place(widget);
    if (width >= right) right = width;
    grow(widget);
  });
  auto sized = [&](cWindow* widget) {
    place(widget);
    const int x = widget->GetX() == kCenter ? 0 : widget->GetX();
    if (x + widget->GetWidth() >= right) right = x + widget->GetWidth();
    grow(widget);
  };
  pass(Token::TOKEN_ICON, sized);
  pass(Token::TOKEN_TEXT, [&](cWindow* widget) {
    const int width = measure(static_cast<cStaticString*>(widget), "Text Font not found");
    place(widget);
    if (widget->GetX() + width >= right) right = widget->GetX() + width;
    grow(widget);
  });
  pass(Token::TOKEN_TEXTBLOCK, sized);
  if (m_smallDisplay && right > 250) right = 240;
  pass(Token::TOKEN_HELP, [&](cWindow* widget) {
    auto* help = static_cast<cStaticString*>(widget);
    place(widget);
    const int width = right - widget->GetX() - 4;
    _xRECT rect{-1, -1, -1, -1};
    const std::shared_ptr<AssetFont> fontAsset = help->GetFontAsset();
    const cFont* pFont = xFontOf(fontAsset.get());
    ASSERT(pFont, "Help Font not found");
    int height = 0;
    if (pFont) {
      pFont->MeasureWrappedText(help->GetText(), width, rect, 1.0f, 1.0f);
      // The help shows as many lines as its height holds at the line spacing: it is made
      // tall enough for each wrapped line at that spacing.
      std::vector<cString> lines;
      pFont->WrapText(lines, help->GetText(), width, kHelpMaxLines, false, 1.0f, 1.0f);
      height = std::max<int>(rect.h, int(lines.size()) * pFont->GetLineSpacing());
    }
    widget->SetSize(int16_t(width), int16_t(height + 4));
    grow(widget);
  });
  // Shading bands reach from below the widget before them to the last widget they cover.
  cWindow* band = nullptr;
  int lastBottom = 4;
  auto closeBand = [&]() {
    if (band) band->SetSize(int16_t(right - 3), int16_t(lastBottom - band->GetY()));
  };
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* widget = m_entryWidgets[i].Get();
    if (m_entryKinds[i] == Token::TOKEN_SHADING) {
      closeBand();
      if (widget) widget->SetPosition(2, int16_t(lastBottom + 1));
      band = widget;
    } else if (widget) {
      lastBottom = widget->GetY() + widget->GetHeight();
    }
  }
  closeBand();
  right += 10;
  bottom += 4;
  // Capped numbers can still add up beyond a 16-bit size.
  right = std::min(right, int(CustomPopupToken::kMaxNumber));
  bottom = std::min(bottom, int(CustomPopupToken::kMaxNumber));
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* widget = m_entryWidgets[i].Get();
    const int kind = m_entryKinds[i];
    if (widget && (kind == Token::TOKEN_ICON || kind == Token::TOKEN_TEXTBLOCK) &&
        widget->GetX() == kCenter) {
      widget->SetPosition(int16_t(Half(right) - Half(widget->GetWidth())), widget->GetY());
    }
  }
  int x = 0, y = 0;
  if (m_smallDisplay) {
    x = std::max(0, (256 - right) / 2);
    y = std::max(0, (192 - bottom) / 2);
  } else {
    const int ax = m_anchorX, ay = m_anchorY;
    switch (m_direction) {
      case -1:
        x = ax - Half(right);
        y = ay - Half(bottom);
        break;
      case 0:
        x = ax - Half(right);
        y = ay - bottom - 4;
        break;
      case 1:
        x = ax + 4;
        y = ay - bottom - 4;
        break;
      case 2:
        x = ax + 4;
        y = ay - Half(bottom);
        break;
      case 3:
        x = ax + 4;
        y = ay + 4;
        break;
      case 4:
        x = ax - Half(right);
        y = ay + 4;
        break;
      case 5:
        x = ax - right - 4;
        y = ay + 4;
        break;
      case 6:
        x = ax - right - 4;
        y = ay - Half(bottom);
        break;
      case 7:
        x = ax - right - 4;
        y = ay - bottom - 4;
        break;
      default:
        ASSERT(0, "Illegal hint direction. Should be -1..7");
        break;
    }
    const int screenWidth = xGetPlatformFacts()->GetVirtualWidth();
    const int screenHeight = xGetPlatformFacts()->GetVirtualHeight();
    int mx = (screenWidth - 4) / 20 + 1, my = (screenHeight - 4) / 20 + 1;
    int shift = (screenWidth - 1024) / 2;
    if (m_narrowDisplay) mx = my = 1, shift = 0;
    x = std::max(x, mx - shift);
    y = std::max(y, my);
    if (x + right >= screenWidth - 4 - mx - shift) x = screenWidth - 4 - mx - shift - right;
    if (y + bottom >= screenHeight - 4 - my) y = screenHeight - 4 - my - bottom;
  }
  SetPosition(int16_t(x), int16_t(y));
  SetSize(int16_t(right), int16_t(bottom));
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* widget = m_entryWidgets[i].Get();
    if (!widget) continue;
    const int kind = m_entryKinds[i];
    if (kind == Token::TOKEN_TITLE) {
      widget->SetSize(int16_t(right), widget->GetHeight());
    } else {
      widget->SetPosition(int16_t(widget->GetX() + 4), widget->GetY());
    }
    if (kind == Token::TOKEN_TITLE || kind == Token::TOKEN_TEXT || kind == Token::TOKEN_TEXTBLOCK ||
        kind == Token::TOKEN_HELP) {
      static_cast<cStaticString*>(widget)->Layout();
    }
  }
}

int16_t CustomPopupMenu::ResetTimers() {
  m_showTime = checked::SaturatingAdd(xGetGameClock().GetTime(), s_delay);
  m_fadeEndTime = checked::SaturatingAdd(m_showTime, kFadeTime);
  return Open(-1, -1);
}

void CustomPopupMenu::OpenWith(const cString& format, const cString& data, int x, int y,
                               int direction, int width, bool raw, int id, const cString& owner) {
  if (IsOpen()) Close();
  ClearEntries();
  Reset();
  SetPopupId(id);
  SetOwnerMenu(owner);
  SetPlacement(x, y, direction, width);
  ParseFormat(format);
  SetData(data, raw);
  BuildShowAnimation();
  Layout();
  ResetTimers();
}

float CustomPopupMenu::GetFade(int now) const {
  if (!IsActiveAnimation()) return 1.0f;
  if (now < m_showTime) return 0.0f;
  if (now < m_fadeEndTime) {
    return float(double(now) - m_showTime) / float(double(m_fadeEndTime) - m_showTime);
  }
  return 1.0f;
}

int32_t CustomPopupMenu::xMessage_Draw() {
  if (!IsVisible()) return 0;
  const float fade = GetFade(xGetGameClock().GetTime());
  const int x = GetAbsoluteX(), y = GetAbsoluteY();
  xDrawWidgetGraphic(m_backdrop.Get(), x, y, GetWidth(), GetHeight(), 0xFFFFFFFFu, fade);
  xGetSpriteBatcher()->Flush();
  uint32_t colour = m_borderColour;
  if (fade < 1.0f) {
    const uint32_t alpha = checked::FloatToInteger<uint32_t>(float(colour >> 24) * fade);
    colour = (alpha << 24) | (colour & 0x00FFFFFFu);
  }
  if (fade > 0.0f && xGetGraphics()) {
    const int left = x + 2, top = y + 2, right = x + GetWidth() - 3, bottom = y + GetHeight() - 3;
    OrinGraphics* graphics = xGetGraphics();
    graphics->DrawLine(left, top, right, top, colour, 1.0f);
    graphics->DrawLine(left, top, left, bottom, colour, 1.0f);
    graphics->DrawLine(right, top, right, bottom, colour, 1.0f);
    graphics->DrawLine(left, bottom, right, bottom, colour, 1.0f);
  }
  for (cWindow* child = GetLastChild(); child; child = child->GetPrevSibling()) {
    if (child->xMessage_Draw() != 0) return 0;
  }
  xGetFontSystem()->DrawBatchText();
  return 0;
}

int32_t CustomPopupMenu::OnOpen() {
  if (Menu* owner = FindOwner()) owner->AddChildMenu(this);
  return Menu::OnOpen();
}

int32_t CustomPopupMenu::OnClose() {
  Menu* owner = FindOwner();
  if (owner && !owner->IsClosing()) owner->RemoveChildMenu(this);
  return Menu::OnClose();
}

int32_t CustomPopupMenu::OnLoseFocus() {
  if (!m_ownerMenu.IsEmpty() && !IsClosing()) {
    Menu* owner = FindOwner();
    if (owner && !owner->IsClosing()) Close();
  }
  return 1;
}
