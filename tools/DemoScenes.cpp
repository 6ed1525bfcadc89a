/*
 * Makes the pictures and XML for a scripted scene and for a cut scene with its slide show. The
 * pixel functions return ARGB rows that become PNG files, the text functions return whole
 * documents, and MakeDemoSceneFiles pairs each result with its path; SceneIndexEntries separately
 * gives lines for the asset index. The pieces refer to one another by tags, ids and paths, so a
 * name changed in one text has to change in the others.
 */
#include "tools/DemoScenes.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace demoassets {

namespace {

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const char* const kMade = "<!-- Made by tools/MakeDemoAssets. -->\n";

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Clamping lets callers overshoot: SlidePixels passes up to 1.59. The result is opaque whatever
// alpha a and b hold.
uint32_t Mix(uint32_t a, uint32_t b, float f) {
  f = std::min(1.0f, std::max(0.0f, f));
  auto channel = [&](int shift) {
    // Floats let y - x go below zero, where unsigned numbers would wrap. Halfway from 0x06 to 0x28
    // is 6 + 34 * 0.5 = 23.
    const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
    return uint32_t(x + (y - x) * f + 0.5f) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// A cheap scatter of stars: the same every run.
bool Star(int x, int y) {
  // Products wrap in 32 bits; the signed result keeps the scatter the committed pictures were made
  // with.
  const auto hash = int32_t(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u);
  // About one pixel in 97 is a star, the one at 0, 0 among them as its hash is 0. An unsigned
  // remainder would pick other pixels wherever the hash is negative.
  return hash % 97 == 0;
}

const char* const kSkyFile = "Assets/Bitmaps/NisSky.png";
const char* const kSlideFiles[2] = {"Assets/Bitmaps/SlideDawn.png", "Assets/Bitmaps/SlideDusk.png"};
const char* const kBlackFile = "Assets/Bitmaps/Black.png";

}  // namespace

std::vector<uint32_t> SkyPixels() {
  const int w = kSkyWidth, h = kSkyHeight;
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Later layers overwrite earlier ones, so the order sky, star, moon, hill keeps stars from
      // shining through the moon or the ground. Row 64 is the even mix, 0xFF171D3C.
      uint32_t colour = Mix(0xFF060A1Eu, 0xFF28305Au, float(y) / float(h));
      if (Star(x, y)) colour = 0xFFF0F0FFu;
      // The moon, and the hills below.
      const float mx = float(x) - 200.0f, my = float(y) - 32.0f;
      if (mx * mx + my * my <= 256.0f) colour = 0xFFF4E8C0u;
      // The ridge waves between rows 90 and 110, one wave to about 126 pixels.
      const float hill = 100.0f + 10.0f * std::sin(float(x) / 20.0f);
      if (float(y) > hill) colour = 0xFF14201Au;
      pixels[size_t(y) * w + size_t(x)] = colour;
    }
  }
  return pixels;
}

std::vector<uint32_t> SlidePixels(int which) {
  const int w = kSlideWidth, h = kSlideHeight;
  const bool dawn = which == 0;
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Dividing by 100 and not by the height ends the blend at row 100, just above the ground;
      // Mix holds it there for the rows below.
      const float f = float(y) / 100.0f;
      uint32_t colour = dawn ? Mix(0xFF7AA8E0u, 0xFFF0C890u, f) : Mix(0xFF402060u, 0xFFE07040u, f);
      // The sun: rising on the left at dawn, setting on the right at dusk.
      const float sx = float(x) - (dawn ? 64.0f : 192.0f), sy = float(y) - 96.0f;
      if (sx * sx + sy * sy <= 400.0f) colour = dawn ? 0xFFFFF0A0u : 0xFFFF9040u;
      // A field of blocks stacked along the ground.
      if (y >= 104) {
        // Row 104, where the ground begins, is itself a joint (104 % 14 = 6), as is each 14th row
        // after it. Upright joints stand 28 apart and move 7 to the left when y / 14 steps up: x
        // 7, 35 and on in row 111, x 0, 28 and on in row 112.
        const bool joint = y % 14 == 6 || (x + (y / 14) * 7) % 28 == 0;
        colour = joint ? 0xFF202020u : (dawn ? 0xFF4A8A3Au : 0xFF3A4A5Au);
      }
      pixels[size_t(y) * w + size_t(x)] = colour;
    }
  }
  return pixels;
}

// The tags must match the text attributes in DemoSceneFile. The texts go into XML unescaped, so
// they may not hold an ampersand or a less-than sign.
std::vector<std::pair<std::string, std::string>> DemoSceneStrings() {
  return {
      {"[NIS_DEMO_1]",
       "Night falls over the valley. The stones wait, and the blocks keep falling."},
      {"[NIS_DEMO_2]", "At dawn the traveller sets out down the valley to set the stones right."},
  };
}

std::string DemoSceneFile() {
  // The sky's middle is 192 + 128 by 96 + 64, or 320, 160, and 2.1875 times 256 x 128 is 560 x
  // 280. These are literals, so a new kSkyWidth or kSkyHeight needs new ones.
  return std::string(kHeader) + kMade +
         R"(<!-- The demo scene: the sky fades in on a spline key while a chime plays and the
     text types; it holds at 3000 until a key, then types its last line and ends. The
     picture (256 x 128 drawn 2.1875 times as large about its middle) spans x 40 to 600
     and y 20 to 300, and the text box below it the same width. -->
<NIS>
  <Data x="0" y="0" width="640" height="400" duration="6000"/>
  <Assets>
    <Asset tag="sky" asset="img_nis_sky" x="192" y="96" scale="2.1875"/>
    <Asset type="sound" tag="chime" asset="snd_chime"/>
    <Asset type="textbox" tag="words" asset="words" font="MenuFont" box_x="40" box_y="308" box_width="560" box_height="72" text="[NIS_DEMO_1]"/>
  </Assets>
  <Events>
    <Event type="image" time="0" asset="sky" show="1" alpha="0"/>
    <Event type="image" time="2000" asset="sky" alpha="1" interpolation="spline" data="0,0.1,0.9,1"/>
    <Event type="sound" time="500" asset="chime" show="1"/>
    <Event type="text" time="600" asset="words" show="1" ms_per_char="30"/>
    <Event type="control" time="3000"/>
    <Event type="text" time="3200" asset="words" text="[NIS_DEMO_2]" ms_per_char="30"/>
  </Events>
</NIS>
)";
}

std::string DemoSlideShowFile() {
  std::ostringstream out;
  out << kHeader << kMade
      << "<!-- Dawn drifts and grows, then dusk slides in; the band at the bottom stays clear "
         "for the captions. -->\n"
      << "<SlideShow x=\"0\" y=\"0\" width=\"1024\" height=\"768\" loop=\"off\" "
         "duration=\"9000\">\n";
  // Ids count from 1 while the array counts from 0; the Display elements below refer to these ids.
  for (int i = 0; i < 2; ++i) {
    out << "  <Bitmap id=\"" << i + 1 << "\" file=\"" << kSlideFiles[i] << "\"/>\n"
        << "  <Image id=\"" << i + 1 << "\" bitmap=\"" << i + 1 << "\" x=\"0\" y=\"0\" width=\""
        << kSlideWidth << "\" height=\"" << kSlideHeight << "\"/>\n";
  }
  // The displays run back to back, 4500 each, to fill the 9000. Pictures of 256 x 160 are drawn
  // three times as large, so from y 40 they end at 520, where the clear band starts; scaled by 1.1
  // the first is 528 high and reaches into it.
  out << "  <Clear x=\"0\" y=\"520\" width=\"1024\" height=\"248\"/>\n"
      << "  <Display image=\"1\" start=\"0\" duration=\"4500\" width=\"768\" height=\"480\">\n"
      << "    <Key parameter=\"x\" time=\"0\" value=\"128\"/>\n"
      << "    <Key parameter=\"y\" time=\"0\" value=\"40\"/>\n"
      << "    <Key parameter=\"x\" time=\"4500\" value=\"96\"/>\n"
      << "    <Key parameter=\"scale\" time=\"4500\" value=\"1.1\"/>\n"
      << "  </Display>\n"
      << "  <Display image=\"2\" start=\"4500\" duration=\"4500\" width=\"768\" height=\"480\">\n"
      << "    <Key parameter=\"x\" time=\"0\" value=\"256\"/>\n"
      << "    <Key parameter=\"y\" time=\"0\" value=\"40\"/>\n"
      << "    <Key parameter=\"x\" time=\"1000\" value=\"128\"/>\n"
      << "  </Display>\n"
      << "</SlideShow>\n";
  return out.str();
}

std::string DemoCutSceneFile() {
  // The file path and the 9000 repeat what MakeDemoSceneFiles and DemoSlideShowFile use and must
  // follow them. The captions start a third of the scene apart, and texty 600 lies in the band the
  // slide show clears, 520 to 768.
  return std::string(kHeader) + kMade +
         R"(<!-- The demo cut scene: three captions over the slide show and a chime, which silences
     the tour's music for the scene's length (it names no music of its own, which would
     stop the tour's track and start it again from its beginning); it can be interrupted
     after two seconds. -->
<CutScene file="Assets/CutScenes/DemoSlides.xml" x="0" y="0" width="1024" height="768" duration="9000" allow_interrupt="true" interrupt_after="2000" sound="snd_chime" sounddelay="500" font="MenuFont" textx="512" texty="600">
  <Text time="0">Long ago the valley was quiet, and the stones stood in their rows.</Text>
  <Text time="3000">Then the blocks began to fall, faster with every moon.</Text>
  <Text time="6000">Now a traveller walks out at dusk to set them right.</Text>
</CutScene>
)";
}

std::vector<DemoFile> MakeDemoSceneFiles() {
  std::vector<DemoFile> files;
  files.push_back({kSkyFile, Png(SkyPixels(), kSkyWidth, kSkyHeight)});
  for (int i = 0; i < 2; ++i)
    files.push_back({kSlideFiles[i], Png(SlidePixels(i), kSlideWidth, kSlideHeight)});
  files.push_back(
      {kBlackFile, Png(std::vector<uint32_t>(size_t(kBlackSize) * kBlackSize, 0xFF000000u),
                       kBlackSize, kBlackSize)});
  files.push_back({"Assets/NIS/Demo.xml", Text(DemoSceneFile())});
  std::ostringstream strings;
  strings << kHeader << kMade << "<TextLibrary>\n";
  for (const auto& entry : DemoSceneStrings())
    strings << "  <Text tag=\"" << entry.first << "\">" << entry.second << "</Text>\n";
  strings << "</TextLibrary>\n";
  files.push_back({"English_eu/NIS/Demo_Text.xml", Text(strings.str())});
  std::ostringstream group;
  // The image's tag is the one DemoSceneFile asks for, and its bitmap attribute has to repeat the
  // Bitmap tag. SceneIndexEntries names this group by its path under Assets without the extension.
  group << kHeader << kMade << "<Assets>\n"
        << "  <Bitmap tag=\"bmp_nis_sky\">" << kSkyFile << "</Bitmap>\n"
        << "  <BitmapImage tag=\"img_nis_sky\" bitmap=\"bmp_nis_sky\" x=\"0\" y=\"0\" width=\""
        << kSkyWidth << "\" height=\"" << kSkyHeight << "\"/>\n"
        << "</Assets>\n";
  files.push_back({"Assets/NIS/Demo_Assets.xml", Text(group.str())});
  // The scene's screen hears the mouse through a pad over the whole screen (1366 x 768
  // at the widest, side bars included): a click moves the scene on past its pause.
  files.push_back(
      {"Assets/Screens/NISMenu.xml",
       Text(std::string(kHeader) + kMade +
            "<Menu x=\"192\" y=\"184\" width=\"640\" height=\"400\" modal=\"yes\" "
            "gp_entry=\"NONE\">\n"
            "  <Pad name=\"pad_continue\" id=\"1\" x=\"-363\" y=\"-184\" width=\"1366\" "
            "height=\"768\" selectable=\"no\"/>\n"
            "</Menu>\n")});
  files.push_back({"Assets/CutScenes/DemoSlides.xml", Text(DemoSlideShowFile())});
  files.push_back({"English_eu/CutScenes/Demo.xml", Text(DemoCutSceneFile())});
  return files;
}

std::string SceneIndexEntries() {
  std::ostringstream out;
  // A fragment with no header or root element, as it goes inside the asset index.
  out << "  <Group tag=\"NIS/Demo_Assets\"/>\n"
      << "  <Bitmap tag=\"bmp_black\">" << kBlackFile << "</Bitmap>\n"
      << "  <BitmapImage tag=\"img_black\" bitmap=\"bmp_black\" x=\"0\" y=\"0\" width=\""
      << kBlackSize << "\" height=\"" << kBlackSize << "\"/>\n";
  return out.str();
}

}  // namespace demoassets
