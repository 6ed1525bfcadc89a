// Arbitrary bytes read as a conversation layout and a conversation file (split at the
// first NUL byte: layout before, conversation after) and played on the conversation screen
// with a clock that moves on by itself and a click on every turn, until the conversation
// ends or a bound of turns: nothing a file holds makes the screen divide by zero, nest
// without bound or run away. The bound of 2,000 turns only ends a conversation that keeps
// going; a long file is read whole and played on, at the engine's limits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/XMLFile.h"
#include "fuzz/FuzzScratch.h"
#include "menus/Conversation.h"
#include "menus/ConversationMenu.h"
#include "menus/ConversationMenuDefinition.h"
#include "render2d/AssetSystem.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("conversation-file-fuzz");
  xResetAssetSystem();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t layoutSize = split ? size_t(split - data) : size;
  cXMLFile layout;
  if (layout.LoadFromMemory(data, layoutSize)) {
    ConversationMenuDefinition::GetInstance()->ReadXML(layout);
  }
  fuzz::WriteScratchFile("Fuzz.xml", split ? split + 1 : data, split ? size - layoutSize - 1 : 0);
  ConversationMenu* screen = ConversationMenu::GetInstance();
  bool ended = false;
  screen->OpenMenu(
      cString(u"Fuzz.xml"), cString(), cString(u"hero"), cString(u"oldmale"), cString(), cString(),
      cString(), [&ended](bool) { ended = true; }, 5000, -7);
  // The screen has no screen file here: it plays without opening on the desktop.
  if (!screen->GetConversation()) screen->OnOpen();
  int32_t now = 0;
  for (int turn = 0; turn < 2000 && screen->GetConversation(); ++turn) {
    now += 37;
    screen->OnTimerMessage(now);
    screen->Advance();
    if (screen->GetConversation() && screen->GetConversation()->AtEnd() &&
        screen->GetState() == 3) {
      break;
    }
  }
  screen->Reset();
  if (screen->GetConversation()) __builtin_trap();
  ConversationMenuDefinition::DestroyInstance();
  return 0;
}
