// Asset groups unloaded under the screens that show their assets: every kind of screen
// draws on without the group's graphics, fonts and sounds and shows them again once the
// group is loaded again; and the scripts that unload a group under a script menu's icon,
// a cut scene's sound, a custom popup's icon, a conversation's backdrop and a scripted
// scene's image (the scene's release unloads its group) go on, in the sanitizer build too.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/SoundSystem.h"
#include "compat/freesl/null/NullFreeSLBackend.h"
#include "menus/ConversationMenu.h"
#include "menus/CustomPopupMenu.h"
#include "menus/CutSceneMenu.h"
#include "menus/NISMenu.h"
#include "menus/SlideShow.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/ConversationTestSupport.h"
#include "tests/menus/StockMenuTestSupport.h"
#include "tools/SoundWriter.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Desktop.h"
#include "ui/DropList.h"
#include "ui/Editor.h"
#include "ui/ListBox.h"
#include "ui/Scrollbar.h"
#include "ui/StaticIcon.h"
#include "ui/WidgetSupport.h"

namespace {

std::string Index(const std::string& declarations) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Assets>\n" + declarations + "</Assets>\n";
}

// Group G: an image over a bitmap, "img_black" (the stock screens' backdrop and the slide
// shows' black), a font and a sound.
const char* kGroup =
    "<Bitmap tag=\"g_bmp\">Images/g.png</Bitmap>"
    "<BitmapImage tag=\"g_img\" bitmap=\"g_bmp\" width=\"16\" height=\"16\"/>"
    "<BitmapImage tag=\"img_black\" bitmap=\"g_bmp\" width=\"16\" height=\"16\"/>"
    "<Font tag=\"g_font\" index=\"0\"/>"
    "<Sound tag=\"g_snd\" file=\"Sounds/g.wav\" type=\"interface\"/>";

const char* kIconScreen = R"(<Menu x="0" y="0" width="200" height="100">
  <Icon name="icon" x="10" y="10" width="32" height="32"/>
</Menu>)";

class AssetGroupUnloadTest : public stocktest::StockMenuTest {
 protected:
  void SetUp() override {
    StockMenuTest::SetUp();
    plat::InstallNullFreeSLBackend();
    ASSERT_TRUE(SoundSystem::GetInstance()->Init(64, 8, 1024, 0));
    for (auto registration : {&RegisterMenuScriptApi, &RegisterSystemScriptApi,
                              &RegisterCustomPopupMenuScriptApi, &RegisterCutsceneMenuScriptApi,
                              &RegisterNISMenuScriptApi, &RegisterConversationMenuScriptApi}) {
      registration(m_L);
    }
    soundtools::Samples samples;
    samples.values.assign(2205, 1000);
    const std::vector<uint8_t> wav = soundtools::MakeWav(samples);
    zorntest::WriteFile("Sounds/g.wav", wav);
    zorntest::WriteFile("Images/g.png", zorntest::Png(16, 16));
    zorntest::WriteFile("Assets/Index.xml",
                        Index("<Group tag=\"G\"/><Group tag=\"NIS/Probe_Assets\"/>"));
    zorntest::WriteFile("Assets/G.xml", Index(kGroup));
    zorntest::WriteFile(
        "Assets/NIS/Probe_Assets.xml",
        Index("<Bitmap tag=\"nis_bmp\">Images/g.png</Bitmap>"
              "<BitmapImage tag=\"nis_img\" bitmap=\"nis_bmp\" width=\"16\" height=\"16\"/>"));
    zorntest::WriteFile("Assets/Screens/Icon.xml", kIconScreen);
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
    CustomPopupMenu::SetDelay(0);
  }
  void TearDown() override {
    // The screens hold the script's callbacks: they go before the state.
    Drop<CustomPopupMenu>();
    stocktest::DropSceneScreens();
    if (ConversationMenu::HasInstance()) {
      ConversationMenu::GetInstance()->Cancel();
      ConversationMenu::DestroyInstance();
    }
    ConversationMenuDefinition::DestroyInstance();
    CustomPopupMenu::SetDelay(500);
    StockMenuTest::TearDown();
    SoundSystem::Destroy();
  }
  static AssetSystem* Assets() { return AssetSystem::GetInstance(); }
  static bool Unload() { return Assets()->UnloadAssetGroup(cString(u"G")); }
  static bool Load() { return Assets()->LoadAssetGroup(cString(u"G")); }
  // The quads one drawing puts on the device.
  size_t QuadsOf(const std::function<void()>& draw) {
    Quads();
    draw();
    xGetSpriteBatcher()->Flush();
    return Quads().size();
  }
  // One frame of the whole desktop: its quads.
  size_t Frame() {
    return QuadsOf([] { cDesktop::GetInstance()->Draw(); });
  }
  // An image of its own (not of the group) over a bitmap of that size.
  static void Image(const std::string& name, int width, int height) {
    const std::string file = "Images/" + name + ".png";
    zorntest::WriteFile(file, zorntest::Png(width, height));
    auto* bitmap = new AssetBitmap();
    bitmap->Init(cString(("bm_" + name).c_str()), cString(file.c_str()), false);
    Assets()->AddAsset(bitmap);
    auto* image = new AssetBitmapImage();
    image->Init(cString(name.c_str()), cString(("bm_" + name).c_str()),
                _xRECT{0, 0, int16_t(width), int16_t(height)}, 0, 0, 0xFFFFFFFFu, false);
    Assets()->AddAsset(image);
    EXPECT_TRUE(image->Resolve());
  }
  // The conversation screen's files, with the hero's portrait and a conversation whose
  // backdrop is the group's image.
  void StageConversation() {
    Font("font_speech", 0);
    zorntest::WriteFile("Assets/Screens/ConversationMenu.xml", convtest::ScreenFile());
    ASSERT_TRUE(convtest::ReadLayout(convtest::kLayout));
    Image("img_hero", 64, 64);
    zorntest::WriteFile("Conv.xml", convtest::File(R"(<Character index="0" type="player"/>
      <Backdrop index="0" file="g_img"/>
      <Actions><Action type="talk" character="0" text="Hello"/></Actions>)"));
  }
  template <class Widget>
  Widget* Place(Widget* widget) {
    widget->SetPosition(0, 0);
    return Add(widget);
  }
  void Remove(cWindow* widget) {
    m_menu->RemoveChild(widget);
    delete widget;
  }
};

// Each kind of screen shows the group's assets, draws on without them while the group is
// unloaded, and shows them again when it is loaded again.
TEST_F(AssetGroupUnloadTest, EveryKindOfScreenDrawsOnWithoutTheGroupAndShowsItAgain) {
  const cString img(u"g_img");
  const cString font(u"g_font");
  const cString snd(u"g_snd");
  const cString graphics[8] = {img, img, img, img, img, img, img, img};
  zorntest::WriteFile("Assets/Screens/Backdrop.xml",
                      "<Menu x=\"0\" y=\"0\" width=\"64\" height=\"64\" graphic=\"g_img\"/>");
  zorntest::WriteFile("Cut.xml",
                      "<CutScene duration=\"100000\" font=\"g_font\" sound=\"g_snd\" "
                      "textx=\"512\" texty=\"300\"><Text time=\"0\">Words</Text></CutScene>");
  zorntest::WriteFile("Slides.xml",
                      "<SlideShow><Clear x=\"0\" y=\"0\" width=\"50\" height=\"50\"/></SlideShow>");
  StageConversation();

  cWindow* widget = nullptr;
  std::unique_ptr<Menu> menu;
  std::unique_ptr<SlideShow> slides;
  auto drawWidget = [&widget] { widget->xMessage_Draw(); };
  struct Screen {
    const char* name;
    std::function<void()> open;
    std::function<void()> draw;
    std::function<void()> close;
  };
  const Screen screens[] = {
      {"menu background",
       [&] {
         menu.reset(new Menu(cString(u"Assets/Screens/Backdrop.xml")));
         ASSERT_EQ(0, menu->Parse());
       },
       [&] { menu->xMessage_Draw(); }, [&] { menu.reset(); }},
      {"icon", [&] { widget = Place(new cStaticIcon(0, 0, 16, 16, img)); }, drawWidget,
       [&] { Remove(widget); }},
      {"button",
       [&] {
         widget = Place(new cButton(1, 0, 0, 32, 32, img, img, img, img, snd, snd, snd, snd));
       },
       drawWidget, [&] { Remove(widget); }},
      {"list",
       [&] {
         auto* list = Place(new ListBox(0, 0, 100, 60, 5, 5, 20, font, font, img, img, img, img));
         list->xAddItem(cString(u"one"));
         widget = list;
       },
       drawWidget, [&] { Remove(widget); }},
      {"drop list",
       [&] {
         auto* list = Place(
             new DropList(1, 0, 0, 100, 20, 2, 2, 4, 20, font, font, font, graphics, graphics));
         list->xAddItem(cString(u"one"));
         list->xSetCurrent(0);
         widget = list;
       },
       drawWidget, [&] { Remove(widget); }},
      {"editor",
       [&] {
         auto* editor = Place(new cEditor(0, 0, 100, 20, xFindFontAsset(font)));
         editor->SetBackgroundGraphic(xFindGraphicAsset(img));
         editor->SetText(cString(u"abc"));
         widget = editor;
       },
       drawWidget, [&] { Remove(widget); }},
      {"check box",
       [&] {
         auto* box = Place(new cCheckBox());
         const auto image = xFindGraphicAsset(img);
         box->SetSize(100, 20);
         box->SetBoxWidth(16);
         box->SetGraphics(image, image, image, image);
         box->SetCheckedGraphics(image, image, image, image);
         box->SetFont(xFindFontAsset(font));
         box->SetText(cString(u"on"));
         box->SetValue(1);
         widget = box;
       },
       drawWidget, [&] { Remove(widget); }},
      {"scrollbar",
       [&] {
         widget = Place(
             new cVerticalScrollbar(1, 0, 0, 16, 100, 16, 0, 10, 2, true, true, true, graphics));
       },
       drawWidget, [&] { Remove(widget); }},
      {"conversation",
       [&] {
         ConversationMenu::GetInstance()->OpenMenu(cString(u"Conv.xml"), cString(),
                                                   cString(u"img_hero"), cString(u"male"),
                                                   cString(), cString(), cString(), {}, 0, 0);
         m_clock.Advance(100);
       },
       [] { ConversationMenu::GetInstance()->xMessage_Draw(); },
       [] { ConversationMenu::GetInstance()->Cancel(); }},
      {"cut scene",
       [&] {
         CutSceneMenu::GetInstance()->OpenCutscene(cString(u"Cut.xml"), {});
         CutSceneMenu::GetInstance()->xMessage_Draw();
         m_clock.Advance(1500);
       },
       [] { CutSceneMenu::GetInstance()->xMessage_Draw(); },
       [] { CutSceneMenu::GetInstance()->Close(); }},
      {"slide show",
       [&] {
         slides = std::make_unique<SlideShow>();
         slides->SetFile(cString(u"Slides.xml"));
         ASSERT_TRUE(slides->Load());
         slides->Begin();
       },
       [&] { slides->Draw(); }, [&] { slides.reset(); }},
      {"popup",
       [&] {
         CustomPopupMenu::GetInstance()->OpenWith(
             cString(u"ICON/center/auto/16/16/BACKGROUND/g_img//"), cString(u"g_img//"), 400, 300,
             3, 200, true);
         m_clock.Advance(400);
       },
       [] { CustomPopupMenu::GetInstance()->xMessage_Draw(); },
       [] { CustomPopupMenu::GetInstance()->Close(); }},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    screen.open();
    // A first frame lets the screen take the state it draws in from then on.
    QuadsOf(screen.draw);
    const size_t shown = QuadsOf(screen.draw);
    EXPECT_GT(shown, 0u);
    ASSERT_TRUE(Unload());
    const size_t without = QuadsOf(screen.draw);
    EXPECT_LT(without, shown);
    QuadsOf(screen.draw);
    ASSERT_TRUE(Load());
    EXPECT_EQ(shown, QuadsOf(screen.draw));
    screen.close();
  }
}

// A script menu's icon shows an image of the group; the script unloads the group; the
// next frames draw the menu without it.
TEST_F(AssetGroupUnloadTest, AScriptMenusIconOfAGroupTheScriptUnloads) {
  ASSERT_EQ("", Run(R"(
    class 'Probe' (Menu)
    function Probe:__init() Menu.__init(self) self:Initialize('Assets/Screens/Icon.xml') end
    probe = Probe() probe:Open() probe:set_image('icon', 'g_img'))"));
  const size_t shown = Frame();
  ASSERT_EQ("", Run("unloaded = UnloadAssetGroup('G')"));
  EXPECT_EQ("true", Eval("unloaded"));
  EXPECT_LT(Frame(), shown);
  Frame();
  ASSERT_EQ("", Run("LoadAssetGroup('G')"));
  EXPECT_EQ(shown, Frame());
  ASSERT_EQ("", Run("probe:Close() probe = nil collectgarbage()"));
}

// A cut scene plays a sound of the group; the group is unloaded while it plays; closing
// the cut scene tells the script.
TEST_F(AssetGroupUnloadTest, ACutScenesSoundOfAGroupUnloadedWhileItPlays) {
  zorntest::WriteFile("Cut.xml",
                      "<CutScene duration=\"100000\" sound=\"g_snd\" allow_interrupt=\"false\"/>");
  ASSERT_EQ("", Run("open_cutscene_menu('Cut.xml', function(value) closed = value end)"));
  ASSERT_TRUE(CutSceneMenu::GetInstance()->IsOpen());
  Frame();
  ASSERT_EQ("", Run("UnloadAssetGroup('G')"));
  Frame();
  ASSERT_EQ("", Run("close_cutscene_menu()"));
  EXPECT_EQ("true", Eval("closed"));
  EXPECT_FALSE(CutSceneMenu::GetInstance()->IsOpen());
}

// A custom popup's icon is an image of the group; the group is unloaded while it shows.
TEST_F(AssetGroupUnloadTest, ACustomPopupsIconOfAGroupUnloadedWhileItShows) {
  ASSERT_EQ("", Run("open_custompopup_menu_raw('ICON/center/auto/32/32//', 'g_img//', 400, "
                    "300, 3, 200)"));
  m_clock.Advance(400);
  const size_t shown = Frame();
  ASSERT_EQ("", Run("UnloadAssetGroup('G')"));
  EXPECT_LT(Frame(), shown);
  EXPECT_EQ("true", Eval("is_custompopup_menu_open()"));
  ASSERT_EQ("", Run("LoadAssetGroup('G')"));
  EXPECT_EQ(shown, Frame());
}

// A conversation's backdrop is an image of the group; the group is unloaded while it
// shows, and the conversation goes on to its end.
TEST_F(AssetGroupUnloadTest, AConversationsBackdropOfAGroupUnloadedWhileItShows) {
  StageConversation();
  ASSERT_EQ("", Run("open_conversation_menu('Conv.xml', '', 'img_hero', 'male', '', 'g_img', "
                    "'', function(value) done = value end)"));
  m_clock.Advance(100);
  const size_t shown = Frame();
  ASSERT_EQ("", Run("UnloadAssetGroup('G')"));
  EXPECT_LT(Frame(), shown);
  ASSERT_TRUE(ConversationMenu::GetInstance()->IsOpen());
  ASSERT_EQ("", Run("close_conversation_menu()"));
  EXPECT_EQ("true", Eval("done"));
}

// A script screen shows an image of a scripted scene's own group; closing the scene
// releases it, which unloads the group; the script screen draws on.
TEST_F(AssetGroupUnloadTest, AScriptScreenShowsAnImageOfAScenesGroupAndTheSceneCloses) {
  zorntest::WriteFile("Assets/Screens/NISMenu.xml",
                      "<Menu x=\"0\" y=\"0\" width=\"800\" height=\"600\"></Menu>");
  zorntest::WriteFile("Assets/NIS/Probe.xml", "<NIS><Data duration=\"50000\"/></NIS>");
  ASSERT_EQ("", Run(R"(
    class 'Probe' (Menu)
    function Probe:__init() Menu.__init(self) self:Initialize('Assets/Screens/Icon.xml') end
    open_nis_menu('Probe', function(value) ended = value end)
    probe = Probe() probe:Open() probe:set_image('icon', 'nis_img'))"));
  ASSERT_TRUE(Assets()->FindAsset(cString(u"nis_img"))) << "the scene loads its group";
  const size_t shown = Frame();
  ASSERT_EQ("", Run("close_nis_menu()"));
  EXPECT_EQ("true", Eval("ended"));
  EXPECT_FALSE(Assets()->FindAsset(cString(u"nis_img"))) << "its release unloads it";
  EXPECT_LT(Frame(), shown);
  ASSERT_EQ("", Run("probe:Close() probe = nil collectgarbage()"));
}

}  // namespace
