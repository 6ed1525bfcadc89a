#pragma once
// What the files of ConversationMenu share: the layout file's values, the names the screen
// asks for, the virtual screen's size and the arithmetic of its times and places.

#include <cstdint>

#include "foundation/String.h"
#include "menus/ConversationMenuDefinition.h"
#include "zorn/PlatformFacts.h"

namespace conversation_screen {

inline const ConversationMenuDefinition& Layout() {
  return *ConversationMenuDefinition::GetInstance();
}

inline int VirtualWidth() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  return facts ? facts->GetVirtualWidth() : 1024;
}

inline int VirtualHeight() {
  const OrinPlatformFacts* facts = xGetPlatformFacts();
  return facts ? facts->GetVirtualHeight() : 768;
}

// The names the screen asks for on every turn and every opening, made once.
struct ScreenNames {
  ScreenNames() {
    for (int i = 0; i < 15; ++i) edgeIcons[i].Format(u"icon_edge%d", i);
  }
  const cString screenFile{u"Assets\\Screens\\ConversationMenu.xml"};
  const cString openSound{u"snd_questconv"};
  const cString clickSound{u"snd_questconvclick"};
  const cString location{u"str_location"};
  const cString help{u"str_help"};
  const cString helpIcon{u"icon_help"};
  const cString helpText{u"[CLICKCONT]"};
  const cString skipButton{u"butt_skip"};
  const cString speechFont{u"font_speech"};
  const cString fadeImage{u"img_reserved_for_convfade"};
  const cString bubbleSheets[4] = {
      cString(u"bmp_reserved_for_voice0"), cString(u"bmp_reserved_for_voice1"),
      cString(u"bmp_reserved_for_voice2"), cString(u"bmp_reserved_for_voice3")};
  const cString frameIcons[4] = {cString(u"icon_top"), cString(u"icon_bottom"),
                                 cString(u"icon_left"), cString(u"icon_right")};
  cString edgeIcons[15];
};

inline const ScreenNames& Names() {
  static const ScreenNames names;
  return names;
}

inline int16_t Clamp16(int64_t value) { return static_cast<int16_t>(value); }

// a + (b - a) * part / whole in wide arithmetic (whole is not 0).
inline int64_t Between(int64_t a, int64_t b, int64_t part, int64_t whole) {
  return a + (b - a) * part / whole;
}

}  // namespace conversation_screen
