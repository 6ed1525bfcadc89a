// The custom popup: the worked example's layout, the pass order, shading bands, widget
// numbering, a table of malformed format and data strings (each reported, each giving a
// finite layout inside the screen), the clamp at 1024 x 768, the fade on the game clock,
// and the script functions with ids and owners.
#include <gtest/gtest.h>

#include <string>

#include "menus/CustomPopupMenu.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/StockMenuTestSupport.h"
#include "tests/render2d/FontTestSupport.h"
#include "ui/StaticIcon.h"
#include "ui/StaticString.h"

namespace {

// Fixture with the popup's script functions registered and two images ready for icons and shading.
// The base SetUp has to run first, because the registration uses its Lua state; TearDown goes the
// other way and drops the popup before the base is torn down.
class CustomPopupMenuScriptApiTest : public stocktest::StockMenuTest {
 protected:
  void SetUp() override {
    StockMenuTest::SetUp();
    RegisterCustomPopupMenuScriptApi(m_L);
    Image("img_black");
    Image("img_sword");
    CustomPopupMenu::SetDelay(500);
  }
  void TearDown() override {
    Drop<CustomPopupMenu>();
    // The delay is static and outlives the popup, so it is put back to 500 for whichever test runs
    // next.
    CustomPopupMenu::SetDelay(500);
    StockMenuTest::TearDown();
  }
  // Makes an image usable by name in a format or data string: an 8 x 8 PNG is written, a bitmap
  // asset "bm_" + name loads it, and an image asset covers the bitmap's whole rectangle. The image
  // refers to its bitmap by name, so both are registered before Resolve ties them together.
  void Image(const std::string& name) {
    const std::string file = "Images/" + name + ".png";
    zorntest::WriteFile(file, zorntest::Png(8, 8));
    auto* bitmap = new AssetBitmap();
    bitmap->Init(cString(("bm_" + name).c_str()), cString(file.c_str()), false);
    AssetSystem::GetInstance()->AddAsset(bitmap);
    auto* image = new AssetBitmapImage();
    image->Init(cString(name.c_str()), cString(("bm_" + name).c_str()), _xRECT{0, 0, 8, 8}, 0, 0,
                0xFFFFFFFFu, false);
    AssetSystem::GetInstance()->AddAsset(image);
    EXPECT_TRUE(image->Resolve());
  }
  static CustomPopupMenu* Popup() { return CustomPopupMenu::GetInstance(); }
  // Widgets are named by kind and a count from 1, such as str_title1 or str_icon2. A null result
  // means the last layout made no such widget, so tests assert on it before using it.
  static cWindow* Widget(const char* name) { return Popup()->FindChild(cString(name)); }
  // Opens the popup directly, without going through Lua. The defaults are the anchor, direction
  // and width of the worked example, so a test names only what it varies.
  void OpenRaw(const std::string& format, const std::string& data, int x = 500, int y = 400,
               int direction = 3, int width = 200) {
    Popup()->OpenWith(cString(format.c_str()), cString(data.c_str()), x, y, direction, width, true);
  }
  // The expected positions are written in terms of this height, so they don't depend on the pixel
  // size of font_system.
  static int LineHeight() {
    return xGetFontFromTag(cString(u"font_system"))->GetLineHeight(cString(u"Ay"));
  }
};

TEST_F(CustomPopupMenuScriptApiTest, TheWorkedExampleLaysOut) {
  // The format names the widgets with their parameters, and the data holds one entry for each in
  // the same order: Sword for TITLE, img_black for ICON, Damage 5 for TEXT and the sentence for
  // HELP. Each string ends with a double slash.
  ASSERT_EQ("", Run("open_custompopup_menu_raw("
                    "'TITLE/auto/font_heading/ICON/center/auto/32/32/TEXT/10/auto/font_system/"
                    "HELP/10/auto/font_system//',"
                    " 'Sword/img_black/Damage 5/Deals extra damage to stone blocks//',"
                    " 500, 400, 3, 200)"));
  EXPECT_EQ("true", Eval("is_custompopup_menu_open()"));
  const int L = LineHeight();
  cWindow* title = Widget("str_title1");
  cWindow* icon = Widget("str_icon1");
  cWindow* text = Widget("str_text1");
  cWindow* help = Widget("str_help1");
  ASSERT_TRUE(title && icon && text && help);
  EXPECT_EQ("Sword", title->GetText().ToUTF8());
  EXPECT_EQ("Damage 5", text->GetText().ToUTF8());
  EXPECT_NE(nullptr, static_cast<cStaticIcon*>(icon)->GetGraphic());
  // Rows with an automatic y stack from 2 with a gap of 2. The icon is at 2 + L + 2 = L + 4, the
  // text at L + 4 + 32 + 2 = L + 38, and the help at L + 38 + L + 2 = 2L + 40.
  EXPECT_EQ(2, title->GetY());
  EXPECT_EQ(L + 4, icon->GetY());
  EXPECT_EQ(L + 38, text->GetY());
  EXPECT_EQ(2 * L + 40, help->GetY());
  // max(208, title 50, text 10 + 80) + 10
  const int width = 218;
  EXPECT_EQ(width, Popup()->GetWidth());
  EXPECT_EQ(width, title->GetWidth());
  // The help wraps within 218 - 24 = 194 pixels, and its wrapped height sets the popup's: its top
  // at 2L + 40, plus its height, plus 4 below.
  EXPECT_EQ(width - 24, help->GetWidth());
  EXPECT_EQ(2 * L + 44 + help->GetHeight(), Popup()->GetHeight());
  // Horizontal positions are shifted right by 4, so an x of 10 lands on 14. The centred icon
  // follows the same rule: 218 / 2 - 16 + 4 = 97.
  EXPECT_EQ(14, help->GetX());
  EXPECT_EQ(14, text->GetX());
  EXPECT_EQ(width / 2 - 16 + 4, icon->GetX());
  // Below right of the anchor.
  EXPECT_EQ(504, Popup()->GetX());
  EXPECT_EQ(404, Popup()->GetY());
}

TEST_F(CustomPopupMenuScriptApiTest, TheHelpIsMadeTallEnoughForEveryLineItShows) {
  // Glyphs 16 high on lines 24 apart: a height measured from the glyphs alone would hold
  // fewer lines than the text wraps to.
  fonttest::WriteFace("Fonts/Help", 16, 16, fonttest::MonospaceGlyphs(8, 16, 10));
  fonttest::WriteFontList("HelpFonts.xml", {"id=\"5\" file=\"Fonts/Help\" lineheight=\"24\""});
  ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"HelpFonts.xml")));
  Font("font_help", 5);
  const cFont* font = xGetFontFromTag(cString(u"font_help"));
  ASSERT_TRUE(font);
  // Without this gap between glyph height and line spacing the test would prove nothing, since
  // both ways of measuring would give the same height.
  ASSERT_LT(font->GetLineHeight(cString(u"Ay")) + 1, font->GetLineSpacing());
  const std::string words = "Deals extra damage to stone blocks and more words to wrap";
  OpenRaw("HELP/10/auto/font_help//", words + "//");
  auto* help = static_cast<cStaticString*>(Widget("str_help1"));
  ASSERT_TRUE(help);
  std::vector<cString> wrapped;
  // Wraps the same words at the width the popup chose, as the reference. At least three lines are
  // required so that a shortfall per line adds up, and the widget must then show exactly these
  // lines, with none cut off at the bottom.
  font->WrapText(wrapped, cString(words.c_str()), help->GetWidth(), 32, false, 1.0f, 1.0f);
  ASSERT_GE(wrapped.size(), 3u);
  EXPECT_EQ(wrapped, help->GetLines());
}

TEST_F(CustomPopupMenuScriptApiTest, PassesRunByKindAndBandsShadeTheirWidgets) {
  // The data follows the order of the format, text first, but the layout places icons before
  // texts. The icon therefore gets y 2 and the text 2 + 32 + 2 = 36.
  OpenRaw("TEXT/10/auto/font_system/ICON/0/auto/32/32//", "Text/img_black//");
  EXPECT_EQ(2, Widget("str_icon1")->GetY());
  EXPECT_EQ(36, Widget("str_text1")->GetY());
  // SHADING shares the icons' counter.
  OpenRaw(
      "SHADING/img_black/TITLE/auto/font_heading/TEXT/10/auto/font_system/SHADING/off/"
      "HELP/10/auto/font_system/ICON/0/auto/8/8//",
      "T/Text/Help/img_black//");
  // The band is created as the first icon, which makes the real 8 x 8 icon str_icon2.
  cWindow* band = Widget("str_icon1");
  ASSERT_TRUE(band);
  ASSERT_TRUE(Widget("str_icon2"));
  EXPECT_EQ(5, band->GetY());
  EXPECT_EQ(6, band->GetX());
  cWindow* text = Widget("str_text1");
  // SHADING/off stands after TEXT and before HELP, so the band ends level with the bottom of the
  // text and leaves the help unshaded.
  EXPECT_EQ(text->GetY() + text->GetHeight(), band->GetY() + band->GetHeight());
  EXPECT_EQ(Popup()->GetWidth() - 13, band->GetWidth());
  // Bands sit behind the other widgets: later in the child list, which draws from the back.
  ASSERT_EQ(band->GetParent(), text->GetParent());
  bool behind = false;
  // Walks only forward from the text through its later siblings, so the band is found only if it
  // comes after the text in the list.
  for (cWindow* widget = text; widget; widget = widget->GetNextSibling()) behind |= widget == band;
  EXPECT_TRUE(behind);
}

TEST_F(CustomPopupMenuScriptApiTest, MalformedStringsAreReportedAndLayOutFinitely) {
  // One malformed or borderline pair of strings. The report is a piece of the debug output that
  // must appear; an empty one means that only the resulting layout is checked.
  struct Case {
    const char* format;
    const char* data;
    const char* report;
  };
  const Case cases[] = {
      {"TITLE/auto/font_heading", "x//", "No double slash on the end of format string"},
      {"TITLE/auto/font_heading//", "x", "No double slash on the end of data string"},
      {"title/auto/font_heading//", "x//", "expected keyword"},
      {"TEXT/-5/auto/font_system//", "x//", "TEXT - expected number (x)"},
      {"TITLE/up/font_heading//", "x//", "if y is a string it must be auto"},
      {"ICON/middle/auto/8/8//", "img_black//", "if x is a string it must be center"},
      {"ICON/center/auto/w/8//", "img_black//", "ICON - expected number (w)"},
      {"ICON/center/auto/8/8//", "img_none//", "img_none : Image not found in icon data"},
      {"ICON/center/auto/8/8//", "//", "Invalid entry in image data list"},
      {"TEXT/10/auto/font_system/TEXT/10/auto/font_system//", "one//",
       "Invalid entry in text data list"},
      {"TEXT/10/auto/font_none//", "x//", "Illegal font in format string TEXT - not found"},
      {"TEXTBLOCK/center/auto/100/40/font_system/sideways/top//", "x//", ""},
      {"TEXTBLOCK/center/auto/100/40/font_system/left//", "x//",
       "expected string (vjustify: vcenter,top,bottom)"},
      {"HELP/10/auto/font_system//", "x//", ""},
      {"HELPEX/10/auto/font_system/5/top//", "x//", "expected string (justify: center,left,right)"},
      {"BORDER/255/300/0/128//", "//", "Border Green value must be between 0..255"},
      {"BORDER/255/0//", "//", "Border Blue value must be between 0..255"},
      {"BACKGROUND//", "//", "expected image tag"},
      {"BACKGROUND/img_none//", "//", "Backdrop bitmap image tag not found"},
      {"SHADING/img_none/TEXT/1/auto/font_system//", "x//", "Shading bitmap image tag not found"},
      {"ICON/center/auto/99999999999999999999/99999999999999999999//", "img_black//", ""},
      {"TEXT/99999999999999999999/99999999999999999999/font_system//", "x//", ""},
      {"", "", "No double slash on the end of format string"},
      {"//", "//", "No double slash on the end of format string"},
      {"////TEXT////10//auto//font_system////", "//x//", ""},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that a message from an earlier case can't satisfy this one.
    cDebugOutputCapture capture;
    OpenRaw(c.format, c.data);
    EXPECT_TRUE(Popup()->IsOpen()) << c.format;
    if (*c.report) {
      EXPECT_NE(std::string::npos, capture.GetText().find(c.report))
          << c.format << " | " << c.data << "\n"
          << capture.GetText();
    }
    // Holds even for empty strings: a popup with nothing usable in it still opens with a positive
    // size.
    EXPECT_GT(Popup()->GetWidth(), 0) << c.format;
    EXPECT_GT(Popup()->GetHeight(), 0) << c.format;
    // A popup that fits the screen stays inside its margins.
    if (Popup()->GetWidth() <= 916 && Popup()->GetHeight() <= 686) {
      // The margins leave x from 52 to 968 and y from 39 to 725, which is where the limits 968 -
      // 52 = 916 and 725 - 39 = 686 come from.
      EXPECT_GE(Popup()->GetX(), 52) << c.format;
      EXPECT_LE(Popup()->GetX() + Popup()->GetWidth(), 968) << c.format;
      EXPECT_GE(Popup()->GetY(), 39) << c.format;
    }
    // An entry may have no widget and is then skipped. Where there is one, the automatic y must
    // have been replaced by a real position, whatever went wrong in the strings.
    for (int i = 0; i < Popup()->GetEntryCount(); ++i) {
      if (cWindow* widget = Popup()->GetEntryWidget(i)) {
        EXPECT_NE(CustomPopupMenu::kAuto, widget->GetY()) << c.format;
      }
    }
  }
  // A number token is capped at 32767.
  CustomPopupToken token;
  token.Read(cString(u"99999999999999999999999/"), 0);
  EXPECT_EQ(CustomPopupToken::TOKEN_NUMBER, token.m_tokenType);
  EXPECT_EQ(32767, token.m_number);
  // Reading from position 5 of a one-character string is past its end: the result is -1 and the
  // token becomes TOKEN_END.
  EXPECT_EQ(-1, token.Read(cString(u"x"), 5));
  EXPECT_EQ(CustomPopupToken::TOKEN_END, token.m_tokenType);
}

TEST_F(CustomPopupMenuScriptApiTest, BorderAndDirectionsStayOnTheScreen) {
  OpenRaw("BORDER/255/0/0/128/TEXT/10/auto/font_system//", "x//");
  // The format gives red, green, blue and then alpha, while the colour keeps alpha in the top
  // byte: 255, 0, 0, 128 becomes 0x80FF0000.
  EXPECT_EQ(0x80FF0000u, Popup()->GetBorderColour());
  for (int direction = -1; direction <= 8; ++direction) {
    // Two opposite corners, the middle, and a point far off the screen. The 300 x 100 icon makes
    // the popup big enough that it has to be moved back inside at the corners.
    for (const auto& anchor : {std::make_pair(0, 0), std::make_pair(1023, 767),
                               std::make_pair(500, 400), std::make_pair(-5000, 9000)}) {
      OpenRaw("TEXT/10/auto/font_system/ICON/0/auto/300/100//", "x/img_black//", anchor.first,
              anchor.second, direction);
      EXPECT_GE(Popup()->GetX(), 52);
      EXPECT_LE(Popup()->GetX() + Popup()->GetWidth(), 968);
      EXPECT_GE(Popup()->GetY(), 39);
      EXPECT_LE(Popup()->GetY() + Popup()->GetHeight(), 725);
    }
  }
  cDebugOutputCapture capture;
  // Direction 8 is reported and the anchor is ignored: the popup goes to the top left of the
  // margins, 52, 39, instead of near 500, 400.
  OpenRaw("TEXT/10/auto/font_system//", "x//", 500, 400, 8);
  EXPECT_NE(std::string::npos, capture.GetText().find("Illegal hint direction"));
  EXPECT_EQ(52, Popup()->GetX());
  EXPECT_EQ(39, Popup()->GetY());
}

TEST_F(CustomPopupMenuScriptApiTest, FadesInAfterItsDelay) {
  // The expected times are counted from this reading, so the game clock must not move before the
  // popup is opened.
  const int start = xGetGameClock().GetTime();
  ASSERT_EQ("", Run("assert(set_custompopup_menu_delay(200) == true)"));
  OpenRaw("TEXT/10/auto/font_system//", "x//");
  EXPECT_EQ(start + 200, Popup()->GetShowTime());
  EXPECT_EQ(start + 500, Popup()->GetFadeEndTime());
  EXPECT_TRUE(Popup()->IsActiveAnimation());
  // GetFade takes the time as an argument, so the clock needn't be advanced. The popup is
  // invisible until 200, then fades in over 300 ms: at 350 it is (350 - 200) / 300 = 0.5, and from
  // 500 on it stays at 1.
  EXPECT_EQ(0.0f, Popup()->GetFade(start + 100));
  EXPECT_FLOAT_EQ(0.5f, Popup()->GetFade(start + 350));
  EXPECT_EQ(1.0f, Popup()->GetFade(start + 600));
  // A delay of 0 still fades over 300 ms.
  CustomPopupMenu::SetDelay(0);
  OpenRaw("TEXT/10/auto/font_system//", "x//");
  EXPECT_EQ(Popup()->GetShowTime() + 300, Popup()->GetFadeEndTime());
}

TEST_F(CustomPopupMenuScriptApiTest, ExtremeDelaysWidthsAndAnchorsStayOnTheScreen) {
  // Lua expressions pasted into the calls: the largest and smallest 32-bit integers, and zero.
  const char* extremes[] = {"2^31 - 1", "-2^31", "0"};
  for (const char* delay : extremes) {
    ASSERT_EQ("", Run(std::string("set_custompopup_menu_delay(") + delay + ")")) << delay;
    for (const char* width : extremes) {
      for (const char* x : extremes) {
        // With three delays, three widths, three anchors and nine directions this makes 3 * 3 * 3
        // * 9 = 243 popups. Each anchor value serves as both x and y.
        for (int direction = -1; direction <= 7; ++direction) {
          const std::string call =
              std::string("open_custompopup_menu_raw(") +
              "'TITLE/auto/font_heading/TEXT/10/auto/font_system//', 't/x//', " + x + ", " + x +
              ", " + std::to_string(direction) + ", " + width + ")";
          ASSERT_EQ("", Run(call)) << call;
          // A popup wider than the screen keeps its right edge on it.
          EXPECT_TRUE(Popup()->GetX() >= 0 || Popup()->GetWidth() > 1024) << call;
          EXPECT_LE(Popup()->GetX() + Popup()->GetWidth(), 1024) << call;
          EXPECT_GE(Popup()->GetY(), 0) << call;
          // The clock plus a delay of 2^31 - 1 can exceed a 32-bit integer, so the fade is held
          // only to its range from 0 to 1 and not to an exact value.
          const float fade = Popup()->GetFade(xGetGameClock().GetTime() + 100);
          EXPECT_TRUE(fade >= 0.0f && fade <= 1.0f) << call;
        }
      }
    }
  }
  // Beyond the integer range the call is a script error and nothing opens.
  ASSERT_EQ("", Run("close_custompopup_menu()"));
  // 2^31 is the first integer out of range; the last two are negative infinity and not-a-number.
  // The pcall turns the script error into ok = false, so the chunk itself still succeeds. The
  // popup was closed before the loop, so an open one here would come from a refused call.
  for (const char* bad : {"2^31", "2^53", "1e308", "-1/0", "0/0"}) {
    const std::string call =
        std::string("ok = pcall(open_custompopup_menu_raw, 'TEXT/10/auto/font_system//', 'x//', ") +
        bad + ", 400, 3, 200)";
    ASSERT_EQ("", Run(call));
    EXPECT_EQ("false", Eval("ok")) << bad;
    EXPECT_FALSE(Popup()->IsOpen()) << bad;
  }
}

TEST_F(CustomPopupMenuScriptApiTest, IdsDecideWhatOpensAndCloses) {
  const char* open7 =
      "open_custompopup_menu('TEXT/10/auto/font_system//', '[BODY]//', 500, 400, 3, 200, '', 7)";
  ASSERT_EQ("", Run(open7));
  // This opening function replaces the tag [BODY] by its text, whereas the raw one further down
  // shows the tag as written.
  EXPECT_EQ("Body", Widget("str_text1")->GetText().ToUTF8());
  EXPECT_EQ(7, Popup()->GetPopupId());
  cWindow* first = Widget("str_text1");
  const int shown = Popup()->GetShowTime();
  // The same id leaves the popup as it is.
  ASSERT_EQ("", Run(open7));
  // The same widget pointer and show time mean that the second call neither rebuilt the popup nor
  // restarted its fade.
  EXPECT_EQ(first, Widget("str_text1"));
  EXPECT_EQ(shown, Popup()->GetShowTime());
  // Id 5 doesn't match the open popup's 7, so this close has no effect.
  ASSERT_EQ("", Run("close_custompopup_menu(5) move_custompopup_menu_to_front()"));
  EXPECT_EQ("true", Eval("is_custompopup_menu_open()"));
  ASSERT_EQ("", Run("close_custompopup_menu(7)"));
  EXPECT_EQ("false", Eval("is_custompopup_menu_open()"));
  // Without id (-1) any close closes it.
  ASSERT_EQ("", Run("open_custompopup_menu('TEXT/10/auto/font_system//', '[BODY]//', 1, 2, 3, 4)"
                    " close_custompopup_menu(5)"));
  EXPECT_EQ("false", Eval("is_custompopup_menu_open()"));
  ASSERT_EQ("", Run("open_custompopup_menu_raw('TEXT/10/auto/font_system//', '[BODY]//', 1, 2, 3,"
                    " 4)"));
  EXPECT_EQ("[BODY]", Widget("str_text1")->GetText().ToUTF8());
  ASSERT_EQ("", Run("close_custompopup_menu()"));
  EXPECT_EQ("false", Eval("is_custompopup_menu_open()"));
  EXPECT_NE("", Run("open_custompopup_menu_raw({}, '', 1, 2, 3, 4)"));
}

TEST_F(CustomPopupMenuScriptApiTest, ATypedKeyPassesThePopupToTheScreenBeneath) {
  // The popup has no buttons and is not modal: keys go on to the screen under it.
  RegisterMessageMenuScriptApi(m_L);
  ASSERT_EQ("", Run("heard = 0 open_message_menu_raw('h', 'm', function() heard = heard + 1 end)"));
  ASSERT_EQ("", Run("open_custompopup_menu('TEXT/10/auto/font_system//', 'x//', 500, 400, 3, 200)"
                    " move_custompopup_menu_to_front()"));
  ASSERT_TRUE(Popup()->IsOpen());
  // The message menu takes the key although the popup is in front: it closes and calls its
  // callback once, which moves heard from 0 to 1.
  EXPECT_TRUE(widgettest::TypeKey(13));
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
  EXPECT_EQ("1", Eval("heard"));
  EXPECT_TRUE(Popup()->IsOpen()) << "a popup of no owner stays";
  EXPECT_FALSE(widgettest::TypeKey(27)) << "nothing beneath takes it";
  EXPECT_TRUE(Popup()->IsOpen());
}

TEST_F(CustomPopupMenuScriptApiTest, APopupClosesWithItsOwner) {
  RegisterMessageMenuScriptApi(m_L);
  ASSERT_EQ("", Run("open_message_menu_raw('h', 'm')"));
  // A popup refers to its owner by window name, so the name is read from the open menu and pasted
  // into the script call.
  const cString owner = GetMessageMenu()->GetName();
  ASSERT_FALSE(owner.IsEmpty());
  ASSERT_EQ("", Run("open_custompopup_menu('TEXT/10/auto/font_system//', 'x//', 500, 400, 3, 200,"
                    " '" +
                    owner.ToUTF8() + "', 3)"));
  EXPECT_TRUE(Popup()->IsOpen());
  GetMessageMenu()->Close();
  EXPECT_FALSE(Popup()->IsOpen());
  // Losing focus closes an owned popup.
  ASSERT_EQ("", Run("open_message_menu_raw('h', 'm')"));
  // Reuses the name read earlier, which relies on the reopened message menu having the same one.
  ASSERT_EQ("", Run("open_custompopup_menu('TEXT/10/auto/font_system//', 'x//', 500, 400, 3, 200,"
                    " '" +
                    owner.ToUTF8() + "', 3)"));
  // The owner is still open this time, so it is the loss of focus alone that closes the popup.
  EXPECT_EQ(1, Popup()->OnLoseFocus());
  EXPECT_FALSE(Popup()->IsOpen());
}

}  // namespace
