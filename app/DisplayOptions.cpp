#include "app/DisplayOptions.h"

#include <array>
#include <cstdlib>

#include <boost/make_shared.hpp>

#include "foundation/Debug.h"
#include "foundation/Logger.h"
#include "foundation/SettingsRegistry.h"
#include "foundation/TextLibrary.h"
#include "options/OptionsManager.h"
#include "ui/TimerMenu.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"
#include "zorn/Resolutions.h"

namespace {

const cString kScreen(u"screen");
const cString kResolution(u"resolution");
constexpr int kConfirmationMs = 15000;
// The rows "resolution" offers, in its order.
constexpr int kOfferedRows[] = {5, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// The integer of an option value; another kind is reported and gives nothing.
const int* IntegerOf(const OptionValue& value, const char* callback) {
  const int* number = boost::get<int>(&value);
  if (!number)
    xAssertFailedF("boost::get<int>(&value)", "%s: the option value is not a number", callback);
  return number;
}

// The item label of a row: its name in square brackets.
cString RowLabel(int row) {
  return cString().Format(u"[%s]", cString(GetResolutionInfo(row).name));
}

// The answer handler of an open confirmation, with the row and mode it restores: a type
// of its own, so that a confirmation still open is told from any other use of the timer
// menu.
struct PendingConfirmation {
  int previousRow;
  bool previousWindowed;
  void operator()(bool confirmed) const {
    DisplayOptions::ConfirmResolutionChange(confirmed, previousRow, previousWindowed);
  }
};

// Selects the row's item in "resolution" (when that option exists).
void SelectRow(int row) {
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle resolution = options->GetOption(kResolution);
  if (!resolution.expired()) options->SelectOption(resolution, RowLabel(row));
}

// Selects the row's item in "resolution" and sets the row.
void FollowWithRow(int row) {
  SelectRow(row);
  xGetPlatformFacts()->SetResolution(row, false);
}

// The window mode the rows are offered for: the one chosen on the options screen while
// the choice waits for OK to apply it, else the platform's own.
bool WindowedForRows() {
  const boost::shared_ptr<Option> screen = OptionsManager::GetInstance()->GetOption(kScreen).lock();
  if (screen && screen->GetSelectionIndex() != screen->GetAppliedIndex())
    return screen->GetItemLabel(screen->GetSelectionIndex()) == cString(u"[SCREEN1]");
  return xGetPlatformFacts()->IsWindowed();
}

// Whether the mode can run at the row: in a window the rows whose window fits the
// desktop's usable area in both directions (one taller or wider than it would have parts
// off the screen, whatever its place in the table), in full screen the display's modes;
// rows 4, 6, 7 and 10 never.
bool RowUsable(int row, bool windowed) {
  if (row == 4 || row == 6 || row == 7 || row == 10) return false;
  if (windowed) return OrinGraphics::IsWindowFitting(row);
  return xGetPlatformFacts()->IsResolutionSupported(row);
}

// The row "resolution" has chosen (-1 when it has none, or no such option).
int ChosenRow() {
  const boost::shared_ptr<Option> resolution =
      OptionsManager::GetInstance()->GetOption(kResolution).lock();
  if (!resolution) return -1;
  const cString label = resolution->GetItemLabel(resolution->GetSelectionIndex());
  for (int row : kOfferedRows) {
    if (RowLabel(row) == label) return row;
  }
  return -1;
}

// The offered row the mode can use that lies nearest in size to the row (the first listed of
// two as near); -1 when the mode can use none.
int NearestUsableRow(int row, bool windowed) {
  const ResolutionRow& from = GetResolutionInfo(row);
  int nearest = -1;
  int nearestDistance = 0;
  for (int offered : kOfferedRows) {
    if (!RowUsable(offered, windowed)) continue;
    const ResolutionRow& info = GetResolutionInfo(offered);
    const int distance = std::abs(info.width - from.width) + std::abs(info.height - from.height);
    if (nearest < 0 || distance < nearestDistance) {
      nearest = offered;
      nearestDistance = distance;
    }
  }
  return nearest;
}

// The offered row of the desktop's size; -1 when none is.
int DesktopRow() {
  const WindowMetrics& desktop = xGetWindowMetrics();
  for (int row : kOfferedRows) {
    const ResolutionRow& info = GetResolutionInfo(row);
    if (info.width == desktop.screenWidth && info.height == desktop.screenHeight) return row;
  }
  return -1;
}

// Keeps "resolution"'s choice one the window mode chosen on the options screen can use,
// for each trip between the modes: the screen's list offers the rows of the mode chosen
// and greys the others, so a row picked for one mode would otherwise stand greyed (its box
// empty) in the other, while OK applies only rows the mode can use. The row the player had
// in each mode on the screen is kept for the way back.
class RowsFollowTheMode {
 public:
  void operator()(const OptionValue& value) {
    const int* mode = IntegerOf(value, "ScreenOptionChoice");
    if (!mode) return;
    const bool windowed = *mode == 1;
    const int chosen = ChosenRow();
    // Leaving the other mode: the row it had is the one to come back to.
    if (chosen >= 0 && RowUsable(chosen, !windowed)) m_rowHad->at(!windowed) = chosen;
    const int had = m_rowHad->at(windowed);
    int row = -1;
    if (had >= 0 && RowUsable(had, windowed)) {
      row = had;
    } else if (chosen >= 0 && RowUsable(chosen, windowed)) {
      row = chosen;
    } else {
      const int own = windowed ? OrinGraphics::LargestFittingWindow() : DesktopRow();
      row = own >= 0 && RowUsable(own, windowed)
                ? own
                : NearestUsableRow(chosen >= 0 ? chosen : xGetPlatformFacts()->GetResolution(),
                                   windowed);
    }
    if (row >= 0 && row != chosen) SelectRow(row);
  }

 private:
  // By mode (full screen, windowed); -1 for none yet. Shared by the copies the option's
  // callback makes of this.
  boost::shared_ptr<std::array<int, 2>> m_rowHad =
      boost::make_shared<std::array<int, 2>>(std::array<int, 2>{{-1, -1}});
};

}  // namespace

void DisplayOptions::RegisterDisplayOptions() {
  if (xGetPlatformFacts()->GetPlatformName() != cString(u"pc")) return;
  RegisterScreenOption();
  RegisterResolutionOption();
}

void DisplayOptions::RegisterResolutionOption() {
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle option = options->CreateOption(kResolution);
  if (option.expired()) return;
  options->SetValidCallback(option, &DisplayOptions::ResolutionOptionValid);
  options->SetSelectCallback(option, &DisplayOptions::ResolutionOptionSelect);
  for (int row : kOfferedRows) options->AddItem(option, RowLabel(row), OptionValue(row));
  options->SetDefault(option, OptionValue(xGetPlatformFacts()->GetResolution()));
  options->Restore(option);
}

void DisplayOptions::RegisterScreenOption() {
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle option = options->CreateOption(kScreen);
  if (option.expired()) return;
  options->SetValidCallback(option, &DisplayOptions::ScreenOptionValid);
  options->SetSelectCallback(option, &DisplayOptions::ScreenOptionSelect);
  options->SetChoiceCallback(option, RowsFollowTheMode());
  options->AddItem(option, cString(u"[SCREEN0]"), OptionValue(0));
  options->AddItem(option, cString(u"[SCREEN1]"), OptionValue(1));
  options->SetDefault(option, OptionValue(SettingsRegistry::GetInstance()->Read(kScreen, 0)));
  options->Restore(option);
}

bool DisplayOptions::ResolutionOptionValid(const OptionValue& value) {
  const int* row = IntegerOf(value, "ResolutionOptionValid");
  if (!row) return false;
  return RowUsable(*row, WindowedForRows());
}

bool DisplayOptions::ResolutionOptionSelect(const OptionValue& value, bool apply) {
  const int* row = IntegerOf(value, "ResolutionOptionSelect");
  if (!row) return false;
  OrinPlatformFacts* platform = xGetPlatformFacts();
  const int previous = platform->GetResolution();
  // A row the options screen does not offer for the window mode in effect (one picked
  // while Windowed was chosen, with Full screen chosen again after it) is not applied: the
  // row in effect stays, and the option's choice goes back to it.
  if (apply && !ResolutionOptionValid(value)) {
    SelectRow(previous);
    return false;
  }
  // Restored rather than applied (a refused change, or a script's SetDefault and Restore):
  // a window of the row that would not fit gives way at once to the largest that does,
  // which the option takes as its choice; the row asked for is not taken.
  if (!apply && platform->IsWindowed() && GiveWayToFittingWindow(*row)) return false;
  platform->SetResolution(*row, false);
  // Only a change is put to the player: OK on the options screen applies every option,
  // the row the player did not touch too.
  if (apply && platform->GetResolution() != previous)
    ShowResolutionConfirmation(previous, platform->IsWindowed());
  return true;
}

bool DisplayOptions::ScreenOptionValid(const OptionValue&) { return true; }

bool DisplayOptions::ScreenOptionSelect(const OptionValue& value, bool apply) {
  const int* mode = IntegerOf(value, "ScreenOptionSelect");
  if (!mode) return false;
  const bool windowed = *mode == 1;
  OrinPlatformFacts* platform = xGetPlatformFacts();
  // Before the platform allows mode switches a new mode is refused whole: the row stays
  // as well, rather than changing for a mode that does not come.
  const bool previousWindowed = platform->IsWindowed();
  if (windowed != previousWindowed && !platform->IsScreenSwitchAllowed()) return false;
  const int previous = platform->GetResolution();
  // Applied, the mode goes with the row "resolution" has chosen when the mode can use it:
  // the options screen keeps that choice one the mode chosen there can use, and OK applies
  // the row its box shows, not another the mode would fall back on.
  const int chosen = apply ? ChosenRow() : -1;
  const bool withChosen = chosen >= 0 && chosen != previous && RowUsable(chosen, windowed);
  if (windowed) {
    platform->SetWindowed(true);
    if (withChosen)
      platform->SetResolution(chosen, false);
    else if (!OrinGraphics::IsWindowFitting(previous))
      FollowWithRow(OrinGraphics::LargestFittingWindow());
  } else {
    if (withChosen)
      platform->SetResolution(chosen, false);
    else if (!platform->IsResolutionSupported(previous))
      FollowWithRow(OrinGraphics::ChooseDefaultResolution(platform->GetResolutionAspectClass(-1)));
    platform->SetWindowed(false);
  }
  // Only a change of the mode or the row is put to the player (see ResolutionOptionSelect);
  // a refusal brings back the mode that was in use.
  if (apply &&
      (platform->IsWindowed() != previousWindowed || platform->GetResolution() != previous))
    ShowResolutionConfirmation(previous, previousWindowed);
  return platform->IsWindowed() == windowed;
}

void DisplayOptions::ShowResolutionConfirmation(int previousRow, bool previousWindowed) {
  TimerMenu* menu = TimerMenu::GetInstance();
  if (menu->IsOpen()) {
    // OK on the options screen applies the mode and then the row, each asking again: while
    // a confirmation is open, the row and mode it restores stay those from before the first.
    if (const auto* pending = menu->GetCallback().target<PendingConfirmation>()) {
      previousRow = pending->previousRow;
      previousWindowed = pending->previousWindowed;
    }
    // Replaced, not refused: the question is asked again below.
    menu->SetCallback(TimerMenu::Callback());
    menu->Close();
  }
  if (!menu->IsInitialized()) menu->Parse();
  TextLibrary* texts = TextLibrary::GetInstance();
  menu->SetHeading(texts->GetText(cString(u"[CONFIRM_RES_HEADING]")));
  menu->SetMessage(texts->GetText(cString(u"[CONFIRM_RES_MESSAGE_%d]")));
  menu->SetTime(kConfirmationMs);
  menu->SetCallback(PendingConfirmation{previousRow, previousWindowed});
  // Closed without an answer (a script closing every menu, say), the change is refused.
  menu->SetRefusedOnClose(true);
  menu->Open();
  if (!menu->IsOpen())
    xAssertFailed("TimerMenu::GetInstance()->IsOpen()", "TimerMenu was not opened");
}

void DisplayOptions::ConfirmResolutionChange(bool confirmed, int previousRow,
                                             bool previousWindowed) {
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle resolution = options->GetOption(kResolution);
  const OptionHandle screen = options->GetOption(kScreen);
  if (confirmed) {
    if (auto option = resolution.lock()) option->Save();
    if (auto option = screen.lock()) option->Save();
    SettingsRegistry::GetInstance()->Save();
    return;
  }
  if (!screen.expired()) {
    options->SetDefault(screen, OptionValue(previousWindowed ? 1 : 0));
    options->Restore(screen);
  }
  options->SetDefault(resolution, OptionValue(previousRow));
  options->Restore(resolution);
  WriteBackDisplayOptions();
  // The window manager's frame may have changed while the question was open: a window of
  // the row brought back gives way, as any window does, when it no longer fits with it.
  KeepWindowFitting();
}

void DisplayOptions::RefuseOpenConfirmation() {
  if (!TimerMenu::HasInstance()) return;
  TimerMenu* menu = TimerMenu::GetInstance();
  if (!menu->IsOpen()) return;
  const auto* pending = menu->GetCallback().target<PendingConfirmation>();
  if (!pending) return;
  const PendingConfirmation refused = *pending;
  // Taken before the close, which would otherwise refuse it and switch the display back:
  // no answer comes later.
  menu->SetCallback(TimerMenu::Callback());
  menu->Close();
  // The options take the row and mode from before the change as their choice, without
  // putting them into effect: the game is ending, and a switch of the display now would
  // only flash.
  OptionsManager* options = OptionsManager::GetInstance();
  options->SetDefault(options->GetOption(kScreen), OptionValue(refused.previousWindowed ? 1 : 0));
  options->SetDefault(options->GetOption(kResolution), OptionValue(refused.previousRow));
  WriteBackDisplayOptions();
}

void DisplayOptions::KeepWindowFitting() {
  OrinPlatformFacts* platform = xGetPlatformFacts();
  if (platform->IsWindowed()) GiveWayToFittingWindow(platform->GetResolution());
}

bool DisplayOptions::GiveWayToFittingWindow(int row) {
  if (OrinGraphics::IsWindowFitting(row)) return false;
  const int fitting = OrinGraphics::LargestFittingWindow();
  if (fitting == row) return false;
  xGetLogger().Print(u"A window of %s does not fit the desktop with its frame: %s instead\n",
                     GetResolutionName(row), GetResolutionName(fitting));
  // The choice in effect, not yet the one saved: the settings are written when a change is
  // confirmed or the options are saved, as for any other row.
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle resolution = options->GetOption(kResolution);
  if (!resolution.expired()) options->SetDefault(resolution, OptionValue(fitting));
  xGetPlatformFacts()->SetResolution(fitting, false);
  return true;
}

void DisplayOptions::WriteBackDisplayOptions() {
  // The options screen may have saved the refused mode with everything else when it
  // applied it: the restored mode and row are written back in its place, so that the next
  // start does not open the refused one. Nothing else of the settings is written.
  OptionsManager* options = OptionsManager::GetInstance();
  if (auto option = options->GetOption(kResolution).lock()) option->Save();
  if (auto option = options->GetOption(kScreen).lock()) option->Save();
  SettingsRegistry::GetInstance()->SaveValues({kResolution, kScreen});
}
