// The conversation screen's layout read on the start-up load's worker while the main
// thread reads it (a script may open a conversation during the load): also under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/XMLFile.h"
#include "menus/ConversationMenuDefinition.h"

namespace {

bool Read(const std::string& text) {
  cXMLFile xml;
  return xml.LoadFromMemory(text.data(), text.size()) &&
         ConversationMenuDefinition::GetInstance()->ReadXML(xml);
}

TEST(ConversationMenuDefinitionThreadTest, TheLayoutIsReadWholeWhileTheWorkerReadsItAgain) {
  // Two layouts, the second with a text box lower than its line pitch of 0.
  const std::string layouts[2] = {
      "<ConversationMenuDefinition imgfileextension=\".bmp\"><SpeechBubbles texth=\"40\" "
      "text_spacing_y=\"20\"/><SpeechDialog dw=\"380\"/><SpeechNotification sound=\"ding\" "
      "volume=\"0.5\"/></ConversationMenuDefinition>",
      "<ConversationMenuDefinition imgfileextension=\".jpeg\"><SpeechBubbles texth=\"30\" "
      "text_spacing_y=\"0\"/><SpeechDialog dw=\"5\"/><SpeechNotification sound=\"chime\" "
      "volume=\"0.25\"/></ConversationMenuDefinition>"};
  ConversationMenuDefinition::DestroyInstance();
  ASSERT_TRUE(Read(layouts[0]));
  const ConversationMenuDefinition& layout = *ConversationMenuDefinition::GetInstance();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int round = 0; round < 2000; ++round) Read(layouts[round % 2]);
    done = true;
  });
  int wrong = 0;
  while (!done) {
    const int lines = layout.GetLinesPerPage();
    if (lines != 2 && lines != 1) ++wrong;
    const int width = layout.GetDialogDW();
    if (width != 380 && width != 5) ++wrong;
    const cString extension(layout.GetImageExtension());
    if (extension != cString(u"bmp") && extension != cString(u"jpe")) ++wrong;
    const cString sound(layout.GetNotificationSound());
    if (sound != cString(u"ding") && sound != cString(u"chime")) ++wrong;
    const float volume = layout.GetNotificationVolume();
    if (volume != 0.5f && volume != 0.25f) ++wrong;
  }
  worker.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(layout.GetDialogDW(), 5);
  ConversationMenuDefinition::DestroyInstance();
}

}  // namespace
