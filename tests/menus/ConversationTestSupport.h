#pragma once
// The conversation tests' stage: the widget stage (desktop, null device, a font whose
// characters are 10 wide, the game clock in the test's hand) with "font_speech", the
// conversation screen file, a layout, bitmap images and helpers that write conversation
// files.

#include <string>

#include "foundation/XMLFile.h"
#include "menus/Conversation.h"
#include "menus/ConversationMenu.h"
#include "menus/ConversationMenuDefinition.h"
#include "render2d/AssetBitmap.h"
#include "tests/ui/WidgetTestSupport.h"

namespace convtest {

// Two lines of 10 characters per page, 10 ms between characters, a 100-ms bubble.
inline const char* kLayout = R"(<ConversationMenuDefinition time="10" imgfileextension=".png">
  <SpeechBubbles time="100" alphamin="0" alphamax="200" x="0" y="0" width="64" height="32"
     dw="200" dh="100" x0="100" x1="500" ymin="300" ymax="350" big_x0="90" big_x1="490"
     big_ymin="280" big_ymax="330" text_pad_x="10" text_pad_y="10" textw="100" texth="40"
     text_spacing_y="20"/>
  <SpeechConv offset0_x="20" offset0_y="30" offset1_x="400" offset1_y="16"/>
  <SpeechCharacter dw="128" dh="128" char0_offset_x="40" char1_offset_x="800"
     char0_offset_y="400" char1_offset_y="400" width="64" height="64" big_dw="256"
     big_dh="256" big0_offset_x="30" big1_offset_x="700" big0_offset_y="300"
     big1_offset_y="300" big_width="128" big_height="128"/>
  <SpeechDialog zoomw="40" zoomh="20" dx="10" dy="20" dw="380" dh="300" sx="0" sy="0"
     sw="64" sh="64"/>
  <SpeechNext sx="0" sy="32" sw="16" sh="16" dx="180" dy="80" dw="16" dh="16"/>
  <SpeechBar sx="16" sy="32" sw="16" sh="16" dx0="0" dy0="0" dw0="1024" dh0="20" dx1="0"
     dy1="748" dw1="1024" dh1="20"/>
</ConversationMenuDefinition>)";

inline bool ReadLayout(const std::string& text) {
  cXMLFile xml;
  if (!xml.LoadFromMemory(text.data(), text.size())) return false;
  return ConversationMenuDefinition::GetInstance()->ReadXML(xml);
}

inline std::string ScreenFile() {
  std::string widgets =
      "<Menu x=\"0\" y=\"0\" width=\"1024\" height=\"768\">\n"
      "  <String name=\"str_location\" x=\"0\" y=\"0\" width=\"200\" height=\"20\"/>\n"
      "  <String name=\"str_help\" x=\"0\" y=\"740\" width=\"200\" height=\"20\"/>\n"
      "  <Icon name=\"icon_help\"/>\n"
      "  <Button name=\"butt_skip\" id=\"10\"/>\n";
  for (const char* name : {"icon_top", "icon_bottom", "icon_left", "icon_right"})
    widgets += std::string("  <Icon name=\"") + name + "\"/>\n";
  for (int i = 0; i < 15; ++i) widgets += "  <Icon name=\"icon_edge" + std::to_string(i) + "\"/>\n";
  return widgets + "</Menu>\n";
}

// A conversation file of the elements given.
inline std::string File(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<Conversation>\n" + body + "</Conversation>\n";
}

class ConversationFixture : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Font("font_speech", 0);
    zorntest::WriteFile("Assets/Screens/ConversationMenu.xml", ScreenFile());
    ASSERT_TRUE(ReadLayout(kLayout));
  }
  void TearDown() override {
    if (ConversationMenu::HasInstance()) {
      ConversationMenu::GetInstance()->Cancel();
      ConversationMenu::DestroyInstance();
    }
    ConversationMenuDefinition::DestroyInstance();
    WidgetTest::TearDown();
  }
  // A bitmap asset over a PNG file of that size and an image of its whole rectangle.
  AssetBitmapImage* Image(const std::string& name, int width, int height) {
    const std::string file = "Images/" + name + ".png";
    zorntest::WriteFile(file, zorntest::Png(width, height));
    auto* bitmap = new AssetBitmap();
    bitmap->Init(cString(("bm_" + name).c_str()), cString(file.c_str()), false);
    AssetSystem::GetInstance()->AddAsset(bitmap);
    auto* image = new AssetBitmapImage();
    image->Init(cString(name.c_str()), cString(("bm_" + name).c_str()),
                _xRECT{0, 0, int16_t(width), int16_t(height)}, 0, 0, 0xFFFFFFFFu, false);
    AssetSystem::GetInstance()->AddAsset(image);
    EXPECT_TRUE(image->Resolve());
    return image;
  }
  // A bitmap asset of that name over a PNG file of that size.
  AssetBitmap* BitmapAsset(const std::string& name, int width, int height) {
    const std::string file = "Images/" + name + ".png";
    zorntest::WriteFile(file, zorntest::Png(width, height));
    auto* bitmap = new AssetBitmap();
    bitmap->Init(cString(name.c_str()), cString(file.c_str()), false);
    AssetSystem::GetInstance()->AddAsset(bitmap);
    return bitmap;
  }
  static void WriteConversation(const std::string& name, const std::string& body) {
    zorntest::WriteFile(name, File(body));
  }
  static ConversationMenu* Screen() { return ConversationMenu::GetInstance(); }
  // Opens the file with a callback that counts its calls.
  void Open(const std::string& file, const std::string& backdrop = "",
            ConversationMenu::Callback callback = {}) {
    if (!callback) callback = [this](bool value) { m_calls.push_back(value); };
    Screen()->OpenMenu(cString(file.c_str()), cString(), cString(u"hero"), cString(u"male"),
                       cString(), cString(backdrop.c_str()), cString(), callback, 0, 0);
  }
  // Moves the clock and lets the screen see it, as each frame does.
  void Run(uint32_t ms) {
    m_clock.Advance(ms);
    Screen()->OnTimerMessage(m_clock.Now());
  }

  std::vector<bool> m_calls;
};

}  // namespace convtest
