#pragma once
// Shared pieces of the view tests: graphic assets that record what they are asked to draw,
// owners for views, a graphics facade that records lines, sprite and map files written
// into the scratch working folder, and a fixture with the game clock under the test's hand.

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "render2d/Asset.h"
#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"
#include "render2d/SpriteManager.h"
#include "tests/game/TestObjects.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/OrinGraphics.h"

namespace worldtest {

// A graphic asset of a fixed rectangle that keeps every description it is drawn with.
class RecordingGraphic : public GraphicAsset {
 public:
  explicit RecordingGraphic(const _xRECT& rect) : m_rect(rect) {}
  _xRECT GetRect() override { return m_rect; }
  int DoDraw(SpriteDrawInfo& info) override {
    m_draws.push_back(info);
    return 0;
  }
  std::vector<SpriteDrawInfo> m_draws;

 private:
  _xRECT m_rect;
};

inline _xRECT Rect(int x, int y, int w, int h) {
  _xRECT r;
  r.x = int16_t(x), r.y = int16_t(y), r.w = int16_t(w), r.h = int16_t(h);
  return r;
}

// Registers a recording graphic under the name in the asset system, which owns it.
inline RecordingGraphic* AddGraphic(const std::string& name, const _xRECT& rect) {
  RecordingGraphic* graphic = new RecordingGraphic(rect);
  graphic->Init(cString(name.c_str()), Asset::ASSET_BITMAP_IMAGE);
  EXPECT_TRUE(AssetSystem::GetInstance()->AddAsset(graphic));
  return graphic;
}

// An object of the manager at (x, y), able to receive events.
class Owner : public test::NamedObject {
 public:
  Owner() : NamedObject("owner") {}
  void OnEvent(boost::intrusive_ptr<GameEvent>& event) override {
    const cString* value = event->GetStringByIndex(0);
    m_events.push_back(event->GetName().ToUTF8() + " " + (value ? value->ToUTF8() : ""));
  }
  std::vector<std::string> m_events;
};

inline boost::intrusive_ptr<Owner> MakeOwner(float x, float y) {
  boost::intrusive_ptr<Owner> owner(new Owner());
  owner->InitAttributes();
  owner->SetPos(x, y);
  GameObjectManager::GetInstance()->Add(owner);
  return owner;
}

// The graphics facade with nothing behind it but a record of the lines it was asked to
// draw ("x1 y1 x2 y2 colour width"), installed while it lives.
class RecordingGraphics : public OrinGraphics {
 public:
  RecordingGraphics() : m_previous(xGetGraphics()) { xSetGraphics(this); }
  ~RecordingGraphics() override { xSetGraphics(m_previous); }
  int16_t Initialise(int, int16_t) override { return kOk; }
  int16_t Shutdown() override { return kOk; }
  void RenderFrame() override {}
  int16_t ApplyResolution() override { return kOk; }
  int16_t SetWindowed() override { return kOk; }
  int16_t SetFullscreen() override { return kOk; }
  int GetDesktopDepth() const override { return 32; }
  void SetShadowPass(bool) override {}
  void RequestScreenshot() override {}
  void* LockBackBuffer(int*) override { return nullptr; }
  void* LockBackBufferRect(int, int, int, int, int*) override { return nullptr; }
  void UnlockBackBuffer() override {}
  void Clear() override {}
  void ClearRects(int, const int16_t*) override {}
  void DrawLines(const int16_t*, int, uint32_t, float) override {}
  void DrawRect(int x, int y, int w, int h, uint32_t colour, float width) override {
    char text[96];
    std::snprintf(text, sizeof text, "rect %d %d %d %d %08X %g", x, y, w, h, colour, width);
    m_lines.push_back(text);
  }
  void GetScreenOffset(int, int16_t offset[2]) const override { offset[0] = offset[1] = 0; }
  void OnResolutionChanged(int) override {}
  int GetResolution() const override { return 0; }

  std::vector<std::string> m_lines;

 protected:
  void DrawVisibleLine(int x1, int y1, int x2, int y2, uint32_t colour, float width) override {
    char text[96];
    std::snprintf(text, sizeof text, "%d %d %d %d %08X %g", x1, y1, x2, y2, colour, width);
    m_lines.push_back(text);
  }

 private:
  OrinGraphics* m_previous;
};

// "Assets/Maps/<name>.xml" of the working folder.
inline void WriteMap(const std::string& name, const std::string& xml) {
  zorntest::WriteFile("Assets/Maps/" + name + ".xml", xml);
}

// "Assets/Sprites/<name>.xml" over a sheet of one colour, "Assets/Sprites/<name>.png".
inline void WriteSprite(const std::string& name, int sheetWidth, int sheetHeight,
                        const std::string& animations, uint32_t colour = 0xFFFFFFFFu,
                        const std::string& attributes = "") {
  zorntest::WriteFile("Assets/Sprites/" + name + ".png",
                      zorntest::Png(sheetWidth, sheetHeight, colour));
  zorntest::WriteFile("Assets/Sprites/" + name + ".xml", "<Sprite file=\"Assets/Sprites/" + name +
                                                             ".png\" " + attributes + ">\n" +
                                                             animations + "</Sprite>\n");
}

// Tears down the game services the view tests touch.
inline void ShutDownGameServices() {
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
}

// Views over the asset registry and the sprite batcher of the null device, in a scratch
// working folder, with the game clock (and the system counter under it) in the test's
// hand and the built-in events registered.
class ViewFixture : public assettest::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    assettest::ClockNow() = 70000;
    xGetGameClock().Start();
    AnimationFinishedEvent::Register();
  }
  void TearDown() override {
    ShutDownGameServices();
    SpriteManager::DestroyInstance();
    DrawFixture::TearDown();
  }
  // Moves the game clock on in steps it takes whole.
  static void Wait(uint32_t ms) {
    while (ms > 0) {
      const uint32_t step = ms < 1000 ? ms : 1000;
      assettest::ClockNow() += step;
      xGetGameClock().Update();
      ms -= step;
    }
  }
  static uint32_t GameTime() { return uint32_t(xGetGameClock().GetTime()); }
  // Delivers the queued events.
  static void DeliverEvents() { EventManager::GetInstance()->Update(GameTime()); }
};

}  // namespace worldtest
