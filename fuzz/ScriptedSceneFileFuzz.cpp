// Arbitrary bytes read as a scripted scene ("Assets/NIS/Fuzz.xml") played by a player over
// a spread of frame times with holds and typing skipped, as a slide show whose items are
// evaluated and drawn over a spread of clock values, and as a cut-scene file whose
// captions, interrupts and timers run over the same spread: nothing reads out of bounds,
// overflows or runs away, whatever the counts, times, keys and sizes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/XMLFile.h"
#include "fuzz/FuzzScratch.h"
#include "menus/CutSceneMenu.h"
#include "menus/NISPlayer.h"
#include "menus/NISScene.h"
#include "menus/SlideShow.h"
#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"

namespace {

// A graphic that draws nothing.
class NullGraphic : public GraphicAsset {
 public:
  explicit NullGraphic(int w, int h) {
    m_rect.x = 0, m_rect.y = 0, m_rect.w = int16_t(w), m_rect.h = int16_t(h);
  }
  _xRECT GetRect() override { return m_rect; }
  int DoDraw(SpriteDrawInfo&) override { return 0; }

 private:
  _xRECT m_rect;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("scripted-scene-fuzz", "Assets/NIS");
  xResetAssetSystem();
  AssetSystem* assets = AssetSystem::GetInstance();
  const struct {
    const char16_t* name;
    int w, h;
  } graphics[] = {{u"Pic", 64, 32}, {u"Box", 300, 100}, {u"img_black", 4, 4}, {u"Dot", 1, 1}};
  for (const auto& graphic : graphics) {
    NullGraphic* asset = new NullGraphic(graphic.w, graphic.h);
    asset->Init(cString(graphic.name), Asset::ASSET_BITMAP_IMAGE);
    assets->AddAsset(asset);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratchFile("Assets/NIS/Fuzz.xml", data, size);
  {
    NISScene scene;
    scene.SetName(cString(u"Fuzz"));
    NISSoundOutputs outputs;
    int next = 0;
    outputs.play = [&next](const cString&) { return next++; };
    outputs.stop = [](int, int) {};
    NISPlayer player(&scene, outputs);
    player.Start(0);
    // At most 64 frames: holds and typing are skipped every other frame.
    int64_t now = 0;
    const int64_t steps[] = {0, 1, 16, 999, 1000, 40000, 0x3FFFFFFF};
    for (int frame = 0; frame < 64 && !player.IsFinished(); ++frame) {
      now = std::min<int64_t>(now + steps[frame % 7], INT32_MAX);
      player.Draw(3, 4, int(now));
      if (frame % 2) player.Skip();
    }
    for (int i = -1; i <= int(scene.GetAssets().size()); ++i) {
      for (int t : {-1, 0, 500, 0x7FFFFFFF}) {
        scene.EvaluateImage(i, t);
        scene.EvaluateTextbox(i, t, t);
      }
    }
  }
  {
    CutSceneMenu* cutScene = CutSceneMenu::GetInstance();
    cutScene->Initialize(cString(u"Assets/NIS/Fuzz.xml"));
    if (cutScene->Parse() == 0) {
      for (int i = 0; i < cutScene->GetCaptionCount(); ++i) {
        const CutSceneText& caption = cutScene->GetCaption(i);
        if (caption.lines.size() > 1000) __builtin_trap();
      }
      for (int32_t now : {INT32_MIN, -1, 0, 399, 400, 1000, 0x3FFFFFFF, INT32_MAX}) {
        cutScene->OnTimerMessage(now);
        cutScene->OnKey(0);
        cutScene->OnGamepadButton(0, 0, 1);
        cutScene->xMessage_Draw();
      }
    }
    CutSceneMenu::DestroyInstance();
  }
  {
    cXMLFile file;
    if (!file.LoadFromMemory(data, size)) return 0;
    SlideShow show;
    show.ReadDocument(file, 1280, 1024);
    for (const SlideShowDisplay& item : show.GetDisplays()) {
      // The middle of the display, held inside the clock's range for a start near its ends.
      const int middle =
          int(std::clamp<int64_t>(int64_t(item.start) + item.duration / 2, INT32_MIN, INT32_MAX));
      for (int t : {-1, 0, item.start, middle, 0x7FFFFFFF})
        for (int kind = 0; kind <= 6; ++kind) item.ValueAt(kind, t);
    }
    show.Begin();
    show.Tick();
    show.IsIdle();
    show.Draw();
  }
  return 0;
}
