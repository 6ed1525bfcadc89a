#pragma once
// The widget tests' stage: a menu open on the desktop whose event callback writes each
// event down ("button 7 =0", "available 7 1 60 35 10 5", "editor 3 abc" ...), graphics
// and sounds that write down what they are asked to draw and play, a font whose printable
// ASCII characters (and "Ł" and U+AC00) are all 10 wide on lines 20 high, and the glyphs
// that text drawing put on the null device, read back. Input is injected into the input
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

// One glyph quad of drawn text, in virtual-screen units.
struct Glyph {
  float x, y, width, height;
  int alpha;
};

// An event as the tests compare it.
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
    clock.Advance(1);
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
    font = Font("font", 0);
    menu.reset(new Menu());
    menu->Open(0, 0);
    menu->SetModal(false);
    menu->SetEventCallback([this](cWindowEvent& event) {
      events.push_back(DescribeEvent(event));
      if (onEvent) onEvent(event);
      return handlerAnswer;
    });
    device.ClearCalls();
  }
  void TearDown() override {
    menu.reset();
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

  // Registers assets under the name; the asset system owns them.
  GraphicAsset* Graphic(const char* name, _xRECT rect = {0, 0, 64, 32}) {
    auto* graphic = new RecordingGraphic(&draws, rect);
    graphic->Init(cString(name), Asset::ASSET_BITMAP_IMAGE);
    AssetSystem::GetInstance()->AddAsset(graphic);
    return graphic;
  }
  AudioAsset* Sound(const char* name) {
    auto* sound = new RecordingSound(&plays);
    sound->Init(cString(name), Asset::ASSET_SOUND);
    AssetSystem::GetInstance()->AddAsset(sound);
    return sound;
  }
  AssetFont* Font(const char* name, int index) {
    auto* asset = new AssetFont();
    asset->Init(cString(name), index);
    AssetSystem::GetInstance()->AddAsset(asset);
    return asset;
  }
  // Adds the widget as the menu's last child and hands it back.
  template <class Widget>
  Widget* Add(Widget* widget, const char* name = nullptr) {
    if (name) widget->SetName(cString(name));
    menu->AddChild(widget);
    return widget;
  }

  // What the graphics drew since the last call, as Drawn::Text.
  Lines Draws() {
    Lines texts;
    for (const Drawn& drawn : draws) texts.push_back(drawn.Text());
    draws.clear();
    return texts;
  }
  // The glyphs of the text drawn since the last call (queued text is drawn now).
  std::vector<Glyph> Glyphs() {
    xGetFontSystem()->DrawBatchText();
    std::vector<Glyph> glyphs;
    for (const std::string& draw : device.Calls("DrawPrimitive(4,")) {
      const UINT start = UINT(std::stoul(draw.substr(16)));
      const UINT triangles = UINT(std::stoul(draw.substr(draw.rfind(',') + 1)));
      const std::vector<spritetest::Vertex> vertices =
          spritetest::ReadVertices(*xGetSpriteBatcher(), start, triangles * 3);
      for (size_t i = 0; i + 6 <= vertices.size(); i += 6) {
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (size_t k = i; k < i + 6; ++k) {
          const float x = vertices[k].x + 0.5f;
          const float y = 768.0f - vertices[k].y + 0.5f;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
        glyphs.push_back({left, top, right - left, bottom - top, int(vertices[i].colour >> 24)});
      }
    }
    device.ClearCalls();
    return glyphs;
  }
  Lines Events() {
    Lines taken;
    taken.swap(events);
    return taken;
  }
  Lines Plays() {
    Lines taken;
    taken.swap(plays);
    return taken;
  }

  zorntest::ScratchFolder folder;
  zorntest::NullDevice device;
  uitest::FakeGameClock clock;
  std::vector<Drawn> draws;
  Lines events;
  Lines plays;
  int32_t handlerAnswer = 1;
  std::function<void(cWindowEvent&)> onEvent;
  AssetFont* font = nullptr;
  std::unique_ptr<Menu> menu;
};

}  // namespace widgettest
