/*
 * Builds and shows a popup described by two slash-separated strings: a format that lists widgets
 * and their places, and data that supplies their texts and image tags. FormatReader pulls tokens
 * through Parser and fills two parallel lists, widgets and kinds, which the later steps walk by
 * one shared index. OpenWith holds the required order: the entries must exist before the data is
 * dealt out, and the texts must be set before the layout measures them. The timers started at the
 * end drive the fade of the backdrop and border, alongside an alpha animation for the widgets.
 */
#include "menus/CustomPopupMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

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

// The wait before the fade, on the game clock and shared by all popups. BuildShowAnimation and
// ResetTimers both read it, so a change between the two would put the widgets out of step with the
// backdrop.
int CustomPopupMenu::s_delay = 500;

namespace {

using Token = CustomPopupToken;

// The most lines a help text wraps to, as many as the font's measuring counts.
constexpr int kHelpMaxLines = 32;

// A token must equal a whole word, so TEXT and TEXTBLOCK do not clash whatever their order here.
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

// Measured on a capital and a letter with a tail, so the height does not depend on the widget's
// text. A widget without a font gets 0 and no second report.
int LineHeight(cStaticString* widget) {
  const std::shared_ptr<AssetFont> fontAsset = widget->GetFontAsset();
  const cFont* font = xFontOf(fontAsset.get());
  return font ? font->GetLineHeight(cString(u"Ay")) : 0;
}

int Half(int value) { return value / 2; }

// The width of the widget's text in its font (0 without the font, which is reported).
int TextWidth(cStaticString* widget, const char* missingFont) {
  // The shared pointer holds the asset while its font is in use.
  const std::shared_ptr<AssetFont> fontAsset = widget->GetFontAsset();
  const cFont* pFont = xFontOf(fontAsset.get());
  ASSERT(pFont, missingFont);
  return pFont ? pFont->GetStringWidth(widget->GetText(), 1.0f, 1.0f) : 0;
}

// The height a help text wrapped to the width takes: it shows as many lines as its height
// holds at the line spacing, so it is made tall enough for each wrapped line at that
// spacing (0 without the font, which is reported).
int WrappedHeight(cStaticString* help, int width) {
  const std::shared_ptr<AssetFont> fontAsset = help->GetFontAsset();
  const cFont* pFont = xFontOf(fontAsset.get());
  ASSERT(pFont, "Help Font not found");
  if (!pFont) return 0;
  _xRECT rect{-1, -1, -1, -1};
  pFont->MeasureWrappedText(help->GetText(), width, rect, 1.0f, 1.0f);
  std::vector<cString> lines;
  pFont->WrapText(lines, help->GetText(), width, kHelpMaxLines, false, 1.0f, 1.0f);
  // For example, three lines at a spacing of 12 need 36, which wins over a measured height of 30.
  return std::max<int>(rect.h, int(lines.size()) * pFont->GetLineSpacing());
}

}  // namespace

// Reads one token from the position and returns where it stopped, on the slash after it. In
// "TITLE/auto/" position 0 gives TITLE and returns 5, position 5 gives "auto" and returns 10, and
// position 10 gives the end and -1. Passing -1 back gives the end again, so callers may go on
// reading. Runs of slashes count as one, so an empty field cannot be written.
int CustomPopupToken::Read(const cString& source, int position) {
  // Cleared first, so an end token carries no text or number left from the previous read.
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
  // The text has at least one character here, so an empty token cannot pass as a number. A sign is
  // not a digit: "-5" becomes a string.
  bool digits = true;
  long value = 0;
  for (int i = 0; i < m_text.GetLength() && digits; ++i) {
    const char16_t c = m_text[i];
    digits = c >= u'0' && c <= u'9';
    // Capped at each digit rather than after the loop, so a long run of digits cannot overflow the
    // sum.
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

  // Returns the one token that the next read overwrites, so a caller must use it before asking for
  // another.
  Token& Next() {
    m_position = myToken.Read(m_source, m_position);
    return myToken;
  }
  // Lets a word stand in for a coordinate: the word comes back as its marker, such as kAuto for
  // "auto", which the layout later replaces with a real position. Any other word is reported and
  // gives 0.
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
  // The text is returned whatever the token's type, so a name made of digits is reported but still
  // handed on; at the end of the source it is empty.
  cString String(const char* message) {
    Next();
    ASSERT(myToken.m_tokenType == CustomPopupToken::TOKEN_STRING, message);
    return myToken.m_text;
  }
  // An asset that holds no font counts as missing too. The entry is still made with a null font,
  // and its line height and text width then come out as 0.
  std::shared_ptr<AssetFont> Font(const char* typeMessage, const char* missingMessage) {
    const cString name = String(typeMessage);
    std::shared_ptr<AssetFont> font =
        name.IsEmpty() ? nullptr : AssetSystem::GetInstance()->GetAssetRef<AssetFont>(name);
    const cFont* pFont = xFontOf(font.get());
    ASSERT(pFont, missingMessage);
    return pFont ? font : nullptr;
  }
  // One bit per choice, apart from the bits VJustify returns, so the two can be joined: center
  // with top is 0x4 | 0x8 = 0xC. An unknown word gives no bit.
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
    // Out-of-range numbers are reported and then cut to their low byte: 300 becomes 44.
    return myToken.m_tokenType == Token::TOKEN_NUMBER ? (myToken.m_number & 0xFF) : 0;
  }

  Token myToken;

 private:
  // A reference, so the source string must outlive the parser and stay unchanged while it reads;
  // FormatReader passes the popup's own m_format.
  const cString& m_source;
  int m_position = 0;
};

CustomPopupMenu::CustomPopupMenu() {
  ClearEntries();
  Reset();
  const int width = xGetPlatformFacts()->GetWidth();
  // A small display is also a narrow one. The facts are read once here, so they must exist before
  // a popup is made.
  m_smallDisplay = width <= 256;
  m_narrowDisplay = width <= 512;
}

// The two lists are emptied together because an index into one is an index into the other.
void CustomPopupMenu::ClearEntries() {
  m_entryWidgets.clear();
  m_entryKinds.clear();
  DeleteAnimations();
  DeleteWidgets();
  SetMenuName(cString(u"CustomPopupMenu"));
  SetXMLFile(cString());
  MarkInitialized();
}

// Sets the defaults that BACKGROUND and BORDER may override, so it runs before the format is
// parsed; otherwise the last popup's looks would carry over.
void CustomPopupMenu::Reset() {
  m_backdrop = FindImage(cString(u"img_black"));
  SetModal(false);
  // Alpha, red, green, blue from the top byte down, as ReadBorder packs them: opaque, 255, 220,
  // 200.
  m_borderColour = 0xFFFFDCC8u;
  m_popupId = -1;
  m_ownerMenu = cString();
}

// -1 means no id on either side, so a popup opened without one does not match a query for -1.
bool CustomPopupMenu::IsOpenWithId(int id) const {
  return IsOpen() && m_popupId != -1 && id != -1 && m_popupId == id;
}

// Looked up by name at each use instead of keeping a pointer that could outlast the owner.
Menu* CustomPopupMenu::FindOwner() const {
  if (m_ownerMenu.IsEmpty() || !cDesktop::HasInstance()) return nullptr;
  return cDesktop::GetInstance()->FindMenu(m_ownerMenu.GetString());
}

// Runs after SetOwnerMenu, since the owner decides whether the anchor is shifted.
void CustomPopupMenu::SetPlacement(int x, int y, int direction, int width) {
  // Scripts may pass any integer: beyond 16 bits an anchor is off every screen and a
  // width wider than any popup, so both are held there and the layout's sums stay small.
  m_anchorX = checked::ClampToInt16(x);
  m_anchorY = checked::ClampToInt16(y);
  m_direction = direction;
  m_contentWidth = std::clamp(width, -CustomPopupToken::kMaxNumber, CustomPopupToken::kMaxNumber);
  if (!m_ownerMenu.IsEmpty() && !m_narrowDisplay && FindOwner()) {
    // Moves the anchor into the coordinates of a centred 1024-wide layout: on a screen 1280 wide,
    // 128 is taken off, so 600 becomes 472. KeepInsideMargins uses the same shift.
    m_anchorX -= (xGetPlatformFacts()->GetVirtualWidth() - 1024) / 2;
  }
}

// A null widget is listed as well, as the end of a shading band, so the lists stay the same
// length; it just gets no place among the children.
void CustomPopupMenu::AddEntry(cWindow* widget, int kind) {
  m_entryWidgets.emplace_back(widget);
  m_entryKinds.push_back(kind);
  if (!widget) return;
  widget->SetGamepadEnabled(false);
  AddChild(widget);
}

// Makes the widgets a format string lists, a keyword at a time, and gives each to the
// popup as an entry; the backdrop and the border colour go to the popup itself. The
// widgets are named by family and count ("str_title1", "str_icon2").
class CustomPopupMenu::FormatReader {
 public:
  // The parser refers to m_format, so that must hold the new format before the reader is made.
  explicit FormatReader(CustomPopupMenu& popup) : m_popup(popup), m_parser(popup.m_format) {}

  void ReadAll() {
    // The reader of an entry consumes its arguments, so the next token should be a keyword. With
    // an argument left out, the following keyword is taken in its place and the entries after it
    // may be misread.
    for (Token* token = &m_parser.Next(); token->m_tokenType != Token::TOKEN_END;
         token = &m_parser.Next()) {
      ReadEntry(token->m_tokenType);
    }
  }

 private:
  void ReadEntry(int kind) {
    switch (kind) {
      case Token::TOKEN_TITLE:
        ReadTitle();
        break;
      case Token::TOKEN_ICON:
        ReadIcon();
        break;
      case Token::TOKEN_TEXT:
        ReadText();
        break;
      case Token::TOKEN_TEXTBLOCK:
        ReadTextBlock();
        break;
      case Token::TOKEN_HELP:
      case Token::TOKEN_HELPEX:
        ReadHelp(kind);
        break;
      case Token::TOKEN_SHADING:
        ReadShading();
        break;
      case Token::TOKEN_BACKGROUND:
        ReadBackground();
        break;
      case Token::TOKEN_BORDER:
        ReadBorder();
        break;
      default:
        // Stray tokens are reported and dropped one by one until a keyword turns up.
        ASSERT(false, "Illegal token in format string - expected keyword");
        break;
    }
  }

  // The box ICON and TEXTBLOCK begin with: x (a number or "center"), y (a number or
  // "auto"), w and h, each reported under the keyword's name.
  struct Box {
    int x, y, w, h;
  };
  Box ReadBox(const std::string& keyword) {
    const std::string at = "Illegal token in format string " + keyword + " - ";
    Box box;
    // Separate statements keep the reads in the order of the format: x, y, w, h.
    box.x =
        m_parser.NumberOrWord((at + "expected number or string (x or center)").c_str(), u"center",
                              kCenter, (at + "if x is a string it must be center").c_str());
    box.y = m_parser.NumberOrWord((at + "expected number or string (y or auto)").c_str(), u"auto",
                                  kAuto, (at + "if y is a string it must be auto").c_str());
    box.w = m_parser.Number((at + "expected number (w)").c_str());
    box.h = m_parser.Number((at + "expected number (h)").c_str());
    return box;
  }

  // TITLE/y/font: a line across the content's width.
  void ReadTitle() {
    const int y = m_parser.NumberOrWord(
        "Illegal token in format string TITLE - expected number or string (y or auto)", u"auto",
        kAuto, "Illegal token in format string TITLE - if y is a string it must be auto");
    std::shared_ptr<AssetFont> font =
        m_parser.Font("Illegal token in format string TITLE - expected string",
                      "Illegal font in format string TITLE - not found");
    // Made with no height, because LineHeight needs the widget to have its font first.
    cStaticString* widget = MakeString("str_title%d", m_titles, 0, int16_t(y),
                                       int16_t(m_popup.m_contentWidth), 0, font, 0x814);
    widget->SetSize(int16_t(m_popup.m_contentWidth), int16_t(LineHeight(widget)));
    m_popup.AddEntry(widget, Token::TOKEN_TITLE);
  }

  // ICON/x/y/w/h: an image of the data's tag.
  void ReadIcon() {
    const Box box = ReadBox("ICON");
    m_popup.AddEntry(MakeIcon(int16_t(box.x), int16_t(box.y), int16_t(box.w), int16_t(box.h)),
                     Token::TOKEN_ICON);
  }

  // TEXT/x/y/font: a line from x to the content's right.
  void ReadText() {
    const int x = m_parser.Number("Illegal token in format string TEXT - expected number (x)");
    const int y = m_parser.NumberOrWord(
        "Illegal token in format string TEXT - expected number or string (y or auto)", u"auto",
        kAuto, "Illegal token in format string TEXT - if y is a string it must be auto");
    std::shared_ptr<AssetFont> font =
        m_parser.Font("Illegal token in format string TEXT - expected string",
                      "Illegal font in format string TEXT - not found");
    cStaticString* widget =
        MakeString("str_text%d", m_texts, int16_t(x), int16_t(y), 0, 0, font, 0x811);
    // With a content width of 200 and x at 20 the line is 180 wide. MeasureEntries measures the
    // text itself, so a longer one still widens the popup.
    widget->SetSize(int16_t(m_popup.m_contentWidth - x), int16_t(LineHeight(widget)));
    m_popup.AddEntry(widget, Token::TOKEN_TEXT);
  }

  // TEXTBLOCK/x/y/w/h/font/justify/vjustify: a text in a box of its own size.
  void ReadTextBlock() {
    const Box box = ReadBox("TEXTBLOCK");
    std::shared_ptr<AssetFont> font =
        m_parser.Font("Illegal token in format string TEXTBLOCK - expected string (font)",
                      "Illegal font in format string TEXTBLOCK - not found");
    const int flags = m_parser.Justify(
                          "Illegal token in format string TEXTBLOCK - expected string (justify: "
                          "center,left,right)") |
                      m_parser.VJustify(
                          "Illegal token in format string TEXTBLOCK - expected string "
                          "(vjustify: vcenter,top,bottom)");
    m_popup.AddEntry(MakeString("str_text%d", m_texts, int16_t(box.x), int16_t(box.y),
                                int16_t(box.w), int16_t(box.h), font, flags),
                     Token::TOKEN_TEXTBLOCK);
  }

  // HELP/x/y/font and HELPEX/x/y/font/justify/vjustify: a text wrapped to the popup's
  // width, made tall enough at layout.
  void ReadHelp(int kind) {
    const int x = m_parser.Number("Illegal token in format string HELP(EX) - expected number (x)");
    const int y = m_parser.NumberOrWord(
        "Illegal token in format string HELP(EX) - expected number os string (y or auto)", u"auto",
        kAuto, "Illegal value in format string HELP(EX) - if y is a string, it must be: auto");
    std::shared_ptr<AssetFont> font =
        m_parser.Font("Illegal token in format string HELP(EX) - expected string",
                      "Illegal font in format string HELP - not found");
    // Left and top, in the bits Justify and VJustify return; plain HELP keeps this.
    int flags = 0x9;
    if (kind == Token::TOKEN_HELPEX) {
      flags = m_parser.Justify(
                  "Illegal token in format string HELPEX - expected string "
                  "(justify: center,left,right)") |
              m_parser.VJustify(
                  "Illegal token in format string HELPEX - expected string "
                  "(vjustify: vcenter,top,bottom)");
    }
    cStaticString* widget =
        MakeString("str_help%d", m_helps, int16_t(x), int16_t(y), 0, 0, font, flags);
    // A provisional size of one line; MeasureEntries sets the real one once the popup's width is
    // known.
    widget->SetSize(int16_t(m_popup.m_contentWidth - x), int16_t(LineHeight(widget)));
    // HELPEX is stored as HELP, so the data and layout steps need to know one kind.
    m_popup.AddEntry(widget, Token::TOKEN_HELP);
  }

  // SHADING/tag: a band of the image behind the entries up to the next band ("off": a
  // band's end without a new one).
  void ReadShading() {
    const cString tag = m_parser.String(
        "Illegal token in format string SHADING - expected string (img_asset or off)");
    if (tag == u"off") {
      // The null entry closes the band before it when SizeShadingBands comes to it.
      m_popup.AddEntry(nullptr, Token::TOKEN_SHADING);
      return;
    }
    const std::shared_ptr<AssetBitmapImage> img = tag.IsEmpty() ? nullptr : FindImage(tag);
    ASSERT(img != NULL, "Shading bitmap image tag not found");
    // Starts at the origin without a size; SizeShadingBands gives it both. It also uses up a
    // number of the icon names.
    cStaticIcon* widget = MakeIcon(0, 0, 0, 0);
    widget->SetGraphic(img);
    m_popup.AddEntry(widget, Token::TOKEN_SHADING);
  }

  // BACKGROUND/tag: the popup's backdrop.
  void ReadBackground() {
    // A token of any type but the end is taken as the tag. At the end the default backdrop stays.
    Token& tagToken = m_parser.Next();
    if (tagToken.m_tokenType == Token::TOKEN_END) {
      ASSERT(0, "Illegal token in format string - expected image tag");
      return;
    }
    // Goes to the popup and not to the entry list, so it takes no token from the data.
    m_popup.m_backdrop = FindImage(tagToken.m_text);
    ASSERT(m_popup.m_backdrop.IsSet(), "Backdrop bitmap image tag not found");
  }

  // BORDER/r/g/b/a: the border's colour.
  void ReadBorder() {
    const uint32_t red = m_parser.Colour("Border Red value must be between 0..255");
    const uint32_t green = m_parser.Colour("Border Green value must be between 0..255");
    const uint32_t blue = m_parser.Colour("Border Blue value must be between 0..255");
    const uint32_t alpha = m_parser.Colour("Border Alpha value must be between 0..255");
    // BORDER/255/220/200/128 gives 0x80FFDCC8.
    m_popup.m_borderColour = alpha << 24 | red << 16 | green << 8 | blue;
  }

  cStaticString* MakeString(const char* family, int& counter, int16_t x, int16_t y, int16_t width,
                            int16_t height, const std::shared_ptr<AssetFont>& font, int flags) {
    auto* widget = new cStaticString();
    widget->SetName(NextName(family, counter));
    widget->SetFont(font);
    widget->SetPosition(x, y);
    widget->SetSize(width, height);
    widget->SetTextFlags(flags);
    widget->SetText(cString());
    return widget;
  }

  cStaticIcon* MakeIcon(int16_t x, int16_t y, int16_t width, int16_t height) {
    auto* widget = new cStaticIcon();
    widget->SetName(NextName("str_icon%d", m_icons));
    widget->SetPosition(x, y);
    widget->SetSize(width, height);
    return widget;
  }

  // The family is a printf format with one %d, and counting starts at 1. Names should stay
  // distinct, because the opening animation's group picks its members by the hash of their names.
  static cString NextName(const char* family, int& counter) {
    char name[32];
    std::snprintf(name, sizeof name, family, ++counter);
    return cString(name);
  }

  CustomPopupMenu& m_popup;
  Parser m_parser;
  int m_titles = 0;
  int m_icons = 0;
  // Shared by TEXT and TEXTBLOCK, whose widgets use the same family of names.
  int m_texts = 0;
  int m_helps = 0;
};

void CustomPopupMenu::ParseFormat(const cString& format) {
  m_format = format;
  ASSERT(format.GetLength() > 2 && EndsWithDoubleSlash(format),
         "No double slash on the end of format string");
  FormatReader(*this).ReadAll();
  // Bands draw behind the other widgets: children draw from the back of the list.
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* band = m_entryWidgets[i].Get();
    if (m_entryKinds[i] != Token::TOKEN_SHADING || !band) continue;
    // Taking the band out and adding it again moves it to the end of the children, where
    // xMessage_Draw starts.
    RemoveChild(band);
    AddChild(band);
  }
  ResolveGamepadNeighbours(this);
}

// Deals out one token to each entry that is not a band, in the order of the format. For TITLE,
// SHADING, ICON the data "str_a/img_b//" gives str_a to the title and img_b to the icon.
void CustomPopupMenu::SetData(const cString& data, bool raw) {
  ASSERT(EndsWithDoubleSlash(data), "No double slash on the end of data string");
  Token token;
  int position = 0;
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    const int kind = m_entryKinds[i];
    if (kind == Token::TOKEN_SHADING) continue;
    // Read before the widget is checked, so a widget that has gone still uses up its token and the
    // later entries keep theirs.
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
    // Only the end is refused: words that look like numbers or keywords are still valid text,
    // because Read fills m_text for them too.
    if (token.m_tokenType == Token::TOKEN_END) {
      ASSERT(false, "Invalid entry in text data list");
      continue;
    }
    auto* widget = static_cast<cStaticString*>(entry);
    widget->SetText(raw ? token.m_text : TextLibrary::GetInstance()->GetText(token.m_text));
    // Laid out at the provisional size; FinishEntries does it again at the final one.
    widget->Layout();
  }
}

void CustomPopupMenu::BuildShowAnimation() {
  if (m_smallDisplay) return;
  auto* group = new cWidgetGroup(0, 0, GetWidth(), GetHeight());
  group->SetName(cString(u"grp_cpm"));
  group->SetGamepadEnabled(false);
  // The group is added after this walk, so it does not become its own member.
  for (cWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    group->AddGroupMember(child->GetNameHash());
  }
  AddChild(group);
  ResolveGamepadNeighbours(this);
  DeleteAnimations();
  auto* animation = new GUIAnimation();
  animation->SetName(cString(u"open"));
  // Two tracks run one after the other on the group: with a delay of 500 the first holds alpha at
  // 0 from 0 to 500, and the second raises it to 1 over kFadeTime.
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
  int right = 0, bottom = 0;
  // Bands need the final bottoms of the entries, and centring needs the padded width.
  // FinishEntries comes last because it adds 4 to x, which would spoil the kCenter marker that
  // CentreEntries looks for. The markers are replaced and x is moved for good, so a second run on
  // the same entries would shift them again.
  MeasureEntries(right, bottom);
  SizeShadingBands(right);
  right += 10;
  bottom += 4;
  // Capped numbers can still add up beyond a 16-bit size.
  right = std::min(right, int(CustomPopupToken::kMaxNumber));
  bottom = std::min(bottom, int(CustomPopupToken::kMaxNumber));
  CentreEntries(right);
  PlacePopup(right, bottom);
  SetSize(int16_t(right), int16_t(bottom));
  FinishEntries(right);
}

// Places the entries whose y is "auto" below those before them, kind after kind (titles,
// icons, texts, text blocks, then the helps wrapped to the width found so far), and finds
// the content's right and bottom edges.
void CustomPopupMenu::MeasureEntries(int& right, int& bottom) {
  // A content width of 200 starts at 208 and can grow from there.
  right = m_contentWidth + 8;
  bottom = 0;
  auto grow = [&](cWindow* widget) {
    if (widget->GetY() + widget->GetHeight() >= bottom)
      bottom = widget->GetY() + widget->GetHeight();
  };
  auto place = [&](cWindow* widget) {
    // The gap is 2: the first automatic title lands at y 2, and with a height of 20 the next lands
    // at 24. Placing must come before growing, or the marker would count as a position.
    if (widget->GetY() == kAuto) widget->SetPosition(widget->GetX(), int16_t(bottom + 2));
  };
  // Goes by kind and not by format order, so an automatic icon written before a title still lands
  // below it.
  auto pass = [&](int kind, auto&& action) {
    for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
      if (cWindow* widget = m_entryWidgets[i].Get(); widget && m_entryKinds[i] == kind)
        action(widget);
    }
  };
  pass(Token::TOKEN_TITLE, [&](cWindow* widget) {
    const int width = TextWidth(static_cast<cStaticString*>(widget), "Title Font not found");
    place(widget);
    if (width >= right) right = width;
    grow(widget);
  });
  auto sized = [&](cWindow* widget) {
    place(widget);
    // A centred entry has a marker for its x, so it counts as starting at 0.
    const int x = widget->GetX() == kCenter ? 0 : widget->GetX();
    if (x + widget->GetWidth() >= right) right = x + widget->GetWidth();
    grow(widget);
  };
  pass(Token::TOKEN_ICON, sized);
  pass(Token::TOKEN_TEXT, [&](cWindow* widget) {
    const int width = TextWidth(static_cast<cStaticString*>(widget), "Text Font not found");
    place(widget);
    if (widget->GetX() + width >= right) right = widget->GetX() + width;
    grow(widget);
  });
  pass(Token::TOKEN_TEXTBLOCK, sized);
  // With the 10 that Layout adds, 240 ends at 250 and an untouched 250 ends at 260; PlacePopup
  // then holds the left edge at 0 or more.
  if (m_smallDisplay && right > 250) right = 240;
  pass(Token::TOKEN_HELP, [&](cWindow* widget) {
    place(widget);
    // The helps come last because their wrapping depends on the width the other entries settled:
    // right at 208 and x at 0 wrap to 204.
    const int width = right - widget->GetX() - 4;
    const int height = WrappedHeight(static_cast<cStaticString*>(widget), width);
    widget->SetSize(int16_t(width), int16_t(height + 4));
    grow(widget);
  });
}

// Shading bands reach from below the widget before them to the last widget they cover.
void CustomPopupMenu::SizeShadingBands(int right) {
  cWindow* band = nullptr;
  // The start value puts a band that opens the format at y 5. A band after a widget ending at 22
  // starts at 23, and if its last widget ends at 40 it becomes 17 high.
  int lastBottom = 4;
  auto closeBand = [&]() {
    if (band) band->SetSize(int16_t(right - 3), int16_t(lastBottom - band->GetY()));
  };
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* widget = m_entryWidgets[i].Get();
    if (m_entryKinds[i] == Token::TOKEN_SHADING) {
      closeBand();
      if (widget) widget->SetPosition(2, int16_t(lastBottom + 1));
      // Null after "off", so the widgets that follow belong to no band.
      band = widget;
    } else if (widget) {
      lastBottom = widget->GetY() + widget->GetHeight();
    }
  }
  // The last band has no successor to close it.
  closeBand();
}

// Icons and text blocks whose x is "center" go to the middle of the popup's width.
void CustomPopupMenu::CentreEntries(int right) {
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* widget = m_entryWidgets[i].Get();
    const int kind = m_entryKinds[i];
    if (widget && (kind == Token::TOKEN_ICON || kind == Token::TOKEN_TEXTBLOCK) &&
        widget->GetX() == kCenter) {
      // In a popup 218 wide, an entry 50 wide goes to 109 - 25 = 84; FinishEntries then moves it
      // to 88.
      widget->SetPosition(int16_t(Half(right) - Half(widget->GetWidth())), widget->GetY());
    }
  }
}

// The popup's place: the middle of a small display, else beside the anchor in the
// direction asked for, inside the screen's margins.
void CustomPopupMenu::PlacePopup(int width, int height) {
  int x = 0, y = 0;
  if (m_smallDisplay) {
    // A popup larger than the 256 by 192 screen starts at 0 instead of a negative place.
    x = std::max(0, (256 - width) / 2);
    y = std::max(0, (192 - height) / 2);
  } else {
    BesideAnchor(width, height, x, y);
    KeepInsideMargins(width, height, x, y);
  }
  SetPosition(int16_t(x), int16_t(y));
}

void CustomPopupMenu::BesideAnchor(int width, int height, int& x, int& y) const {
  // Where the popup lies on each axis: before the anchor, across it (centred), after it.
  enum Side { kBefore, kAcross, kAfter };
  // Directions -1 to 7: centred on the anchor, then clockwise from above.
  static const struct {
    Side x, y;
  } kDirections[] = {{kAcross, kAcross}, {kAcross, kBefore}, {kAfter, kBefore},
                     {kAfter, kAcross},  {kAfter, kAfter},   {kAcross, kAfter},
                     {kBefore, kAfter},  {kBefore, kAcross}, {kBefore, kBefore}};
  if (m_direction < -1 || m_direction > 7) {
    ASSERT(0, "Illegal hint direction. Should be -1..7");
    // Leaves the place at the 0, 0 that PlacePopup passed in; the margins still apply to it.
    return;
  }
  auto along = [](Side side, int anchor, int extent) {
    switch (side) {
      case kBefore:
        // A gap of 4 separates popup and anchor. With the anchor at 300 and an extent of 100,
        // before gives 196, across 250 and after 304.
        return anchor - extent - 4;
      case kAcross:
        return anchor - Half(extent);
      case kAfter:
        break;
    }
    return anchor + 4;
  };
  // The direction is raised by one to index the table: -1 picks the first row, and 1 picks the
  // third, to the right and above.
  x = along(kDirections[m_direction + 1].x, m_anchorX, width);
  y = along(kDirections[m_direction + 1].y, m_anchorY, height);
}

// A twentieth of the screen stays free round the popup (one pixel on a narrow display);
// on a wide screen the 1024-wide layout is centred.
void CustomPopupMenu::KeepInsideMargins(int width, int height, int& x, int& y) const {
  const int screenWidth = xGetPlatformFacts()->GetVirtualWidth();
  const int screenHeight = xGetPlatformFacts()->GetVirtualHeight();
  int mx = (screenWidth - 4) / 20 + 1, my = (screenHeight - 4) / 20 + 1;
  // At 1280 wide the shift is 128 and the margin 64, so x may go from -64 up to a right edge of
  // 1084, in coordinates of the centred layout.
  int shift = (screenWidth - 1024) / 2;
  if (m_narrowDisplay) mx = my = 1, shift = 0;
  x = std::max(x, mx - shift);
  y = std::max(y, my);
  // The far edges are tested last, so they win for a popup too large for both margins, which then
  // sticks out at the left or top.
  if (x + width >= screenWidth - 4 - mx - shift) x = screenWidth - 4 - mx - shift - width;
  if (y + height >= screenHeight - 4 - my) y = screenHeight - 4 - my - height;
}

// Titles span the popup, the other entries move inside its border, and the texts lay
// their lines out at their final size.
void CustomPopupMenu::FinishEntries(int right) {
  for (size_t i = 0; i < m_entryWidgets.size(); ++i) {
    cWindow* widget = m_entryWidgets[i].Get();
    if (!widget) continue;
    const int kind = m_entryKinds[i];
    if (kind == Token::TOKEN_TITLE) {
      // The title keeps its x and takes the whole width, so its centred text sits in the middle of
      // the popup.
      widget->SetSize(int16_t(right), widget->GetHeight());
    } else {
      widget->SetPosition(int16_t(widget->GetX() + 4), widget->GetY());
    }
    if (kind == Token::TOKEN_TITLE || kind == Token::TOKEN_TEXT || kind == Token::TOKEN_TEXTBLOCK ||
        kind == Token::TOKEN_HELP) {
      // The kind vouches for the cast: entries of these four kinds are made by MakeString.
      static_cast<cStaticString*>(widget)->Layout();
    }
  }
}

int16_t CustomPopupMenu::ResetTimers() {
  // Both sums stop at the largest value, so a huge delay cannot wrap round and end the wait at
  // once.
  m_showTime = checked::SaturatingAdd(xGetGameClock().GetTime(), s_delay);
  m_fadeEndTime = checked::SaturatingAdd(m_showTime, kFadeTime);
  return Open(-1, -1);
}

void CustomPopupMenu::OpenWith(const cString& format, const cString& data, int x, int y,
                               int direction, int width, bool raw, int id, const cString& owner) {
  // Closing comes before Reset, because OnClose finds the owner by the name that Reset empties.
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

// Follows the same course as the alpha tracks, for what the popup draws itself: with the fade from
// 1500 to 1700, time 1600 gives 0.5. The division is reached only while now lies between the two
// times, so its divisor is above 0, and the doubles keep the differences from overflowing.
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
  // The backdrop is batched, so it is flushed before the border's lines are drawn; left in the
  // batch, it could cover them.
  xGetSpriteBatcher()->Flush();
  uint32_t colour = m_borderColour;
  if (fade < 1.0f) {
    // Scales the alpha byte and keeps the colour: 200 at a fade of 0.5 becomes 100.
    const uint32_t alpha = checked::FloatToInteger<uint32_t>(float(colour >> 24) * fade);
    colour = (alpha << 24) | (colour & 0x00FFFFFFu);
  }
  if (fade > 0.0f && xGetGraphics()) {
    // Two pixels stay free on each side: at x 100 and width 200 the lines run from 102 to 297,
    // inside the last column at 299.
    const int left = x + 2, top = y + 2, right = x + GetWidth() - 3, bottom = y + GetHeight() - 3;
    OrinGraphics* graphics = xGetGraphics();
    graphics->DrawLine(left, top, right, top, colour, 1.0f);
    graphics->DrawLine(left, top, left, bottom, colour, 1.0f);
    graphics->DrawLine(right, top, right, bottom, colour, 1.0f);
    graphics->DrawLine(left, bottom, right, bottom, colour, 1.0f);
  }
  // Walks from the last child to the first, so the bands moved to the end lie behind the rest. A
  // child that returns non-zero ends the drawing, before the batched text is drawn.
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
  // An owner that is itself closing keeps its list of children untouched.
  if (owner && !owner->IsClosing()) owner->RemoveChildMenu(this);
  return Menu::OnClose();
}

int32_t CustomPopupMenu::OnLoseFocus() {
  // A popup with an owner goes away when it loses the focus; one without stays open. The closing
  // tests keep this from starting a second close while the popup or its owner is already going.
  if (!m_ownerMenu.IsEmpty() && !IsClosing()) {
    Menu* owner = FindOwner();
    if (owner && !owner->IsClosing()) Close();
  }
  return 1;
}
