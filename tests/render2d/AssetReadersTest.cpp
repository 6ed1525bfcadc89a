/*
 * Checks how single index elements become assets: which kind an element name makes, what missing
 * attributes default to, and how values out of range are handled. Most tests go through the Read
 * helper, which wraps one element in a small document, parses it and runs the same factory for
 * each kind. The group element has a reader of its own and is tested directly. For sounds, the
 * calls recorded by the fixture's sound system show what the reader asked for.
 */
#include "render2d/AssetReaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/AssetAnimation.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetColor.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetGroup.h"
#include "render2d/AssetUserGraphic.h"
#include "render2d/AudioAssets.h"
#include "render2d/Bitmap.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/support/HostileFloats.h"

using assettest::AssetFixture;

namespace {

class AssetReadersTest : public AssetFixture {
 protected:
  // The asset made from one element, with the name the reader wrote.
  template <class Kind>
  std::unique_ptr<Kind> Read(const std::string& element) {
    // A known starting value shows whether the reader wrote a name, since an element that makes
    // nothing must leave it alone.
    m_name = cString(u"untouched");
    const std::string text = "<Assets>" + element + "</Assets>";
    // EXPECT is used here because a failed ASSERT returns without a value, which a function with a
    // result does not allow.
    EXPECT_TRUE(m_xml.LoadFromMemory(text.data(), text.size()));
    XMLElement* child = m_xml.GetFirstChild(m_xml.FindElement(u"Assets"));
    // The factory returns a raw pointer that the caller owns, and Read passes it on in a
    // unique_ptr.
    Asset* asset = xCreateAssetFromElement(m_name, child, m_xml, m_xml.GetName(child));
    Kind* typed = dynamic_cast<Kind*>(asset);
    // Null is accepted, because some tests expect no asset. An asset of another kind fails, and is
    // deleted below so that it does not leak.
    EXPECT_TRUE(asset == nullptr || typed != nullptr);
    if (!typed) delete asset;
    return std::unique_ptr<Kind>(typed);
  }

  // Parsed anew by each Read; the child element handed to the factory belongs to this document, so
  // it is used before the next call.
  cXMLFile m_xml;
  cString m_name;
};

// The three elements Sound, SoundBank and SoundProject share one type value. "bitmap" fails by its
// case alone, and Group makes no asset because it describes a group.
TEST_F(AssetReadersTest, TheElementNameChoosesTheKindCaseSensitively) {
  struct Case {
    const char* element;
    int32_t type;  // -1: nothing made
  } cases[] = {
      {"<Animation tag=\"x\"/>", Asset::ASSET_ANIMATION},
      {"<Bitmap tag=\"x\"/>", Asset::ASSET_BITMAP},
      {"<BitmapImage tag=\"x\"/>", Asset::ASSET_BITMAP_IMAGE},
      {"<Color tag=\"x\"/>", Asset::ASSET_COLOR},
      {"<Cursor tag=\"x\"/>", Asset::ASSET_CURSOR},
      {"<Font tag=\"x\"/>", Asset::ASSET_FONT},
      {"<Sound tag=\"x\"/>", Asset::ASSET_SOUND},
      {"<SoundBank tag=\"x\"/>", Asset::ASSET_SOUND},
      {"<SoundProject tag=\"x\"/>", Asset::ASSET_SOUND},
      {"<UserGraphic tag=\"x\"/>", Asset::ASSET_USER_GRAPHIC},
      {"<UserSound tag=\"x\"/>", Asset::ASSET_USER_SOUND},
      {"<bitmap tag=\"x\"/>", -1},
      {"<Group tag=\"x\"/>", -1},
      {"<Colour tag=\"x\"/>", -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.element);
    std::unique_ptr<Asset> asset = Read<Asset>(test.element);
    if (test.type < 0) {
      EXPECT_EQ(asset, nullptr);
      EXPECT_EQ(m_name, cString(u"untouched"));
    } else {
      ASSERT_NE(asset, nullptr);
      EXPECT_EQ(asset->GetType(), test.type);
      EXPECT_EQ(m_name, cString(u"x"));
      // The tag kept in the asset is the hash of the name, not the text.
      EXPECT_EQ(asset->GetTag(), xHashAssetName(cString(u"x")));
    }
  }
}

// The rotation centre defaults to half of each size and keeps the fraction, so width 33 gives
// 16.5. A centre given in the element wins: width 10 would give 5, but 1.5 is kept. Without colour
// attributes the tint is opaque white.
TEST_F(AssetReadersTest, BitmapImageDefaultsAndTint) {
  // Values are cut to their storage size, not clamped: red 300 keeps its low 8 bits, 300 - 256 =
  // 44 = 0x2C, and width 70000 keeps 16 bits, 70000 - 65536 = 4464. Height -1 stays negative and
  // gives a centre of -0.5. Attribute names ignore case, unlike element names, and an auto_mirror
  // of 2 counts as true.
  struct Case {
    const char* element;
    _xRECT rect;
    float centreX, centreY;
    uint32_t color;
    bool autoMirror;
  } cases[] = {
      {"<BitmapImage tag=\"i\" bitmap=\"b\"/>", {0, 0, 0, 0}, 0.0f, 0.0f, 0xFFFFFFFFu, false},
      {"<BitmapImage tag=\"i\" width=\"33\" height=\"20\" x=\"4\" y=\"-2\"/>",
       {4, -2, 33, 20},
       16.5f,
       10.0f,
       0xFFFFFFFFu,
       false},
      {"<BitmapImage tag=\"i\" width=\"10\" rotation_centre_x=\"1.5\" rotation_centre_y=\"0\"/>",
       {0, 0, 10, 0},
       1.5f,
       0.0f,
       0xFFFFFFFFu,
       false},
      {"<BitmapImage tag=\"i\" red=\"300\" green=\"0\" blue=\"16\" auto_mirror=\"2\"/>",
       {0, 0, 0, 0},
       0.0f,
       0.0f,
       0xFF2C0010u,
       true},
      {"<BitmapImage tag=\"i\" WIDTH=\"70000\" height=\"-1\"/>",
       {0, 0, 4464, -1},
       2232.0f,
       -0.5f,
       0xFFFFFFFFu,
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.element);
    auto image = Read<AssetBitmapImage>(test.element);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetRect(), test.rect);
    EXPECT_FLOAT_EQ(image->GetRotationCentreX(), test.centreX);
    EXPECT_FLOAT_EQ(image->GetRotationCentreY(), test.centreY);
    EXPECT_EQ(image->GetColor(), test.color);
    EXPECT_EQ(image->GetAutoMirror(), test.autoMirror);
  }
  auto image = Read<AssetBitmapImage>("<BitmapImage tag=\"i\" bitmap=\"sheet\"/>");
  // The image stores the hash of its bitmap's name, so the bitmap need not exist when the element
  // is read.
  EXPECT_EQ(image->GetSourceHash(), xHashAssetName(cString(u"sheet")));
}

TEST_F(AssetReadersTest, HostileRotationCentresAreHeldWhereTheIndexIsRead) {
  for (const hostile::Float& value : hostile::Floats()) {
    // A fresh capture for each value keeps the message for one from counting for the next.
    cDebugOutputCapture capture;
    auto image =
        Read<AssetBitmapImage>(std::string("<BitmapImage tag=\"i\" rotation_centre_x=\"") +
                               value.text + "\" rotation_centre_y=\"" + value.text + "\"/>");
    ASSERT_NE(image, nullptr) << value.text;
    EXPECT_TRUE(hostile::Sound(image->GetRotationCentreX())) << value.text;
    EXPECT_TRUE(hostile::Sound(image->GetRotationCentreY())) << value.text;
    // The comparison works both ways: a refused value must be reported, and an accepted one must
    // not be.
    EXPECT_EQ(capture.Contains("rotation_centre_x of <BitmapImage>"), hostile::Refused(value.value))
        << value.text;
  }
}

TEST_F(AssetReadersTest, ColourCursorFontAndBitmapValues) {
  auto colour = Read<AssetColor>("<Color tag=\"c\" red=\"255\" green=\"128\" blue=\"0\"/>");
  EXPECT_EQ(colour->GetRed(), 255);
  EXPECT_EQ(colour->GetGreen(), 128);
  EXPECT_EQ(colour->GetAlpha(), 0);  // a missing alpha reads 0, not the constructor's 255
  EXPECT_FLOAT_EQ(colour->GetRedF(), 1.0f);
  // 128 / 255 is about 0.502, so channels are scaled by 255 and not by 256.
  EXPECT_NEAR(colour->GetGreenF(), 0.502f, 0.001f);
  EXPECT_FLOAT_EQ(colour->GetAlphaF(), 0.0f);
  EXPECT_EQ(AssetColor().GetAlpha(), 255);

  // The capital HOTY is read like hoty, and the negative offset keeps its sign.
  auto cursor = Read<AssetCursor>("<Cursor tag=\"k\" image=\"arrow\" hotx=\"3\" HOTY=\"-4\"/>");
  EXPECT_EQ(cursor->GetImageName(), cString(u"arrow"));
  EXPECT_EQ(cursor->GetHotSpotX(), 3);
  EXPECT_EQ(cursor->GetHotSpotY(), -4);
  EXPECT_EQ(Read<AssetCursor>("<Cursor tag=\"k\"/>")->GetHotSpotX(), 0);

  EXPECT_EQ(Read<AssetFont>("<Font tag=\"f\" index=\"3\"/>")->GetFontIndex(), 3);
  EXPECT_EQ(Read<AssetFont>("<Font tag=\"f\"/>")->GetFontIndex(), 0);

  auto bitmap = Read<AssetBitmap>("<Bitmap tag=\"b\" precache=\"5\">Art/b.png</Bitmap>");
  // A precache value other than 0 counts as true, so 5 does as well as 1.
  EXPECT_TRUE(bitmap->GetPrecache());
  // The file name comes from the text of the element, not from an attribute.
  EXPECT_EQ(bitmap->GetBitmap().lock()->GetFileName(), cString(u"Art/b.png"));
  EXPECT_FALSE(Read<AssetBitmap>("<Bitmap tag=\"b\" precache=\"0\"/>")->GetPrecache());
}

TEST_F(AssetReadersTest, BitmapFilesStayInsideTheArchiveSearchPath) {
  // The paths are absolute, start with a drive, or climb above the root. "Art/../../x.png" goes
  // down one folder and up two, and backslashes count as separators in the same way.
  for (const char* file : {"/etc/passwd", "C:/game/x.png", "c:x.png", "../x.png", "Art/../../x.png",
                           "Art\\..\\..\\x.png"}) {
    SCOPED_TRACE(file);
    cDebugOutputCapture capture;
    auto bitmap = Read<AssetBitmap>("<Bitmap tag=\"b\">" + std::string(file) + "</Bitmap>");
    // The asset is still made, but with an empty file name, so a refused path does not stop the
    // element from being read.
    EXPECT_TRUE(bitmap->GetBitmap().lock()->GetFileName().IsEmpty());
    EXPECT_TRUE(capture.Contains("lies outside the archive search path"));
  }
  // These paths stay at or below the root, and their names are kept as written: "Art/../x.png" is
  // not shortened to "x.png".
  for (const char* file : {"Art/../x.png", "./x.png", "Art\\x.png"}) {
    SCOPED_TRACE(file);
    auto bitmap = Read<AssetBitmap>("<Bitmap tag=\"b\">" + std::string(file) + "</Bitmap>");
    EXPECT_EQ(bitmap->GetBitmap().lock()->GetFileName(), cString(file));
  }
}

// Frames are placed by sequence, so "late" replaces f1 in slot 1. Sequences 4 and -1 lie outside 0
// to 3 and are dropped, and the lower-case "frame" is not read, which leaves f2 in slot 2.
TEST_F(AssetReadersTest, AnimationFramesTakeDurationBeforeTime) {
  auto animation = Read<AssetAnimation>(
      "<Animation tag=\"a\" frames=\"4\">"
      "<Frame image=\"f0\" sequence=\"0\" duration=\"10\" time=\"99\"/>"
      "<Frame image=\"f1\" sequence=\"1\" time=\"20\"/>"
      "<Frame image=\"f2\" sequence=\"2\"/>"
      "<Frame image=\"late\" sequence=\"1\" time=\"30\"/>"
      "<Frame image=\"out\" sequence=\"4\"/>"
      "<Frame image=\"neg\" sequence=\"-1\"/>"
      "<frame image=\"lower\" sequence=\"2\"/>"
      "</Animation>");
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->GetFrameCount(), 4);
  EXPECT_EQ(animation->GetFrameImageHash(0), xHashAssetName(cString(u"f0")));
  EXPECT_EQ(animation->GetFrameImageHash(1), xHashAssetName(cString(u"late")));
  EXPECT_EQ(animation->GetFrameImageHash(2), xHashAssetName(cString(u"f2")));
  // No frame names slot 3, and -1 marks it as empty.
  EXPECT_EQ(animation->GetFrameImageHash(3), -1);
  // A negative count is held at 0, so no slots are made.
  EXPECT_EQ(Read<AssetAnimation>("<Animation tag=\"a\" frames=\"-3\"/>")->GetFrameCount(), 0);
}

TEST_F(AssetReadersTest, SoundKeywordsPrioritiesAndFiles) {
  // The expected text lists the file, the bank, then numbers that start with type, priority and
  // cache mode; an empty bank leaves two spaces. Keywords are matched by case: "Music" falls back
  // to 5 like a missing type, and "CacheLocked" to 0 like a missing cache.
  struct Case {
    const char* element;
    const char* expected;  // what the sound system was asked
  } cases[] = {
      {"<Sound tag=\"s\" file=\"a.wav\"/>", "register a.wav  5 0 0 0"},
      {"<Sound tag=\"s\" file=\"a.wav\" type=\"music\" priority=\"9\"/>",
       "register a.wav  0 255 0 0"},
      {"<Sound tag=\"s\" file=\"a.wav\" type=\"Music\" priority=\"1\"/>",
       "register a.wav  5 0 0 0"},
      {"<Sound tag=\"s\" file=\"a.wav\" type=\"streamed_music\" priority=\"-5\"/>",
       "register a.wav  7 0 0 0"},
      {"<Sound tag=\"s\" file=\"a.wav\" type=\"atmosphere\" priority=\"7\" cache=\"notcached\"/>",
       "register a.wav  1 250 1 0"},
      {"<Sound tag=\"s\" file=\"a.wav\" type=\"voice\" priority=\"2\" cache=\"cachelocked\"/>",
       "register a.wav  2 40 2 0"},
      {"<Sound tag=\"s\" file=\"a.wav\" type=\"systemvoice\" priority=\"5\" "
       "cache=\"CacheLocked\"/>",
       "register a.wav  3 160 0 0"},
      {"<Sound tag=\"s\" type=\"interface\" bankid=\"bank\">b.ogg</Sound>",
       "register b.ogg bank 4 0 0 0"},
      {"<Sound tag=\"s\" file=\"\" type=\"environment\">c.ogg</Sound>", "register c.ogg  6 0 0 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.element);
    // Cleared for each case, so that the single call checked below belongs to this element. The
    // size is asserted first because the next line reads entry 0.
    m_sounds.m_calls.clear();
    auto sound = Read<AssetSound>(test.element);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(m_sounds.m_calls.size(), 1u);
    EXPECT_EQ(m_sounds.m_calls[0], test.expected);
    // Registering must have given the sound an id; -1 would mean it has none.
    EXPECT_NE(sound->GetSoundId(), -1);
  }
  auto sound = Read<AssetSound>("<Sound tag=\"s\" file=\"a\" fade=\"250\" precache=\"1\"/>");
  EXPECT_EQ(sound->GetFade(), 250);
  EXPECT_TRUE(sound->GetPrecache());

  // The bank has no precache attribute, and a missing one reads as false.
  auto bank = Read<AssetSoundBank>("<SoundBank tag=\"b\" file=\"x.bank\" stream=\"1\"/>");
  EXPECT_EQ(bank->GetFile(), cString(u"x.bank"));
  EXPECT_TRUE(bank->GetStream());
  EXPECT_FALSE(bank->GetPrecache());
  auto project =
      Read<AssetSoundProject>("<SoundProject tag=\"p\" file=\"x.proj\" precache=\"1\"/>");
  // The project takes its name from the tag, not from the file.
  EXPECT_EQ(project->GetProjectName(), cString(u"p"));
  EXPECT_TRUE(project->GetPrecache());
}

// The callback is kept as a name and the data as a signed number, so -9 comes back unchanged.
TEST_F(AssetReadersTest, UserAssetsKeepTheirTagAndData) {
  auto graphic = Read<AssetUserGraphic>("<UserGraphic tag=\"u\" callback=\"draw\" data=\"-9\"/>");
  EXPECT_EQ(graphic->GetCallbackTag(), cString(u"draw"));
  EXPECT_EQ(graphic->GetData(), -9);
  EXPECT_TRUE(graphic->IsUser());
  auto sound = Read<AssetUserSound>("<UserSound tag=\"u\" callback=\"play\" data=\"4\"/>");
  EXPECT_EQ(sound->GetCallbackTag(), cString(u"play"));
  EXPECT_EQ(sound->GetData(), 4);
}

TEST_F(AssetReadersTest, GroupElementNamesTheGroup) {
  const std::string text = "<Assets><Group tag=\"Level1\"/></Assets>";
  ASSERT_TRUE(m_xml.LoadFromMemory(text.data(), text.size()));
  AssetGroup group;
  // The reader fills a group owned by the caller instead of creating an asset, so this test parses
  // its own document and does not use Read.
  xReadAssetGroupElement(m_xml, m_xml.GetFirstChild(m_xml.FindElement(u"Assets")), group);
  EXPECT_EQ(group.GetName(), cString(u"Level1"));
  // Reading the element just names the group; loading it is a separate step.
  EXPECT_FALSE(group.IsLoaded());
}

}  // namespace
