/*
 * Draws the pictures of a conversation scene and writes the XML that shows and plays it. The pixel
 * functions paint bubble sheets, backdrops and portraits into ARGB arrays, and the text functions
 * produce the layout, screen, script and strings. MakeDemoConversationFiles encodes and names all
 * of these, and ConversationIndexEntries declares the bitmaps and images that the XML refers to by
 * tag. Paths, tags and rectangles therefore have to agree across the functions: some come from
 * shared constants and helpers, others are literals inside the XML and must be changed by hand.
 */
#include "tools/DemoConversation.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace demoassets {

namespace {

// An XML declaration is only allowed at the very start of a document, so this goes before kMade
// and everything else.
const char* const kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const char* const kMade = "<!-- Made by tools/MakeDemoAssets. -->\n";

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The width parameter is the row length of the whole sheet, not of the cell. Nothing is
// bounds-checked, so the cell must lie inside the sheet. Passing one colour twice gives a flat
// swatch.
void FillCell(std::vector<uint32_t>& pixels, int width, const AtlasCell& cell, uint32_t fill,
              uint32_t border) {
  for (int y = 0; y < cell.height; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      const bool edge = x == 0 || y == 0 || x == cell.width - 1 || y == cell.height - 1;
      pixels[size_t(cell.y + y) * size_t(width) + size_t(cell.x + x)] = edge ? border : fill;
    }
  }
}

// A rounded box over the top 48 rows with a tail down to the bottom-left, bordered.
bool InBubble(int x, int y) {
  // Clamping finds the nearest point of an inner box, x 12 to 115 and y 12 to 35, and the pixel
  // belongs if that point is within 12. The corner (0, 0) is out, since 144 + 144 exceeds 144,
  // while (0, 12) is just in. Coordinates outside the cell simply fail the test, which the border
  // search in VoiceSheetPixels relies on.
  const int r = 12, w = kVoiceBubble.width, h = 48;
  if (y < h) {
    const int cx = std::min(std::max(x, r), w - 1 - r);
    const int cy = std::min(std::max(y, r), h - 1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  }
  // The tail: a triangle narrowing from 24 wide at row 48 to a point at row 63.
  const int row = y - h;
  // Whole-number division moves the right side 3 pixels left every second row, while the left side
  // moves 1 right each row. At y = 48 the tail covers x 16 to 39, at y = 57 only 25 to 27, and
  // below that nothing.
  return x >= 16 + row && x < 40 - row / 2 * 3 && x >= 16;
}

// Scales the three colour channels and keeps alpha. Results are cut to whole numbers and capped at
// 255 so that none runs into the next channel: 0xFF4A4020 at 1.35 becomes 0xFF63562B. The factor
// must not be negative.
uint32_t Shade(uint32_t argb, float factor) {
  auto channel = [&](int shift) {
    return uint32_t(std::min(255.0f, float((argb >> shift) & 0xFF) * factor)) << shift;
  };
  return (argb & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

// Head, hair and shoulders on a clear ground.
struct Look {
  // The hood is painted in the body colour and the beard in the hair colour, so neither has a
  // colour of its own.
  uint32_t skin, hair, body, trim;
  bool beard, hood;
};

}  // namespace

std::vector<uint32_t> VoiceSheetPixels(int bubble) {
  const int w = kVoiceSheetWidth;
  // Starts fully clear, so whatever lies outside the drawn shapes stays transparent.
  std::vector<uint32_t> pixels(size_t(w) * kVoiceSheetHeight, 0x00000000u);
  // The clamp keeps the lookup inside the four fills whatever number is passed.
  const uint32_t fill = kVoiceFill[std::min(std::max(bubble, 0), 3)];
  for (int y = 0; y < kVoiceBubble.height; ++y) {
    for (int x = 0; x < kVoiceBubble.width; ++x) {
      if (!InBubble(x, y)) continue;
      // A pixel is border if anything in the 5 x 5 square round it lies outside the bubble, which
      // makes the border two pixels thick: halfway down the left side, x = 0 and 1 are border and
      // x = 2 is fill. Where the tail joins the box the pixels below are inside too, so no line is
      // drawn across the opening.
      bool edge = false;
      for (int dy = -2; dy <= 2 && !edge; ++dy)
        for (int dx = -2; dx <= 2 && !edge; ++dx) edge = !InBubble(x + dx, y + dy);
      // A thought is dotted round its edge, a note gets ruled lines.
      uint32_t colour = edge ? kVoiceBorder : fill;
      // Blocks of 4 x 4 alternate like a chessboard, and the odd ones take the fill colour, which
      // breaks the border into dots.
      if (edge && bubble == 2 && (x / 4 + y / 4) % 2 == 1) colour = fill;
      // The lines fall on rows 16, 24, 32 and 40; the limits keep them away from the top edge and
      // out of the tail.
      if (!edge && bubble == 3 && y > 8 && y < 44 && y % 8 == 0) colour = Shade(fill, 1.35f);
      // The cell's own position is not added here, so the bubble has to stay at the sheet's
      // top-left corner.
      pixels[size_t(y) * size_t(w) + size_t(x)] = colour;
    }
  }
  // The "more" arrow: a triangle pointing down.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Doubling x puts the axis between columns 7 and 8. Rows 3 to 5 are the full 16 wide, then
      // each row loses a pixel on either side until row 12 has two.
      const bool inside = y >= 3 && y <= 12 && std::abs(2 * x - 15) <= 2 * (12 - y) + 1;
      if (inside)
        pixels[size_t(kVoiceArrow.y + y) * size_t(w) + size_t(kVoiceArrow.x + x)] = 0xFFF0D070u;
    }
  }
  FillCell(pixels, w, kVoiceBar, kConvBarColour, kConvBarColour);
  FillCell(pixels, w, kVoiceFrame, 0xFFB09060u, 0xFFB09060u);
  FillCell(pixels, w, kVoiceFade, 0xFF000000u, 0xFF000000u);
  // The edge mark: a diamond.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Both terms are odd and at least 1, so the widest rows, 7 and 8, cover x 1 to 14, which
      // leaves one clear pixel all round.
      if (std::abs(2 * x - 15) + std::abs(2 * y - 15) <= 14)
        pixels[size_t(kVoiceEdge.y + y) * size_t(w) + size_t(kVoiceEdge.x + x)] = 0xFFB09060u;
    }
  }
  return pixels;
}

// Here 2 selects the garden and 1 the hall with the window; any other number gives the plain hall.
std::vector<uint32_t> BackdropPixels(int which) {
  const int s = kBackdropSize;
  std::vector<uint32_t> pixels(size_t(s) * s);
  for (int y = 0; y < s; ++y) {
    for (int x = 0; x < s; ++x) {
      uint32_t colour;
      if (which == 2) {
        // The garden: sky, a far hedge, the lawn and a path.
        if (y < 56) {
          // Brightness rises from 0.7 at the top to almost 1 just above the hedge.
          colour = Shade(0xFF6FA8DCu, 0.7f + 0.3f * float(y) / 56.0f);
        } else if (y < 76) {
          colour = ((x / 6 + y / 5) % 3 == 0) ? 0xFF2E6B2Eu : 0xFF3C8A3Cu;
        } else {
          // The path widens towards the viewer: half is 4 at row 76, covering x 61 to 67, and 29
          // at row 127, covering x 36 to 92.
          const int half = (y - 76) / 2 + 4;
          colour = std::abs(x - s / 2) < half ? 0xFFC8B080u : 0xFF58A848u;
        }
      } else {
        // The hall: a wall of stone courses between two pillars, a floor of tiles; the
        // other half has a window in its wall.
        const bool pillar = (x >= 8 && x < 24) || (x >= 104 && x < 120);
        // The order of these tests decides what covers what: the floor cuts off the pillars, and
        // the pillars hide the wall's joints.
        if (y >= 96) {
          colour = ((x / 16 + y / 8) % 2 == 0) ? 0xFF7A5A3Au : 0xFF5E4228u;
        } else if (pillar) {
          // The angle stays below half a turn, so the sine is never negative and the factor stays
          // within 0.8 to 1. Both pillars start where x % 16 is 8, so they are shaded alike.
          colour = Shade(0xFFC8B89Cu, 0.8f + 0.2f * std::sin(float(x % 16) / 16.0f * 3.14159f));
        } else if (which == 1 && x >= 44 && x < 84 && y >= 16 && y < 72) {
          colour = (x == 64 || y == 44) ? 0xFF3A3020u : 0xFF90C0F0u;
        } else {
          // Each course is 12 rows high with a joint as its first row. Upright joints are 24 apart
          // and shift by 10 per course, at x = 0, 24, 48 in the first and 14, 38, 62 in the
          // second.
          const bool joint = y % 12 == 0 || (x + (y / 12) * 10) % 24 == 0;
          colour = joint ? 0xFF6E6250u : (which == 1 ? 0xFF9A8C78u : 0xFFA89276u);
        }
      }
      pixels[size_t(y) * s + size_t(x)] = colour;
    }
  }
  return pixels;
}

// Shapes are painted from back to front, so the order of the tests matters: shoulders, hood, face,
// hair, eyes, beard. The centres are literals that suit a 96 x 128 picture, and a pixel that no
// shape claims stays clear.
std::vector<uint32_t> PortraitPixels(int which) {
  const Look looks[3] = {
      {0xFFE8C098u, 0xFF5A3A1Eu, 0xFF3A5FAFu, 0xFFE0C040u, false, false},  // the hero
      {0xFFE0B890u, 0xFFE8E8E8u, 0xFF707080u, 0xFF9A60C0u, true, false},   // the sage
      {0xFFC89870u, 0xFF2A2A2Au, 0xFF3E7A3Au, 0xFF2E5A2Au, false, true},   // the scout
  };
  const Look& look = looks[std::min(std::max(which, 0), 2)];
  const int w = kPortraitWidth, h = kPortraitHeight;
  std::vector<uint32_t> pixels(size_t(w) * h, 0x00000000u);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = float(x) + 0.5f - 48.0f;
      const float headY = float(y) + 0.5f - 48.0f;
      uint32_t colour = 0;
      // Shoulders: an ellipse cut by the bottom edge, with a trim down the middle.
      const float sy = float(y) + 0.5f - 128.0f;
      if (dx * dx / (44.0f * 44.0f) + sy * sy / (44.0f * 44.0f) <= 1.0f)
        colour = std::fabs(dx) < 4.0f ? look.trim : look.body;
      // The hood's circle is larger than the head's (30 against 22) and centred 4 higher, so a rim
      // remains round the face, 12 wide at the top and 4 at the chin.
      if (look.hood && dx * dx + (headY + 4.0f) * (headY + 4.0f) <= 30.0f * 30.0f)
        colour = look.body;
      if (dx * dx + headY * headY <= 22.0f * 22.0f) {
        colour = look.skin;
        // A hood leaves the brow in the skin colour, as hair would otherwise show under it.
        if (headY < -8.0f && !look.hood) colour = look.hair;
        // Eyes.
        if (std::fabs(headY + 2.0f) < 2.0f && std::fabs(std::fabs(dx) - 8.0f) < 2.0f)
          colour = 0xFF202020u;
      }
      // Tested apart from the head because the beard hangs below it: its circle reaches 30 under
      // the head's centre, the chin only 22.
      if (look.beard && headY > 6.0f && dx * dx + (headY - 14.0f) * (headY - 14.0f) <= 256.0f)
        colour = look.hair;
      pixels[size_t(y) * w + size_t(x)] = colour;
    }
  }
  return pixels;
}

// Each tag must match one used in DemoConversationFile. StringFile writes the texts without
// escaping, so they must not contain an ampersand or a less-than sign.
std::vector<std::pair<std::string, std::string>> DemoConversationStrings() {
  return {
      {"[CONV_SAGE]", "The Sage"},
      {"[CONV_SAGE_1]",
       "Welcome back, traveller. The blocks have fallen faster since the moon turned, and "
       "the old stones will not hold them for long."},
      {"[CONV_HERO_1]", "Then I had better find out why. Where do I start?"},
      {"[CONV_HERO_THINK_M]", "He knows more than he says."},
      {"[CONV_HERO_THINK_F]", "She knows more than she says."},
      {"[CONV_SAGE_2]", "Ask the scout in the garden. Go now, the light is fading."},
      {"[CONV_SCOUT_1]", "You took your time! Three rows fell while you chatted indoors."},
      {"[CONV_NOTE]", "Quest noted: clear the garden rows before nightfall."},
      {"[CONV_SCOUT_2]", "Follow me, and keep your blocks tidy."},
  };
}

// Character 1 is first the sage and then the scout: the sage is removed and the screen faded to
// black before the backdrop changes, and the scout is added under the same index after the
// fade-in.
std::string DemoConversationFile() {
  return std::string(kHeader) + kMade +
         R"(<!-- The demo conversation: the sage in the hall, then the scout in the garden. The
     hero's portrait and kind come from the script; "talk_female" is left out for a male
     hero. -->
<Conversation>
  <Text file="Conversations/Demo.xml"/>
  <Character index="0" type="player"/>
  <Character index="1" type="npc" portrait="[img_portrait_sage]" portraitindex="0" name="[CONV_SAGE]"/>
  <Backdrop index="0" file="img_hall"/>
  <Actions>
    <Action type="talk" character="1" text="[CONV_SAGE_1]"/>
    <Action type="talk" character="0" text="[CONV_HERO_1]"/>
    <Action type="bubble_thought"/>
    <Action type="talk_male" character="0" text="[CONV_HERO_THINK_M]"/>
    <Action type="talk_female" character="0" text="[CONV_HERO_THINK_F]"/>
    <Action type="bubble_speech"/>
    <Action type="talk_old" character="1" text="[CONV_SAGE_2]"/>
    <Action type="removechar" character="1" time="600"/>
    <Action type="fadeout" time="500" fade_black="true"/>
    <Action type="backdrop" file="img_garden"/>
    <Action type="fadein" time="500"/>
    <Action type="addchar" character="1" time="600" file="Scout"/>
    <Action type="bubble_anger"/>
    <Action type="talk" character="1" text="[CONV_SCOUT_1]"/>
    <Action type="bubble_note"/>
    <Action type="talk" character="0" text="[CONV_NOTE]"/>
    <Action type="bubble_speech"/>
    <Action type="talk" character="1" text="[CONV_SCOUT_2]"/>
  </Actions>
</Conversation>
)";
}

namespace {

// The layout on the 1024 x 768 screen: two 400 x 400 panels side by side (the hall and
// its companion), the hero's portrait at the bottom of the left one and the speaker's
// bubble above, three lines of the speech font per page.
const char* const kLayout =
    R"(<ConversationMenuDefinition imgfileextension=".png" time="30">
  <SpeechBubbles time="200" alphamin="0" alphamax="255" x="0" y="0" width="128" height="64"
      dw="420" dh="132" x0="330" x1="274" ymin="150" ymax="120" big_x0="330" big_x1="274"
      big_ymin="150" big_ymax="120" text_pad_x="30" text_pad_y="20" textw="360" texth="72"
      text_spacing_y="24"/>
  <SpeechConv offset0_x="112" offset0_y="96" offset1_x="400" offset1_y="0"/>
  <SpeechCharacter dw="192" dh="256" char0_offset_x="132" char0_offset_y="236"
      char1_offset_x="700" char1_offset_y="236" width="96" height="128" big_dw="192"
      big_dh="256" big0_offset_x="132" big0_offset_y="236" big1_offset_x="700"
      big1_offset_y="236" big_width="192" big_height="256"/>
  <SpeechDialog zoomw="64" zoomh="48" dx="112" dy="96" dw="400" dh="400" sx="0" sy="0"
      sw="128" sh="128"/>
  <SpeechNext sx="128" sy="0" sw="16" sh="16" dx="380" dy="100" dw="24" dh="24"/>
  <SpeechBar sx="144" sy="0" sw="16" sh="16" dx0="0" dy0="0" dw0="1024" dh0="80" dx1="0"
      dy1="688" dw1="1024" dh1="80"/>
  <SpeechNotification interval="4" sound="snd_click" volume="0.25"/>
</ConversationMenuDefinition>
)";

// The pad's x of -171 is half of 1366 - 1024, so it reaches equally far past both sides of the
// layout.
std::string Screen() {
  std::ostringstream out;
  out << kHeader << kMade
      << "<Menu x=\"0\" y=\"0\" width=\"1024\" height=\"768\" modal=\"yes\" gp_entry=\"NONE\">\n"
      << "  <String name=\"str_location\" text=\"\" x=\"24\" y=\"20\" width=\"560\" "
         "height=\"40\" font=\"MenuTitle\" vjustify=\"center\"/>\n"
      << "  <String name=\"str_help\" text=\"\" x=\"56\" y=\"708\" width=\"560\" height=\"40\" "
         "font=\"MenuFont\" vjustify=\"center\"/>\n"
      << "  <Icon name=\"icon_help\" graphic=\"ConvEdge\" x=\"24\" y=\"720\" width=\"16\" "
         "height=\"16\"/>\n"
      << "  <TextButton name=\"butt_skip\" id=\"10\" text=\"[CONV_SKIP]\" key=\"27\" x=\"856\" "
         "y=\"708\" width=\"144\" height=\"40\" font=\"MenuFont\" graphic=\"btn_std\" "
         "sound=\"snd_std\"/>\n";
  // The frame round the two panels.
  const struct {
    const char* name;
    int x, y, width, height;
  } frame[4] = {{"icon_top", 108, 92, 808, 4},
                {"icon_bottom", 108, 496, 808, 4},
                {"icon_left", 108, 92, 4, 408},
                {"icon_right", 912, 92, 4, 408}};
  // The two panels together cover x 112 to 912 and y 96 to 496. The bars are 4 thick and lie just
  // outside that area, so moving the panels in kLayout means moving these too.
  for (const auto& side : frame) {
    out << "  <Icon name=\"" << side.name << "\" graphic=\"" << kVoiceFrame.tag << "\" x=\""
        << side.x << "\" y=\"" << side.y << "\" width=\"" << side.width << "\" height=\""
        << side.height << "\"/>\n";
  }
  // A row of marks along the top bar.
  for (int i = 0; i < 15; ++i) {
    // The marks run from x = 632 to 984 with gaps of 8, and y = 32 centres them in the 80-high top
    // bar.
    out << "  <Icon name=\"icon_edge" << i << "\" graphic=\"" << kVoiceEdge.tag << "\" x=\""
        << 632 + i * 24 << "\" y=\"32\" width=\"16\" height=\"16\"/>\n";
  }
  // The screen hears the mouse through a pad: last, so that the skip button is asked
  // first, and as wide as the widest screen (1366, its side bars included).
  out << "  <Pad name=\"pad_continue\" id=\"11\" x=\"-171\" y=\"0\" width=\"1366\" "
         "height=\"768\" selectable=\"no\"/>\n"
      << "</Menu>\n";
  return out.str();
}

std::string StringFile() {
  std::ostringstream out;
  out << kHeader << kMade << "<TextLibrary>\n";
  for (const auto& entry : DemoConversationStrings())
    out << "  <Text tag=\"" << entry.first << "\">" << entry.second << "</Text>\n";
  out << "</TextLibrary>\n";
  return out.str();
}

// Both the written files and the index take the path from here, so the two cannot drift apart.
std::string VoiceSheetFile(int bubble) {
  return "Assets/Bitmaps/ConvVoice" + std::to_string(bubble) + ".png";
}

// The position in this array is the number given to BackdropPixels, and kBackdropTags follows the
// same order; reordering one alone would put a tag on the wrong picture.
const char* const kBackdropFiles[3] = {"Assets/Bitmaps/ConvHall.png",
                                       "Assets/Bitmaps/ConvHallAlt.png",
                                       "Assets/Bitmaps/ConvGarden.png"};
const char* const kBackdropTags[3] = {"img_hall", "img_hall_alt", "img_garden"};

}  // namespace

std::vector<DemoFile> MakeDemoConversationFiles() {
  std::vector<DemoFile> files;
  for (int bubble = 0; bubble < 4; ++bubble) {
    files.push_back({VoiceSheetFile(bubble),
                     Png(VoiceSheetPixels(bubble), kVoiceSheetWidth, kVoiceSheetHeight)});
  }
  for (int i = 0; i < 3; ++i)
    files.push_back({kBackdropFiles[i], Png(BackdropPixels(i), kBackdropSize, kBackdropSize)});
  files.push_back(
      {"Assets/Portraits/Hero.png", Png(PortraitPixels(0), kPortraitWidth, kPortraitHeight)});
  files.push_back(
      {"Assets/Bitmaps/ConvSage.png", Png(PortraitPixels(1), kPortraitWidth, kPortraitHeight)});
  files.push_back(
      {"Assets/Portraits/Scout.png", Png(PortraitPixels(2), kPortraitWidth, kPortraitHeight)});
  // The layout's source rectangles are literals that repeat kVoiceBubble, kVoiceArrow, kVoiceBar
  // and the portrait and backdrop sizes, so a change to those constants has to be made in kLayout
  // as well.
  files.push_back({"Assets/ConvDef.xml", Text(std::string(kHeader) + kMade + kLayout)});
  files.push_back({"Assets/Screens/ConversationMenu.xml", Text(Screen())});
  files.push_back({"Assets/Conversations/Demo.xml", Text(DemoConversationFile())});
  files.push_back({"English_eu/Conversations/Demo.xml", Text(StringFile())});
  return files;
}

// Returns bare elements without a root, to be placed inside an existing index. Each bitmap is
// written before the images cut from it.
std::string ConversationIndexEntries() {
  std::ostringstream out;
  for (int bubble = 0; bubble < 4; ++bubble) {
    out << "  <Bitmap tag=\"bmp_reserved_for_voice" << bubble << "\" precache=\"1\">"
        << VoiceSheetFile(bubble) << "</Bitmap>\n";
  }
  // Sheet 0 can serve for all four, because these cells are painted the same whichever bubble is
  // drawn.
  for (const AtlasCell* cell : {&kVoiceFrame, &kVoiceEdge, &kVoiceFade}) {
    out << "  <BitmapImage tag=\"" << cell->tag << "\" bitmap=\"bmp_reserved_for_voice0\" x=\""
        << cell->x << "\" y=\"" << cell->y << "\" width=\"" << cell->width << "\" height=\""
        << cell->height << "\"/>\n";
  }
  for (int i = 0; i < 3; ++i) {
    out << "  <Bitmap tag=\"bmp_conv_backdrop" << i << "\">" << kBackdropFiles[i] << "</Bitmap>\n"
        << "  <BitmapImage tag=\"" << kBackdropTags[i] << "\" bitmap=\"bmp_conv_backdrop" << i
        << "\" x=\"0\" y=\"0\" width=\"" << kBackdropSize << "\" height=\"" << kBackdropSize
        << "\"/>\n";
  }
  // Only the sage needs entries here, since the script names that portrait by its image tag, while
  // the scout is given as a file name.
  out << "  <Bitmap tag=\"bmp_portrait_sage\">Assets/Bitmaps/ConvSage.png</Bitmap>\n"
      << "  <BitmapImage tag=\"img_portrait_sage\" bitmap=\"bmp_portrait_sage\" x=\"0\" y=\"0\" "
         "width=\""
      << kPortraitWidth << "\" height=\"" << kPortraitHeight << "\"/>\n";
  out << "  <Font tag=\"font_speech\" index=\"0\"/>\n";
  return out.str();
}

}  // namespace demoassets
