// Map files: layers in document order whatever their element names, files that can not be
// read, names that leave the archive search path, grids larger than the file, segments
// that name other kinds of assets or assets that come and go; the demo's map.
#include "world/MapViewData.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/world/WorldTestSupport.h"
#include "tools/DemoAssets.h"
#include "tools/DemoMap.h"

namespace {

using worldtest::AddGraphic;
using worldtest::Rect;

class MapViewDataTest : public worldtest::ViewFixture {};

TEST_F(MapViewDataTest, EveryChildOfTheMapIsALayerInDocumentOrder) {
  AddGraphic("Grass", Rect(0, 0, 8, 8));
  worldtest::WriteMap("Two",
                      "<Map width=\"640\" height=\"480\">\n"
                      "  <Back rows=\"1\" columns=\"1\" width=\"8\" height=\"8\" "
                      "scroll_x=\"0.25\"><Segment graphic=\"Grass\"/></Back>\n"
                      "  <!-- a comment is no layer -->\n"
                      "  <Front rows=\"1\" columns=\"2\" width=\"8\" height=\"8\" "
                      "wrap_y=\"true\">\n"
                      "    <Segment graphic=\"Grass\"/><Cell graphic=\"Grass\"/>"
                      "<Segment/>\n"
                      "  </Front>\n"
                      "</Map>\n");
  const boost::shared_ptr<MapViewData> map =
      MapDataManager::GetInstance()->CreateMapData(cString(u"Two"));
  EXPECT_EQ(cString(u"Two"), map->GetName());
  EXPECT_EQ(640, map->GetWidth());
  EXPECT_EQ(480, map->GetHeight());
  ASSERT_EQ(2, map->GetNumLayers());
  EXPECT_EQ(0.25f, map->GetLayer(0)->scroll_x);
  EXPECT_TRUE(map->GetLayer(1)->wrap_y);
  // Only "Segment" children are cells; one without a graphic is an empty cell.
  EXPECT_EQ(2u, map->GetLayer(1)->GetNumSegments());
  EXPECT_NE(nullptr, map->GetSegment(1, 0, 0));
  EXPECT_EQ(nullptr, map->GetSegment(1, 0, 1));
  EXPECT_FALSE(map->GetLayer(-1));
}

TEST_F(MapViewDataTest, AMapThatCanNotBeReadHasNoSizeAndNoLayers) {
  worldtest::WriteMap("NoRoot", "<Other width=\"5\" height=\"5\"><L/></Other>");
  for (const char16_t* name : {u"Missing", u"NoRoot", u"../../../Secret"}) {
    cDebugOutputCapture capture;
    MapViewData map{cString(name)};
    EXPECT_FALSE(map.LoadMap()) << cString(name).ToUTF8() << capture.GetText();
    EXPECT_EQ(0, map.GetNumLayers()) << cString(name).ToUTF8();
    EXPECT_EQ(0, map.GetWidth()) << cString(name).ToUTF8();
  }
  // Inside the search path, a name may climb out of the maps folder.
  zorntest::WriteFile("Assets/Other.xml", "<Map width=\"7\" height=\"5\"><L/></Map>");
  EXPECT_EQ(7, MapViewData(cString(u"../Other")).GetWidth());
}

TEST_F(MapViewDataTest, EveryRequestReadsTheFileAgain) {
  worldtest::WriteMap("Changing", "<Map width=\"10\" height=\"10\"><A/></Map>");
  const boost::shared_ptr<MapViewData> first =
      MapDataManager::GetInstance()->CreateMapData(cString(u"Changing"));
  worldtest::WriteMap("Changing", "<Map width=\"20\" height=\"10\"><A/><B/></Map>");
  const boost::shared_ptr<MapViewData> second =
      MapDataManager::GetInstance()->CreateMapData(cString(u"Changing"));
  EXPECT_EQ(1, first->GetNumLayers());
  EXPECT_EQ(2, second->GetNumLayers());
  EXPECT_EQ(20, second->GetWidth());
}

TEST_F(MapViewDataTest, AGridLargerThanTheFileReservesOnlyTheSegmentsListed) {
  AddGraphic("Grass", Rect(0, 0, 8, 8));
  worldtest::WriteMap("Huge",
                      "<Map width=\"8\" height=\"8\">\n"
                      "  <L rows=\"2147483647\" columns=\"2147483647\" width=\"8\" "
                      "height=\"8\"><Segment graphic=\"Grass\"/></L>\n"
                      "  <L rows=\"-5\" columns=\"3\" width=\"8\" height=\"8\">"
                      "<Segment graphic=\"Grass\"/></L>\n"
                      "</Map>\n");
  MapViewData map{cString(u"Huge")};
  ASSERT_EQ(2, map.GetNumLayers());
  EXPECT_EQ(1u, map.GetLayer(0)->GetNumSegments());
  EXPECT_NE(nullptr, map.GetSegment(0, 0, 0));
  // Cell addresses are unsigned 32-bit: row 1 of 2^31 - 1 columns wraps past the list.
  EXPECT_EQ(nullptr, map.GetSegment(0, 1, 0));
  EXPECT_EQ(1u, map.GetLayer(1)->GetNumSegments());
}

TEST_F(MapViewDataTest, SegmentsAreGraphicsThatTheRegistryHoldsNow) {
  AddGraphic("Grass", Rect(0, 0, 8, 8));
  Write("Assets/Index.xml", assettest::Index("<Color tag=\"Ink\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  worldtest::WriteMap("Cells",
                      "<Map width=\"8\" height=\"8\"><L rows=\"1\" columns=\"2\" "
                      "width=\"8\" height=\"8\"><Segment graphic=\"Grass\"/>"
                      "<Segment graphic=\"Ink\"/></L></Map>");
  MapViewData map{cString(u"Cells")};
  // A colour is no graphic: its cell stays empty rather than being drawn as one.
  EXPECT_EQ(nullptr, map.GetSegment(0, 0, 1));
  ASSERT_NE(nullptr, map.GetSegment(0, 0, 0));
  // Removed from the registry, the graphic is no longer handed out; registered again, it
  // is found again.
  AssetSystem::GetInstance()->RemoveAsset(cString(u"Grass"));
  EXPECT_EQ(nullptr, map.GetSegment(0, 0, 0));
  worldtest::RecordingGraphic* again = AddGraphic("Grass", Rect(0, 0, 8, 8));
  EXPECT_EQ(again, map.GetSegment(0, 0, 0).get());
}

// The demo's map as its generator writes it: three layers that each state both scroll
// factors (missing ones read 0), every cell an image of the demo's asset index.
TEST_F(MapViewDataTest, TheDemoMapIsASkyHillsAndGroundOfIndexedImages) {
  const std::vector<demoassets::DemoFile> files = demoassets::MakeDemoMapFiles();
  for (const demoassets::DemoFile& file : files) zorntest::WriteFile(file.path, file.bytes);
  Write("Assets/Assets.xml", demoassets::WithIndexBlock(""));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Assets.xml")));
  ASSERT_TRUE(xResolveAllAssets());
  MapViewData map{cString(u"Demo")};
  EXPECT_EQ(demoassets::kMapWidth, map.GetWidth());
  ASSERT_EQ(3, map.GetNumLayers());
  const MapLayer& sky = *map.GetLayer(0);
  const MapLayer& hills = *map.GetLayer(1);
  const MapLayer& ground = *map.GetLayer(2);
  EXPECT_EQ(0.0f, sky.scroll_x);
  EXPECT_EQ(0.5f, hills.scroll_x);
  EXPECT_TRUE(hills.wrap_x);
  EXPECT_EQ(1.0f, ground.scroll_x);
  EXPECT_EQ(64, ground.width);
  EXPECT_EQ(64, ground.height);
  for (int i = 0; i < 3; ++i) {
    const MapLayer& layer = *map.GetLayer(i);
    EXPECT_EQ(std::uint32_t(layer.rows * layer.columns), layer.GetNumSegments()) << i;
    for (std::uint32_t s = 0; s < layer.GetNumSegments(); ++s)
      EXPECT_NE(nullptr, layer.GetSegment(s)) << i << " " << s;
  }
  ASSERT_EQ("Assets/Maps/Demo.xml", files[1].path);
  const std::string text(files[1].bytes.begin(), files[1].bytes.end());
  for (size_t at = text.find("<Layer"); at != std::string::npos; at = text.find("<Layer", at + 1)) {
    const std::string element = text.substr(at, text.find('>', at) - at);
    EXPECT_NE(std::string::npos, element.find("scroll_x=")) << element;
    EXPECT_NE(std::string::npos, element.find("scroll_y=")) << element;
  }
}

}  // namespace
