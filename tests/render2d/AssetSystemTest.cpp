/*
 * Exercises the asset registry through its public calls. Tests write small XML index files or
 * build assets in code, register them, and check what lookup, resolution, preloading, groups and
 * script callbacks then answer. The usual order is xAddAssetFile to register the declarations,
 * xResolveAllAssets to link them by name, and PreloadAll to load the marked bitmaps;
 * LoadAssetGroup does all three for a group's own file. The registry is one shared instance, so
 * tests that start over within their body call xResetAssetSystem. A cDebugOutputCapture, placed
 * after the setup, limits the reports that are counted to the calls under test.
 */
#include "render2d/AssetSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render2d/AssetAnimation.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetColor.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetReaders.h"
#include "render2d/AssetUserGraphic.h"
#include "render2d/AudioAssets.h"
#include "render2d/Bitmap.h"
#include "tests/render2d/AssetTestSupport.h"
#include "zorn/PlatformFacts.h"

using assettest::AssetFixture;
using assettest::Index;

namespace {

// Answers a raw pointer that the caller hands to AddAsset. The tests here do not delete it
// afterwards, not even when AddAsset refuses it.
AssetColor* Colour(const char16_t* name) {
  auto* colour = new AssetColor();
  colour->Init(cString(name), 1, 2, 3, 4);
  return colour;
}

class AssetSystemTest : public AssetFixture {};

TEST_F(AssetSystemTest, LookupsByNameAndByHash) {
  AssetColor* red = Colour(u"red");
  ASSERT_TRUE(Assets()->AddAsset(red, cString(u"red")));
  // Compares pointers: lookup answers the very object that was added, not an equal one.
  EXPECT_EQ(Assets()->FindAsset(cString(u"red")), red);
  EXPECT_EQ(Assets()->FindAssetByHash(xHashAssetName(cString(u"red"))), red);
  // Names are matched by case, and an empty name finds nothing.
  EXPECT_EQ(Assets()->FindAsset(cString(u"Red")), nullptr);
  EXPECT_EQ(Assets()->FindAsset(cString()), nullptr);
  // -1 is the tag of an asset without a name, so a search by that hash must answer null.
  EXPECT_EQ(Assets()->FindAssetByHash(-1), nullptr);
  EXPECT_EQ(Assets()->FindAsset(cString(u"blue")), nullptr);
}

TEST_F(AssetSystemTest, ANameSharingAHashIsRefusedAndFindsNothing) {
  // "bbb0" and "AaAo" share the hash 4190414.
  ASSERT_EQ(xHashAssetName(cString(u"bbb0")), xHashAssetName(cString(u"AaAo")));
  AssetColor* first = Colour(u"bbb0");
  // The table has one place per hash, so whichever of the two names comes first holds it.
  ASSERT_TRUE(Assets()->AddAsset(first, cString(u"bbb0")));
  cDebugOutputCapture capture;
  EXPECT_FALSE(Assets()->AddAsset(Colour(u"AaAo"), cString(u"AaAo")));
  EXPECT_TRUE(capture.Contains("Duplicate asset already exists for name: AaAo!\n"));
  EXPECT_EQ(Assets()->FindAsset(cString(u"bbb0")), first);
  // The hash of "AaAo" leads to the entry of "bbb0". A lookup by name must therefore compare the
  // stored name too, or it would answer the wrong asset.
  EXPECT_EQ(Assets()->FindAsset(cString(u"AaAo")), nullptr);
  EXPECT_EQ(Assets()->GetAsset<AssetColor>(cString(u"AaAo")), nullptr);
  // References by hash still reach the registered asset.
  EXPECT_EQ(Assets()->FindAssetByHash(xHashAssetName(cString(u"AaAo"))), first);
  // Removal needs the same check of the name: by hash alone this call would delete "bbb0".
  Assets()->RemoveAsset(cString(u"AaAo"));
  EXPECT_EQ(Assets()->FindAsset(cString(u"bbb0")), first);
}

TEST_F(AssetSystemTest, NamelessAssetsAreStoredUnderMinusOneAndNeverFound) {
  cDebugOutputCapture capture;
  EXPECT_TRUE(Assets()->AddAsset(new AssetColor()));
  EXPECT_TRUE(capture.Contains("Asset must have a name"));
  // The first nameless asset already holds the place of -1, so a second one counts as a duplicate
  // and the table stays at one entry.
  EXPECT_FALSE(Assets()->AddAsset(new AssetColor()));
  EXPECT_EQ(Assets()->GetTable().GetSize(), 1u);
  // Declarations without "tag" are nameless too.
  Write("Assets/Nameless.xml", Index("<Color red=\"1\"/><Color red=\"2\"/>"));
  // Both colours clash with the nameless entry added above, so the file answers false and adds
  // nothing.
  EXPECT_FALSE(xAddAssetFile(cString(u"Assets/Nameless.xml")));
  EXPECT_EQ(Assets()->GetTable().GetSize(), 1u);
  // The hash function gives 0 for an empty name, but nameless assets are not filed there.
  EXPECT_EQ(Assets()->FindAssetByHash(0), nullptr);
  // "lagb7F" hashes to -1 and is never found by name either.
  ASSERT_EQ(xHashAssetName(cString(u"lagb7F")), -1);
  EXPECT_EQ(Assets()->FindAsset(cString(u"lagb7F")), nullptr);
}

TEST_F(AssetSystemTest, TypedLookupOfAnotherKindReportsAndAnswersNull) {
  // With no name passed, AddAsset files the asset under the name its own Init gave it.
  Assets()->AddAsset(Colour(u"tint"));
  cDebugOutputCapture capture;
  EXPECT_EQ(Assets()->GetAsset<AssetFont>(cString(u"tint")), nullptr);
  // The report carries the text of the failed check, here the cast, along with a message naming
  // the asset.
  EXPECT_TRUE(capture.Contains("dynamic_cast<ATYPE*>(pAsset)"));
  EXPECT_TRUE(capture.Contains(
      "AssetSystem::GetAsset() : 'tint' : Tried to get an asset of the wrong type"));
  capture.Clear();
  // An unknown name is an ordinary answer of null without a report; only an asset of another type
  // raises one.
  EXPECT_EQ(Assets()->GetAsset<AssetFont>(cString(u"none")), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 0);
  EXPECT_NE(Assets()->GetAsset<AssetColor>(cString(u"tint")), nullptr);
}

// The typed lookup is a dynamic_cast, so asking for a base class accepts the classes derived from
// it.
TEST_F(AssetSystemTest, TypedLookupAcceptsEveryKindOfTheFamily) {
  Write("Assets/Kinds.xml", Index("<Bitmap tag=\"bmp\">b.png</Bitmap>\n"
                                  "<BitmapImage tag=\"img\" bitmap=\"bmp\"/>\n"
                                  "<Animation tag=\"anim\" frames=\"0\"/>\n"
                                  "<Cursor tag=\"cur\" image=\"img\"/>\n"
                                  "<UserGraphic tag=\"ug\"/>\n"
                                  "<Sound tag=\"snd\" file=\"a.wav\"/>\n"
                                  "<UserSound tag=\"us\"/>\n"
                                  "<SoundBank tag=\"bank\"/>\n"
                                  "<SoundProject tag=\"project\"/>\n"));
  // Nothing is resolved here. A lookup by type depends on the class of the object alone, not on
  // its links.
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Kinds.xml")));
  cDebugOutputCapture capture;
  for (const char16_t* name : {u"img", u"anim", u"cur", u"ug"}) {
    EXPECT_NE(Assets()->GetAsset<GraphicAsset>(cString(name)), nullptr);
  }
  for (const char16_t* name : {u"snd", u"us"}) {
    EXPECT_NE(Assets()->GetAsset<AudioAsset>(cString(name)), nullptr);
  }
  EXPECT_EQ(capture.CountAsserts(), 0);
  // A bank says it is audio but is not playable.
  EXPECT_TRUE(Assets()->FindAsset(cString(u"bank"))->IsAudio());
  // IsAudio is only a flag that the asset reports. The cast goes by its class, so the two can
  // disagree, as they do for a bank.
  EXPECT_EQ(Assets()->GetAsset<AudioAsset>(cString(u"bank")), nullptr);
  EXPECT_EQ(Assets()->GetAsset<GraphicAsset>(cString(u"bmp")), nullptr);
  // One assertion each for "bank" and "bmp", both present but of the wrong type.
  EXPECT_EQ(capture.CountAsserts(), 2);
}

TEST_F(AssetSystemTest, IndexFilesDeclareGroupsAndRegisterAssets) {
  // Element names are matched by case: "group" and "bitmap" are passed over just like "Unknown",
  // and passing over an element does not make the file fail.
  Write("Assets/Index.xml",
        Index("<Group tag=\"Menus\"/>\n"
              "<group tag=\"lower\"/>\n"
              "<Color tag=\"white\" red=\"255\" green=\"255\" blue=\"255\" alpha=\"255\"/>\n"
              "<Unknown tag=\"skipped\"/>\n"
              "<bitmap tag=\"lowerkind\">x.png</bitmap>\n"
              "<Group tag=\"Menus\"/>\n"));
  EXPECT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  // The two are both "Menus": a repeated group is kept as a second entry, while the lower-case one
  // adds none.
  EXPECT_EQ(Assets()->GetAssetGroupCount(), 2);
  EXPECT_NE(Assets()->FindAssetGroup(cString(u"Menus")), nullptr);
  EXPECT_EQ(Assets()->FindAssetGroup(cString(u"lower")), nullptr);
  EXPECT_NE(Assets()->GetAsset<AssetColor>(cString(u"white")), nullptr);
  EXPECT_EQ(Assets()->FindAsset(cString(u"skipped")), nullptr);
  EXPECT_EQ(Assets()->FindAsset(cString(u"lowerkind")), nullptr);
}

TEST_F(AssetSystemTest, IndexFileResults) {
  // The root element is accepted in either case, unlike the elements below it. A duplicate makes
  // the result false, yet reading goes on: of a, a, b the first a and the b are registered, hence
  // 2. Text that does not parse registers nothing, not even the declarations before the error.
  struct Case {
    const char* what;
    const char* text;  // null: no file
    bool result;
    size_t registered;
  } cases[] = {
      {"missing file", nullptr, false, 0},
      {"unparsable", "<Assets><Color tag=\"a\"></Assets", false, 0},
      {"no Assets root", "<Things><Color tag=\"a\"/></Things>", false, 0},
      {"lower-case root", "<assets><Color tag=\"a\"/></assets>", true, 1},
      {"duplicate", "<Assets><Color tag=\"a\"/><Color tag=\"a\"/><Color tag=\"b\"/></Assets>",
       false, 2},
      {"empty", "<Assets/>", true, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Without the reset, entries of the previous case would add to the table size and clash with
    // the tag "a".
    xResetAssetSystem();
    if (test.text) Write("Assets/Case.xml", test.text);
    cDebugOutputCapture capture;
    EXPECT_EQ(xAddAssetFile(cString(u"Assets/Case.xml")), test.result);
    EXPECT_EQ(Assets()->GetTable().GetSize(), test.registered);
    std::remove("Assets/Case.xml");
  }
}

TEST_F(AssetSystemTest, AnAnimationOverTheFrameBoundIsRefusedAndTheFileReadsOn) {
  struct Case {
    const char* frames;
    // 65536 is the largest count allowed and 65537 the first beyond it. The last value is the
    // largest a signed 32-bit integer holds.
    bool registered;
  } cases[] = {{"65536", true}, {"65537", false}, {"1000000000", false}, {"2147483647", false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.frames);
    xResetAssetSystem();
    Write("Assets/Frames.xml", Index("<Color tag=\"before\"/>\n<Animation tag=\"many\" frames=\"" +
                                     std::string(test.frames) + "\"/>\n<Color tag=\"after\"/>\n"));
    cDebugOutputCapture capture;
    // A refused animation does not make the file fail, in contrast to a duplicate name.
    EXPECT_TRUE(xAddAssetFile(cString(u"Assets/Frames.xml")));
    EXPECT_NE(Assets()->FindAsset(cString(u"before")), nullptr);
    EXPECT_NE(Assets()->FindAsset(cString(u"after")), nullptr);
    AssetAnimation* animation = Assets()->GetAsset<AssetAnimation>(cString(u"many"));
    EXPECT_EQ(animation != nullptr, test.registered);
    if (animation) {
      EXPECT_EQ(animation->GetFrameCount(), AssetAnimation::kMaxFrameCount);
    }
    // Compared with the negated flag, so an accepted count must also leave no refusal in the
    // output.
    EXPECT_EQ(capture.Contains("Animation many declares " + std::string(test.frames) +
                               " frames, more than 65536; refused"),
              !test.registered);
  }
}

// The peak of the resident memory of this process, in kilobytes; -1 when unknown.
long PeakResidentKilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long peak = -1;
  while (std::fgets(line, sizeof line, status)) {
    // VmHWM is the line on which Linux gives the peak resident size in kB. sscanf answers 1 only
    // when the label matches and a number follows, so other lines are skipped.
    if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
  }
  std::fclose(status);
  return peak;
}

// An index costs memory in proportion to its bytes: 1,200 declarations of the largest
// count without Frame elements (58 KB) once sized 1,200 tables of 65,536 frames before any
// frame was read, gigabytes that ended the load. The load runs in a child under an
// address-space limit of 1 GiB more than the process holds; under the address sanitizer,
// whose shadow memory does not fit such a limit, the child's resident peak may grow by
// 256 MB at most instead.
TEST_F(AssetSystemTest, AnIndexOfLargeFrameCountsCostsItsFramesNotItsCounts) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kLimitAddresses = false;
#else
  constexpr bool kLimitAddresses = true;
#endif
  std::string lines;
  // 1,200 times 65,536 is 78,643,200 frames. Sized in advance, they would pass 1 GiB from 14 bytes
  // a frame on, so tables allocated by count cannot fit under the limit.
  for (int i = 0; i < 1200; ++i)
    lines += "<Animation tag=\"a" + std::to_string(i) + "\" frames=\"65536\"/>\n";
  lines += "<Color tag=\"after\"/>\n";
  Write("Assets/Frames.xml", Index(lines));
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  // The first number in statm is the total size of the address space in pages, the same quantity
  // that RLIMIT_AS bounds.
  ASSERT_EQ(std::fscanf(statm, "%ld", &pages), 1);
  std::fclose(statm);
  // Measured before the fork, so the child starts with about 1 GiB of room however large the test
  // program is. The casts come before the multiplication to keep it in rlim_t.
  const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
  // A limit set in this process would bind the tests that follow, and running out of memory could
  // end them; in a child both stay contained.
  const pid_t child = fork();
  if (child == 0) {
    const rlimit bound{limit, limit};
    // Each failure in the child has its own exit code, so the status the parent prints tells which
    // step failed. _exit leaves without running exit handlers or flushing the stdio buffers copied
    // from the parent.
    if (kLimitAddresses && setrlimit(RLIMIT_AS, &bound) != 0) _exit(10);
    const long before = PeakResidentKilobytes();
    // An allocation refused under the limit arrives as an exception. It must not leave this block,
    // or the child would carry on as a second copy of the test runner.
    try {
      if (!xAddAssetFile(cString(u"Assets/Frames.xml"))) _exit(11);
    } catch (...) {
      _exit(12);
    }
    // An unknown starting peak counts as a failure, so the check cannot pass without a
    // measurement. The bound is in kilobytes: 256 * 1024 of them are 256 MB.
    if (!kLimitAddresses && (before < 0 || PeakResidentKilobytes() - before > 256 * 1024))
      _exit(15);
    // The last animation must still report its declared count although no table of that size was
    // made, and the colour behind it shows that the file was read to its end.
    AssetAnimation* animation = Assets()->GetAsset<AssetAnimation>(cString(u"a1199"));
    if (!animation || animation->GetFrameCount() != 65536) _exit(13);
    if (!Assets()->FindAsset(cString(u"after"))) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AssetSystemTest, TheQuitFlagStopsAnIndexFileWhereItIs) {
  Write("Assets/Index.xml", Index("<Color tag=\"a\"/><Color tag=\"b\"/>"));
  zorntest::PublishedFacts facts(11);
  // The flag is set before the load begins, so not even the first colour is registered and the
  // file answers false.
  facts.facts().SetQuitting();
  EXPECT_FALSE(xAddAssetFile(cString(u"Assets/Index.xml")));
  EXPECT_EQ(Assets()->GetTable().GetSize(), 0u);
}

// Links are made in a separate pass after reading, which is why "img" may name a bitmap declared
// below it.
TEST_F(AssetSystemTest, ResolutionLinksImagesToTheirBitmapsLaterInTheFile) {
  Write("Assets/Index.xml",
        Index("<BitmapImage tag=\"img\" bitmap=\"sheet\" width=\"8\" height=\"8\"/>\n"
              "<BitmapImage tag=\"orphan\" bitmap=\"nothing\"/>\n"
              "<BitmapImage tag=\"ofimage\" bitmap=\"img\"/>\n"
              "<Bitmap tag=\"sheet\">sheet.png</Bitmap>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  auto* image = Assets()->GetAsset<AssetBitmapImage>(cString(u"img"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBitmapAsset(), nullptr);
  // Answers true although "orphan" names nothing and "ofimage" names an image where a bitmap is
  // needed; those two just keep an empty link.
  EXPECT_TRUE(xResolveAllAssets());
  EXPECT_EQ(image->GetBitmapAsset().get(), Assets()->FindAsset(cString(u"sheet")));
  EXPECT_EQ(Assets()->GetAsset<AssetBitmapImage>(cString(u"orphan"))->GetBitmapAsset(), nullptr);
  EXPECT_EQ(Assets()->GetAsset<AssetBitmapImage>(cString(u"ofimage"))->GetBitmapAsset(), nullptr);
  ASSERT_TRUE(xGetBitmapFromTag(cString(u"sheet")));
  EXPECT_EQ(xGetBitmapFromTag(cString(u"sheet"))->GetFileName(), cString(u"sheet.png"));
  EXPECT_FALSE(xGetBitmapFromTag(cString(u"img")));
  EXPECT_FALSE(xGetBitmapFromTag(cString(u"nothing")));
}

TEST_F(AssetSystemTest, PreloadLoadsOnlyPrecachedBitmaps) {
  Write("Assets/Index.xml", Index("<Bitmap tag=\"hot\" precache=\"1\">hot.png</Bitmap>\n"
                                  "<Bitmap tag=\"cold\">cold.png</Bitmap>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  cDebugOutputCapture capture;
  Assets()->PreloadAll();
  EXPECT_TRUE(capture.Contains("preload bitmap: hot\n"));
  EXPECT_FALSE(capture.Contains("preload bitmap: cold"));
  EXPECT_TRUE(xGetBitmapFromTag(cString(u"hot"))->IsLoaded());
  // Looking a bitmap up does not load it: "cold" is found, but its Bitmap stays unloaded.
  EXPECT_FALSE(xGetBitmapFromTag(cString(u"cold"))->IsLoaded());
}

TEST_F(AssetSystemTest, GroupsLoadResolvePreloadAndUnload) {
  Write("Assets/Index.xml",
        Index("<Group tag=\"Level\"/>\n<Bitmap tag=\"shared\">shared.png</Bitmap>\n"
              "<Color tag=\"both\" red=\"1\"/>\n"));
  Write("Assets/Level.xml", Index("<BitmapImage tag=\"tile\" bitmap=\"sheet\"/>\n"
                                  "<BitmapImage tag=\"common\" bitmap=\"shared\"/>\n"
                                  "<Bitmap tag=\"sheet\" precache=\"1\">sheet.png</Bitmap>\n"
                                  "<Color tag=\"both\" red=\"2\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  xResolveAllAssets();
  AssetGroup* group = Assets()->FindAssetGroup(cString(u"Level"));
  ASSERT_NE(group, nullptr);
  // Declaring a group does not read its file; its assets appear with LoadAssetGroup.
  EXPECT_EQ(Assets()->FindAsset(cString(u"tile")), nullptr);

  cDebugOutputCapture capture;
  // The tag names the file, "Level" giving Assets/Level.xml. One call registers, resolves and
  // preloads: "tile" is linked and its precached sheet is loaded without further calls.
  EXPECT_TRUE(Assets()->LoadAssetGroup(cString(u"Level")));
  EXPECT_TRUE(group->IsLoaded());
  EXPECT_TRUE(capture.Contains("Loading asset group Level\n"));
  auto* tile = Assets()->GetAsset<AssetBitmapImage>(cString(u"tile"));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->GetBitmapAsset().get(), Assets()->FindAsset(cString(u"sheet")));
  // Links reach beyond the group, here to a bitmap in the system table.
  EXPECT_EQ(Assets()->GetAsset<AssetBitmapImage>(cString(u"common"))->GetBitmapAsset().get(),
            Assets()->FindAsset(cString(u"shared")));
  // Held weakly so that the test does not keep the bitmap alive; the expired pointer after the
  // unload then proves that the registry let go of it.
  boost::weak_ptr<Bitmap> sheet = tile->GetBitmap();
  EXPECT_TRUE(sheet.lock()->IsLoaded());
  // The system table is searched first.
  EXPECT_EQ(Assets()->GetAsset<AssetColor>(cString(u"both"))->GetRed(), 1);
  // A group that is already loaded refuses to load again.
  EXPECT_FALSE(Assets()->LoadAssetGroup(cString(u"Level")));

  Assets()->FindAssetGroup(cString(u"Level"))->Flush();
  EXPECT_TRUE(capture.Contains("flushing asset group Level\n"));
  // Flushing unloads the bitmaps but keeps the assets registered, whereas unloading removes the
  // assets too.
  EXPECT_FALSE(sheet.lock()->IsLoaded());
  EXPECT_NE(Assets()->FindAsset(cString(u"tile")), nullptr);

  EXPECT_TRUE(Assets()->UnloadAssetGroup(cString(u"Level")));
  EXPECT_TRUE(capture.Contains("Unloading asset group Level\n"));
  // The group object outlives its assets: the pointer taken before the load still answers, and the
  // same group can be loaded again.
  EXPECT_FALSE(group->IsLoaded());
  EXPECT_EQ(Assets()->FindAsset(cString(u"tile")), nullptr);
  EXPECT_TRUE(sheet.expired());
  EXPECT_FALSE(Assets()->UnloadAssetGroup(cString(u"Level")));
  EXPECT_FALSE(Assets()->LoadAssetGroup(cString(u"Elsewhere")));
  EXPECT_FALSE(Assets()->UnloadAssetGroup(cString(u"Elsewhere")));
  // It loads again.
  EXPECT_TRUE(Assets()->LoadAssetGroup(cString(u"Level")));
  EXPECT_NE(Assets()->FindAsset(cString(u"tile")), nullptr);
}

TEST_F(AssetSystemTest, AGroupWhoseFileFailsLeavesNothingAndTriesAgain) {
  Write("Assets/Index.xml", Index("<Group tag=\"Late\"/>\n<Group tag=\"../../Escape\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  {
    cDebugOutputCapture capture;
    EXPECT_FALSE(Assets()->LoadAssetGroup(cString(u"Late")));
    EXPECT_TRUE(
        capture.Contains("Failed parsing Late asset group, cannot resolve assets... DANGER!"));
    EXPECT_TRUE(capture.Contains("Loading asset group Late\n"));
  }
  EXPECT_FALSE(Assets()->FindAssetGroup(cString(u"Late"))->IsLoaded());
  Write("Assets/Late.xml", "<Assets><Color tag=\"late\"></Assets");  // unparsable
  EXPECT_FALSE(Assets()->LoadAssetGroup(cString(u"Late")));
  // A failed load must leave the table empty and the group marked unloaded, or the corrected file
  // could not be loaded below.
  EXPECT_EQ(Assets()->FindAssetGroup(cString(u"Late"))->GetTable().GetSize(), 0u);
  EXPECT_EQ(Assets()->FindAsset(cString(u"late")), nullptr);
  Write("Assets/Late.xml", Index("<Color tag=\"late\"/>"));
  EXPECT_TRUE(Assets()->LoadAssetGroup(cString(u"Late")));
  EXPECT_NE(Assets()->FindAsset(cString(u"late")), nullptr);
  // A group name may not lead its file out of the archive search path.
  EXPECT_FALSE(Assets()->LoadAssetGroup(cString(u"../../Escape")));
  EXPECT_EQ(Assets()->FindAsset(cString(u"escaped")), nullptr);
}

TEST_F(AssetSystemTest, ANameDeclaredTwiceInAGroupIsDroppedAndTheGroupLoads) {
  Write("Assets/Index.xml", Index("<Group tag=\"Twice\"/>"));
  Write("Assets/Twice.xml", Index("<Color tag=\"c\" red=\"1\"/><Color tag=\"c\" red=\"2\"/>"
                                  "<Color tag=\"d\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  cDebugOutputCapture capture;
  // A duplicate makes xAddAssetFile answer false, but a group still loads. The first declaration
  // wins, so red is 1, and the message is plain output, not an assertion.
  EXPECT_TRUE(Assets()->LoadAssetGroup(cString(u"Twice")));
  EXPECT_TRUE(capture.Contains("Duplicate asset already exists for name: c!\n"));
  EXPECT_EQ(capture.CountAsserts(), 0);
  EXPECT_EQ(Assets()->GetAsset<AssetColor>(cString(u"c"))->GetRed(), 1);
  EXPECT_NE(Assets()->FindAsset(cString(u"d")), nullptr);
}

TEST_F(AssetSystemTest, OnlyTheFirstGroupOfANameIsUsed) {
  Write("Assets/Index.xml", Index("<Group tag=\"Same\"/><Group tag=\"Same\"/>"));
  Write("Assets/Same.xml", Index("<Color tag=\"c\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  EXPECT_TRUE(Assets()->LoadAssetGroup(cString(u"Same")));
  // The name leads to the first group again, which is already loaded; the call does not move on to
  // the second one.
  EXPECT_FALSE(Assets()->LoadAssetGroup(cString(u"Same")));
  EXPECT_TRUE(Assets()->UnloadAssetGroup(cString(u"Same")));
  EXPECT_FALSE(Assets()->UnloadAssetGroup(cString(u"Same")));
}

TEST_F(AssetSystemTest, RemoveAssetTakesFromTheSystemTableThenTheGroups) {
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/><Color tag=\"sys\"/>"));
  Write("Assets/G.xml", Index("<Color tag=\"grp\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  // A strong reference keeps a removed asset alive; the registry no longer finds it.
  const std::shared_ptr<Asset> kept = Assets()->FindAssetRef(cString(u"sys"));
  Assets()->RemoveAsset(cString(u"sys"));
  EXPECT_EQ(Assets()->FindAsset(cString(u"sys")), nullptr);
  EXPECT_EQ(kept->GetName(), cString(u"sys"));
  // Not in the system table, so the removal goes on to the loaded group and takes it from there.
  Assets()->RemoveAsset(cString(u"grp"));
  EXPECT_EQ(Assets()->FindAsset(cString(u"grp")), nullptr);
  // Empty and unknown names are accepted and change nothing.
  Assets()->RemoveAsset(cString());
  Assets()->RemoveAsset(cString(u"none"));
  EXPECT_FALSE(Assets()->FindAssetGroup(cString(u"G"))->RemoveAsset(cString()));
}

TEST_F(AssetSystemTest, UserFunctionsBindToUserAssetsWhenRegisteredBeforeOrAfter) {
  std::vector<std::string> calls;
  // Builds a callback that records its name and the data it gets. It holds the list by reference,
  // so it may be called only while this test body runs.
  auto function = [&calls](const char* name) {
    return UserAssetFunction([&calls, name](int32_t data, xUSERASSETCONTEXT*) {
      calls.push_back(std::string(name) + " " + std::to_string(data));
    });
  };
  Assets()->AddUserFunction(cString(u"early"), function("first"));
  Write("Assets/Index.xml", Index("<UserGraphic tag=\"ug1\" callback=\"early\" data=\"7\"/>\n"
                                  "<UserGraphic tag=\"ug2\" callback=\"late\" data=\"8\"/>\n"
                                  "<UserSound tag=\"us\" callback=\"late\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  auto* early = Assets()->GetAsset<AssetUserGraphic>(cString(u"ug1"));
  auto* late = Assets()->GetAsset<AssetUserGraphic>(cString(u"ug2"));
  auto* sound = static_cast<AssetUserSound*>(Assets()->FindAsset(cString(u"us")));
  EXPECT_TRUE(early->IsBound());
  EXPECT_FALSE(late->IsBound());
  EXPECT_FALSE(sound->IsBound());
  // Registering the function binds assets that were declared earlier and have been waiting for its
  // tag, without another resolve pass.
  Assets()->AddUserFunction(cString(u"late"), function("second"));
  EXPECT_TRUE(late->IsBound());
  EXPECT_TRUE(sound->IsBound());
  EXPECT_TRUE(Assets()->GetUserFunction(cString()).empty());
  Assets()->GetUserFunction(cString(u"late"))(3, nullptr);
  // A second function under the same tag replaces the first, so the next call records "third 4".
  Assets()->AddUserFunction(cString(u"late"), function("third"));
  Assets()->GetUserFunction(cString(u"late"))(4, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"second 3", "third 4"}));
  // Removal unbinds the assets that name this tag; "ug1" names another and stays bound.
  Assets()->RemoveUserFunction(cString(u"late"));
  EXPECT_FALSE(late->IsBound());
  EXPECT_TRUE(early->IsBound());
  cDebugOutputCapture capture;
  Assets()->AddUserFunction(cString(), function("nameless"));
  EXPECT_TRUE(capture.Contains("Callback must have a tag"));
}

// A user graphic that counts the times it is resolved.
class CountedUserGraphic : public AssetUserGraphic {
 public:
  bool Resolve() override {
    ++resolves;
    return AssetUserGraphic::Resolve();
  }
  int resolves = 0;
};

TEST_F(AssetSystemTest, AFunctionRebindsOnlyTheUserAssetsThatNameItsTag) {
  // Script-drawn tiles: many user graphics, two to a tag. Registering a tag's function
  // resolves the graphics naming it and leaves the others alone, so registering a function
  // for each tag costs what there is to bind.
  const int count = 100;
  // Taking i modulo 50 gives each tag two graphics 50 apart: tiles 7 and 57 both name "draw7".
  auto tag = [](int i) { return cString(("draw" + std::to_string(i % 50)).c_str()); };
  auto name = [](int i) { return cString(("tile" + std::to_string(i)).c_str()); };
  std::vector<CountedUserGraphic*> graphics;
  for (int i = 0; i < count; ++i) {
    auto* graphic = new CountedUserGraphic();
    graphic->Init(name(i), tag(i), i);
    ASSERT_TRUE(Assets()->AddAsset(graphic, name(i)));
    graphics.push_back(graphic);
  }
  auto expectResolves = [&](const std::vector<int>& expected) {
    for (int i = 0; i < count; ++i) {
      // Tile 7 is removed partway through the test, after which its raw pointer may no longer be
      // read.
      if (i == 7) continue;  // removed on the way
      EXPECT_EQ(graphics[size_t(i)]->resolves, expected[size_t(i)]) << name(i);
    }
  };
  std::vector<int> expected(count, 0);
  const UserAssetFunction draw = [](int32_t, xUSERASSETCONTEXT*) {};
  Assets()->AddUserFunction(tag(7), draw);
  // Only the two graphics of "draw7" are resolved. The others remain at 0, which also shows that
  // AddAsset itself does not resolve.
  expected[7] = expected[57] = 1;
  expectResolves(expected);
  EXPECT_TRUE(graphics[57]->IsBound());
  EXPECT_FALSE(graphics[8]->IsBound());

  // A removed graphic no longer answers to its tag; one registered under its name answers
  // to its own. A refused duplicate answers to nothing.
  Assets()->RemoveAsset(name(7));
  auto* replacement = new CountedUserGraphic();
  // It takes the freed name "tile7" but the tag "draw8", so a registry that still tied the name to
  // the old tag would resolve it for "draw7".
  replacement->Init(name(7), tag(8), 0);
  ASSERT_TRUE(Assets()->AddAsset(replacement, name(7)));
  cDebugOutputCapture capture;
  auto* duplicate = new CountedUserGraphic();
  duplicate->Init(name(1), tag(9), 0);
  // Refused because "tile1" exists. Its pointer is not used again below; the counts of the other
  // "draw9" graphics are checked instead.
  EXPECT_FALSE(Assets()->AddAsset(duplicate, name(1)));
  Assets()->AddUserFunction(tag(7), draw);
  Assets()->AddUserFunction(tag(9), draw);
  Assets()->AddUserFunction(tag(8), draw);
  // Tile 57 is the only one left under "draw7", and this is its second resolve. Tiles 9 and 59,
  // and 8 and 58, get their first.
  expected[57] = 2;
  expected[9] = expected[59] = 1;
  expected[8] = expected[58] = 1;
  expectResolves(expected);
  EXPECT_EQ(replacement->resolves, 1);
  EXPECT_TRUE(replacement->IsBound());
  Assets()->RemoveUserFunction(tag(8));
  // Removing a function resolves its graphics once more, which is how they lose their binding.
  expected[8] = expected[58] = 2;
  expectResolves(expected);
  EXPECT_FALSE(replacement->IsBound());
  EXPECT_FALSE(graphics[58]->IsBound());
  EXPECT_TRUE(graphics[59]->IsBound());
}

TEST_F(AssetSystemTest, ResetAndShutdownDeleteGroupsAndAssets) {
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/><Bitmap tag=\"b\">b.png</Bitmap>"));
  Write("Assets/G.xml", Index("<Bitmap tag=\"gb\">gb.png</Bitmap>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  // Weak pointers to one bitmap of the system table and one of a group show that the reset
  // releases both kinds.
  boost::weak_ptr<Bitmap> system = xGetBitmapFromTag(cString(u"b"));
  boost::weak_ptr<Bitmap> grouped = xGetBitmapFromTag(cString(u"gb"));
  cDebugOutputCapture capture;
  xResetAssetSystem();
  EXPECT_EQ(capture.CountAsserts(), 0);
  EXPECT_TRUE(system.expired());
  EXPECT_TRUE(grouped.expired());
  // A reset empties the registry but leaves an instance in place; only the shutdown ends it.
  EXPECT_TRUE(AssetSystem::HasInstance());
  EXPECT_EQ(Assets()->GetAssetGroupCount(), 0);
  xShutdownAssetSystem();
  EXPECT_FALSE(AssetSystem::HasInstance());
}

}  // namespace

namespace {

TEST_F(AssetSystemTest, TheDemoFilesLoadResolvePreloadAndUnloadByGroup) {
  assettest::DemoFolder demo;
  cDebugOutputCapture capture;
  xResetAssetSystem();
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/StartupAssets.xml")));
  // Resolved after each file, so the startup assets are linked before the main file is read.
  EXPECT_TRUE(xResolveAllAssets());
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Assets.xml")));
  EXPECT_TRUE(xResolveAllAssets());
  Assets()->PreloadAll();
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();

  EXPECT_TRUE(xGetBitmapFromTag(cString(u"DemoAtlas"))->IsLoaded());
  EXPECT_TRUE(xGetBitmapFromTag(cString(u"StartupAtlas"))->IsLoaded());
  for (const char16_t* name : {u"DemoPanel", u"DemoArrow", u"DemoGlow1", u"LoadingPanel"}) {
    auto* image = Assets()->GetAsset<AssetBitmapImage>(cString(name));
    ASSERT_NE(image, nullptr) << cString(name);
    EXPECT_NE(image->GetBitmapAsset(), nullptr) << cString(name);
  }
  EXPECT_TRUE(Assets()->GetAsset<AssetAnimation>(cString(u"DemoGlow"))->Resolve());
  EXPECT_NE(Assets()->GetAsset<AssetCursor>(cString(u"DemoCursor"))->GetImage(), nullptr);
  EXPECT_NE(Assets()->GetAsset<AssetColor>(cString(u"DemoText")), nullptr);
  EXPECT_NE(Assets()->GetAsset<AssetFont>(cString(u"DemoFont")), nullptr);
  EXPECT_NE(Assets()->GetAsset<AssetFont>(cString(u"StartupFont")), nullptr);

  // The gem is declared in the group's file, so it stays unknown until the group is loaded.
  EXPECT_EQ(Assets()->FindAsset(cString(u"DemoGem")), nullptr);
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"Demo")));
  auto* gem = Assets()->GetAsset<AssetBitmapImage>(cString(u"DemoGem"));
  ASSERT_NE(gem, nullptr);
  // The group's image draws from an atlas in the system table, so the link crosses from the group
  // to assets that outlast it.
  EXPECT_EQ(gem->GetBitmapAsset().get(), Assets()->FindAsset(cString(u"DemoAtlas")));
  EXPECT_NE(Assets()->GetAsset<AssetColor>(cString(u"DemoHighlight")), nullptr);
  ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"Demo")));
  EXPECT_EQ(Assets()->FindAsset(cString(u"DemoGem")), nullptr);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  xResetAssetSystem();
}

}  // namespace
