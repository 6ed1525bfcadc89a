// The menu's operations on its widgets by name, for scripts and the stock menus. A
// missing widget makes a setter do nothing and a getter answer its default; a widget of
// the wrong kind is reported and left unchanged.
#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "ui/DropList.h"
#include "ui/Editor.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "ui/ProgressBar.h"
#include "ui/Scrollbar.h"
#include "ui/StaticIcon.h"
#include "ui/StaticString.h"
#include "ui/TextButton.h"

namespace {

// Turns a widget name into a call on the widget behind it. The name is looked up afresh through
// GetWidget on each call, so no widget pointer is kept here between calls. Operations that cWindow
// offers are called directly; the others first narrow the pointer with dynamic_cast, which gives
// null both for no widget and for a widget of another kind, so both cases take the same path. That
// path reports through xAssertFailed for icons, progress bars, list boxes and the list getters,
// while the edit-box methods and the general list setters return quietly.
const char* const kNotProgressBar = "dynamic_cast<ProgressBar*>(parent->GetWidget(tag))";
// These strings are only the condition text shown in a report. They are not evaluated, so editing
// one changes the message and not the check.
const char* const kNotScrollbar = "dynamic_cast<cScrollbar*>(parent->GetWidget(tag))";

}  // namespace

// Casts sideways from cWindow to the list interface, so one lookup serves both drop lists and list
// boxes. A null result means either no widget or a widget that is no list; callers cannot tell
// which.
IListWidget* Menu::GetList(const cString& name) {
  return dynamic_cast<IListWidget*>(GetWidget(name));
}

// --- Placement and size ---

int16_t Menu::get_widget_id(const cString& name) {
  cWindow* widget = GetWidget(name);
  // A missing widget answers -1 here, while the position and size getters below answer 0.
  return widget ? widget->GetId() : -1;
}

// A 0 may mean a widget placed at 0 or no widget at all; the same holds for the other position and
// size getters.
int16_t Menu::get_widget_x(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetX() : 0;
}

int16_t Menu::get_widget_y(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetY() : 0;
}

int16_t Menu::get_widget_abs_x(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetAbsoluteX() : 0;
}

int16_t Menu::get_widget_abs_y(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetAbsoluteY() : 0;
}

int16_t Menu::get_widget_w(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetWidth() : 0;
}

int16_t Menu::get_widget_h(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetHeight() : 0;
}

void Menu::set_widget_position(const cString& name, int16_t x, int16_t y) {
  if (cWindow* widget = GetWidget(name)) widget->SetPosition(x, y);
}

void Menu::set_widget_size(const cString& name, int16_t width, int16_t height) {
  if (cWindow* widget = GetWidget(name)) {
    // Width and height are set by two separate calls on the one widget found, so the widget
    // briefly has its new width with its old height.
    widget->SetWidth(width);
    widget->SetHeight(height);
  }
}

void Menu::set_widget_w(const cString& name, int16_t width) {
  if (cWindow* widget = GetWidget(name)) widget->SetWidth(width);
}

void Menu::set_widget_h(const cString& name, int16_t height) {
  if (cWindow* widget = GetWidget(name)) widget->SetHeight(height);
}

// --- Activation ---

namespace {

// Shared by the activation methods. The widget is made visible first, then enabled or disabled,
// and the state is set last, so even a disabled widget ends up shown. The result is whatever
// SetState returns, or 0 when there is no widget, so 0 alone does not prove that anything was
// changed.
int16_t SetActivation(cWindow* widget, bool enabled, int16_t state) {
  if (!widget) return 0;
  widget->Show();
  if (enabled) {
    widget->Enable();
  } else {
    widget->Disable();
  }
  return widget->SetState(state);
}

}  // namespace

int16_t Menu::activate_widget(const cString& name) {
  return SetActivation(GetWidget(name), true, 0);
}

// Uses the same state 0 as activate_widget but disables the widget, so the two differ only in the
// Enable or Disable call.
int16_t Menu::activate_widget_nonclickable(const cString& name) {
  return SetActivation(GetWidget(name), false, 0);
}

// The widget stays visible: it is disabled and put in state 3. Use hide_widget to take it off the
// screen.
int16_t Menu::deactivate_widget(const cString& name) {
  return SetActivation(GetWidget(name), false, 3);
}

// A second name for deactivate_widget; a change to that method changes this one too.
int16_t Menu::gray_widget(const cString& name) { return deactivate_widget(name); }

void Menu::hide_widget(const cString& name) {
  if (cWindow* widget = GetWidget(name)) widget->Hide();
}

// --- Colour and alpha ---

void Menu::set_color(const cString& name, int32_t red, int32_t green, int32_t blue) {
  // Each channel keeps its low eight bits and is not clamped: 255 stays 255, 256 becomes 0 and -1
  // becomes 255.
  if (cWindow* widget = GetWidget(name)) widget->SetColor(red & 0xFF, green & 0xFF, blue & 0xFF);
}

int32_t Menu::get_red(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetRed() : 0;
}

int32_t Menu::get_green(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetGreen() : 0;
}

int32_t Menu::get_blue(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetBlue() : 0;
}

void Menu::set_alpha(const cString& name, float alpha) {
  if (cWindow* widget = GetWidget(name)) widget->SetAlpha(alpha);
}

float Menu::get_alpha(const cString& name) {
  cWindow* widget = GetWidget(name);
  // A missing widget answers 0.0, the same as a widget whose alpha is 0.
  return widget ? widget->GetAlpha() : 0.0f;
}

// --- Value ---

void Menu::set_widget_value(const cString& name, int32_t value) {
  if (cWindow* widget = GetWidget(name)) widget->SetValue(value);
}

int32_t Menu::get_widget_value(const cString& name) {
  cWindow* widget = GetWidget(name);
  // Unlike the other getters that work on a plain cWindow, this one also reports the missing
  // widget before it answers 0.
  if (!widget) {
    xAssertFailed("pwidget", "Invalid widget");
    return 0;
  }
  return widget->GetValue();
}

// --- Text and font ---

void Menu::set_text(const cString& name, const cString& key) {
  // The key is translated before the widget is looked up, so a missing translation is traced even
  // when no widget has the name.
  const cString text = TextLibrary::GetInstance()->GetText(key);
  // A text equal to its key is taken as a failed lookup. An entry whose translation happens to
  // match its key is traced as well, and an empty key is left out. The trace does not stop the
  // call: the text is still set.
  if (!key.IsEmpty() && text == key)
    xDebugTrace("failed to find translation for %s\n", key.ToUTF8().c_str());
  if (cWindow* widget = GetWidget(name)) widget->SetText(text);
}

// Sets the text as given, without going through TextLibrary; use it for text that is already
// translated or that a player typed.
void Menu::set_text_raw(const cString& name, const cString& text) {
  if (cWindow* widget = GetWidget(name)) widget->SetText(text);
}

cString Menu::get_text(const cString& name) {
  cWindow* widget = GetWidget(name);
  return widget ? widget->GetText() : cString();
}

void Menu::set_font(const cString& name, const cString& font) {
  // An empty name skips the asset lookup and gives null, which leaves the widget's font as it was.
  // The lookup runs even if the widget turns out to be missing.
  const std::shared_ptr<AssetFont> asset =
      font.IsEmpty() ? nullptr : AssetSystem::GetInstance()->GetAssetRef<AssetFont>(font);
  cWindow* widget = GetWidget(name);
  if (!widget || !asset) return;
  // Only static strings and text buttons take a font here. A widget of another kind is passed over
  // without a report.
  if (auto* text = dynamic_cast<cStaticString*>(widget)) {
    text->SetFont(asset);
  } else if (auto* button = dynamic_cast<cTextButton*>(widget)) {
    button->SetFont(asset);
  }
}

// Reads the font from a static string only. A text button, though set_font accepts it, is reported
// here and answers an empty string.
cString Menu::get_font(const cString& name) {
  auto* text = dynamic_cast<cStaticString*>(GetWidget(name));
  if (!text) {
    xAssertFailed("false", "cOrinMenu::get_font - Widget is not a cStaticString");
    return cString();
  }
  // The name set, also while the font is gone.
  return text->GetFontName();
}

// --- Icons ---

void Menu::set_image(const cString& name, const cString& graphic) {
  auto* icon = dynamic_cast<cStaticIcon*>(GetWidget(name));
  if (!icon) {
    xAssertFailedF("dynamic_cast<cStaticIcon*>(parent->GetWidget(tag))",
                   "set_image - Widget (%s) is not an Icon", name.ToUTF8().c_str());
    return;
  }
  // An empty name hands null to the icon, so a script can pass an empty string to set no graphic.
  // The progress-bar setters treat an empty name differently: they leave the graphic alone.
  icon->SetGraphic(
      graphic.IsEmpty() ? nullptr : AssetSystem::GetInstance()->GetAssetRef<GraphicAsset>(graphic));
}

void Menu::set_image_flip(const cString& name, int32_t flip) {
  auto* icon = dynamic_cast<cStaticIcon*>(GetWidget(name));
  // The report carries the same set_image wording as the method above, so the message alone does
  // not show which of the two was called.
  if (!icon) {
    xAssertFailedF("dynamic_cast<cStaticIcon*>(parent->GetWidget(tag))",
                   "set_image - Widget (%s) is not an Icon", name.ToUTF8().c_str());
    return;
  }
  icon->SetFlip(flip);
}

// --- Edit boxes ---

void Menu::activate_editor(const cString& name) {
  if (auto* editor = dynamic_cast<cEditor*>(GetWidget(name))) editor->Activate();
}

void Menu::unfocus_editor(const cString& name) {
  if (auto* editor = dynamic_cast<cEditor*>(GetWidget(name))) editor->Deactivate();
}

// Moves the focus from one edit box to the next when the last key in the first was 9 or 13, which
// in ASCII are tab and carriage return. Any other key leaves both boxes alone.
void Menu::check_editor_skip(const cString& name, const cString& next) {
  auto* editor = dynamic_cast<cEditor*>(GetWidget(name));
  if (!editor) return;
  const int16_t key = editor->GetLastKey();
  if (key != 9 && key != 13) return;
  // The target is checked before the current box is deactivated; otherwise a wrong name in next
  // would leave neither box active.
  auto* following = dynamic_cast<cEditor*>(GetWidget(next));
  if (!following) return;
  editor->Deactivate();
  following->Activate();
}

int32_t Menu::get_editor_last_key(const cString& name) {
  auto* editor = dynamic_cast<cEditor*>(GetWidget(name));
  // The key is a signed 16-bit value, and going through uint16_t keeps high codes positive: a
  // stored -1 answers 65535 and not -1. No edit box answers 0.
  return editor ? static_cast<uint16_t>(editor->GetLastKey()) : 0;
}

// --- Lists ---

void Menu::reset_list(const cString& name) {
  if (IListWidget* list = GetList(name)) list->xClearItems();
}

void Menu::set_list_option(const cString& name, const cString& text) {
  IListWidget* list = GetList(name);
  if (!list) return;
  list->xAddItem(text);
  // With the pad a drop list always shows a choice.
  if (OrinInterface::IsGamepadActive() && list->xGetCurrent() < 0 && dynamic_cast<DropList*>(list))
    list->xSetCurrent(0);
}

int32_t Menu::get_list_option_count(const cString& name) {
  IListWidget* list = GetList(name);
  if (!list) {
    xAssertFailed("false", "cOrinMenu::get_list_option_count - Widget is not a List");
    return 0;
  }
  return list->xGetItemCount();
}

cString Menu::get_list_option(const cString& name) {
  IListWidget* list = GetList(name);
  if (!list) {
    xAssertFailed("false", "cOrinMenu::get_list_option - Widget is not a List");
    return cString();
  }
  // Answers the text of the chosen entry; get_list_hover_option answers that of the hovered entry,
  // and get_list_value and get_list_hover_value give the matching indices.
  return list->xGetCurrentText();
}

cString Menu::get_list_hover_option(const cString& name) {
  IListWidget* list = GetList(name);
  if (!list) {
    xAssertFailed("false", "cOrinMenu::get_list_hover_option - Widget is not a List");
    return cString();
  }
  return list->xGetHoverText();
}

void Menu::set_list_value(const cString& name, int32_t index) {
  IListWidget* list = GetList(name);
  // The range is checked on the full 32-bit index before it is narrowed. Without that, 65536 would
  // become 0 in the cast and choose the first entry. A negative index is ignored too, so this
  // method cannot clear the choice.
  if (!list || index < 0 || index >= list->xGetItemCount()) return;
  list->xSetCurrent(static_cast<int16_t>(index));
}

int32_t Menu::get_list_value(const cString& name) {
  IListWidget* list = GetList(name);
  if (!list) {
    xAssertFailed("false", "cOrinMenu::get_list_value - Widget is not a List");
    return 0;
  }
  return list->xGetCurrent();
}

int32_t Menu::get_list_hover_value(const cString& name) {
  IListWidget* list = GetList(name);
  if (!list) {
    xAssertFailed("false", "cOrinMenu::get_list_hover_value - Widget is not a List");
    return 0;
  }
  return list->xGetHover();
}

bool Menu::is_list_option_disabled(const cString& name, const cString& text) {
  IListWidget* list = GetList(name);
  // A name that is no list is given the index -1, so it shares one report and one answer with an
  // option that was not found.
  const int16_t index = list ? list->xFindItem(text) : -1;
  if (index < 0) {
    xAssertFailed("false",
                  "cOrinMenu::is_list_option_disabled - Widget is not a List or option not found");
    return false;
  }
  return list->xIsItemDisabled(index);
}

// Options are addressed by their text, so the text must match what the list holds. An unknown
// option is ignored here, while is_list_option_disabled reports it.
void Menu::set_list_option_disabled(const cString& name, const cString& text) {
  IListWidget* list = GetList(name);
  const int16_t index = list ? list->xFindItem(text) : -1;
  if (index >= 0) list->xSetItemDisabled(index, true);
}

void Menu::set_list_option_enabled(const cString& name, const cString& text) {
  IListWidget* list = GetList(name);
  const int16_t index = list ? list->xFindItem(text) : -1;
  if (index >= 0) list->xSetItemDisabled(index, false);
}

// This and the next three methods need a ListBox itself, not just the list interface, so a drop
// list is reported as the wrong kind.
void Menu::set_listbox_hover(const cString& name, bool hover) {
  auto* list = dynamic_cast<ListBox*>(GetWidget(name));
  if (!list) {
    xAssertFailed("false", "cOrinMenu::set_listbox_hover - Widget is not a Listbox");
    return;
  }
  list->SetHoverHighlight(hover);
}

void Menu::fit_listbox_width_to_entries(const cString& name) {
  auto* list = dynamic_cast<ListBox*>(GetWidget(name));
  if (!list) {
    xAssertFailed("false", "cOrinMenu::fit_listbox_width_to_entries - Widget is not a Listbox");
    return;
  }
  list->FitWidthToEntries();
}

void Menu::set_listbox_maxheight(const cString& name, int16_t height) {
  auto* list = dynamic_cast<ListBox*>(GetWidget(name));
  if (!list) {
    xAssertFailed("false", "cOrinMenu::set_list_maxheight - Widget is not a Listbox");
    return;
  }
  list->SetMaxHeight(height);
}

void Menu::set_listbox_minheight(const cString& name, int16_t height) {
  auto* list = dynamic_cast<ListBox*>(GetWidget(name));
  if (!list) {
    xAssertFailed("false", "cOrinMenu::set_list_minheight - Widget is not a Listbox");
    return;
  }
  list->SetMinHeight(height);
}

// --- Scrollbars ---

void Menu::set_scrollbar_range(const cString& name, int32_t minimum, int32_t maximum) {
  // The cast of a missing widget is null as well, so a wrong name is reported with the same words
  // as a wrong kind.
  auto* bar = dynamic_cast<cScrollbar*>(GetWidget(name));
  if (!bar) {
    xAssertFailed(kNotScrollbar, "Widget is not a scrollbar");
    return;
  }
  bar->SetRange(minimum, maximum, -1);
}

void Menu::set_scrollbar_value(const cString& name, int32_t value) {
  cWindow* widget = GetWidget(name);
  if (!dynamic_cast<cScrollbar*>(widget)) xAssertFailed(kNotScrollbar, "Widget is not a scrollbar");
  if (widget) widget->SetValue(value);
}

// --- Progress bars ---

namespace {

// Casts and reports in one place, so callers need only a null check. The condition argument is
// passed on to the report and does not affect the cast.
ProgressBar* AsProgressBar(cWindow* widget, const char* condition) {
  auto* bar = dynamic_cast<ProgressBar*>(widget);
  if (!bar) xAssertFailed(condition, "Widget is not a ProgressBar");
  return bar;
}

}  // namespace

void Menu::set_progress_max(const cString& name, int16_t maximum) {
  if (ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar)) bar->SetMaximum(maximum);
}

int16_t Menu::get_progress_max(const cString& name) {
  ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar);
  // After a report the getters of this group answer a neutral value: 0, 0.0 or false.
  return bar ? bar->GetMaximum() : 0;
}

void Menu::set_progress(const cString& name, int16_t progress) {
  if (ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar))
    bar->SetProgress(progress);
}

int16_t Menu::get_progress(const cString& name) {
  ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar);
  return bar ? bar->GetProgress() : 0;
}

void Menu::set_progress_orientation(const cString& name, float radians) {
  if (ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar))
    bar->SetOrientation(radians);
}

float Menu::get_progress_orientation(const cString& name) {
  ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar);
  return bar ? bar->GetOrientation() : 0.0f;
}

void Menu::set_progress_flipped(const cString& name, bool flipped) {
  if (ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar)) bar->SetFlipped(flipped);
}

bool Menu::get_progress_flipped(const cString& name) {
  ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBar);
  return bar ? bar->GetFlipped() : false;
}

namespace {

// The graphic of a progress-bar setter: null (nothing is set) when no asset has the name
// or the asset is no graphic (reported).
std::shared_ptr<GraphicAsset> ProgressGraphic(const cString& graphic) {
  // FindAssetRef gives the untyped asset, so a missing asset and one of the wrong type can be told
  // apart: the first returns quietly below, the second is reported.
  const std::shared_ptr<Asset> asset =
      graphic.IsEmpty() ? nullptr : AssetSystem::GetInstance()->FindAssetRef(graphic);
  if (!asset) return nullptr;
  // The cast pointer shares ownership with the asset reference, so the graphic stays alive after
  // the local reference goes.
  std::shared_ptr<GraphicAsset> image = std::dynamic_pointer_cast<GraphicAsset>(asset);
  if (!image)
    xAssertFailed(
        "dynamic_cast< GraphicAsset* >(AssetSystem::GetInstance()->GetAsset( graphic_name ))",
        "Asset is not a GraphicAsset");
  return image;
}

const char* const kNotProgressBarGraphic =
    "dynamic_cast< ProgressBar* >(parent->GetWidget( progress_tag ))";

}  // namespace

// The bar is checked first, so with a wrong widget the graphic's name is not looked up and only
// the widget is reported. A null graphic leaves the current one in place.
void Menu::set_progress_graphic_bar(const cString& name, const cString& graphic) {
  ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBarGraphic);
  if (!bar) return;
  if (const std::shared_ptr<GraphicAsset> image = ProgressGraphic(graphic))
    bar->SetBarGraphic(image);
}

void Menu::set_progress_graphic_fill(const cString& name, const cString& graphic) {
  ProgressBar* bar = AsProgressBar(GetWidget(name), kNotProgressBarGraphic);
  if (!bar) return;
  if (const std::shared_ptr<GraphicAsset> image = ProgressGraphic(graphic))
    bar->SetFillGraphic(image);
}
