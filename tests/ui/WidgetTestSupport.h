#pragma once
// The widget tests' stage: a menu open on the desktop whose event callback writes each
// event down ("button 7 =0", "available 7 1 60 35 10 5", "editor 3 abc" ...), graphics
// and sounds that write down what they are asked to draw and play, a font whose printable
// ASCII characters (and "Ł" and U+AC00) are all 10 wide on lines 20 high, and the quads
// that drawing put on the null device, read back. Input is injected into the input
// service; the game clock is the test's.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"
#include "render2d/SpriteDrawInfo.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Desktop.h"
#include "ui/KeyTranslation.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "ui/WindowEvent.h"
#include "zorn/BitmapCache.h"

namespace widgettest {

using Lines = std::vector<std::string>;

// A float as the shortest text that reads back the same ("10", "9.6").
inline std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(value));
  return text;
}

// One draw description as a graphic received it.
struct Drawn {
  std::string graphic;
  SpriteDrawInfo info;
  // "name x,y wxh aA" with the alpha byte; " flip" when mirrored.
  std::string Text() const {
    const FloatRect& d = info.GetDestRect();
    std::string text = graphic + " " + Number(d.x) + "," + Number(d.y) + " " + Number(d.width) +
                       "x" + Number(d.height) + " a" + std::to_string(info.GetColor() >> 24);
    if (info.GetFlipHorizontal()) text += " flip";
    return text;
  }
};

// A graphic asset of a rectangle of its own that records every description it draws.
class RecordingGraphic : public GraphicAsset {
 public:
  RecordingGraphic(std::vector<Drawn>* draws, _xRECT rect) : m_draws(draws), m_rect(rect) {}
  _xRECT GetRect() override { return m_rect; }
  int DoDraw(SpriteDrawInfo& info) override {
    m_draws->push_back({GetName().ToUTF8(), info});
    return 0;
  }

 private:
  std::vector<Drawn>* m_draws;
  _xRECT m_rect;
};

// A sound that notes "play <name>".
class RecordingSound : public AudioAsset {
 public:
  explicit RecordingSound(Lines* plays) : m_plays(plays) {}
  int32_t Acquire() override { return 0; }
  int32_t Play() override {
    m_plays->push_back("play " + GetName().ToUTF8());
    return 0;
  }

 private:
  Lines* m_plays;
};

// One quad drawn on the device (a glyph of text, or an image of a real image asset): its
// rectangle in virtual-screen units, its texture coordinates at the left, top, right and
// bottom edges, and its alpha.
struct Quad {
  float x, y, width, height;
  int alpha;
  float uLeft, vTop, uRight, vBottom;
};

// An event as the tests compare it.
// Types the character as the window procedure hands it on: through the key translation
// into the input service. True when a menu took it.
inline bool TypeKey(char16_t character) {
  return OrinInterface::OnKey(
      TranslateKeyMessage(plat::MessageKind::Char, static_cast<uint32_t>(character), 0));
}

inline std::string DescribeEvent(const cWindowEvent& event) {
  const std::string id = std::to_string(event.GetId());
  const std::string value = std::to_string(event.GetValue());
  switch (event.GetType()) {
    case WINDOW_EVENT_BUTTON:
      // The value the source holds as the handler runs (a check box's new state).
      return "button " + id + " =" +
             std::to_string(event.GetSource() ? event.GetSource()->GetValue() : 0);
    case WINDOW_EVENT_BUTTON_HELP:
      return "help " + id;
    case WINDOW_EVENT_BUTTON_AVAILABLE:
      return "available " + id + " " + value + " " + std::to_string(event.GetX()) + " " +
             std::to_string(event.GetY()) + " " + std::to_string(event.GetLocalX()) + " " +
             std::to_string(event.GetLocalY());
    case WINDOW_EVENT_EDITOR:
      return "editor " + id + " " + cString(event.GetText()).ToUTF8();
    case WINDOW_EVENT_LISTBOX:
      return "listbox " + id + " " + value;
    case WINDOW_EVENT_LISTBOX_DOUBLE_CLICK:
      return "double " + id + " " + value;
    case WINDOW_EVENT_SCROLLBAR:
      return "scrollbar " + id + " " + value;
    case WINDOW_EVENT_DROPLIST:
      return "droplist " + id + " " + value;
    case WINDOW_EVENT_MOUSE:
      return "mouse " + id + " " + value + " " + std::to_string(event.GetX()) + " " +
             std::to_string(event.GetY());
    default:
      return "type " + std::to_string(event.GetType());
  }
}

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(true);
    OrinInterface::SetIsGamepadActive(false);
    OrinInterface::SetIsMenuModeActive(false);
    // The input service moves the gamepad focus once per game-clock value: the tests
    // start one millisecond after the last such move.
    OrinInterface::SetGamepadWidgetOncePerFrame(nullptr);
    m_clock.Advance(1);
    xResetAssetSystem();
    BitmapCache::GetInstance()->Clear();
    std::vector<fonttest::GlyphSpec> glyphs = fonttest::MonospaceGlyphs(8, 16, 10);
    for (int code : {0x141, 0xAC00}) glyphs.push_back({code, 0, 0, 8, 16, 10, 0});
    fonttest::WriteFace("Fonts/Body", 20, 20, glyphs);
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\"",
                                          "id=\"1\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
    m_font = Font("font", 0);
    m_menu.reset(new uitest::WidgetStageMenu());
    m_menu->Open(0, 0);
    m_menu->SetModal(false);
    m_menu->SetEventCallback([this](cWindowEvent& event) {
      m_events.push_back(DescribeEvent(event));
      if (m_onEvent) m_onEvent(event);
      return m_handlerAnswer;
    });
    m_device.ClearCalls();
  }
  void TearDown() override {
    m_menu.reset();
    m_font.reset();
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(false);
    OrinInterface::SetIsGamepadActive(false);
    OrinInterface::SetIsMenuModeActive(false);
    xGetFontSystem()->DrawBatchText();
    xGetFontSystem()->UnloadAllFonts();
    xResetAssetSystem();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
  }

  // Registers assets under the name; the asset system owns them (the references handed
  // back share that ownership).
  std::shared_ptr<GraphicAsset> Graphic(const char* name, _xRECT rect = {0, 0, 64, 32}) {
    auto* graphic = new RecordingGraphic(&m_draws, rect);
    graphic->Init(cString(name), Asset::ASSET_BITMAP_IMAGE);
    AssetSystem::GetInstance()->AddAsset(graphic);
    return AssetSystem::GetInstance()->GetAssetRef<GraphicAsset>(cString(name));
  }
  std::shared_ptr<AudioAsset> Sound(const char* name) {
    auto* sound = new RecordingSound(&m_plays);
    sound->Init(cString(name), Asset::ASSET_SOUND);
    AssetSystem::GetInstance()->AddAsset(sound);
    return AssetSystem::GetInstance()->GetAssetRef<AudioAsset>(cString(name));
  }
  std::shared_ptr<AssetFont> Font(const char* name, int index) {
    auto* asset = new AssetFont();
    asset->Init(cString(name), index);
    AssetSystem::GetInstance()->AddAsset(asset);
    return AssetSystem::GetInstance()->GetAssetRef<AssetFont>(cString(name));
  }
  // Adds the widget as the menu's last child and hands it back.
  template <class Widget>
  Widget* Add(Widget* widget, const char* name = nullptr) {
    if (name) widget->SetName(cString(name));
    m_menu->AddChild(widget);
    return widget;
  }

  // What the graphics drew since the last call, as Drawn::Text.
  Lines Draws() {
    Lines texts;
    for (const Drawn& drawn : m_draws) texts.push_back(drawn.Text());
    m_draws.clear();
    return texts;
  }
  // The quads drawn on the device since the last call (queued text is drawn now).
  std::vector<Quad> Quads() {
    xGetFontSystem()->DrawBatchText();
    std::vector<Quad> quads;
    for (const std::string& draw : m_device.Calls("DrawPrimitive(4,")) {
      const UINT start = UINT(std::stoul(draw.substr(16)));
      const UINT triangles = UINT(std::stoul(draw.substr(draw.rfind(',') + 1)));
      const std::vector<spritetest::Vertex> vertices =
          spritetest::ReadVertices(*xGetSpriteBatcher(), start, triangles * 3);
      for (size_t i = 0; i + 6 <= vertices.size(); i += 6) {
        Quad quad{1e9f, 1e9f, -1e9f, -1e9f, int(vertices[i].colour >> 24), 0, 0, 0, 0};
        float right = -1e9f, bottom = -1e9f;
        for (size_t k = i; k < i + 6; ++k) {
          // The device's y runs upwards from the bottom of the 768-high screen.
          const float x = vertices[k].x + 0.5f;
          const float y = 768.0f - vertices[k].y + 0.5f;
          if (x < quad.x) quad.uLeft = vertices[k].u;
          if (x > right) quad.uRight = vertices[k].u;
          if (y < quad.y) quad.vTop = vertices[k].v;
          if (y > bottom) quad.vBottom = vertices[k].v;
          quad.x = std::min(quad.x, x);
          quad.y = std::min(quad.y, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
        quad.width = right - quad.x;
        quad.height = bottom - quad.y;
        quads.push_back(quad);
      }
    }
    m_device.ClearCalls();
    return quads;
  }
  Lines Events() {
    Lines taken;
    taken.swap(m_events);
    return taken;
  }
  Lines Plays() {
    Lines taken;
    taken.swap(m_plays);
    return taken;
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  uitest::FakeGameClock m_clock;
  std::vector<Drawn> m_draws;
  Lines m_events;
  Lines m_plays;
  int32_t m_handlerAnswer = 1;
  std::function<void(cWindowEvent&)> m_onEvent;
  std::shared_ptr<AssetFont> m_font;
  std::unique_ptr<Menu> m_menu;
};

}  // namespace widgettest
