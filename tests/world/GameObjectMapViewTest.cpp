// The map view: where each layer's tiles land for an origin, an owner position and a clip
// rectangle (offsets, scroll factors, wrapping, scale), how tiles are cut, which alpha they
// get, and that no file makes a draw run away.
#include "world/GameObjectMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

#include "foundation/Debug.h"
#include "tests/support/HostileFloats.h"
#include "tests/world/WorldTestSupport.h"
#include "world/GameObjectViewManager.h"
#include "world/MapViewData.h"

namespace {

using worldtest::AddGraphic;
using worldtest::MakeOwner;
using worldtest::Rect;

// A map of one layer over the 10 x 10 graphic "Tile": the layer's attributes and its
// segments ("Tile" count times).
std::string OneLayer(const std::string& attributes, int segments, int mapHeight = 100) {
  std::string xml = "<Map width=\"200\" height=\"" + std::to_string(mapHeight) + "\">\n  <Layer " +
                    attributes + ">\n";
  for (int i = 0; i < segments; ++i) xml += "    <Segment graphic=\"Tile\"/>\n";
  return xml + "  </Layer>\n</Map>\n";
}

class GameObjectMapViewTest : public worldtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    m_tile = AddGraphic("Tile", Rect(0, 0, 10, 10));
    m_owner = MakeOwner(0.0f, 0.0f);
  }
  // A view of the map, shown by the owner.
  boost::shared_ptr<GameObjectMapView> View(const std::string& name) {
    auto view = boost::dynamic_pointer_cast<GameObjectMapView>(
        GameObjectViewManager::GetInstance()->Construct(cString(u"Map"), cString(name.c_str())));
    m_owner->SetView(view);
    return view;
  }
  // Draws with world (0, 0) at (ox, oy); the destinations drawn, "x,y,w,h" each.
  std::vector<std::string> Draw(GameObjectMapView& view, int ox, int oy, const FloatRect& clip) {
    m_tile->m_draws.clear();
    view.Draw(orin::math::vector2s(int16_t(ox), int16_t(oy)), clip,
              boost::shared_ptr<zorn::camera>());
    std::vector<std::string> placed;
    for (const SpriteDrawInfo& info : m_tile->m_draws) {
      const FloatRect& d = info.GetDestRect();
      char text[64];
      std::snprintf(text, sizeof text, "%g,%g,%g,%g", d.x, d.y, d.width, d.height);
      placed.push_back(text);
    }
    return placed;
  }
  typedef std::vector<std::string> Placed;

  worldtest::RecordingGraphic* m_tile = nullptr;
  boost::intrusive_ptr<worldtest::Owner> m_owner;
};

TEST_F(GameObjectMapViewTest, AnUnwrappedLayerIsDrawnOnceAtItsOffsetCutAtTheClip) {
  worldtest::WriteMap("Plain", OneLayer("rows=\"2\" columns=\"2\" width=\"10\" height=\"10\" "
                                        "x=\"5\" y=\"7\" scroll_x=\"1\" scroll_y=\"1\"",
                                        4));
  auto view = View("Plain");
  // The map (100 high) stands on the owner at screen (0, 100): its top is at y 0.
  EXPECT_EQ(Placed({"5,7,10,10", "15,7,3,10", "5,17,10,3", "15,17,3,3"}),
            Draw(*view, 0, 100, FloatRect(0, 0, 18, 20)));
  // The source is cut in step: the right tile shows its left 3 pixels.
  EXPECT_EQ(3.0f, m_tile->m_draws[1].GetSourceRect().width);
  EXPECT_EQ(0.0f, m_tile->m_draws[1].GetSourceRect().x);
  // Cut on the left and top, the source keeps its right and bottom part.
  Draw(*view, 0, 100, FloatRect(8, 9, 40, 40));
  EXPECT_EQ(3.0f, m_tile->m_draws[0].GetSourceRect().x);
  EXPECT_EQ(2.0f, m_tile->m_draws[0].GetSourceRect().y);
  EXPECT_EQ(7.0f, m_tile->m_draws[0].GetSourceRect().width);
  // Moving the owner moves the map with it (y upwards).
  m_owner->SetPos(20.0f, 3.0f);
  EXPECT_EQ(Placed({"25,4,10,10", "35,4,10,10", "25,14,10,10", "35,14,10,10"}),
            Draw(*view, 0, 100, FloatRect(0, 0, 64, 48)));
}

TEST_F(GameObjectMapViewTest, AHalfScrollLayerMovesHalfAsFarAsTheMap) {
  worldtest::WriteMap("Parallax",
                      OneLayer("rows=\"1\" columns=\"1\" width=\"10\" height=\"10\" x=\"30\" "
                               "scroll_x=\"0.5\" scroll_y=\"0\"",
                               1));
  auto view = View("Parallax");
  const FloatRect clip(0, 0, 400, 300);
  EXPECT_EQ(Placed({"30,0,10,10"}), Draw(*view, 0, 100, clip));
  m_owner->SetPos(100.0f, 0.0f);
  EXPECT_EQ(Placed({"80,0,10,10"}), Draw(*view, 0, 100, clip));
  // Scroll 0 in y: the layer stays put when the map moves up or down.
  m_owner->SetPos(100.0f, 40.0f);
  EXPECT_EQ(Placed({"80,0,10,10"}), Draw(*view, 0, 100, clip));
}

TEST_F(GameObjectMapViewTest, AWrappedLayerIsAlignedToTheClipAndRepeatedAcrossIt) {
  worldtest::WriteMap("Band", OneLayer("rows=\"1\" columns=\"2\" width=\"10\" height=\"10\" "
                                       "x=\"35\" scroll_x=\"1\" scroll_y=\"1\" wrap_x=\"true\"",
                                       2));
  auto view = View("Band");
  // 35 steps back by the period (20) to -5, then copies follow until one starts at or past
  // the right edge (64).
  const Placed placed = Draw(*view, 0, 100, FloatRect(0, 0, 64, 48));
  EXPECT_EQ(Placed({"0,0,5,10", "5,0,10,10", "15,0,10,10", "25,0,10,10", "35,0,10,10", "45,0,10,10",
                    "55,0,9,10"}),
            placed);
  // A copy that starts left of the clip is moved right by whole periods.
  m_owner->SetPos(-100.0f, 0.0f);
  EXPECT_EQ(placed, Draw(*view, 0, 100, FloatRect(0, 0, 64, 48)));
}

TEST_F(GameObjectMapViewTest, AWrappedLayerCoversTheClipInBothDirections) {
  worldtest::WriteMap("Tiles", OneLayer("rows=\"2\" columns=\"3\" width=\"10\" height=\"10\" "
                                        "x=\"-7\" y=\"13\" scroll_x=\"1\" scroll_y=\"1\" "
                                        "wrap_x=\"true\" wrap_y=\"true\"",
                                        6));
  auto view = View("Tiles");
  const FloatRect clip(3, 5, 57, 41);
  Draw(*view, 0, 100, clip);
  // Every pixel of the clip is covered exactly once.
  std::map<std::pair<int, int>, int> covered;
  for (const SpriteDrawInfo& info : m_tile->m_draws) {
    const FloatRect& d = info.GetDestRect();
    for (int y = int(d.y); y < int(d.y + d.height); ++y)
      for (int x = int(d.x); x < int(d.x + d.width); ++x) ++covered[{x, y}];
  }
  EXPECT_EQ(size_t(57 * 41), covered.size());
  EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](const auto& c) {
    return c.second == 1 && c.first.first >= 3 && c.first.first < 60 && c.first.second >= 5 &&
           c.first.second < 46;
  }));
}

TEST_F(GameObjectMapViewTest, AtScaleTwoTheAlignmentStepsByTheUnscaledPeriod) {
  worldtest::WriteMap("Scaled", OneLayer("rows=\"1\" columns=\"2\" width=\"10\" height=\"10\" "
                                         "x=\"50\" scroll_x=\"1\" scroll_y=\"1\" wrap_x=\"true\"",
                                         2, 50));
  auto view = View("Scaled");
  view->SetScale(2.0f);
  // 50 steps back by 20 (not 40) to -10; copies of 40 follow.
  EXPECT_EQ(Placed({"0,0,10,20", "10,0,20,20", "30,0,20,20", "50,0,14,20"}),
            Draw(*view, 0, 100, FloatRect(0, 0, 64, 48)));
}

TEST_F(GameObjectMapViewTest, AlphaOfTheViewAndOfTheLayer) {
  worldtest::WriteMap("Faint", OneLayer("rows=\"1\" columns=\"1\" width=\"10\" height=\"10\" "
                                        "scroll_x=\"1\" scroll_y=\"1\" alpha=\"0.5\"",
                                        1));
  auto view = View("Faint");
  Draw(*view, 0, 100, FloatRect(0, 0, 64, 48));
  ASSERT_EQ(1u, m_tile->m_draws.size());
  EXPECT_EQ(127u, m_tile->m_draws[0].GetColor() >> 24);
  EXPECT_EQ(0xFFFFFFu, m_tile->m_draws[0].GetColor() & 0xFFFFFFu);
  view->SetAlpha(0.0f);
  EXPECT_TRUE(Draw(*view, 0, 100, FloatRect(0, 0, 64, 48)).empty());
  view->SetAlpha(1.0f);
  view->SetScale(0.0f);
  EXPECT_TRUE(Draw(*view, 0, 100, FloatRect(0, 0, 64, 48)).empty());
}

TEST_F(GameObjectMapViewTest, AWrappingLayerThatCannotStepIsDrawnOnce) {
  struct Case {
    const char* name;
    const char* attributes;
    float scale;
    size_t draws;
  } cases[] = {
      {"no columns", "rows=\"1\" columns=\"0\" width=\"10\" height=\"10\" wrap_x=\"true\"", 1.0f,
       0},
      {"no rows", "rows=\"0\" columns=\"1\" width=\"10\" height=\"10\" wrap_y=\"true\"", 1.0f, 0},
      {"a block that truncates to 0",
       "rows=\"1\" columns=\"1\" width=\"10\" height=\"10\" wrap_x=\"true\" wrap_y=\"true\"", 0.01f,
       1},
      {"a period past 16 bits",
       "rows=\"1\" columns=\"200\" width=\"300\" height=\"10\" wrap_x=\"true\"", 1.0f, 1},
      {"a negative period", "rows=\"1\" columns=\"-3\" width=\"10\" height=\"10\" wrap_x=\"true\"",
       1.0f, 0},
  };
  for (const Case& c : cases) {
    worldtest::WriteMap("Stuck", OneLayer(std::string(c.attributes) +
                                              " scroll_x=\"1\" scroll_y=\"1\" x=\"20\" y=\"20\"",
                                          1));
    auto view = View("Stuck");
    view->SetScale(c.scale);
    EXPECT_EQ(c.draws, Draw(*view, 0, 100, FloatRect(0, 0, 200, 200)).size()) << c.name;
  }
}

TEST_F(GameObjectMapViewTest, AGridOfAnySizeDrawsOnlyTheCellsItHasThatCanBeSeen) {
  // Two billion by two billion cells of one pixel with three segments, and 70,000 by
  // 70,000 wrapping ones (a 16-bit period of 4,464): the draw visits the segments, not the
  // grid, and steps over the rows that draw nothing.
  for (const char* grid : {"rows=\"2000000000\" columns=\"2000000000\"",
                           "rows=\"70000\" columns=\"70000\" wrap_x=\"true\" wrap_y=\"true\""}) {
    worldtest::WriteMap("Vast",
                        OneLayer(std::string(grid) + " width=\"1\" height=\"1\" scroll_x=\"1\" "
                                                     "scroll_y=\"1\"",
                                 3));
    auto view = View("Vast");
    EXPECT_EQ(Placed({"0,0,1,1", "1,0,1,1", "2,0,1,1"}),
              Draw(*view, 0, 100, FloatRect(0, 0, 64, 48)))
        << grid;
  }
  // A grid of many visible cells draws those in the clip only.
  worldtest::WriteMap("Wide", OneLayer("rows=\"100\" columns=\"100\" width=\"10\" height=\"10\" "
                                       "x=\"-500\" y=\"-500\" scroll_x=\"1\" scroll_y=\"1\"",
                                       10000));
  auto wide = View("Wide");
  EXPECT_EQ(7u * 5u, Draw(*wide, 0, 100, FloatRect(0, 0, 64, 48)).size());
  EXPECT_EQ(35u, wide->GetTilesDrawn());
  // A map of 100 x 100 tiles of 7 pixels on a screen that shows it whole draws every tile.
  worldtest::WriteMap("Whole", OneLayer("rows=\"100\" columns=\"100\" width=\"7\" height=\"7\" "
                                        "scroll_x=\"1\" scroll_y=\"1\"",
                                        10000));
  auto whole = View("Whole");
  EXPECT_EQ(10000u, Draw(*whole, 0, 100, FloatRect(0, 0, 1024, 768)).size());
  EXPECT_EQ(10000u, whole->GetTilesDrawn());
}

TEST_F(GameObjectMapViewTest, BoundsStartAtTheOwnerAndAMissingMapDrawsNothing) {
  worldtest::WriteMap("Plain", OneLayer("rows=\"1\" columns=\"1\" width=\"10\" height=\"10\"", 1));
  auto view = View("Plain");
  view->SetScale(1.5f);
  EXPECT_EQ(Rect(0, 0, 300, 150), view->GetBoundingRectLocal());
  // The base hit test inverts y, so the map's bounds (0, 0, w, h) lie below the owner's
  // screen position for Intersects while the map is drawn above it.
  m_owner->SetPos(0.0f, 0.0f);
  EXPECT_TRUE(view->Intersects(orin::math::vector2s(5, -5)));
  EXPECT_FALSE(view->Intersects(orin::math::vector2s(5, 5)));
  EXPECT_TRUE(view->Overlaps(Rect(5, 5, 1, 1)));

  cDebugOutputCapture capture;
  auto missing = View("NoSuchMap");
  EXPECT_EQ(_xRECT(), missing->GetBoundingRectLocal());
  EXPECT_TRUE(Draw(*missing, 0, 100, FloatRect(0, 0, 64, 48)).empty());
  GameObjectMapView empty{boost::shared_ptr<MapViewData>()};
  EXPECT_TRUE(capture.Contains("MapData not set"));
  // Drawn every frame: said once for the view.
  capture.Clear();
  for (int frame = 0; frame < 100; ++frame) {
    empty.Draw(orin::math::vector2s(0, 0), FloatRect(0, 0, 64, 48),
               boost::shared_ptr<zorn::camera>());
  }
  EXPECT_EQ(capture.GetText(), "ASSERT FAILED: m_data\n\tMapData not set\n");
  EXPECT_EQ(_xRECT(), empty.GetBoundingRectLocal());
}

// The layer drawn step by step as the map format describes it, every cell of every copy
// visited, for maps small enough that no 16-bit value wraps: "x,y,w,h/sx,sy,sw,sh" per
// tile drawn.
struct ReferenceLayer {
  int rows, columns, width, height, x, y, segments;
  float scrollX, scrollY;
  bool wrapX, wrapY;
};

std::vector<std::string> ReferenceDraw(const ReferenceLayer& l, int mapHeight, float scale,
                                       float ownerX, float ownerY, int originX, int originY,
                                       const FloatRect& clip) {
  std::vector<std::string> placed;
  auto t16 = [](double v) { return int16_t(int32_t(std::trunc(v))); };
  const int16_t left = t16(ownerX + float(originX));
  const int16_t top = t16(float(t16(float(originY) - float(mapHeight) * scale)) - ownerY);
  const int16_t kx = t16(clip.x), ky = t16(clip.y), kw = t16(clip.width), kh = t16(clip.height);
  const float tileW = float(l.width) * scale, tileH = float(l.height) * scale;
  int16_t startX = t16(l.scrollX * float(left) + float(l.x));
  int16_t startY = t16(l.scrollY * float(top) + float(l.y));
  const int16_t blockW = t16(float(l.columns) * tileW), blockH = t16(float(l.rows) * tileH);
  const int16_t periodX = int16_t(l.width * l.columns), periodY = int16_t(l.height * l.rows);
  const bool wrapX = l.wrapX && periodX > 0 && blockW > 0;
  const bool wrapY = l.wrapY && periodY > 0 && blockH > 0;
  if (wrapY) {
    while (startY > ky) startY = int16_t(startY - periodY);
    while (startY + periodY <= ky) startY = int16_t(startY + periodY);
  }
  do {
    for (int row = 0; row < l.rows; ++row) {
      if (wrapX) {
        while (startX > kx) startX = int16_t(startX - periodX);
        while (startX + periodX <= kx) startX = int16_t(startX + periodX);
      }
      do {
        for (int column = 0; column < l.columns; ++column) {
          if (column + row * l.columns >= l.segments) continue;
          const float tx = float(column) * tileW + float(startX);
          const float ty = float(row) * tileH + float(startY);
          FloatRect d(tx, ty, tileW, tileH);
          if (!xClipRectToRect(d, clip) || !(d.width > 0.0f && d.height > 0.0f)) continue;
          const float fx = 10.0f / tileW, fy = 10.0f / tileH;
          char text[160];
          std::snprintf(text, sizeof text, "%g,%g,%g,%g/%g,%g,%g,%g", d.x, d.y, d.width, d.height,
                        (d.x - tx) * fx, (d.y - ty) * fy, d.width * fx, d.height * fy);
          placed.push_back(text);
        }
        if (wrapX) startX = int16_t(startX + blockW);
      } while (wrapX && startX < kx + kw);
    }
    if (wrapY) startY = int16_t(startY + blockH);
  } while (wrapY && startY < ky + kh);
  return placed;
}

TEST_F(GameObjectMapViewTest, TheDrawPlacesTilesAsTheStepByStepWalkOfEveryCell) {
  std::mt19937 random(20240611u);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const float scrolls[] = {0.0f, 0.5f, 1.0f, 1.5f};
  const float scales[] = {0.5f, 1.0f, 1.5f, 2.0f};
  // Each round: a random layer, or (the last) 65,546 rows whose 16-bit block is 10 pixels
  // at scale 0.5 with a period of 20, so the rows pass repeats down the clip and the
  // horizontal start drifts from row to row (period 21, block 10).
  for (int round = 0; round <= 400; ++round) {
    if (round == 400) {
      const ReferenceLayer l{65546, 3, 7, 2, 5, -3, 9, 1.0f, 1.0f, true, true};
      worldtest::WriteMap("Tall", OneLayer("rows=\"65546\" columns=\"3\" width=\"7\" "
                                           "height=\"2\" x=\"5\" y=\"-3\" scroll_x=\"1\" "
                                           "scroll_y=\"1\" wrap_x=\"true\" wrap_y=\"true\"",
                                           9));
      auto view = View("Tall");
      view->SetScale(0.5f);
      m_owner->SetPos(0.0f, 0.0f);
      const FloatRect clip(2, 3, 60, 44);
      const std::vector<std::string> expected =
          ReferenceDraw(l, 100, 0.5f, 0.0f, 0.0f, 0, 100, clip);
      Draw(*view, 0, 100, clip);
      EXPECT_GT(expected.size(), 20u);
      ASSERT_EQ(expected.size(), m_tile->m_draws.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        const FloatRect& d = m_tile->m_draws[i].GetDestRect();
        char text[64];
        std::snprintf(text, sizeof text, "%g,%g,%g,%g/", d.x, d.y, d.width, d.height);
        EXPECT_EQ(expected[i].substr(0, expected[i].find('/') + 1), text) << "tile " << i;
      }
      break;
    }
    ReferenceLayer l{
        pick(0, 4),     pick(0, 4), pick(1, 12),         pick(1, 12),         pick(-40, 40),
        pick(-40, 40),  0,          scrolls[pick(0, 3)], scrolls[pick(0, 3)], pick(0, 1) == 1,
        pick(0, 1) == 1};
    l.segments = pick(0, l.rows * l.columns + 2);
    const int mapHeight = pick(0, 120);
    const float scale = scales[pick(0, 3)];
    char attributes[256];
    std::snprintf(attributes, sizeof attributes,
                  "rows=\"%d\" columns=\"%d\" width=\"%d\" height=\"%d\" x=\"%d\" y=\"%d\" "
                  "scroll_x=\"%g\" scroll_y=\"%g\" wrap_x=\"%s\" wrap_y=\"%s\"",
                  l.rows, l.columns, l.width, l.height, l.x, l.y, l.scrollX, l.scrollY,
                  l.wrapX ? "true" : "false", l.wrapY ? "true" : "false");
    worldtest::WriteMap("Random", OneLayer(attributes, l.segments, mapHeight));
    auto view = View("Random");
    view->SetScale(scale);
    m_owner->SetPos(float(pick(-50, 50)), float(pick(-50, 50)));
    const int originX = pick(-20, 20), originY = pick(40, 140);
    const FloatRect clip(float(pick(0, 20)), float(pick(0, 20)), float(pick(1, 60)),
                         float(pick(1, 40)));
    Draw(*view, originX, originY, clip);
    std::vector<std::string> drawn;
    for (const SpriteDrawInfo& info : m_tile->m_draws) {
      const FloatRect& d = info.GetDestRect();
      const FloatRect& r = info.GetSourceRect();
      char text[160];
      std::snprintf(text, sizeof text, "%g,%g,%g,%g/%g,%g,%g,%g", d.x, d.y, d.width, d.height, r.x,
                    r.y, r.width, r.height);
      drawn.push_back(text);
    }
    ASSERT_EQ(ReferenceDraw(l, mapHeight, scale, m_owner->GetX(), m_owner->GetY(), originX, originY,
                            clip),
              drawn)
        << "round " << round << ": " << attributes << " scale " << scale << " owner "
        << m_owner->GetX() << "," << m_owner->GetY() << " origin " << originX << "," << originY
        << " clip " << clip.x << "," << clip.y << "," << clip.width << "," << clip.height;
  }
}

// A layer's scroll factors and alpha, each hostile in turn: held where the map is read
// (each refusal reported), and the view draws tiles at numbers wherever its owner stands.
TEST_F(GameObjectMapViewTest, HostileLayerFloatsAreHeldWhereTheMapIsRead) {
  int file = 0;
  for (const hostile::Float& value : hostile::Floats()) {
    const std::string v = value.text;
    const std::string name = "Hostile" + std::to_string(file++);
    worldtest::WriteMap(name, OneLayer("rows=\"2\" columns=\"2\" width=\"10\" height=\"10\" "
                                       "wrap_x=\"true\" wrap_y=\"true\" scroll_x=\"" +
                                           v + "\" scroll_y=\"" + v + "\" alpha=\"" + v + "\"",
                                       4));
    cDebugOutputCapture capture;
    auto view = View(name);
    const std::string report = capture.GetText();
    const int reports = hostile::Reports(report);
    EXPECT_EQ(reports, hostile::Refused(value.value) ? 3 : 0) << v;
    cDebugOutputCapture quiet;  // read again, reported again
    const boost::shared_ptr<MapViewData> map =
        MapDataManager::GetInstance()->CreateMapData(cString(name.c_str()));
    ASSERT_EQ(1, map->GetNumLayers()) << v;
    const boost::shared_ptr<MapLayer> layer = map->GetLayer(0);
    EXPECT_TRUE(hostile::Sound(layer->scroll_x) && hostile::Sound(layer->scroll_y) &&
                hostile::Sound(layer->alpha))
        << v;
    for (float at : {-4194304.0f, -1000.0f, 0.0f, 1000.0f, 4194304.0f}) {
      m_owner->SetPos(at, -at);
      for (const std::string& placed : Draw(*view, 10, 100, FloatRect(0, 0, 60, 40)))
        EXPECT_EQ(placed.find("nan"), std::string::npos) << v << " at " << at << ": " << placed;
    }
  }
}

}  // namespace
