// The edge cases of the views and maps that catch faults, in one table: each case builds
// what it needs and answers "" when it holds, or what it found instead.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "foundation/Debug.h"
#include "render2d/SpriteData.h"
#include "tests/world/WorldTestSupport.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectLineView.h"
#include "world/GameObjectSpriteView.h"
#include "world/GameObjectTextView.h"
#include "world/GameObjectViewManager.h"
#include "world/GraphicAssetView.h"
#include "world/MapViewData.h"

namespace {

using worldtest::AddGraphic;
using worldtest::MakeOwner;
using worldtest::Rect;

// The direction cases compare floats for equality, so this has to be the same float as the one the
// view wraps directions with.
constexpr float kTwoPi = 6.2831854820251465f;

// "" when equal, else what differs.
template <class T>
std::string Same(const char* what, const T& expected, const T& actual) {
  // Both values have the one type T, so callers match the getter's type with 5u, 16.0f or
  // int16_t(21). The text of a failure ends in a separator so that a case can join several results
  // with +.
  if (expected == actual) return "";
  std::ostringstream out;
  out << what << ": expected " << expected << ", found " << actual << "; ";
  return out.str();
}

std::string SameRect(const char* what, const _xRECT& expected, const _xRECT& actual) {
  std::ostringstream e, a;
  e << expected.x << "," << expected.y << "," << expected.w << "," << expected.h;
  a << actual.x << "," << actual.y << "," << actual.w << "," << actual.h;
  return Same(what, e.str(), a.str());
}

class ViewEdgeCasesTest : public worldtest::ViewFixture {
 protected:
  // A graphic-asset view of a 20 x 10 graphic: bounds (-10, -5, 20, 10).
  boost::shared_ptr<GraphicAssetView> Box() {
    // Many cases in the one test call this, and the graphic stays in the asset system between
    // them, so it is added just the first time.
    if (!AssetSystem::GetInstance()->FindAsset(cString(u"Box")))
      AddGraphic("Box", Rect(0, 0, 20, 10));
    return boost::make_shared<GraphicAssetView>(cString(u"Box"));
  }
};

TEST_F(ViewEdgeCasesTest, Table) {
  // The animation "beat" has two frames of 500 ms, stacked 16 pixels apart, with its origin at
  // (10, 8). The animation "still" lists no frame, so its total duration is 0.
  worldtest::WriteSprite("Pulse", 64, 32,
                         "  <Animation name=\"beat\" directions=\"1\">\n"
                         "    <Position x=\"0\" y=\"0\" width=\"16\" height=\"16\" spacex=\"16\" "
                         "spacey=\"16\" originx=\"10\" originy=\"8\"/>\n"
                         "    <Frame index=\"0\" duration=\"500\"/>\n"
                         "    <Frame index=\"1\" duration=\"500\"/>\n"
                         "  </Animation>\n"
                         "  <Animation name=\"still\" directions=\"1\">\n"
                         "    <Position x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>\n"
                         "  </Animation>\n");
  // Sky has 2 x 3 = 6 cells but five segments, and no case adds a graphic called "Missing". Ground
  // has a cell width of 0 and no rows or columns, which the layer defaults case relies on.
  worldtest::WriteMap("Edges",
                      "<Map width=\"300\" height=\"200\">\n"
                      "  <Sky rows=\"2\" columns=\"3\" width=\"10\" height=\"10\" wrap_x=\"True\" "
                      "wrap_y=\"true\" x=\"4\">\n"
                      "    <Segment graphic=\"Box\"/><Segment graphic=\"Box\"/>"
                      "<Segment graphic=\"Missing\"/><Segment graphic=\"Four\"/>"
                      "<Segment graphic=\"Box\"/>\n"
                      "  </Sky>\n"
                      "  <Ground scroll_x=\"0.5\" alpha=\"0.25\" width=\"0\" height=\"8\">\n"
                      "    <Segment graphic=\"Box\"/>\n"
                      "  </Ground>\n"
                      "</Map>\n");

  struct Case {
    const char* name;
    // Called from the loop at the end, one after another in table order, so a case sees the assets
    // and creators that earlier ones left behind.
    std::function<std::string()> check;
  };
  const Case cases[] = {
      {"a point on an edge of the bounds does not intersect; one inside does",
       [&] {
         auto owner = MakeOwner(100.0f, 50.0f);
         auto view = Box();
         owner->SetView(view);
         using P = orin::math::vector2s;
         // The box spans x 90 to 110 and y 45 to 55 in the world. Edges are excluded, so 91 is the
         // first whole x inside and 54 the last whole y.
         return Same("left edge", false, view->Intersects(P(90, 50))) +
                Same("inside left edge", true, view->Intersects(P(91, 50))) +
                Same("right edge", false, view->Intersects(P(110, 50))) +
                Same("bottom edge (y inverted)", false, view->Intersects(P(100, 45))) +
                Same("top edge (y inverted)", false, view->Intersects(P(100, 55))) +
                Same("inside top", true, view->Intersects(P(100, 54)));
       }},
      {"a rectangle that only touches the bounds overlaps; one a pixel off does not",
       [&] {
         auto owner = MakeOwner(100.0f, 50.0f);
         auto view = Box();
         owner->SetView(view);
         // Here edges count, unlike in Intersects: a rectangle from x 85, 5 wide, ends at 90, the
         // left edge, while one from 84 ends at 89 and misses.
         return Same("touching right", true, view->Overlaps(Rect(110, 50, 5, 5))) +
                Same("past right", false, view->Overlaps(Rect(111, 50, 5, 5))) +
                Same("touching left", true, view->Overlaps(Rect(85, 50, 5, 5))) +
                Same("past left", false, view->Overlaps(Rect(84, 50, 5, 5))) +
                Same("touching below (y not inverted)", true, view->Overlaps(Rect(100, 55, 5, 5)));
       }},
      {"bounds are truncated to 16 bits for scripts, and moved by the owner for the world",
       [&] {
         auto owner = MakeOwner(100.0f, 50.0f);
         auto view = Box();
         view->SetScale(1.07f);  // (-10.7, -5.35, 21.4, 10.7)
         owner->SetView(view);
         // Truncation goes toward zero, so -10.7 becomes -10. For the world the owner's position
         // is added first: 100 - 10.7 = 89.3 gives 89, where moving the truncated -10 would give
         // 90.
         return SameRect("local", Rect(-10, -5, 21, 10), view->GetBoundingRectLocal()) +
                SameRect("world", Rect(89, 44, 21, 10), view->GetBoundingRectWorld()) +
                Same("extents x", int16_t(21), view->GetExtentsX()) +
                Same("extents y", int16_t(10), view->GetExtentsY());
       }},
      {"SetDir wraps into [0, 2pi) with a negative remainder moved up",
       [&] {
         auto view = Box();
         std::string found;
         // fmod keeps the sign of its first argument, so -0.5 stays negative and needs a full turn
         // added to reach about 5.78; 7 leaves about 0.72.
         view->SetDir(-0.5f);
         found += Same("-0.5", kTwoPi - 0.5f, view->GetDir());
         view->SetDir(7.0f);
         found += Same("7", std::fmod(7.0f, kTwoPi), view->GetDir());
         view->SetDir(-1.5707964f);
         found += Same("-pi/2", kTwoPi - 1.5707964f, view->GetDir());
         view->SetDir(kTwoPi);
         return found + Same("2pi", 0.0f, view->GetDir());
       }},
      {"the automatic direction of an owner moving by (0, -1) is 3pi/2; standing keeps it",
       [&] {
         auto owner = MakeOwner(10.0f, 10.0f);
         auto view = Box();
         view->SetAutoDir(true);
         owner->SetView(view);
         owner->SetPos(10.0f, 9.0f);
         view->Advance(GameTime());
         const float turned = view->GetDir();
         // The owner has not moved since the last Advance, so there is no direction to take and
         // the old one stays.
         view->Advance(GameTime() + 5);
         owner->SetPos(11.0f, 9.0f);
         // Read after SetPos but before the next Advance: moving the owner does not turn the view
         // until it is advanced.
         const std::string standing = Same("standing", turned, view->GetDir());
         view->Advance(GameTime() + 6);
         return Same("down", kTwoPi - std::acos(0.0f), turned) + standing +
                Same("right", 0.0f, view->GetDir());
       }},
      {"colour and alpha bytes: alpha first of four, kept by three, low 8 bits each",
       [&] {
         auto view = Box();
         std::string found;
         view->SetColor(255, 255, 0, 0);
         found += Same("argb", 0xFFFF0000u, view->GetColor());
         view->SetColor(0, 255, 0);
         found += Same("rgb keeps alpha", 0xFF00FF00u, view->GetColor());
         // 0x1FF keeps FF, 0x101 keeps 01, -1 keeps FF and 0x280 keeps 80, in the order alpha,
         // red, green, blue.
         view->SetColor(0x1FF, 0x101, -1, 0x280);
         found += Same("low bytes", 0xFF01FF80u, view->GetColor());
         // 0.5 * 255 = 127.5 is cut to 127, or 0x7F, so the alpha read back is 127 / 255, about
         // 0.498, and not 0.5.
         view->SetAlpha(0.5f);
         found += Same("alpha 0.5", 0x7F01FF80u, view->GetColor());
         found += Same("read back", 127.0f * (1.0f / 255.0f), view->GetAlpha());
         view->SetAlpha(2.0f);  // 510: the low byte
         return found + Same("alpha 2", 0xFE01FF80u, view->GetColor());
       }},
      {"an animation of 1000 ms advanced by 400 three times wraps once to 0, not to 200",
       [&] {
         auto owner = MakeOwner(0.0f, 0.0f);
         auto view = boost::make_shared<GameObjectSpriteView>(
             SpriteManager::GetInstance()->GetSpriteData(cString(u"Pulse")));
         owner->SetView(view);
         view->StartAnimation(cString(u"beat"));
         const uint32_t t = GameTime();
         view->Advance(t + 400);
         view->Advance(t + 800);
         // Time and source must be read before the third Advance resets them. At 800 ms the second
         // frame, which starts at 500, shows the row at y 16; at 1200 the total of 1000 is passed,
         // the time goes back to 0 and the extra 200 ms are lost.
         const int32_t before = view->GetAnimationTime();
         const float secondFrame = view->GetSource().y;
         view->Advance(t + 1200);
         // Raised events wait until they are delivered, so without this the owner would have
         // recorded none yet.
         DeliverEvents();
         return Same("at 800", 800, before) + Same("second frame at 800", 16.0f, secondFrame) +
                Same("after 1200", 0, view->GetAnimationTime()) +
                Same("first frame", 0.0f, view->GetSource().y) +
                Same("events", std::string("AnimationFinished beat;"), [&] {
                  // Joining the names makes a second finish fail the comparison just as a missing
                  // one would.
                  std::string all;
                  for (const std::string& e : owner->m_events) all += e + ";";
                  return all;
                }());
       }},
      {"an animation of total duration 0 restarts on every update and raises nothing",
       [&] {
         auto owner = MakeOwner(0.0f, 0.0f);
         auto view = boost::make_shared<GameObjectSpriteView>(
             SpriteManager::GetInstance()->GetSpriteData(cString(u"Pulse")));
         owner->SetView(view);
         view->SetAnimation(cString(u"still"));
         view->Update(30);
         view->Update(30);
         DeliverEvents();
         return Same("time", 0, view->GetAnimationTime()) +
                Same("events", size_t(0), owner->m_events.size());
       }},
      {"a time rate of 0 freezes a sprite's animation; -1 changes nothing",
       [&] {
         auto view = boost::make_shared<GameObjectSpriteView>(
             SpriteManager::GetInstance()->GetSpriteData(cString(u"Pulse")));
         view->StartAnimation(cString(u"beat"));
         const uint32_t t = GameTime();
         view->SetTimeRate(0.0f);
         view->Advance(t + 300);
         // A negative rate is ignored and the 0 set before stays, so the time does not move in the
         // second 300 ms either.
         view->SetTimeRate(-1.0f);
         view->Advance(t + 600);
         return Same("time", 0, view->GetAnimationTime()) + Same("rate", 0.0f, view->GetTimeRate());
       }},
      {"a flipped frame's destination is mirrored about the owner",
       [&] {
         auto view = boost::make_shared<GameObjectSpriteView>(
             SpriteManager::GetInstance()->GetSpriteData(cString(u"Pulse")));
         view->SetFlip(true);
         view->SetAnimation(cString(u"beat"));
         view->Update(0);  // frame (-10, -8, 16, 16): x becomes 10 - 16
         return Same("x", -6.0f, view->GetDest().x) + Same("width", 16.0f, view->GetDest().width);
       }},
      {"segments are addressed by column + row x columns, past a row's end into the next",
       [&] {
         Box();
         AddGraphic("Four", Rect(0, 0, 4, 4));
         MapViewData map(cString(u"Edges"));
         GraphicAsset* box = AssetSystem::GetInstance()->GetAsset<GraphicAsset>(cString(u"Box"));
         GraphicAsset* four = AssetSystem::GetInstance()->GetAsset<GraphicAsset>(cString(u"Four"));
         // With three columns (0, 1, 0) is 0 + 1 * 3 = 3, and (0, 0, 4) runs on into row 1. (0, 1,
         // 2) is cell 5, inside the grid but past the five segments, so it gives null. Pointers
         // are compared as void* so that Same can print the addresses.
         return Same("(0,1,0) is segment 3", static_cast<void*>(four),
                     static_cast<void*>(map.GetSegment(0, 1, 0).get())) +
                Same("(0,0,4) is segment 4", static_cast<void*>(box),
                     static_cast<void*>(map.GetSegment(0, 0, 4).get())) +
                Same("missing asset", static_cast<void*>(nullptr),
                     static_cast<void*>(map.GetSegment(0, 0, 2).get())) +
                Same("past the segments", static_cast<void*>(nullptr),
                     static_cast<void*>(map.GetSegment(0, 1, 2).get())) +
                Same("past the layers", static_cast<void*>(nullptr),
                     static_cast<void*>(map.GetSegment(2, 0, 0).get())) +
                Same("no layer 2", false, bool(map.GetLayer(2)));
       }},
      {"\"True\" does not wrap; only \"true\" does",
       [&] {
         MapViewData map(cString(u"Edges"));
         return Same("wrap_x", false, map.GetLayer(0)->wrap_x) +
                Same("wrap_y", true, map.GetLayer(0)->wrap_y);
       }},
      {"layer defaults: missing scrolls read 0, a missing alpha stays 1, a cell width below 1 "
       "keeps no segments; a new layer starts at 1 x 1 with scroll 1",
       [&] {
         MapViewData map(cString(u"Edges"));
         boost::shared_ptr<MapLayer> sky = map.GetLayer(0), ground = map.GetLayer(1);
         // A layer made directly keeps its starting scroll of 1, while the loaded sky without
         // scroll attributes has 0: loading overwrites the scroll even when the attribute is
         // missing, but leaves a missing alpha at 1.
         MapLayer fresh;
         return Same("layers", 2, map.GetNumLayers()) + Same("size", 300, map.GetWidth()) +
                Same("sky scroll_x", 0.0f, sky->scroll_x) +
                Same("sky scroll_y", 0.0f, sky->scroll_y) + Same("sky alpha", 1.0f, sky->alpha) +
                Same("sky x", 4, sky->x) + Same("sky y", 0, sky->y) +
                Same("sky segments", 5u, sky->GetNumSegments()) +
                Same("ground scroll_x", 0.5f, ground->scroll_x) +
                Same("ground alpha", 0.25f, ground->alpha) + Same("ground rows", 0, ground->rows) +
                Same("ground segments", 0u, ground->GetNumSegments()) +
                Same("fresh rows", 1, fresh.rows) + Same("fresh columns", 1, fresh.columns) +
                Same("fresh scroll", 1.0f, fresh.scroll_x) + Same("fresh alpha", 1.0f, fresh.alpha);
       }},
      {"a horizontal or vertical line never hits; a diagonal one within its strip does",
       [&] {
         auto owner = MakeOwner(0.0f, 0.0f);
         auto line = boost::make_shared<GameObjectLineView>();
         owner->SetView(line);
         using P = orin::math::vector2s;
         // A level line's box has no height and an upright one's no width, so no point lies
         // strictly inside.
         line->SetStart(-10, 0);
         line->SetEnd(10, 0);
         const bool horizontal = line->Intersects(P(0, 0));
         line->SetStart(0, -10);
         line->SetEnd(0, 10);
         const bool vertical = line->Intersects(P(0, 0));
         line->SetStart(0, 0);
         line->SetEnd(10, 10);  // bounds (-5, -5, 10, 10)
         line->SetWidth(4.0f);
         line->SetScale(0.5f);  // accepts points closer than 1
         // The reach is half the width times the scale, 4 / 2 * 0.5 = 1. The point (2, 3) is 1 /
         // sqrt(2) = 0.7 from the line and (1, 3) is 1.4. The point (6, 6) is on the line but
         // outside the box, which ends at 5.
         return Same("horizontal", false, horizontal) + Same("vertical", false, vertical) +
                Same("on the line", true, line->Intersects(P(2, 2))) +
                Same("0.7 off", true, line->Intersects(P(2, 3))) +
                Same("1.4 off", false, line->Intersects(P(1, 3))) +
                Same("outside the owner-centred box", false, line->Intersects(P(6, 6)));
       }},
      {"a distortion view's bounds are 20 x 20 times the scale whatever its size; \"Ring\" "
       "makes no effect",
       [&] {
         DistortionPostProcessView ring(cString(u"Ring"));
         ring.SetSize(100.0f, 50.0f);
         ring.SetScale(2.0f);
         return SameRect("bounds", Rect(-20, -20, 40, 40), ring.GetBoundingRectLocal()) +
                Same("effect", false, bool(ring.GetEffect()));
       }},
      {"AlignLeft after AlignCenter keeps only bit 1 of the horizontal group",
       [&] {
         cDebugOutputCapture quiet;  // no "font_system" here
         GameObjectTextView text;
         text.AlignCenter();
         text.AlignBottom();
         text.AlignLeft();
         // AlignLeft replaces the centring but leaves the vertical choice alone: 1 comes from it
         // and 32 from AlignBottom.
         return Same("alignment", 1 | 32, text.GetAlignment());
       }},
      {"view types are matched exactly; a second registration is reported and replaces",
       [&] {
         GameObjectViewManager* views = GameObjectViewManager::GetInstance();
         cDebugOutputCapture capture;
         const bool trailing = bool(views->Construct(cString(u"Sprite "), cString(u"Pulse")));
         const bool unknownReported = capture.Contains("Unknown view type");
         int made = 0;
         // Takes over a name that is already registered and makes a line view, so the cast below
         // tells it from the text view of the usual creator.
         views->RegisterCreator(cString(u"Text"), [&](const cString&) {
           ++made;
           return boost::shared_ptr<GameObjectView>(boost::make_shared<GameObjectLineView>());
         });
         const bool replaced = bool(
             boost::dynamic_pointer_cast<GameObjectLineView>(views->Construct(cString(u"Text"))));
         // The manager outlives this case, and the creator above holds a reference to the local
         // count, so it has to be replaced before the case returns.
         views->RegisterCreator(cString(u"Text"), &GameObjectTextView::Create);
         return Same("trailing blank", false, trailing) + Same("reported", true, unknownReported) +
                Same("replacement reported", true,
                     capture.Contains("View type already registered")) +
                Same("replacement used", true, replaced) + Same("made", 1, made);
       }},
  };
  for (const Case& c : cases) {
    cDebugOutputCapture capture;  // the cases' own reports stay out of the output
    // EXPECT rather than ASSERT lets the remaining cases run after a failure; the case's name and
    // what it found are printed together.
    EXPECT_EQ("", c.check()) << c.name;
  }
}

}  // namespace
