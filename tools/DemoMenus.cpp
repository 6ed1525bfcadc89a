#include "tools/DemoMenus.h"

#include <sstream>

namespace demoassets {

namespace {

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Where each picture lies in the sheet.
struct Cell {
  const char* tag;
  int x, y, width, height;
};

// Buttons: active, highlight, pressed, grayed.
const Cell kButton[4] = {{"ui_btn_active", 0, 0, 96, 24},
                         {"ui_btn_highlight", 96, 0, 96, 24},
                         {"ui_btn_pressed", 0, 24, 96, 24},
                         {"ui_btn_grayed", 96, 24, 96, 24}};
const uint32_t kButtonFill[4] = {0xFF3C6E9Eu, 0xFF5A90C8u, 0xFF2A4C70u, 0xFF5C5C5Cu};
// Check box and radio marks, off and on.
const Cell kBoxOff{"ui_box_off", 192, 0, 16, 16};
const Cell kBoxOn{"ui_box_on", 208, 0, 16, 16};
const Cell kRadioOff{"ui_radio_off", 224, 0, 16, 16};
const Cell kRadioOn{"ui_radio_on", 240, 0, 16, 16};
// Scrollbar: track, thumb, and the arrows (decrement, increment) active, pressed, grayed.
const Cell kTrack{"ui_scroll_bg", 192, 16, 16, 64};
const Cell kThumb{"ui_scroll_thumb", 208, 16, 16, 16};
const Cell kArrows[6] = {{"ui_dec_active", 224, 16, 16, 16},  {"ui_dec_pressed", 240, 16, 16, 16},
                         {"ui_dec_grayed", 224, 32, 16, 16},  {"ui_inc_active", 240, 32, 16, 16},
                         {"ui_inc_pressed", 224, 48, 16, 16}, {"ui_inc_grayed", 240, 48, 16, 16}};
// List strips: top, bottom, centre and highlighted centre.
const Cell kListTop{"ui_list_top", 0, 48, 128, 8};
const Cell kListBottom{"ui_list_bottom", 0, 56, 128, 8};
const Cell kListCenter{"ui_list_center", 0, 64, 128, 20};
const Cell kListHi{"ui_list_center_hi", 0, 84, 128, 20};
// Edit box and caret; progress bar and fill; the menu panel.
const Cell kEdit{"ui_edit", 0, 104, 160, 24};
const Cell kCaret{"ui_caret", 160, 104, 2, 16};
const Cell kBar{"ui_progress_bar", 0, 128, 128, 12};
const Cell kFill{"ui_progress_fill", 0, 140, 128, 12};
const Cell kMenuPanel{"ui_panel", 128, 128, 64, 64};

void Fill(std::vector<uint32_t>& pixels, const Cell& cell, uint32_t inside, uint32_t border) {
  for (int y = 0; y < cell.height; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      const bool edge = x == 0 || y == 0 || x == cell.width - 1 || y == cell.height - 1;
      pixels[size_t(cell.y + y) * kMenuSheetWidth + size_t(cell.x + x)] = edge ? border : inside;
    }
  }
}

// A radio button's box: a disc with its border ring, clear outside (a check box's box is
// a square).
void Ring(std::vector<uint32_t>& pixels, const Cell& cell, uint32_t inside, uint32_t border) {
  for (int y = 0; y < cell.height; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      // Twice the distance from the middle of the 16-pixel box, squared.
      const int dx = 2 * x - 15, dy = 2 * y - 15, d2 = dx * dx + dy * dy;
      const uint32_t colour = d2 > 15 * 15 ? 0x00000000u : d2 > 12 * 12 ? border : inside;
      pixels[size_t(cell.y + y) * kMenuSheetWidth + size_t(cell.x + x)] = colour;
    }
  }
}

// A mark in the middle of a 16-pixel box: a square for check boxes, a disc for radios.
void Mark(std::vector<uint32_t>& pixels, const Cell& cell, bool round) {
  for (int y = 4; y < 12; ++y) {
    for (int x = 4; x < 12; ++x) {
      const int dx = 2 * x - 15, dy = 2 * y - 15;
      if (round && dx * dx + dy * dy > 64) continue;
      pixels[size_t(cell.y + y) * kMenuSheetWidth + size_t(cell.x + x)] = 0xFFF0E060u;
    }
  }
}

// The image of the cell in the sheet of that tag, under its own tag or the one given.
std::string Image(const Cell& cell, const char* bitmap = "DemoUi", const char* tag = nullptr) {
  std::ostringstream out;
  out << "  <BitmapImage tag=\"" << (tag ? tag : cell.tag) << "\" bitmap=\"" << bitmap << "\" x=\""
      << cell.x << "\" y=\"" << cell.y << "\" width=\"" << cell.width << "\" height=\""
      << cell.height << "\"/>\n";
  return out.str();
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

const char* const kSkins = R"(<AssetGroups>
  <Button name="btn_std" active="ui_btn_active" highlight="ui_btn_highlight" pressed="ui_btn_pressed" grayed="ui_btn_grayed"/>
  <Button name="box_off" active="ui_box_off" highlight="ui_box_off" pressed="ui_box_on" grayed="ui_box_off"/>
  <Button name="box_on" active="ui_box_on" highlight="ui_box_on" pressed="ui_box_off" grayed="ui_box_on"/>
  <Button name="radio_off" active="ui_radio_off" highlight="ui_radio_off" pressed="ui_radio_on" grayed="ui_radio_off"/>
  <Button name="radio_on" active="ui_radio_on" highlight="ui_radio_on" pressed="ui_radio_on" grayed="ui_radio_on"/>
  <Sound name="snd_std" pressed="snd_click" released="snd_click"/>
  <Scroll name="scroll_std" background="ui_scroll_bg" thumb="ui_scroll_thumb" dec_active="ui_dec_active" dec_pressed="ui_dec_pressed" dec_grayed="ui_dec_grayed" inc_active="ui_inc_active" inc_pressed="ui_inc_pressed" inc_grayed="ui_inc_grayed"/>
  <List name="list_std" top="ui_list_top" bottom="ui_list_bottom" center="ui_list_center" center_hi="ui_list_center_hi"/>
</AssetGroups>
)";

// One of each widget (the edit boxes with their labels), a pad behind them, and an "open"
// animation that slides the title in and fades the gallery's buttons up. The plain button
// (Reset) carries its word on a text over it, the scrollbars leave the arrow keys to the
// script, which works every control by keys and by the pad's d-pad (a help line says how)
// and frames the one highlighted with the four thin bars at the top of the list (widgets
// draw from the last to the first, so these go over everything). No control names pad
// neighbours and OK takes no pad button of its own (A presses the control highlighted):
// the script moves the pad's highlight in the order of its keys. The list box
// takes the d-pad's Up and Down itself while it holds the pad's highlight, so while the list
// is framed the pad's highlight rests on an icon of no size.
const char* const kGallery =
    R"(<Menu graphic="ui_panel" x="192" y="144" width="640" height="480" modal="yes" timer="yes" gp_entry="btn_ok">
  <String name="str_title" text="[WIDGETS_TITLE]" x="20" y="12" width="600" height="40" font="MenuTitle" justify="center" vjustify="center"/>
  <Icon name="icon_focus_top" graphic="ui_caret" x="0" y="0" width="0" height="0"/>
  <Icon name="icon_focus_bottom" graphic="ui_caret" x="0" y="0" width="0" height="0"/>
  <Icon name="icon_focus_left" graphic="ui_caret" x="0" y="0" width="0" height="0"/>
  <Icon name="icon_focus_right" graphic="ui_caret" x="0" y="0" width="0" height="0"/>
  <Icon name="icon_logo" graphic="ui_box_on" x="20" y="20" width="32" height="32"/>
  <Icon name="icon_pad_rest" x="0" y="0" width="0" height="0"/>
  <TextButton name="btn_ok" id="1" text="[WIDGETS_OK]" x="20" y="420" width="120" height="32" font="MenuFont" graphic="btn_std" sound="snd_std"/>
  <TextButton name="btn_close" id="2" text="[WIDGETS_CLOSE]" key="27" x="500" y="420" width="120" height="32" font="MenuFont" graphic="btn_std" sound="snd_std"/>
  <String name="str_plain" text="[WIDGETS_RESET]" x="160" y="420" width="96" height="32" font="MenuFont" justify="center" vjustify="center"/>
  <Button name="btn_plain" id="3" x="160" y="420" width="96" height="32" graphic="btn_std"/>
  <DoubleTextButton name="btn_double" id="4" text1="[WIDGETS_LEFT]" text2="[WIDGETS_RIGHT]" offx1="8" offx2="90" offy1="4" offy2="4" font1="MenuFont" font2="MenuFont" x="270" y="420" width="200" height="32" graphic="btn_std"/>
  <Checkbox name="chk_sound" id="10" text="[WIDGETS_SOUND]" buttonwidth="16" x="20" y="70" width="200" height="20" font="MenuFont" graphic_off="box_off" graphic_on="box_on"/>
  <RadioButton name="radio_easy" id="11" text="[WIDGETS_EASY]" group="1" buttonwidth="16" x="20" y="100" width="200" height="20" font="MenuFont" graphic_off="radio_off" graphic_on="radio_on"/>
  <RadioButton name="radio_hard" id="12" text="[WIDGETS_HARD]" group="1" buttonwidth="16" x="20" y="125" width="200" height="20" font="MenuFont" graphic_off="radio_off" graphic_on="radio_on"/>
  <String name="str_name" text="[WIDGETS_NAME]" x="20" y="160" width="56" height="24" font="MenuFont" vjustify="center"/>
  <Editor name="edit_name" id="20" graphic="ui_edit" graphic_caret="ui_caret" caretwidth="2" caretheight="16" font="MenuFont" maxchars="24" desctext="[WIDGETS_NAME]" x="80" y="160" width="150" height="24"/>
  <String name="str_town" text="[WIDGETS_TOWN]" x="20" y="195" width="56" height="24" font="MenuFont" vjustify="center"/>
  <Editor name="edit_town" id="21" graphic="ui_edit" graphic_caret="ui_caret" caretwidth="2" caretheight="16" font="MenuFont" maxchars="24" desctext="[WIDGETS_TOWN]" x="80" y="195" width="150" height="24"/>
  <VScrollbar name="scroll_items" id="30" min="0" max="10" page="1" buttonsize="16" graphic="scroll_std" x="384" y="70" width="16" height="140"/>
  <Listbox name="list_items" id="31" topedge="8" leftedge="8" lineheight="20" font="MenuFont" font_hi="MenuFont" font_dis="MenuFontDim" list="list_std" scrollbar="scroll_items" x="250" y="70" width="134" height="140"/>
  <VPropScrollbar name="scroll_prop" id="32" min="0" max="100" page="25" hborder="1" vborder="1" graphic="ui_scroll_bg" graphic_thumb="ui_scroll_thumb" x="420" y="70" width="16" height="140"/>
  <HScrollbar name="scroll_volume" id="33" min="0" max="10" buttonsize="16" graphic="scroll_std" x="250" y="230" width="186" height="16"/>
  <Droplist name="drop_mode" id="40" topedge="4" leftedge="8" lowertopedge="0" lineheight="20" topheight="8" font="MenuFont" font_hi="MenuFont" font_dis="MenuFontDim" graphic="btn_std" list="list_std" sound="snd_std" x="460" y="70" width="150" height="24"/>
  <ProgressBar name="bar_load" id="50" graphic_bar="ui_progress_bar" graphic_fill="ui_progress_fill" fill_max="10" x="250" y="270" width="186" height="12"/>
  <Group name="grp_choice" x="0" y="0" width="640" height="480">
    <Entry name="radio_easy"/>
    <Entry name="radio_hard"/>
  </Group>
  <String name="str_help" text="[WIDGETS_HELP]" x="20" y="300" width="400" height="56" font="MenuFont" multiline="yes" vjustify="center"/>
  <Pad name="pad_area" id="60" x="460" y="300" width="150" height="100"/>
  <Animations name="open" totaltime="300">
    <Animation id="str_title" start="0" end="300" startx="-600" endx="20"/>
    <Animation id="btn_ok" start="0" end="300" startalpha="0" endalpha="1"/>
  </Animations>
</Menu>
)";

// Enter keeps the mode and Escape reverts it, and the pad and the script's keys move the
// highlight between the two buttons, as on a yes/no screen.
const char* const kTimerScreen =
    R"(<Menu graphic="ui_panel" x="272" y="284" width="480" height="200" modal="yes" gp_entry="btn_yes" open_reset_to_gp_entry="yes">
  <String name="str_heading" x="20" y="16" width="440" height="40" font="MenuTitle" justify="center"/>
  <String name="str_message" x="20" y="70" width="440" height="60" font="MenuFont" multiline="yes" justify="center"/>
  <TextButton name="btn_yes" id="0" text="[TIMER_YES]" key="13" x="60" y="150" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_right="btn_no" gp_up="btn_no" gp_down="btn_no"/>
  <TextButton name="btn_no" id="1" text="[TIMER_NO]" key="27" x="280" y="150" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_button="GAMEPAD_BUTTON_CANCEL" gp_left="btn_yes" gp_up="btn_yes" gp_down="btn_yes"/>
</Menu>
)";

// The loading screen: only what the start-up assets declare (the skins load with the
// load it covers). The line below the bar says, once a key or a pad button is pressed,
// that the screen cannot be left (the world's loading sign says there what it does with
// the key); it is hidden until then.
const char* const kLoadingScreen =
    R"(<Menu graphic="LoadingPanel" x="352" y="336" width="320" height="96" modal="yes">
  <ProgressBar name="bar_loading" graphic_bar="LoadingBar" graphic_fill="LoadingFill" fill_max="100" x="16" y="42" width="64" height="12"/>
  <String name="str_loading" text="[LOADING]" x="96" y="28" width="208" height="40" font="StartupFont" vjustify="center"/>
  <String name="str_wait" text="[LOADING_WAIT]" x="8" y="64" width="304" height="28" font="StartupFont" justify="center" vjustify="center"/>
</Menu>
)";

// The first screen: a button for each stop of the tour, in a column that the pad, the
// arrow keys (through the script) and the mouse reach. Each button has a letter as its
// hot key (typed, lower case); Escape is Quit's key (the script asks before quitting).
// It fades in and out. Like every screen of the demo it is placed in the 1024 x 768
// layout, centred: a wide screen adds its side offset when the menu opens, which centres
// it there too, while x or y of -1 centres a menu only on a screen without an offset.
const char* const kMainMenu =
    R"(<Menu graphic="ui_panel" x="312" y="144" width="400" height="480" modal="yes" timer="yes" gp_entry="butt_continue">
  <String name="str_title" text="[MAIN_TITLE]" x="20" y="12" width="360" height="40" font="MenuTitle" justify="center" vjustify="center"/>
  <TextButton name="butt_continue" id="1" text="[MAIN_CONTINUE]" key="99" x="100" y="64" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_quit" gp_down="butt_world"/>
  <TextButton name="butt_world" id="2" text="[MAIN_WORLD]" key="119" x="100" y="100" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_continue" gp_down="butt_conversation"/>
  <TextButton name="butt_conversation" id="3" text="[MAIN_CONVERSATION]" key="116" x="100" y="136" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_world" gp_down="butt_scene"/>
  <TextButton name="butt_scene" id="4" text="[MAIN_SCENE]" key="115" x="100" y="172" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_conversation" gp_down="butt_cutscene"/>
  <TextButton name="butt_cutscene" id="5" text="[MAIN_CUTSCENE]" key="117" x="100" y="208" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_scene" gp_down="butt_dialogs"/>
  <TextButton name="butt_dialogs" id="6" text="[MAIN_DIALOGS]" key="100" x="100" y="244" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_cutscene" gp_down="butt_widgets"/>
  <TextButton name="butt_widgets" id="7" text="[MAIN_WIDGETS]" key="103" x="100" y="280" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_dialogs" gp_down="butt_options"/>
  <TextButton name="butt_options" id="8" text="[MAIN_OPTIONS]" key="111" x="100" y="316" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_widgets" gp_down="butt_host"/>
  <TextButton name="butt_host" id="9" text="[MAIN_HOST]" key="104" x="100" y="352" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_options" gp_down="butt_join"/>
  <TextButton name="butt_join" id="10" text="[MAIN_JOIN]" key="106" x="100" y="388" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_host" gp_down="butt_quit"/>
  <TextButton name="butt_quit" id="11" text="[MAIN_QUIT]" key="27" x="100" y="424" width="200" height="30" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_join" gp_down="butt_continue"/>
  <Animations name="open" totaltime="250">
    <Animation id="str_title" start="0" end="250" startalpha="0" endalpha="1"/>
  </Animations>
  <Animations name="close" totaltime="150">
    <Animation id="str_title" start="0" end="150" startalpha="1" endalpha="0"/>
  </Animations>
</Menu>
)";

}  // namespace

std::vector<uint32_t> MenuSheetPixels() {
  std::vector<uint32_t> pixels(size_t(kMenuSheetWidth) * kMenuSheetHeight, 0x00000000u);
  for (int i = 0; i < 4; ++i) Fill(pixels, kButton[i], kButtonFill[i], 0xFFD0E0F0u);
  for (const Cell* box : {&kBoxOff, &kBoxOn}) Fill(pixels, *box, 0xFF203040u, 0xFFD0E0F0u);
  for (const Cell* radio : {&kRadioOff, &kRadioOn}) Ring(pixels, *radio, 0xFF203040u, 0xFFD0E0F0u);
  Mark(pixels, kBoxOn, false);
  Mark(pixels, kRadioOn, true);
  Fill(pixels, kTrack, 0xFF182838u, 0xFF506070u);
  Fill(pixels, kThumb, 0xFF8FB0D0u, 0xFFD0E0F0u);
  const uint32_t arrowFill[3] = {0xFF3C6E9Eu, 0xFF2A4C70u, 0xFF5C5C5Cu};
  for (int i = 0; i < 6; ++i) Fill(pixels, kArrows[i], arrowFill[i % 3], 0xFFD0E0F0u);
  Fill(pixels, kListTop, 0xFF1C3048u, 0xFF506070u);
  Fill(pixels, kListBottom, 0xFF1C3048u, 0xFF506070u);
  Fill(pixels, kListCenter, 0xFF1C3048u, 0xFF1C3048u);
  Fill(pixels, kListHi, 0xFF40608Cu, 0xFF40608Cu);
  Fill(pixels, kEdit, 0xFF101820u, 0xFF8FB0D0u);
  Fill(pixels, kCaret, 0xFFF0F0F0u, 0xFFF0F0F0u);
  Fill(pixels, kBar, 0xFF182838u, 0xFF506070u);
  Fill(pixels, kFill, 0xFF40C060u, 0xFF40C060u);
  Fill(pixels, kMenuPanel, kMenuPanelFill, kMenuPanelBorder);
  return pixels;
}

std::string StartupMenuEntries() {
  std::ostringstream out;
  out << "  <Bitmap tag=\"StartupUi\" precache=\"1\">Assets/Bitmaps/DemoUi.png</Bitmap>\n";
  out << Image(kBar, "StartupUi", "LoadingBar") << Image(kFill, "StartupUi", "LoadingFill");
  return out.str();
}

std::string MenuIndexEntries() {
  std::ostringstream out;
  out << "  <Bitmap tag=\"DemoUi\" precache=\"1\">Assets/Bitmaps/DemoUi.png</Bitmap>\n";
  for (const Cell& cell : kButton) out << Image(cell);
  for (const Cell* cell : {&kBoxOff, &kBoxOn, &kRadioOff, &kRadioOn, &kTrack, &kThumb})
    out << Image(*cell);
  for (const Cell& cell : kArrows) out << Image(cell);
  for (const Cell* cell : {&kListTop, &kListBottom, &kListCenter, &kListHi, &kEdit, &kCaret, &kBar,
                           &kFill, &kMenuPanel})
    out << Image(*cell);
  out << "  <Font tag=\"MenuFont\" index=\"0\"/>\n";
  out << "  <Font tag=\"MenuTitle\" index=\"1\"/>\n";
  out << "  <Font tag=\"MenuFontDim\" index=\"2\"/>\n";
  return out.str();
}

std::vector<DemoFile> MakeDemoMenuFiles() {
  std::vector<DemoFile> files;
  files.push_back(
      {"Assets/Bitmaps/DemoUi.png", Png(MenuSheetPixels(), kMenuSheetWidth, kMenuSheetHeight)});
  const std::string made = "<!-- Made by tools/MakeDemoAssets. -->\n";
  files.push_back({"Assets/AssetGroups.xml", Text(kHeader + made + kSkins)});
  files.push_back({"Assets/Screens/Widgets.xml", Text(kHeader + made + kGallery)});
  files.push_back({"Assets/Screens/TimerMenu.xml", Text(kHeader + made + kTimerScreen)});
  files.push_back({"Assets/Screens/Loading.xml", Text(kHeader + made + kLoadingScreen)});
  files.push_back({"Assets/Screens/MainMenu.xml", Text(kHeader + made + kMainMenu)});
  return files;
}

}  // namespace demoassets
