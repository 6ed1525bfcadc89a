// Arbitrary bytes read as a tile map ("Assets\Maps\Fuzz.xml") and drawn by a map view for a
// spread of owner positions, scales and clip rectangles, over graphics that only count
// their draws: every tile drawn lies inside the clip, a draw never runs away (wrapping
// layers of any size), and the cells of every layer are addressed in and past their ends.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/make_shared.hpp>

#include "fuzz/FuzzScratch.h"
#include "game/GameObject.h"
#include "render2d/AssetSystem.h"
#include "render2d/SpriteDrawInfo.h"
#include "world/GameObjectMapView.h"
#include "world/MapViewData.h"

namespace {

// The clip of the draw being made: every tile drawn must lie inside it.
FloatRect g_clip;
long g_draws = 0;

// A graphic that checks and counts what it is asked to draw.
class CountingGraphic : public GraphicAsset {
 public:
  explicit CountingGraphic(int w, int h) {
    m_rect.x = 0, m_rect.y = 0, m_rect.w = int16_t(w), m_rect.h = int16_t(h);
  }
  _xRECT GetRect() override { return m_rect; }
  int DoDraw(SpriteDrawInfo& info) override {
    const FloatRect& d = info.GetDestRect();
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || d.x < g_clip.x - 0.01f ||
        d.y < g_clip.y - 0.01f || d.x + d.width > g_clip.x + g_clip.width + 0.01f ||
        d.y + d.height > g_clip.y + g_clip.height + 0.01f) {
      __builtin_trap();
    }
    ++g_draws;
    return 0;
  }

 private:
  _xRECT m_rect;
};

// An asset of no drawable kind: segments naming it are empty cells.
class OtherAsset : public Asset {};

class Holder : public GameObject {
 public:
  Holder() : GameObject(ClassID("FUZZ")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("map-file-fuzz", "Assets/Maps");
  xResetAssetSystem();
  AssetSystem* assets = AssetSystem::GetInstance();
  const struct {
    const char16_t* name;
    int w, h;
  } graphics[] = {{u"Tile", 16, 16}, {u"Wide", 64, 8}, {u"Dot", 1, 1}, {u"Flat", 0, 0}};
  for (const auto& graphic : graphics) {
    CountingGraphic* asset = new CountingGraphic(graphic.w, graphic.h);
    asset->Init(cString(graphic.name), Asset::ASSET_BITMAP_IMAGE);
    assets->AddAsset(asset);
  }
  OtherAsset* other = new OtherAsset();
  other->Init(cString(u"Noise"), Asset::ASSET_NONE);
  assets->AddAsset(other);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratchFile("Assets/Maps/Fuzz.xml", data, size);
  boost::shared_ptr<MapViewData> map = boost::make_shared<MapViewData>(cString(u"Fuzz"));
  // Every layer's cells, in and just past the grid and the segment list.
  for (int32_t i = -1; i <= map->GetNumLayers(); ++i) {
    boost::shared_ptr<MapLayer> layer = map->GetLayer(i);
    if ((i < 0 || i == map->GetNumLayers()) != !layer) __builtin_trap();
    if (!layer) continue;
    for (uint32_t s = 0; s <= layer->GetNumSegments() && s < 4096; ++s) layer->GetSegment(s);
    if (layer->GetSegment(layer->GetNumSegments())) __builtin_trap();
    const uint32_t rows[] = {0, 1, uint32_t(layer->rows), uint32_t(layer->rows) + 1, 0xFFFFFFFFu};
    for (uint32_t row : rows) {
      map->GetSegment(uint32_t(i), row, 0);
      map->GetSegment(uint32_t(i), row, uint32_t(layer->columns));
      map->GetSegment(uint32_t(i), row, 0xFFFFFFFFu);
    }
  }

  boost::intrusive_ptr<Holder> owner(new Holder());
  boost::shared_ptr<GameObjectMapView> view = boost::make_shared<GameObjectMapView>(map);
  owner->SetView(view);
  const float positions[][2] = {{0, 0}, {-1000, 700}, {123.5f, -77.25f}, {40000, -40000}};
  const float scales[] = {1.0f, 0.01f, 3.0f};
  const FloatRect clips[] = {FloatRect(0, 0, 64, 48), FloatRect(-20, 10, 37, 30)};
  for (const auto& position : positions) {
    owner->SetPos(position[0], position[1]);
    for (float scale : scales) {
      view->SetScale(scale);
      for (const FloatRect& clip : clips) {
        g_clip = clip;
        view->Draw(orin::math::vector2s(16, 48), clip, boost::shared_ptr<zorn::camera>());
      }
    }
  }
  owner->RemoveView();
  return 0;
}
