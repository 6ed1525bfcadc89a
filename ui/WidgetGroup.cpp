#include "ui/WidgetGroup.h"

#include "foundation/Debug.h"
#include "ui/Menu.h"
#include "ui/WindowHashIndex.h"

namespace {

// One line for a member a group leaves where it is, since taking it would make the screen
// deeper than a window tree may be.
void ReportTooDeep(const cWindow* root, const cWindow& group, const cWindow& member) {
  const Menu* menu = dynamic_cast<const Menu*>(root);
  const cString file = menu ? menu->GetXMLFile() : cString();
  xDebugPrintf(
      "Screen file %s: group \"%s\" does not take \"%s\", which would nest widgets more than %d "
      "levels deep; it stays where it is\n",
      file.IsEmpty() ? "(none)" : file.ToUTF8().c_str(), group.GetName().ToUTF8().c_str(),
      member.GetName().ToUTF8().c_str(), cWindow::kMaxTreeLevels);
}

}  // namespace

cWidgetGroup::cWidgetGroup() {
  Enable();
  SetActive(true);
  SetGamepadEnabled(false);
}

cWidgetGroup::cWidgetGroup(int16_t x, int16_t y, int16_t width, int16_t height) : cWidgetGroup() {
  SetPosition(x, y);
  SetSize(width, height);
}

void cWidgetGroup::AddGroupMember(int32_t hash) { m_members.push_back(hash); }

// The ten mouse messages reach the members only through an enabled, visible group.
#define VANTRELL_MOUSE_MESSAGE(name, word)           \
  int32_t cWidgetGroup::name(int16_t x, int16_t y) { \
    return PassesInput() ? cWindow::name(x, y) : 0;  \
  }
#include "ui/MouseMessages.def"

int32_t cWidgetGroup::OnKeyMessage(uint32_t key) {
  return PassesInput() ? cWindow::OnKeyMessage(key) : 0;
}
int32_t cWidgetGroup::OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) {
  return PassesInput() ? cWindow::OnMouseWheelMessage(x, y, step) : 0;
}
int32_t cWidgetGroup::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  return PassesInput() ? cWindow::OnGamepadButtonMessage(pad, input, pressed) : 0;
}
int32_t cWidgetGroup::OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) {
  return PassesInput() ? cWindow::OnGamepadSliderMessage(pad, input, value) : 0;
}
int32_t cWidgetGroup::OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return IsEnabled() ? cWindow::OnGamepadDPadMessage(pad, input, x, y) : 0;
}
int32_t cWidgetGroup::OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) {
  return IsEnabled() ? cWindow::OnGamepadJoystickMessage(pad, input, x, y) : 0;
}

void cWidgetGroup::AdoptGroupMembers(cWindow* root, WindowHashIndex& index) {
  for (int32_t hash : m_members) {
    index.Charge(1);
    if (index.Spent()) return;
    cWindow* window = root ? index.Find(hash) : nullptr;
    if (!window) continue;
    if (window == root) {
      xAssertFailed("pWindow != root", "finding widget as root");
      continue;
    }
    // Adopting the group itself or one of its ancestors would close a loop in the tree.
    if (index.IsInside(this, window)) {
      xAssertFailed("!IsInside(pWindow)", "pWindow is group or ancestor");
      continue;
    }
    // A window that is already a member fits where it is (the tree was built within its
    // bounds): asking again would walk its whole tree for each time a file names it.
    if (window->GetParent() != this && !MayAdopt(window)) {
      ReportTooDeep(root, *this, *window);
      continue;
    }
    const auto [x, y] = index.AbsolutePosition(window);
    const auto [groupX, groupY] = index.AbsolutePosition(this);
    index.Move(window, this, static_cast<int16_t>(x - groupX), static_cast<int16_t>(y - groupY));
  }
}
