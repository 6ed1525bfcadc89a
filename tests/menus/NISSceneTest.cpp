// Scene files: what is read, how events find their assets and are put in time order, the
// names that are refused, and the keyed evaluation of images and text boxes.
#include "menus/NISScene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/AssetGroup.h"
#include "tests/menus/NISTestSupport.h"

namespace {

// Each test writes a small scene file, loads it through NISScene and checks either what was stored
// or what the scene evaluates to at chosen times. Load() writes the body under one fixed name and
// takes one load on the shared m_scene, so a test that loads again has to count its releases from
// one. Tests needing several scenes build their own instead. A companion text file or asset group
// is found by a name derived from the scene's, so it has to be in place before the load.
class NISSceneTest : public worldtest::ViewFixture {
 protected:
  // The text library is a singleton, so texts added or loaded by one test would still be found by
  // the next. m_scene is still alive here, since gtest destroys the fixture only after TearDown.
  void TearDown() override {
    TextLibrary::DestroyInstance();
    ViewFixture::TearDown();
  }
  // A scene of the body loaded under the name "Test".
  NISScene& Load(const std::string& body) {
    nistest::WriteScene("Test", body);
    m_scene.SetName(cString(u"Test"));
    cDebugOutputCapture quiet;  // the companions do not exist
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a reference.
    EXPECT_TRUE(m_scene.Load());
    return m_scene;
  }
  NISScene m_scene;
};

// An event is matched to its asset while the file is read, so the event at time 5, which precedes
// the Assets element, stays at -1 although "a" is declared later.
TEST_F(NISSceneTest, EventsFindTheFirstAssetOfTheirExactTagReadBeforeThem) {
  NISScene& scene = Load(
      "<Events><Event type=\"image\" time=\"5\" asset=\"a\" show=\"1\"/></Events>\n"
      "<Assets><Asset tag=\"a\" asset=\"A1\"/><Asset tag=\"a\" asset=\"A2\"/>"
      "<Asset type=\"Sound\" tag=\"s\" asset=\"S\"/></Assets>\n"
      "<Events><Event type=\"image\" time=\"30\" asset=\"a\"/>"
      "<Event type=\"image\" time=\"10\" asset=\"A\"/>"
      "<Event type=\"control\" time=\"20\"/></Events>\n");
  ASSERT_EQ(3u, scene.GetAssets().size());
  EXPECT_TRUE(dynamic_cast<NISAssetImage*>(scene.GetAsset(2).get()))
      << "\"Sound\" is not \"sound\": an image";
  EXPECT_FALSE(scene.GetAsset(3));
  // -1 is also the index of an event without an asset, so looking that up gives null rather than
  // an entry.
  EXPECT_FALSE(scene.GetAsset(-1));
  struct Row {
    int time, index;
  };
  // File order is 5, 30, 10, 20, and the list comes out by time. The event at 10 names "A", which
  // does not match "a", and the control event at 20 names no asset. Only the one at 30 resolves,
  // to A1 at index 0 and not to the later A2.
  const Row expected[] = {{5, -1}, {10, -1}, {20, -1}, {30, 0}};
  ASSERT_EQ(4u, scene.GetEvents().size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].time, scene.GetEvents()[i]->time) << i;
    EXPECT_EQ(expected[i].index, scene.GetEvents()[i]->assetIndex) << i;
  }
  EXPECT_EQ(0, scene.GetDuration()) << "no Data: length 0";
  EXPECT_EQ(0, scene.GetX());
}

TEST_F(NISSceneTest, DataPosesAndEqualTimesKeepTheirFileOrder) {
  NISScene& scene = Load(
      "<Data x=\"1\" y=\"2\" width=\"640\" height=\"480\"/><Data x=\"3\" duration=\"900\"/>\n"
      "<Assets><Asset tag=\"a\" asset=\"A\" rotation=\"3\" rotation_degrees=\"90\" scale=\"2\" "
      "x=\"7\"/><Asset type=\"textbox\" tag=\"t\" asset=\"T\" box_width=\"70000\"/></Assets>\n"
      "<Events><Event type=\"image\" time=\"50\" asset=\"a\" x=\"1\"/>"
      "<Event type=\"image\" time=\"50\" asset=\"a\" x=\"2\"/>"
      "<Event type=\"bogus\" time=\"50\"/></Events>\n");
  EXPECT_EQ(3, scene.GetX()) << "a second Data overwrites";
  // The second Data gives no y, and the 2 from the first is not kept: a missing attribute reads as
  // 0.
  EXPECT_EQ(0, scene.GetY());
  EXPECT_EQ(900, scene.GetDuration());
  const auto* image = dynamic_cast<NISAssetImage*>(scene.GetAsset(0).get());
  ASSERT_TRUE(image);
  // Both rotation attributes are given and the one in degrees wins: 90 degrees is pi / 2, not 3.
  EXPECT_NEAR(1.5707963f, image->state.rotation, 1e-6f);
  EXPECT_EQ(2.0f, image->state.scale);
  EXPECT_EQ(7, image->state.x);
  EXPECT_FALSE(image->state.hasX) << "an asset's pose is no key";
  EXPECT_TRUE(image->state.hasShow);
  const auto* box = dynamic_cast<NISAssetTextbox*>(scene.GetAsset(1).get());
  ASSERT_TRUE(box);
  // 70000 - 65536 = 4464 is what remains in 16 bits.
  EXPECT_EQ(int16_t(70000), box->textRect.w) << "stored as 16 bits";
  EXPECT_EQ(0, box->textRect.h);
  ASSERT_EQ(2u, scene.GetEvents().size()) << "the unknown type is skipped";
  // Both events are at time 50, so the sort must be stable: x tells them apart, 1 being first in
  // the file. The static_cast relies on the skipped "bogus" event not being in the list.
  EXPECT_EQ(1, static_cast<NISEventImage&>(*scene.GetEvents()[0]).x);
  EXPECT_EQ(2, static_cast<NISEventImage&>(*scene.GetEvents()[1]).x);
}

TEST_F(NISSceneTest, NamesLeavingTheSearchPathAreNotRead) {
  // The scene really exists, so "../NIS/Test" and "x/../Test" would lead back to it as plain
  // paths. The failures below therefore come from the form of the name.
  nistest::WriteScene("Test", "<Data duration=\"5\"/>");
  for (const char16_t* name : {u"/Test", u"\\Test", u"C:Test", u"../NIS/Test", u"x/../Test"}) {
    NISScene scene;
    scene.SetName(cString(name));
    cDebugOutputCapture quiet;
    EXPECT_FALSE(scene.Load()) << cString(name).ToUTF8();
    EXPECT_EQ(0, scene.GetDuration());
    scene.Release();
  }
}

// The load count runs 1, 2, 1, 0, 0, then 1 and 0 again. The texts and the scene's own data stay
// through the release that leaves 1, and the texts go with the one that reaches 0.
TEST_F(NISSceneTest, TheCompanionTextFileStaysUntilTheLastRelease) {
  zorntest::WriteFile(TextLibrary::GetInstance()->GetLanguageName().ToUTF8() + "/NIS/Test_Text.xml",
                      "<TextLibrary><Text tag=\"[HI]\">Hello</Text></TextLibrary>");
  NISScene& scene = Load("<Data duration=\"5\"/>");
  // A tag without a text comes back as itself, so "[HI]" as the result means that the companion
  // file is no longer loaded. The lambda asks the library afresh on each call.
  const auto hello = [] { return TextLibrary::GetInstance()->GetText(cString(u"[HI]")); };
  EXPECT_EQ(cString(u"Hello"), hello());
  EXPECT_TRUE(scene.Load());
  cDebugOutputCapture quiet;  // the asset group is not declared
  scene.Release();
  EXPECT_EQ(1, scene.GetLoadCount());
  EXPECT_EQ(cString(u"Hello"), hello());
  EXPECT_EQ(5, scene.GetDuration());
  scene.Release();
  EXPECT_EQ(cString(u"[HI]"), hello());
  scene.Release();
  EXPECT_EQ(0, scene.GetLoadCount()) << "a release too many stays at 0";
  EXPECT_TRUE(scene.Load()) << "loaded again";
  EXPECT_EQ(cString(u"Hello"), hello());
  scene.Release();
}

// The group is registered under the scene's name plus "_Assets", within "NIS/", before the scene
// is loaded. It follows the scene's load count: two loads, so the first release leaves it loaded
// and the second unloads it.
TEST_F(NISSceneTest, TheCompanionAssetGroupIsLoadedWithTheSceneAndUnloadedAtTheLastRelease) {
  Write("Assets/NIS/Test_Assets.xml", assettest::Index("<Color tag=\"NisColour\" red=\"9\"/>"));
  auto* group = new AssetGroup();
  group->SetName(cString(u"NIS/Test_Assets"));
  Assets()->AddAssetGroup(group);
  NISScene& scene = Load("<Data duration=\"5\"/>");
  EXPECT_TRUE(group->IsLoaded());
  EXPECT_TRUE(Assets()->FindAsset(cString(u"NisColour")));
  EXPECT_TRUE(scene.Load());
  scene.Release();
  EXPECT_TRUE(group->IsLoaded()) << "one load is still held";
  scene.Release();
  EXPECT_FALSE(group->IsLoaded());
  EXPECT_FALSE(Assets()->FindAsset(cString(u"NisColour")));
}

// The mode that counts is that of the key being moved towards: in the "discrete" row only the
// second key names one, yet it governs the whole stretch from 1000 to 2000.
TEST_F(NISSceneTest, KeysAreInterpolatedByTheTargetsMode) {
  struct Row {
    const char* name;
    const char* events;
    std::vector<std::pair<int, int>> expected;  // (now, x)
  };
  // Linear at 1500 gives 100 * 500 / 1000 = 50, and outside the keys the nearest key's value
  // holds. A discrete key takes over only after its own time, so 2000 still gives 0 and 2001 gives
  // 100. Falling to -1 over 3000 ms, 2999 gives -0.9997, cut to 0. In the extreme rows time and
  // position each span 2^32 - 1, so near the end their product passes even a signed 64-bit
  // integer. At time 0 the falling row has moved 2^31 down from 2147483647, to -1.
  const Row rows[] = {
      {"linear",
       "<Event type=\"image\" time=\"1000\" asset=\"a\" x=\"0\"/>"
       "<Event type=\"image\" time=\"2000\" asset=\"a\" x=\"100\"/>",
       {{0, 0}, {1000, 0}, {1500, 50}, {2000, 100}, {2500, 100}}},
      {"discrete",
       "<Event type=\"image\" time=\"1000\" asset=\"a\" x=\"0\"/>"
       "<Event type=\"image\" time=\"2000\" asset=\"a\" x=\"100\" interpolation=\"discrete\"/>",
       {{1500, 0}, {2000, 0}, {2001, 100}}},
      {"single key",
       "<Event type=\"image\" time=\"3000\" asset=\"a\" x=\"100\"/>",
       {{0, 100}, {5000, 100}}},
      {"spline as linear",
       "<Event type=\"image\" time=\"1000\" asset=\"a\" x=\"0\"/>"
       "<Event type=\"image\" time=\"2000\" asset=\"a\" x=\"100\" interpolation=\"spline\" "
       "data=\"0,0,1,1\"/>",
       {{1000, 0}, {1500, 50}, {2000, 100}}},
      {"spline with three numbers moves linearly",
       "<Event type=\"image\" time=\"1000\" asset=\"a\" x=\"0\"/>"
       "<Event type=\"image\" time=\"2000\" asset=\"a\" x=\"100\" interpolation=\"spline\" "
       "data=\"1,0,1\"/>",
       {{1250, 25}}},
      {"truncated toward zero",
       "<Event type=\"image\" time=\"0\" asset=\"a\" x=\"0\"/>"
       "<Event type=\"image\" time=\"3000\" asset=\"a\" x=\"-1\"/>",
       {{1, 0}, {2999, 0}, {3000, -1}}},
      {"wide products",
       "<Event type=\"image\" time=\"0\" asset=\"a\" x=\"0\"/>"
       "<Event type=\"image\" time=\"2000000\" asset=\"a\" x=\"2000000000\"/>",
       {{1000000, 1000000000}, {1999999, 1999999000}}},
      {"extreme times and positions, falling",
       "<Event type=\"image\" time=\"-2147483648\" asset=\"a\" x=\"2147483647\"/>"
       "<Event type=\"image\" time=\"2147483647\" asset=\"a\" x=\"-2147483648\"/>",
       {{-2147483647 - 1, 2147483647},
        {0, -1},
        {2147483646, -2147483647},
        {2147483647, -2147483647 - 1}}},
      {"extreme times and positions, rising",
       "<Event type=\"image\" time=\"-2147483648\" asset=\"a\" x=\"-2147483648\"/>"
       "<Event type=\"image\" time=\"2147483647\" asset=\"a\" x=\"2147483647\"/>",
       {{0, 0}, {2147483646, 2147483646}, {2147483647, 2147483647}}},
      {"another kind's event is ignored",
       "<Event type=\"text\" time=\"0\" asset=\"a\" x=\"40\"/>",
       {{100, 7}}},
  };
  for (const Row& row : rows) {
    NISScene scene;
    // The asset's own x of 7 differs from the key values, so the last row can show that the pose
    // is used when no image event applies.
    nistest::WriteScene("Keys",
                        std::string("<Assets><Asset tag=\"a\" asset=\"A\" x=\"7\"/></Assets>"
                                    "<Events>") +
                            row.events + "</Events>");
    scene.SetName(cString(u"Keys"));
    {
      cDebugOutputCapture quiet;
      ASSERT_TRUE(scene.Load());
    }
    for (const auto& point : row.expected)
      EXPECT_EQ(point.second, scene.EvaluateImage(0, point.first).x)
          << row.name << " at " << point.first;
    cDebugOutputCapture quiet;
    scene.Release();
  }
}

// An asset becomes visible through an event of its own kind that sets show. "never" has only a
// position key, so it is missing from the count even after 500, and the sound asset has no event
// at all.
TEST_F(NISSceneTest, VisibilityAndHiding) {
  NISScene& scene = Load(
      "<Assets><Asset tag=\"a\" asset=\"A\"/><Asset tag=\"never\" asset=\"N\"/>"
      "<Asset type=\"sound\" tag=\"s\" asset=\"S\"/></Assets>"
      "<Events><Event type=\"image\" time=\"0\" asset=\"a\" show=\"1\"/>"
      "<Event type=\"image\" time=\"500\" asset=\"never\" x=\"4\"/>"
      "<Event type=\"sound\" time=\"100\" asset=\"a\" show=\"0\"/>"
      "<Event type=\"image\" time=\"2000\" asset=\"a\" show=\"0\"/>"
      "<Event type=\"control\" time=\"2500\"/></Events>");
  ASSERT_EQ(1u, scene.CollectVisibleImages(0).size());
  EXPECT_EQ(1u, scene.CollectVisibleImages(1999).size()) << "a sound event does not hide an image";
  EXPECT_TRUE(scene.CollectVisibleImages(2000).empty());
  EXPECT_TRUE(scene.CollectVisibleSounds(1000).empty());
  // The interval leaves out its start and includes its end: the hiding at 2000 is found from 1999
  // to 2000 but not from 1000 to 1999. Successive intervals sharing a boundary thus report each
  // event once.
  EXPECT_TRUE(scene.CollectHiddenAssets(1000, 1999).empty());
  ASSERT_EQ(1u, scene.CollectHiddenAssets(1999, 2000).size());
  EXPECT_EQ(0, scene.CollectHiddenAssets(1999, 2000)[0]->index);
  // Same interval rule: 2500 as the start is left out, 2500 as the end is included.
  EXPECT_TRUE(scene.CollectControlEvents(2500, 3000).empty());
  EXPECT_EQ(1u, scene.CollectControlEvents(2499, 2500).size());
}

TEST_F(NISSceneTest, TextBoxesTypeTheirTextInWideArithmetic) {
  TextLibrary::GetInstance()->AddString(cString(u"[LATER]"), cString(u"later"));
  NISScene& scene = Load(
      "<Assets><Asset type=\"textbox\" tag=\"t\" asset=\"T\" text=\"ABCDEFGHIJKLMNOPQRST\"/>"
      "</Assets><Events>"
      "<Event type=\"text\" time=\"0\" asset=\"t\" show=\"1\" ms_per_char=\"50\"/>"
      "<Event type=\"text\" time=\"1000\" asset=\"t\" ms_per_char=\"200000000\"/>"
      "<Event type=\"text\" time=\"5000\" asset=\"t\" text=\"[LATER]\" x=\"10\" "
      "interpolation=\"discrete\"/></Events>");
  // The third argument is the time spent typing, apart from the scene time in the second. 20
  // characters at 50 ms make 1000 ms, and 275 / 50 = 5.5 shows five whole characters.
  NISTextState s = scene.EvaluateTextbox(0, 100, 275);
  EXPECT_EQ(1000, s.typingLength);
  EXPECT_EQ(cString(u"ABCDE"), s.visibleText);
  // From 1000 on the slower rate applies: 20 * 200000000 = 4e9 ms. The number of characters has to
  // come from this full length, since dividing by the capped 2147483647 would show nine instead of
  // five.
  s = scene.EvaluateTextbox(0, 2000, 1000000000);
  EXPECT_EQ(INT32_MAX, s.typingLength) << "4e9 ms, held at the largest int";
  EXPECT_EQ(cString(u"ABCDE"), s.visibleText) << "20 * 1e9 / 4e9 characters";
  // One millisecond before the event at 5000 the asset's own text still stands; from 5000 on the
  // event's text replaces it, looked up by its tag.
  EXPECT_EQ(cString(u"ABCDEFGHIJKLMNOPQRST"), scene.EvaluateTextbox(0, 4999, 0).text);
  EXPECT_EQ(10, scene.EvaluateTextbox(0, 2500, 0).x)
      << "text keys are linear whatever the mode: the first key's value before its time";
  s = scene.EvaluateTextbox(0, 5000, 0);
  EXPECT_EQ(cString(u"later"), s.text);
  EXPECT_EQ(10, s.x);
  EXPECT_EQ(cString(), scene.EvaluateTextbox(1, 5000, 0).text) << "no such box";
}

}  // namespace
