// Polysprite files read from a scratch folder against a fresh asset registry: the layout
// becomes the in-memory model in its orders, a bad page or frame fails the whole file,
// the cache reads a path once (and a failed one again), and names stay inside the
// polysprite folder.

#include "render2d/PolyspriteLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "render2d/AssetBitmap.h"
#include "render2d/Bitmap.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/support/HostileFloats.h"

namespace {

using polysprite::interpolation;

// Writes small XML files into a scratch folder, reads them directly with xLoadPolyspriteFile or
// through the cache of xGetPolyspriteData, and compares the model with what the layout should
// give. The set-up registers the two bitmap assets that the page elements name by tag, so it has
// to come before a file with pages is read. Helpers build the recurring fragments and do the write
// and the read in one step, handing back the loader's code: 0 for success, 2 for a refused file.
// The last test reads the demo's own assets instead.
class PolyspriteLoaderTest : public assettest::AssetFixture {
 protected:
  void SetUp() override {
    AssetFixture::SetUp();
    for (const char* tag : {"PageA", "PageB"}) {
      // Both tags share one picture, so the tests tell the pages apart by asset pointer and not by
      // pixels.
      AssetBitmap* bitmap = new AssetBitmap();
      bitmap->Init(cString(tag), cString(u"Assets/Bitmaps/page.png"), false);
      Assets()->AddAsset(bitmap);
    }
  }
  // Writes "Assets/Polysprites/<name>.xml" with the elements inside the root and reads it.
  int32_t Read(const std::string& name, const std::string& body,
               boost::shared_ptr<polysprite::animation_data>& out) {
    // The path is made from the bare name, because xMakePolyspritePath adds the folder and the
    // extension itself. The read goes round the cache, so a test may write the same name again and
    // gets the new content.
    Write("Assets/Polysprites/" + name + ".xml", "<Polysprite>" + body + "</Polysprite>");
    return xLoadPolyspriteFile(xMakePolyspritePath(cString(name.c_str())), out);
  }
  // The source rectangle is 1, 2, 3, 4, so swapped fields show up. With no destination given, a
  // Destination element without attributes is still written, since a frame that lacks one fails
  // the file.
  static std::string Frame(int page, int duration, const std::string& destination = "") {
    return "<Frame duration=\"" + std::to_string(duration) + "\"><Source page=\"" +
           std::to_string(page) + "\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/><Destination " +
           destination + "/></Frame>";
  }
  // A page's index is a label, not its place in the list: index 3 is pages[0] and index 1 is
  // pages[1]. Taken as a position, 3 would run past the end of the two pages.
  static std::string Pages() {
    return "<Page bitmap_asset=\"PageA\" index=\"3\"/><Page bitmap_asset=\"PageB\" index=\"1\"/>";
  }
};

TEST_F(PolyspriteLoaderTest, AFileBecomesTheModelInItsOrders) {
  boost::shared_ptr<polysprite::animation_data> data;
  const std::string body =
      Pages() +
      "<Animation name=\"walk\" looping=\"none\">"
      "  <Direction index=\"2\"><FrameGroup start_time=\"100\" interpolate=\"bounce\">" +
      Frame(3, 50,
            "offset_x=\"5\" offset_y=\"6\" width=\"7\" height=\"8\" alpha=\"0.5\" "
            "rotation=\"180\" rotation_centre_x=\"9\" rotation_centre_y=\"10\"") +
      Frame(1, 70) + "  </FrameGroup><FrameGroup start_time=\"0\" interpolate=\"Linear\">" +
      Frame(1, 200) +
      "  </FrameGroup>"
      "  <EventTriggers><Trigger time=\"300\" name=\"a\" x=\"1\" y=\"2\" z=\"3\"/>"
      "    <Trigger time=\"100\" name=\"b\"/></EventTriggers>"
      "  <EventTriggers><Trigger time=\"100\" name=\"c\"/></EventTriggers></Direction>"
      "  <Direction index=\"0\"/><Direction index=\"-1\"/><Direction index=\"1\"/>"
      "</Animation>"
      "<Animation name=\"idle\"/><Animation name=\"run\" looping=\"repeat\"/>"
      "<Animation name=\"jump\" looping=\"None\"/><Animation name=\"fall\" looping=\"yes\"/>";
  ASSERT_EQ(Read("hero", body, data), 0);
  ASSERT_TRUE(data);
  // The model carries the made path, backslashes included, although the file was written with
  // forward slashes.
  EXPECT_EQ(data->name, cString(u"Assets\\Polysprites\\hero.xml"));
  ASSERT_EQ(data->pages.size(), 2u);
  EXPECT_EQ(data->pages[0].Get(), Assets()->GetAssetRef<AssetBitmap>(cString("PageA")));
  EXPECT_EQ(data->pages[1].Get(), Assets()->GetAssetRef<AssetBitmap>(cString("PageB")));

  // Sorted by name; looping unless "none", exactly.
  ASSERT_EQ(data->animations.size(), 5u);
  // Strictly less, so this also shows that no name occurs twice.
  for (size_t i = 1; i < data->animations.size(); ++i)
    EXPECT_TRUE(data->animations[i - 1].name < data->animations[i].name);
  const struct {
    const char* name;
    bool looping;
  } loops[] = {{"walk", false}, {"idle", true}, {"run", true}, {"jump", true}, {"fall", true}};
  for (const auto& l : loops) {
    ASSERT_NE(data->Find(cString(l.name)), nullptr) << l.name;
    EXPECT_EQ(data->Find(cString(l.name))->looping, l.looping) << l.name;
  }

  const polysprite::animation& walk = *data->Find(cString("walk"));
  ASSERT_EQ(walk.directions.size(), 4u);
  // The file lists 2, 0, -1, 1. The negative index comes last, the place it would have if compared
  // as an unsigned number.
  const int32_t indices[] = {0, 1, 2, -1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(walk.directions[i].index, indices[i]);
  const polysprite::direction& facing = walk.directions[2];
  // The length is the latest end of a group: the first runs to 100 + 50 + 70 = 220, the second to
  // 0 + 200 = 200. The trigger at 300 does not stretch it.
  EXPECT_EQ(facing.length, 220u);
  ASSERT_EQ(facing.frame_groups.size(), 2u);
  // Groups keep their document order, unlike animations, directions and triggers: the one starting
  // at 100 stays ahead of the one starting at 0.
  const polysprite::frame_group& group = facing.frame_groups[0];
  EXPECT_EQ(group.start_time, 100u);
  EXPECT_EQ(group.end_time, 220u);
  EXPECT_EQ(group.kind, interpolation::bounce);
  // "Linear" with a capital is not recognised. It becomes unknown and does not fail the file.
  EXPECT_EQ(facing.frame_groups[1].kind, interpolation::unknown);
  EXPECT_EQ(facing.frame_groups[1].end_time, 200u);
  ASSERT_EQ(group.frames.size(), 2u);
  const polysprite::frame& first = group.frames[0];
  EXPECT_EQ(first.page.Get(), data->pages[0].Get());
  EXPECT_EQ(group.frames[1].page.Get(), data->pages[1].Get());
  EXPECT_EQ(first.duration, 50u);
  EXPECT_EQ(first.source_x, 1.0f);
  EXPECT_EQ(first.source_height, 4.0f);
  EXPECT_EQ(first.offset_x, 5.0f);
  EXPECT_EQ(first.height, 8.0f);
  EXPECT_EQ(first.alpha, 0.5f);
  // The file gives degrees and the model holds radians, so 180 becomes pi.
  EXPECT_EQ(first.rotation, 3.1415927f);
  EXPECT_EQ(first.rotation_centre_y, 10.0f);
  EXPECT_FALSE(first.reflect_x);
  // Triggers of every container, by time, ties in document order.
  ASSERT_EQ(facing.event_triggers.size(), 3u);
  EXPECT_EQ(facing.event_triggers[0].name, cString("b"));
  EXPECT_EQ(facing.event_triggers[1].name, cString("c"));
  EXPECT_EQ(facing.event_triggers[2].name, cString("a"));
  EXPECT_EQ(facing.event_triggers[2].z, 3.0f);
  // A direction without groups is kept, with length 0.
  EXPECT_TRUE(walk.directions[0].frame_groups.empty());
  EXPECT_EQ(walk.directions[0].length, 0u);
}

// Every float of a frame and a trigger, each hostile in turn: held where the file is read
// (each refusal reported), and an evaluation between the frames gives numbers.
TEST_F(PolyspriteLoaderTest, HostileFloatsAreHeldWhereTheFileIsRead) {
  int file = 0;
  for (const hostile::Float& value : hostile::Floats()) {
    const std::string v = value.text;
    const std::string frame =
        "<Frame duration=\"50\"><Source page=\"3\" x=\"" + v + "\" y=\"" + v + "\" width=\"" + v +
        "\" height=\"" + v + "\"/><Destination offset_x=\"" + v + "\" offset_y=\"" + v +
        "\" width=\"" + v + "\" height=\"" + v + "\" alpha=\"" + v + "\" rotation=\"" + v +
        "\" rotation_centre_x=\"" + v + "\" rotation_centre_y=\"" + v + "\"/></Frame>";
    const std::string body =
        Pages() +
        "<Animation name=\"walk\"><Direction index=\"0\">"
        "<FrameGroup start_time=\"0\" interpolate=\"linear\">" +
        frame + frame + "</FrameGroup><EventTriggers><Trigger time=\"10\" name=\"t\" x=\"" + v +
        "\" y=\"" + v + "\" z=\"" + v + "\"/></EventTriggers></Direction></Animation>";
    boost::shared_ptr<polysprite::animation_data> data;
    cDebugOutputCapture capture;
    // A refused float does not fail the file: the code is still 0 and the model is still made.
    ASSERT_EQ(Read("hostile" + std::to_string(file++), body, data), 0) << v;
    // The text is taken before anything is evaluated, so the count below covers only what the
    // reading reported.
    const std::string report = capture.GetText();
    const int reports = hostile::Reports(report);
    // Twelve floats in each of the two frames, three in the trigger.
    EXPECT_EQ(reports, hostile::Refused(value.value) ? 27 : 0) << v;
    ASSERT_TRUE(data);
    polysprite::evaluation result;
    // Each frame lasts 50 ms, so 0 and 25 fall in the first and 60 and 99 in the second, all short
    // of the length of 100 where looping would wrap. The window opens at 0, so the trigger at 10
    // fires for the last three times but not for the first.
    for (uint32_t t : {0u, 25u, 60u, 99u}) {
      data->Evaluate(result, cString("walk"), 0.0f, 0, t);
      for (const polysprite::frame& f : result.frames) {
        for (float field :
             {f.source_x, f.source_y, f.source_width, f.source_height, f.offset_x, f.offset_y,
              f.width, f.height, f.alpha, f.rotation, f.rotation_centre_x, f.rotation_centre_y})
          EXPECT_TRUE(std::isfinite(field)) << v << " at " << t;
      }
      for (const polysprite::event_trigger& trigger : result.triggers)
        EXPECT_TRUE(hostile::Sound(trigger.x) && hostile::Sound(trigger.y) &&
                    hostile::Sound(trigger.z))
            << v;
    }
  }
}

TEST_F(PolyspriteLoaderTest, SmallAndOddFilesReadAsTheyAre) {
  const struct {
    const char* what;
    std::string body;
    std::function<void(const polysprite::animation_data&)> check;
  } cases[] = {
      {"empty", "",
       [](const polysprite::animation_data& d) {
         // A root with nothing inside is a valid file, not a failed one.
         EXPECT_TRUE(d.pages.empty());
         EXPECT_TRUE(d.animations.empty());
       }},
      {"same name twice",
       Pages() + "<Animation name=\"a\" looping=\"none\"><Direction index=\"5\"/></Animation>"
                 "<Animation name=\"a\"><Direction index=\"6\"/><Direction/></Animation>",
       [](const polysprite::animation_data& d) {
         // The first animation of a name wins whole: the second one's looping and its directions
         // are dropped, not merged into it.
         ASSERT_EQ(d.animations.size(), 1u);
         EXPECT_FALSE(d.animations[0].looping);
         ASSERT_EQ(d.animations[0].directions.size(), 1u);
         EXPECT_EQ(d.animations[0].directions[0].index, 5);
       }},
      {"mirrored sources",
       Pages() + "<Animation name=\"a\"><Direction><FrameGroup><Frame><Source page=\"1\" "
                 "reflect_x=\"1\" reflect_y=\"2\"/><Destination/></Frame></FrameGroup>"
                 "</Direction></Animation>",
       [](const polysprite::animation_data& d) {
         // The direction, the group and the frame have no attributes of their own here, and still
         // load.
         const polysprite::frame& f = d.animations[0].directions[0].frame_groups[0].frames[0];
         // "1" mirrors and "2" does not, so the attribute is not read as anything other than zero.
         EXPECT_TRUE(f.reflect_x);
         EXPECT_FALSE(f.reflect_y);
         EXPECT_EQ(f.page.Get(), d.pages[1].Get());
       }},
      {"other elements", "<Unknown/><page bitmap_asset=\"nothing\"/>",
       [](const polysprite::animation_data& d) { EXPECT_TRUE(d.pages.empty()); }},
  };
  for (const auto& c : cases) {
    boost::shared_ptr<polysprite::animation_data> data;
    // The last case gives 0 as well: a lower-case page element is not a Page, so its unregistered
    // tag does no harm.
    ASSERT_EQ(Read("odd", c.body, data), 0) << c.what;
    ASSERT_TRUE(data) << c.what;
    c.check(*data);
  }
}

TEST_F(PolyspriteLoaderTest, ABadPageOrFrameFailsTheWholeFile) {
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"unknown page index", Pages() + "<Animation name=\"a\"><Direction><FrameGroup>" +
                                 Frame(7, 10) + "</FrameGroup></Direction></Animation>"},
      {"unregistered page tag", "<Page bitmap_asset=\"Nowhere\" index=\"0\"/>"},
      {"page without tag", "<Page index=\"0\"/>"},
      {"frame without source",
       Pages() + "<Animation name=\"a\"><Direction><FrameGroup><Frame><Destination/></Frame>"
                 "</FrameGroup></Direction></Animation>"},
      {"frame without destination",
       Pages() + "<Animation name=\"z\"/><Animation name=\"a\"><Direction><FrameGroup><Frame>"
                 "<Source page=\"1\"/></Frame></FrameGroup></Direction></Animation>"},
  };
  for (const auto& c : cases) {
    boost::shared_ptr<polysprite::animation_data> data;
    EXPECT_EQ(Read("bad", c.body, data), 2) << c.what;
    // Nothing of the model gets out, even where a good animation stands before the bad frame, as
    // "z" does in the last case.
    EXPECT_FALSE(data) << c.what;
  }
  // Neither a missing file nor one that is no polysprite file reads.
  boost::shared_ptr<polysprite::animation_data> data;
  cDebugOutputCapture capture;
  EXPECT_EQ(xLoadPolyspriteFile(xMakePolyspritePath(cString("absent")), data), 2);
  // Checked before the next two reads, so the message can only come from the absent file.
  EXPECT_TRUE(capture.Contains("Polysprite : Error - Could not read polysprite file"));
  // Well-formed XML, but with another root element.
  Write("Assets/Polysprites/other.xml", "<Sprite/>");
  EXPECT_EQ(xLoadPolyspriteFile(xMakePolyspritePath(cString("other")), data), 2);
  // The text stops inside a tag, so this one fails as XML, with the same code as the others.
  Write("Assets/Polysprites/broken.xml", "<Polysprite><Page");
  EXPECT_EQ(xLoadPolyspriteFile(xMakePolyspritePath(cString("broken")), data), 2);
  // The same pointer went through all three failures and was never filled.
  EXPECT_FALSE(data);
}

TEST_F(PolyspriteLoaderTest, TheCacheReadsAPathOnceAndAFailedOneAgain) {
  Write("Assets/Polysprites/cached.xml", "<Polysprite>" + Pages() + "</Polysprite>");
  // Opened before the first request, because the counts below need the line of every read.
  cDebugOutputCapture capture;
  const cString path = xMakePolyspritePath(cString("cached"));
  const boost::shared_ptr<polysprite::animation_data> first = xGetPolyspriteData(path);
  ASSERT_TRUE(first);
  // Shared pointers compare by address, so this asks for the same object and not merely an equal
  // one.
  EXPECT_EQ(xGetPolyspriteData(path), first);
  const cString missing = xMakePolyspritePath(cString("not-there"));
  // Asked for twice because a failure must not be remembered: each request has to try the file
  // again and leave its own loading line.
  EXPECT_FALSE(xGetPolyspriteData(missing));
  EXPECT_FALSE(xGetPolyspriteData(missing));
  const std::string log = capture.GetText();
  size_t reads = 0, failures = 0;
  // Searching on from at + 1 steps past the line just counted; starting at the same place would
  // find it for ever.
  for (size_t at = log.find("Polysprite : Loading... (Assets\\Polysprites\\cached.xml)");
       at != std::string::npos;
       at = log.find("Polysprite : Loading... (Assets\\Polysprites\\cached", at + 1))
    ++reads;
  for (size_t at = log.find("Loading... (Assets\\Polysprites\\not-there.xml)");
       at != std::string::npos; at = log.find("Loading... (Assets\\Polysprites\\not-there", at + 1))
    ++failures;
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(failures, 2u);
  EXPECT_TRUE(capture.Contains("Polysprite : Load Finished (Assets\\Polysprites\\cached.xml)"));
}

// A script may name one file under as many paths as it likes: the cache keeps the paths
// asked for last, up to its bound, and reads a path it let go of again.
TEST_F(PolyspriteLoaderTest, TheCacheKeepsThePathsAskedForLastUpToItsBound) {
  Write("Assets/Polysprites/cached.xml", "<Polysprite>" + Pages() + "</Polysprite>");
  const auto alias = [](int i) {
    // Gives a0/../cached, a1/../cached and so on: different strings for one file. The cache goes
    // by the string, so each takes an entry of its own.
    return xMakePolyspritePath(cString(("a" + std::to_string(i) + "/../cached").c_str()));
  };
  // Fifty more than the cache holds: filling it in order pushes out paths 0 to 49 and leaves 50 as
  // the oldest one kept.
  constexpr int kAsked = kMaxCachedPolysprites + 50;
  std::vector<boost::shared_ptr<polysprite::animation_data>> held;
  for (int i = 0; i < kAsked; ++i) held.push_back(xGetPolyspriteData(alias(i)));
  ASSERT_TRUE(held.front());
  // Opened after the cache is filled, so the loading lines of those first reads do not count.
  cDebugOutputCapture capture;
  // Paths 50 and later are kept; 49, let go of, is read again; data handed out stays.
  EXPECT_EQ(xGetPolyspriteData(alias(50)), held[50]);
  // Path 50 has to be asked for before 49. Reading 49 again adds an entry to a full cache, which
  // would push out the oldest and so make 50 be read again too.
  EXPECT_FALSE(capture.Contains("Loading..."));
  const boost::shared_ptr<polysprite::animation_data> again = xGetPolyspriteData(alias(49));
  EXPECT_TRUE(capture.Contains("Loading... (Assets\\Polysprites\\a49/../cached.xml)"));
  // The old object is still held, so the new one cannot have been given its address, and different
  // pointers prove a second read.
  EXPECT_NE(again, held[49]);
  EXPECT_EQ(held[49]->name, again->name);
}

TEST_F(PolyspriteLoaderTest, NamesStayInsideThePolyspriteFolder) {
  Write("Assets/Polysprites/Sub/inner.xml", "<Polysprite/>");
  // The files outside the folder really exist, one level up and two levels up, so names such as
  // "../outside" must be refused for where they lead and not because nothing is there.
  // "Sub/../Sub/inner" also contains dots but ends inside the folder, so it reads.
  Write("Assets/outside.xml", "<Polysprite/>");
  Write("outside.xml", "<Polysprite/>");
  const std::string root = m_folder.root();
  const struct {
    std::string name;
    bool reads;
  } cases[] = {
      {"Sub/inner", true},          {"Sub/../Sub/inner", true}, {"../outside", false},
      {"Sub/../../outside", false}, {"../../outside", false},   {root + "/outside", false},
      {"C:/outside", false},
  };
  for (const auto& c : cases) {
    boost::shared_ptr<polysprite::animation_data> data;
    cDebugOutputCapture capture;
    EXPECT_EQ(xLoadPolyspriteFile(xMakePolyspritePath(cString(c.name.c_str())), data) == 0, c.reads)
        << c.name;
    if (!c.reads) {
      // A name that leads outside is reported with the same message as a file that is absent.
      EXPECT_TRUE(capture.Contains("Could not read polysprite file")) << c.name;
    }
  }
  EXPECT_EQ(xMakePolyspritePath(cString("Glow")), cString(u"Assets\\Polysprites\\Glow.xml"));
}

// The demo's polysprite over the demo atlas, read as the background loader reads it: the
// data through the cache, then the page bitmaps loaded; then evaluated.
TEST_F(PolyspriteLoaderTest, TheDemoPolyspriteCutsItsFramesFromTheAtlas) {
  assettest::DemoFolder demo;
  cDebugOutputCapture capture;
  xResetAssetSystem();
  // The assets are added and resolved before the polysprite is asked for, since a page whose tag
  // is not registered fails the whole file.
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Assets.xml")));
  ASSERT_TRUE(xResolveAllAssets());
  const boost::shared_ptr<polysprite::animation_data> glow =
      xGetPolyspriteData(xMakePolyspritePath(cString(u"Glow")));
  ASSERT_TRUE(glow);
  ASSERT_EQ(glow->pages.size(), 1u);
  EXPECT_EQ(glow->pages[0].Get(), Assets()->GetAssetRef<AssetBitmap>(cString(u"DemoAtlas")));
  for (const KeptAsset<AssetBitmap>& page : glow->pages) page.Get()->Load();
  EXPECT_TRUE(xGetBitmapFromTag(cString(u"DemoAtlas"))->IsLoaded());

  polysprite::evaluation result;
  glow->Evaluate(result, cString(u"pulse"), 0.0f, 350, 450);
  EXPECT_FALSE(result.single_direction);
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0].source_x, 112.0f) << "the third glow cell";
  // In an evaluated frame the duration is the time already spent inside the key frame, so this
  // means 50 ms into the cell and not that the cell lasts 50 ms.
  EXPECT_EQ(result.frames[0].duration, 50u);
  // The window takes in its start and leaves out its end, so "peak" lies from 350 up to but not
  // including 450.
  ASSERT_EQ(result.triggers.size(), 1u);
  EXPECT_EQ(result.triggers[0].name, cString(u"peak"));
  // Facing the other way it turns the other way: halfway from -90 to -180 degrees.
  glow->Evaluate(result, cString(u"pulse"), 3.2f, 200, 300);
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0].source_x, 96.0f);
  // Halfway is -135 degrees, which is -2.3561945 radians. The angle of 3.2 lies just past half a
  // turn, about 3.1416, which is what picks this direction.
  EXPECT_NEAR(result.frames[0].rotation, -2.3561945f, 1e-5f);
  // The result record is reused between calls; "peak" from the call before is gone because an
  // evaluation that succeeds replaces the triggers as well.
  EXPECT_TRUE(result.triggers.empty());
  // Played once, the gem lands at 480 ms and stays.
  glow->Evaluate(result, cString(u"drop"), 0.0f, 400, 600);
  EXPECT_TRUE(result.single_direction);
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0].offset_y, -16.0f);
  EXPECT_EQ(result.frames[0].alpha, 1.0f);
  // The landing at 480 lies between 400 and 600, so its trigger fires in this window.
  ASSERT_EQ(result.triggers.size(), 1u);
  EXPECT_EQ(result.triggers[0].name, cString(u"land"));
  glow->Evaluate(result, cString(u"drop"), 0.0f, 600, 5000);
  // The animation does not loop, so 5000 is not wrapped back and no group is active there. The
  // frame list is emptied and does not keep the gem from the call before.
  EXPECT_TRUE(result.frames.empty());
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  xResetAssetSystem();
}

}  // namespace
