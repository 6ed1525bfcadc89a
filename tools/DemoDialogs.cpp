#include "tools/DemoDialogs.h"

#include <sstream>

namespace demoassets {

namespace {

const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Made by tools/MakeDemoAssets. -->\n";

// Each screen's place is written out, centred in the 1024 x 768 layout: a wide screen
// adds its side offset to a menu's position when the menu opens, which centres these
// there too, while x or y of -1 centres a menu only on a screen without an offset.
// Enter answers a yes/no screen yes and Escape no; the pad's highlight is on Yes at each
// opening, its directions move it between the two buttons, A presses the highlighted one
// and B answers no (the script's keys move the same highlight: Assets/Scripts/Tour/
// Keys.lua); Escape and pad B cancel the options.

const char* const kMessageScreen =
    R"(<Menu graphic="ui_panel" x="272" y="264" width="480" height="240" modal="yes">
  <String name="str_heading" x="20" y="16" width="440" height="32" font="MenuTitle" justify="center"/>
  <String name="str_heading2" x="20" y="16" width="440" height="56" font="MenuTitle" multiline="yes" justify="center"/>
  <String name="str_message" x="20" y="90" width="440" height="24" font="MenuFont" justify="center"/>
  <String name="str_message2" x="20" y="80" width="440" height="90" font="MenuFont" multiline="yes" justify="center"/>
  <TextButton name="butt_ok" id="0" text="[DIALOGS_OK]" key="13" x="170" y="190" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_button="GAMEPAD_BUTTON_OKAY"/>
</Menu>
)";

// The short message stands below the dialogs screen (whose panel ends at 624), clear of
// its buttons.
const char* const kShortMessageScreen =
    R"(<Menu graphic="ui_panel" x="272" y="648" width="480" height="64" modal="yes">
  <String name="str_message" x="20" y="20" width="440" height="24" font="MenuFont" justify="center"/>
  <Button name="butt_any" id="0" key="27" x="0" y="0" width="480" height="64"/>
</Menu>
)";

const char* const kYesNoScreen =
    R"(<Menu graphic="ui_panel" x="272" y="284" width="480" height="200" modal="yes" gp_entry="butt_yes" open_reset_to_gp_entry="yes">
  <String name="str_heading" x="20" y="16" width="440" height="32" font="MenuTitle" justify="center"/>
  <String name="str_message" x="20" y="70" width="440" height="60" font="MenuFont" multiline="yes" justify="center"/>
  <TextButton name="butt_yes" id="0" text="[YES]" key="13" x="60" y="150" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_right="butt_no" gp_up="butt_no" gp_down="butt_no"/>
  <TextButton name="butt_no" id="1" text="[NO]" key="27" x="280" y="150" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_button="GAMEPAD_BUTTON_CANCEL" gp_left="butt_yes" gp_up="butt_yes" gp_down="butt_yes"/>
</Menu>
)";

// The display options (resolution, window mode) and the sound volumes (music, effects):
// the stock options screen binds each row to the option of its name. The resolution and
// the volumes are drop lists, which stop at their first and last choices (a volume at its
// loudest stays there), the window mode a text between two buttons that step through its
// two choices. An open list lies over the rows below it (widgets draw from the last to the
// first); the panel reaches below the open rows of the longest list (the resolution's 16),
// so that they lie on it. The script's keys work it too (Assets/Scripts/Tour/Keys.lua).
const char* const kOptionsScreen =
    R"(<Menu graphic="ui_panel" x="272" y="96" width="480" height="576" modal="yes">
  <String name="str_title" text="[OPTIONS_TITLE]" x="20" y="104" width="440" height="32" font="MenuTitle" justify="center"/>
  <String name="str_resolution" text="[OPTIONS_RESOLUTION]" x="20" y="188" width="180" height="24" font="MenuFont"/>
  <Droplist name="drop_resolution" id="10" topedge="4" leftedge="8" lowertopedge="0" lineheight="20" topheight="8" font="MenuFont" font_hi="MenuFont" font_dis="MenuFontDim" graphic="btn_std" list="list_std" sound="snd_std" x="220" y="188" width="220" height="24" gp_down="scrollforward_screen"/>
  <String name="str_screen" text="[OPTIONS_SCREEN]" x="20" y="238" width="180" height="24" font="MenuFont"/>
  <TextButton name="scrollbackward_screen" id="11" text="&lt;" x="220" y="234" width="32" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_right="scrollforward_screen" gp_up="drop_resolution" gp_down="drop_music"/>
  <String name="scrolltext_screen" x="256" y="238" width="148" height="24" font="MenuFont" justify="center"/>
  <TextButton name="scrollforward_screen" id="12" text="&gt;" x="408" y="234" width="32" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_left="scrollbackward_screen" gp_up="drop_resolution" gp_down="drop_music"/>
  <String name="str_music" text="[OPTIONS_MUSIC]" x="20" y="286" width="180" height="24" font="MenuFont"/>
  <Droplist name="drop_music" id="13" topedge="4" leftedge="8" lowertopedge="0" lineheight="20" topheight="8" font="MenuFont" font_hi="MenuFont" font_dis="MenuFontDim" graphic="btn_std" list="list_std" sound="snd_std" x="220" y="286" width="220" height="24" gp_up="scrollforward_screen" gp_down="drop_sfx"/>
  <String name="str_sfx" text="[OPTIONS_SFX]" x="20" y="334" width="180" height="24" font="MenuFont"/>
  <Droplist name="drop_sfx" id="14" topedge="4" leftedge="8" lowertopedge="0" lineheight="20" topheight="8" font="MenuFont" font_hi="MenuFont" font_dis="MenuFontDim" graphic="btn_std" list="list_std" sound="snd_std" x="220" y="334" width="220" height="24" gp_up="drop_music" gp_down="butt_done"/>
  <TextButton name="butt_done" id="0" text="[DIALOGS_OK]" x="60" y="398" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_right="butt_cancel" gp_up="drop_sfx"/>
  <TextButton name="butt_cancel" id="1" text="[DIALOGS_CANCEL]" key="27" x="280" y="398" width="140" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_button="GAMEPAD_BUTTON_CANCEL" gp_left="butt_done" gp_up="drop_sfx"/>
</Menu>
)";

// The same size and place as the main menu, which it covers.
const char* const kDialogsScreen =
    R"(<Menu graphic="ui_panel" x="312" y="144" width="400" height="480" modal="yes" gp_entry="butt_message">
  <String name="str_title" text="[DIALOGS_TITLE]" x="20" y="16" width="360" height="40" font="MenuTitle" justify="center" vjustify="center"/>
  <TextButton name="butt_message" id="1" text="[DIALOGS_MESSAGE]" x="100" y="80" width="200" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_down="butt_short"/>
  <TextButton name="butt_short" id="2" text="[DIALOGS_SHORT]" x="100" y="130" width="200" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_message" gp_down="butt_yesno"/>
  <TextButton name="butt_yesno" id="3" text="[DIALOGS_YESNO]" x="100" y="180" width="200" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_short" gp_down="butt_options"/>
  <TextButton name="butt_options" id="4" text="[DIALOGS_OPTIONS]" x="100" y="230" width="200" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_yesno" gp_down="butt_back"/>
  <TextButton name="butt_back" id="5" text="[DIALOGS_BACK]" key="27" x="100" y="320" width="200" height="32" font="MenuFont" graphic="btn_std" sound="snd_std" gp_up="butt_options"/>
  <String name="str_help" text="[DIALOGS_HELP]" x="20" y="380" width="360" height="56" font="MenuFont" multiline="yes" justify="center" vjustify="center"/>
</Menu>
)";

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::vector<DialogScreen> DemoDialogScreens() {
  return {
      {"Assets/Screens/MessageMenu.xml",
       {"str_heading", "str_heading2", "str_message", "str_message2", "butt_ok"}},
      {"Assets/Screens/ShortMessageMenu.xml", {"str_message", "butt_any"}},
      {"Assets/Screens/YesNoMenu.xml", {"str_heading", "str_message", "butt_yes", "butt_no"}},
      {"Assets/Screens/OptionsMenu.xml",
       {"drop_resolution", "scrollbackward_screen", "scrolltext_screen", "scrollforward_screen",
        "drop_music", "drop_sfx", "butt_done", "butt_cancel"}},
      {"Assets/Screens/Dialogs.xml",
       {"butt_message", "butt_short", "butt_yesno", "butt_options", "butt_back"}},
  };
}

std::vector<DemoFile> MakeDemoDialogFiles() {
  const char* const screens[] = {kMessageScreen, kShortMessageScreen, kYesNoScreen, kOptionsScreen,
                                 kDialogsScreen};
  std::vector<DemoFile> files;
  const std::vector<DialogScreen> names = DemoDialogScreens();
  for (size_t i = 0; i < names.size(); ++i) {
    files.push_back({names[i].path, Text(std::string(kHeader) + screens[i])});
  }
  return files;
}

std::string DialogIndexEntries() {
  std::ostringstream out;
  out << "  <Font tag=\"font_system\" index=\"0\"/>\n";
  out << "  <Font tag=\"font_heading\" index=\"1\"/>\n";
  return out.str();
}

}  // namespace demoassets
