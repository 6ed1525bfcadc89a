#pragma once
// The demo's menu art and screens, made by program: one sheet with the pictures of every
// widget (button states, check box and radio marks, scrollbar parts, list strips, the
// edit box and its caret, the progress bar and its fill, the menu panel), the skins that
// bundle them ("Assets/AssetGroups.xml"), the widget gallery "Assets/Screens/Widgets.xml",
// the timed message screen "Assets/Screens/TimerMenu.xml", the loading screen
// "Assets/Screens/Loading.xml" and the first screen "Assets/Screens/MainMenu.xml". MakeDemoAssets
// writes them; the asset tests compare the committed files with what these functions make.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/DemoAssets.h"

namespace demoassets {

constexpr int kMenuSheetWidth = 256;
constexpr int kMenuSheetHeight = 256;
// The gallery's panel fill, as it is drawn (the panel picture is one colour inside its
// border).
constexpr uint32_t kMenuPanelFill = 0xFF28405Cu;
constexpr uint32_t kMenuPanelBorder = 0xFF8FB0D0u;
// Where the gallery opens: centred on the 1024 x 768 screen.
constexpr int kGalleryWidth = 640;
constexpr int kGalleryHeight = 480;

// The sheet's ARGB pixels, row by row.
std::vector<uint32_t> MenuSheetPixels();
// The sheet, the skins and the four screens.
std::vector<DemoFile> MakeDemoMenuFiles();
// The sheet's bitmap, its images and the menu fonts, for the asset index.
std::string MenuIndexEntries();
// The sheet under a tag of its own and the loading screen's progress bar and fill, for the
// start-up assets (loaded before the asset index).
std::string StartupMenuEntries();

}  // namespace demoassets
