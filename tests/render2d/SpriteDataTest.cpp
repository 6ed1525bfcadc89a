/*
 * Checks how an animation picks its cell of a sprite sheet, and how sprite files and the asset
 * system supply the animations and the sheet. The SpriteAnimation tests fill an animation through
 * its setters, then let GetFrame turn a time and an angle into a source cell, an offset and a
 * drawn size. The SpriteDataTest cases write XML first and construct SpriteData afterwards,
 * because the constructor does the reading. The sheet is reached through a weak pointer, so a test
 * locks it before use. Reports are read from a debug capture that has to exist before the call
 * that makes them.
 */
#include "render2d/SpriteData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/Debug.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetColor.h"
#include "render2d/Bitmap.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/support/HostileFloats.h"

using assettest::AssetFixture;
using assettest::Index;

namespace {

constexpr float kPi = 3.1415927f;

// Computes in double and narrows once. The result may still lie a hair below the whole degree, so
// a value such as 24.0 can truncate to 23; the table expects the same index for both.
float Degrees(double degrees) { return float(degrees * 3.1415927 / 180.0); }

// Indexes run against the angle: with 8 directions a step is 45 degrees, so 90 degrees is two
// steps and gives 8 - 2 = 6. Half a step, 22 degrees after truncation, still belongs to the nearer
// direction, so 22.9 stays at 0. Zero or negative direction counts and a NaN angle give 0.
TEST(SpriteAnimationTest, DirectionsOfAngles) {
  struct Case {
    int32_t directions;
    float angle;
    int32_t index;
  } cases[] = {
      {8, 0.0f, 0},
      {8, 0.4f, 0},  // 22 degrees
      {8, kPi / 2, 6},
      {8, kPi, 4},
      {8, Degrees(22.9), 0},
      // The degrees are truncated before use: 23 and 24 both lie past the half step
      // (22 of 45) and give direction 7.
      {8, Degrees(23.9), 7},
      {8, Degrees(24.0), 7},
      {8, Degrees(-22.9), 0},
      {8, Degrees(-23.5), 1},
      {8, Degrees(720.0), 0},
      {4, kPi / 2, 3},
      {4, kPi, 2},
      {4, 3 * kPi / 2, 1},
      {1, 2.0f, 0},
      {0, 2.0f, 0},
      {-3, 2.0f, 0},
      // More directions than degrees: the step is 1, not 0.
      {720, Degrees(10.5), 350},
      {8, std::nanf(""), 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.directions << " directions, angle " << test.angle);
    EXPECT_EQ(SpriteAnimation::GetDirectionIndex(test.directions, test.angle), test.index);
  }
  // No exact index is expected for such angles, only one in range: GetFrame multiplies the index
  // by the cell spacing, so a value outside 0 to 7 would select a cell beyond the eight
  // directions.
  for (float huge : {1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
    const int32_t index = SpriteAnimation::GetDirectionIndex(8, huge);
    EXPECT_TRUE(index >= 0 && index < 8) << huge;
  }
}

// The durations 100, 100 and 200 end at 100, 200 and 400, and a frame still holds at its end time:
// 100 gives frame 0 and 101 gives frame 1. Negative times take the first frame, and times past the
// total stay on the last one instead of starting over.
TEST(SpriteAnimationTest, FrameOfATime) {
  SpriteAnimation animation;
  animation.SetDirections(1);
  for (int i = 0; i < 3; ++i) {
    SpriteFrame frame;
    frame.index = i;
    frame.duration = i < 2 ? 100 : 200;
    animation.AddFrame(frame);
  }
  // With one direction and 10 pixels between rows, the source row divided by 10 is the index of
  // the chosen frame.
  animation.SetSpacing(0, 10);
  EXPECT_EQ(animation.GetTotalDuration(), 400);
  struct Case {
    int32_t time;
    int16_t frame;
  } cases[] = {{0, 0}, {-50, 0}, {100, 0}, {101, 1}, {200, 1}, {201, 2}, {400, 2}, {5000, 2}};
  for (const Case& test : cases) {
    SpriteFrameInfo info;
    animation.GetFrame(test.time, info);
    EXPECT_EQ(info.sourceY / 10, test.frame) << "time " << test.time;
  }
}

// A source cell is the position plus the frame's source offset plus spacing times index: x is 4 +
// 1 + 32 * 6 = 197 for direction 6, and y is 2 - 1 + 48 * 2 = 97 for frame index 2. The drawn
// offset is the frame's offset less the origin, 5 - 15 = -10 and 1 - 40 = -39.
TEST(SpriteAnimationTest, SourceCellsOffsetsAndDrawnSizes) {
  SpriteAnimation plain;
  plain.SetDirections(8);
  plain.SetPosition(4, 2);
  plain.SetSpacing(32, 48);
  plain.SetFrameSize(30, 46);
  plain.SetOrigin(15, 40);
  SpriteFrame frame;
  // The frame is the only one in the list yet has index 2, so the expected cells show that the
  // index field chooses the cell, not the place in the list.
  frame.index = 2;
  frame.duration = 100;
  frame.offsetX = 5;
  frame.offsetY = 1;
  frame.sourceOffsetX = 1;
  frame.sourceOffsetY = -1;
  plain.AddFrame(frame);

  // Copied after the frame was added, so it differs from the plain animation in the flip alone.
  SpriteAnimation flipped = plain;
  flipped.SetFlipXY(true);
  SpriteFrame big = frame;
  // Scale acts after the origin is subtracted: (5 - 15) * 2 = -20 and (1 - 40) * 2 = -78. The
  // source size stays 30 by 46, while the drawn size becomes 60 by 92.
  big.scale = 2.0f;
  SpriteAnimation scaled;
  scaled.SetDirections(8);
  scaled.SetPosition(4, 2);
  scaled.SetSpacing(32, 48);
  scaled.SetFrameSize(30, 46);
  scaled.SetOrigin(15, 40);
  scaled.AddFrame(big);

  struct Case {
    const char* what;
    const SpriteAnimation* animation;
    float angle;
    SpriteFrameInfo expected;
  } cases[] = {
      // Direction 6 (pi/2) along x, frame index 2 along y.
      {"plain", &plain, kPi / 2, {0, 4 + 1 + 32 * 6, 2 - 1 + 48 * 2, 30, 46, -10, -39, 30, 46}},
      // flipxy: frame index along x, direction along y.
      {"flipxy", &flipped, kPi / 2, {0, 4 + 1 + 32 * 2, 2 - 1 + 48 * 6, 30, 46, -10, -39, 30, 46}},
      // Scale 2 doubles the drawn size and the offset from the origin.
      {"scale 2", &scaled, 0.0f, {0, 4 + 1, 2 - 1 + 48 * 2, 30, 46, -20, -78, 60, 92}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SpriteFrameInfo info;
    info.angle = test.angle;
    test.animation->GetFrame(50, info);
    EXPECT_EQ(info.sourceX, test.expected.sourceX);
    EXPECT_EQ(info.sourceY, test.expected.sourceY);
    EXPECT_EQ(info.width, test.expected.width);
    EXPECT_EQ(info.height, test.expected.height);
    EXPECT_EQ(info.offsetX, test.expected.offsetX);
    EXPECT_EQ(info.offsetY, test.expected.offsetY);
    EXPECT_EQ(info.drawnWidth, test.expected.drawnWidth);
    EXPECT_EQ(info.drawnHeight, test.expected.drawnHeight);
  }
}

// GetFrame subtracts the start direction and writes the result back into the info, so the caller's
// angle changes. Here pi/2 - pi/2 = 0 selects direction 0; without the turn, pi/2 of 4 directions
// would be index 3 and the source x 30.
TEST(SpriteAnimationTest, TheStartDirectionTurnsTheAngle) {
  SpriteAnimation animation;
  animation.SetDirections(4);
  animation.SetSpacing(10, 0);
  animation.SetStartDirection(kPi / 2);
  animation.AddFrame(SpriteFrame());
  SpriteFrameInfo info;
  info.angle = kPi / 2;
  animation.GetFrame(0, info);
  EXPECT_FLOAT_EQ(info.angle, 0.0f);
  EXPECT_EQ(info.sourceX, 0);
}

// The angle is turned even though no frame is found, 3 - 1 = 2, while the source x keeps the 77
// set beforehand. A caller that reuses an info therefore sees its old cell after this failure.
TEST(SpriteAnimationTest, AnAnimationWithoutFramesLeavesTheInfo) {
  SpriteAnimation animation;
  animation.SetDirections(8);
  animation.SetStartDirection(1.0f);
  SpriteFrameInfo info;
  info.angle = 3.0f;
  info.sourceX = 77;
  cDebugOutputCapture capture;
  animation.GetFrame(10, info);
  EXPECT_TRUE(capture.Contains("invalid frame for animation"));
  EXPECT_FLOAT_EQ(info.angle, 2.0f);
  EXPECT_EQ(info.sourceX, 77);
}

// Results are held at the limits rather than wrapped. Two durations of 2147483647 still total
// 2147483647, and (32767 + 32768) * 1e30 becomes an offset of 32767.
TEST(SpriteAnimationTest, HugeValuesStayInsideSixteenBits) {
  SpriteAnimation animation;
  animation.SetDirections(2);
  animation.SetSpacing(32767, 32767);
  animation.SetFrameSize(32767, 32767);
  animation.SetOrigin(-32768, -32768);
  SpriteFrame frame;
  frame.index = 2147483647;
  frame.duration = 2147483647;
  frame.offsetX = 32767;
  frame.scale = 1e30f;
  animation.AddFrame(frame);
  animation.AddFrame(frame);
  EXPECT_EQ(animation.GetTotalDuration(), 2147483647);
  SpriteFrameInfo info;
  animation.GetFrame(2147483647, info);
  EXPECT_EQ(info.offsetX, 32767);
  EXPECT_EQ(info.drawnWidth, 32767);
  // A NaN scale draws nothing. The info still holds 32767 from the call before, so the 0 shows
  // that the width was really written.
  frame.scale = std::nanf("");
  SpriteAnimation odd;
  odd.SetDirections(1);
  odd.AddFrame(frame);
  odd.GetFrame(1, info);
  EXPECT_EQ(info.drawnWidth, 0);
}

class SpriteDataTest : public AssetFixture {
 protected:
  // Takes the bare sprite name, the same one the SpriteData constructor is given; folder and
  // extension are added here to match the path it reads.
  static void Sprite(const std::string& name, const std::string& text) {
    Write("Assets/Sprites/" + name + ".xml", text);
  }
};

// Three animations remain out of six elements: "walk", "idle", whose name comes from the type
// attribute, and "twice", where the later element replaces the earlier. The one with neither name
// nor type is dropped, as is "flat", which has no directions.
TEST_F(SpriteDataTest, ReadsAnimationsFromTheSpriteFile) {
  Sprite("Guard",
         "<Sprite file=\"Art/Guard.png\" rotate=\"yes\">\n"
         "  <Animation name=\"walk\" directions=\"8\" flipxy=\"1\" startdir=\"90\">\n"
         "    <Position x=\"1\" y=\"2\" width=\"30\" height=\"40\" spacex=\"32\" spacey=\"42\"\n"
         "              originx=\"15\" originy=\"38\" boundpadx=\"3\" boundpady=\"4\"/>\n"
         "    <Frame index=\"0\" duration=\"100\" offx=\"1\" offy=\"2\"/>\n"
         "    <Frame index=\"1\" duration=\"150\" scale=\"0.5\" srcoffx=\"7\"/>\n"
         "    <Frame index=\"2\" duration=\"50\" srcoffx=\"7\" srcoffy=\"8\"/>\n"
         "    <frame index=\"9\" duration=\"1000\"/>\n"
         "  </Animation>\n"
         "  <Animation type=\"idle\" directions=\"1\"><Frame duration=\"10\"/></Animation>\n"
         "  <Animation directions=\"1\"><Frame duration=\"10\"/></Animation>\n"
         "  <Animation name=\"flat\"><Frame duration=\"10\"/></Animation>\n"
         "  <Animation name=\"twice\" directions=\"1\"/>\n"
         "  <Animation name=\"twice\" directions=\"2\"/>\n"
         "</Sprite>\n");
  SpriteData data(cString(u"Guard"));
  EXPECT_EQ(data.GetName(), cString(u"Guard"));
  EXPECT_TRUE(data.GetRotate());
  EXPECT_EQ(data.GetAnimationCount(), 3);
  const SpriteAnimation* walk = data.FindAnimation(cString(u"walk"));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->GetDirections(), 8);
  EXPECT_TRUE(walk->GetFlipXY());
  // The file gives the start direction in degrees, but the animation keeps radians.
  EXPECT_FLOAT_EQ(walk->GetStartDirection(), 90.0f * 3.1415927f / 180.0f);
  EXPECT_EQ(walk->GetOrigin(), orin::math::vector2s(15, 38));
  EXPECT_EQ(walk->GetBoundPadding(), orin::math::vector2s(3, 4));
  // 100 + 150 + 50 = 300. The lower-case frame element with duration 1000 is ignored, since
  // element names are matched by case.
  EXPECT_EQ(walk->GetTotalDuration(), 300);
  ASSERT_EQ(walk->GetFrames().size(), 3u);
  EXPECT_EQ(walk->GetFrames()[0].offsetY, 2);
  EXPECT_FLOAT_EQ(walk->GetFrames()[1].scale, 0.5f);
  EXPECT_EQ(walk->GetFrames()[1].sourceOffsetX, 0);  // srcoffx alone counts for nothing
  EXPECT_EQ(walk->GetFrames()[2].sourceOffsetX, 7);
  EXPECT_EQ(walk->GetFrames()[2].sourceOffsetY, 8);
  EXPECT_NE(data.FindAnimation(cString(u"idle")), nullptr);
  EXPECT_EQ(data.FindAnimation(cString(u"flat")), nullptr);
  // Names are matched by case as well.
  EXPECT_EQ(data.FindAnimation(cString(u"Walk")), nullptr);
  EXPECT_EQ(data.FindAnimation(cString(u"twice"))->GetDirections(), 2);
  // The "file" made a bitmap asset named after the file.
  boost::shared_ptr<Bitmap> sheet = data.GetBM().lock();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->GetFileName(), cString(u"Art/Guard.png"));
  EXPECT_EQ(xGetBitmapFromTag(cString(u"Art/Guard.png")), sheet);
}

// A refused scale costs neither the frame nor its animation: both stay, with a usable scale in
// place of the one in the file. The report must appear for exactly the values that count as
// refused, so an ordinary scale has to load silently.
TEST_F(SpriteDataTest, HostileFrameScalesAreHeldWhereTheFileIsRead) {
  int file = 0;
  for (const hostile::Float& value : hostile::Floats()) {
    const std::string name = "Hostile" + std::to_string(file++);
    Sprite(name, std::string("<Sprite file=\"Art/Guard.png\"><Animation name=\"walk\" "
                             "directions=\"1\"><Position width=\"30\" height=\"40\"/>"
                             "<Frame index=\"0\" duration=\"100\" scale=\"") +
                     value.text + "\"/></Animation></Sprite>");
    cDebugOutputCapture capture;
    SpriteData data(cString(name.c_str()));
    const SpriteAnimation* walk = data.FindAnimation(cString(u"walk"));
    ASSERT_NE(walk, nullptr) << value.text;
    ASSERT_EQ(walk->GetFrames().size(), 1u);
    EXPECT_TRUE(hostile::Sound(walk->GetFrames()[0].scale)) << value.text;
    EXPECT_EQ(capture.Contains("scale of <Frame>"), hostile::Refused(value.value)) << value.text;
  }
}

// A graphic attribute wins over file, and when its tag is unknown there is no falling back to the
// file. Without either attribute the animations are not read at all, so the last case counts 0
// although its file contains one.
TEST_F(SpriteDataTest, FileAndGraphicChooseTheSheet) {
  Write("Assets/Index.xml",
        Index("<Bitmap tag=\"sheet\">sheet.png</Bitmap><Bitmap tag=\"other\">other.png</Bitmap>"
              "<Color tag=\"tint\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  const char* animation = "<Animation name=\"a\" directions=\"1\"/>";
  struct Case {
    const char* name;
    std::string attributes;
    const char16_t* sheet;  // null: no bitmap
    const char* report;     // null: none
    bool parsed;
  } cases[] = {
      {"ByFile", "file=\"sheet\"", u"sheet.png", nullptr, true},
      {"ByGraphic", "graphic=\"other\"", u"other.png", nullptr, true},
      {"Both", "file=\"sheet\" graphic=\"other\"", u"other.png", nullptr, true},
      {"GraphicMissing", "file=\"sheet\" graphic=\"none\"", nullptr, nullptr, true},
      {"FileOfAnotherKind", "file=\"tint\"", nullptr,
       "Sprite FileOfAnotherKind uses a 'file' (tint) that is not a AssetBitmap", true},
      {"FileCollides", "file=\"AaAo\"", nullptr,
       "[SpriteData::ParseXMLFile] Couldn't retrieve bitmap 'AaAo' from asset system.", true},
      {"FileOutside", "file=\"../x.png\"", u"", nullptr, true},
      {"Neither", "rotate=\"yes\"", nullptr, nullptr, false},
  };
  // Must be added before the loop: the "FileCollides" case relies on this colour already occupying
  // the hash when its bitmap is asked for.
  Assets()->AddAsset([] {
    auto* colour = new AssetColor();
    colour->Init(cString(u"bbb0"), 0, 0, 0, 0);  // shares its hash with "AaAo"
    return colour;
  }());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Sprite(test.name, "<Sprite " + test.attributes + ">" + animation + "</Sprite>");
    cDebugOutputCapture capture;
    SpriteData data(cString(test.name));
    boost::shared_ptr<Bitmap> sheet = data.GetBM().lock();
    if (test.sheet) {
      ASSERT_TRUE(sheet);
      EXPECT_EQ(sheet->GetFileName(), cString(test.sheet));
    } else {
      EXPECT_FALSE(sheet);
    }
    // Debug text is compared only for the cases that name a report.
    if (test.report) {
      EXPECT_TRUE(capture.Contains(test.report)) << capture.GetText();
    }
    EXPECT_EQ(data.GetAnimationCount(), test.parsed ? 1 : 0);
    EXPECT_FALSE(data.GetRotate());
  }
}

TEST_F(SpriteDataTest, RotateIsYesOrTrueOnly) {
  // The first pair spells out its type so that the braced ones after it can be converted to the
  // same. Matching is by exact case, and "1" does not count although flipxy accepts it.
  for (auto [value, rotate] :
       {std::pair{"yes", true}, {"true", true}, {"Yes", false}, {"TRUE", false}, {"1", false}}) {
    // The same file is overwritten in each round, so the expected values also need every new
    // SpriteData to read it afresh.
    Sprite("R", std::string("<Sprite file=\"r.png\" rotate=\"") + value + "\"/>");
    EXPECT_EQ(SpriteData(cString(u"R")).GetRotate(), rotate) << value;
  }
}

// A file that cannot be read or parsed, or a name that leads out of the sprite folder, is
// reported. "Rootless" is well-formed XML with the wrong root element: it yields the same empty
// sprite but no report.
TEST_F(SpriteDataTest, UnreadableOrEscapingFilesLeaveAnEmptySprite) {
  Sprite("Broken", "<Sprite file=\"b.png\"><Animation name=\"a\" directions=\"1\"></Sprite");
  Write("Escaped.xml", "<Sprite file=\"e.png\"><Animation name=\"a\" directions=\"1\"/></Sprite>");
  Sprite("Rootless", "<Other file=\"e.png\"><Animation name=\"a\" directions=\"1\"/></Other>");
  struct Case {
    const char16_t* name;
    bool reported;
  } cases[] = {{u"Missing", true},
               {u"Broken", true},
               {u"../../../Escaped", true},
               {u"C:/Escaped", true},
               {u"Rootless", false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(cString(test.name).ToUTF8());
    cDebugOutputCapture capture;
    SpriteData data{cString(test.name)};
    EXPECT_EQ(data.GetAnimationCount(), 0);
    EXPECT_TRUE(data.GetBM().expired());
    EXPECT_EQ(capture.Contains("Could not read Sprite file Assets/Sprites/"), test.reported);
  }
}

// The sheet goes with its bitmap asset's group and comes back when the group is loaded
// again: the sprite data outlives both.
TEST_F(SpriteDataTest, TheSheetGoesAndComesBackWithItsBitmapAsset) {
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/>"));
  Write("Assets/G.xml", Index("<Bitmap tag=\"gsheet\">g.png</Bitmap>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  Sprite("G", "<Sprite graphic=\"gsheet\"><Animation name=\"a\" directions=\"1\"/></Sprite>");
  SpriteData data(cString(u"G"));
  EXPECT_FALSE(data.GetBM().expired());
  Assets()->UnloadAssetGroup(cString(u"G"));
  EXPECT_TRUE(data.GetBM().expired());
  // Asked a second time on purpose: a lookup that found nothing must not change the answer of the
  // next one.
  EXPECT_TRUE(data.GetBM().expired());
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  // The same SpriteData finds the newly loaded bitmap, so GetBM has to look the tag up again once
  // its earlier sheet has gone.
  const boost::shared_ptr<Bitmap> sheet = data.GetBM().lock();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet, xGetBitmapFromTag(cString(u"gsheet")));
}

}  // namespace

namespace {

TEST_F(SpriteDataTest, TheDemoWalkerHasEightDirectionsOfFourFrames) {
  assettest::DemoFolder demo;
  cDebugOutputCapture capture;
  SpriteData walker(cString(u"Walker"));
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  const SpriteAnimation* walk = walker.FindAnimation(cString(u"walk"));
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->GetDirections(), 8);
  EXPECT_EQ(walk->GetFrames().size(), 4u);
  EXPECT_NE(walker.FindAnimation(cString(u"stand")), nullptr);
  boost::shared_ptr<Bitmap> sheet = walker.GetBM().lock();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->GetFileName(), cString(u"Assets/Sprites/Walker.png"));
  // Facing down (clockwise a quarter turn from right), third frame.
  SpriteFrameInfo info;
  // -90 degrees is two steps of 45 the other way round, hence direction 2 and source x 2 * 32,
  // where +90 would give 6. Time 301 falls in the third frame, index 2, which gives the source y.
  info.angle = -kPi / 2;
  walk->GetFrame(301, info);
  EXPECT_EQ(info.sourceX, 2 * 32);
  EXPECT_EQ(info.sourceY, 2 * 32);
  EXPECT_EQ(info.offsetX, -16);
  EXPECT_EQ(info.offsetY, -28);
}

}  // namespace
