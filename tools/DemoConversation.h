#pragma once
// The demo conversation, made by program so that the layout's rectangles and the pictures
// they cut agree: four speech-bubble sheets ("bmp_reserved_for_voice0" to "3": a bubble,
// the "more" arrow, the bar and frame colours, an edge mark and the black of the fade),
// three backdrops (the hall with its "_alt" companion, the garden), the sage's portrait
// (an asset) and the hero's and the scout's (files under "Assets/Portraits/"), the layout
// "Assets/ConvDef.xml", the screen "Assets/Screens/ConversationMenu.xml", the conversation
// "Assets/Conversations/Demo.xml" and its string file in the language folder. MakeDemoAssets
// writes them; the tests compare the committed files with what these functions make.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

// Every bubble sheet has the same cells; only the bubble's colours differ.
constexpr int kVoiceSheetWidth = 160;
constexpr int kVoiceSheetHeight = 64;
constexpr AtlasCell kVoiceBubble{"", 0, 0, 128, 64};
constexpr AtlasCell kVoiceArrow{"", 128, 0, 16, 16};
constexpr AtlasCell kVoiceBar{"", 144, 0, 16, 16};
constexpr AtlasCell kVoiceFrame{"ConvFrame", 128, 16, 16, 16};
constexpr AtlasCell kVoiceEdge{"ConvEdge", 144, 16, 16, 16};
constexpr AtlasCell kVoiceFade{"img_reserved_for_convfade", 128, 32, 16, 16};
// Speech, anger, thought and note: the bubble's fill (the speech font is white).
constexpr uint32_t kVoiceFill[4] = {0xFF23344Cu, 0xFF6A1E1Eu, 0xFF3C2E5Au, 0xFF4A4020u};
constexpr uint32_t kVoiceBorder = 0xFFE8E0C8u;
constexpr uint32_t kConvBarColour = 0xFF101418u;

// Backdrops and portraits.
constexpr int kBackdropSize = 128;
constexpr int kPortraitWidth = 96;
constexpr int kPortraitHeight = 128;

// The pixels, ARGB row by row: a bubble sheet (0 to 3), a backdrop (0 the hall, 1 its
// companion, 2 the garden) and a portrait (0 the hero, 1 the sage, 2 the scout).
std::vector<uint32_t> VoiceSheetPixels(int bubble);
std::vector<uint32_t> BackdropPixels(int which);
std::vector<uint32_t> PortraitPixels(int which);

// The conversation file and its strings (tag, text), in the order they are spoken.
std::string DemoConversationFile();
std::vector<std::pair<std::string, std::string>> DemoConversationStrings();

// The files, and the entries of the asset index.
std::vector<DemoFile> MakeDemoConversationFiles();
std::string ConversationIndexEntries();

}  // namespace demoassets
