#pragma once
// The demo's stock dialogs, made by program: the message screen
// "Assets/Screens/MessageMenu.xml", the one-line message "Assets/Screens/ShortMessageMenu.xml",
// the question "Assets/Screens/YesNoMenu.xml", the options screen
// "Assets/Screens/OptionsMenu.xml" (the resolution and the volumes in drop lists, the
// window mode as a scroll text between two buttons) and the screen "Assets/Screens/Dialogs.xml"
// whose buttons open each of them. MakeDemoAssets writes them; the asset tests compare the
// committed files with what these functions make.

#include <string>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

// The widget names each dialog looks up, by screen file.
struct DialogScreen {
  const char* path;
  std::vector<const char*> widgets;
};
std::vector<DialogScreen> DemoDialogScreens();

// The screens.
std::vector<DemoFile> MakeDemoDialogFiles();
// The dialog fonts, for the asset index (the popup's backdrop "img_black" comes with
// the demo scenes).
std::string DialogIndexEntries();

}  // namespace demoassets
