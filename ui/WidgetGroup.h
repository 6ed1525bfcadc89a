#pragma once
// cWidgetGroup: gathers widgets of a screen under one parent so that they are hidden,
// shown or switched off together. It names its members by name hash; when the screen's
// gamepad neighbours are resolved it takes each named widget out of wherever it was read
// and adopts it, keeping it at the same place on the screen. A hidden group keeps mouse,
// key, wheel and pad-button input from its members (the d-pad and stick still reach
// them); a disabled group keeps all of it; both still draw as the base does.
// Created by the screen reader ("Group") and by the stock menus.

#include <cstdint>
#include <vector>

#include "ui/Window.h"

class cWidgetGroup : public cWindow {
 public:
  // Enabled and active, never taking gamepad focus itself; at (0, 0), size 0.
  cWidgetGroup();
  cWidgetGroup(int16_t x, int16_t y, int16_t width, int16_t height);

  // Duplicates are kept.
  void AddGroupMember(int32_t hash);
  void ClearGroupMembers() { m_members.clear(); }
  const std::vector<int32_t>& GetGroupMembers() const { return m_members; }

#define VANTRELL_MOUSE_MESSAGE(name, word) int32_t name(int16_t x, int16_t y) override;
#include "ui/MouseMessages.def"
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;
  int32_t OnGamepadSliderMessage(int32_t pad, int32_t input, int32_t value) override;
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  // When the neighbour pass reaches the group: adopts the members found under the root
  // (never the root, the group or one of the group's ancestors, which would make the tree
  // a loop, nor a member whose tree would then reach deeper than cWindow::kMaxTreeLevels,
  // which stays where it is, reported naming the screen file, the group and the member),
  // each placed where it was on the screen and added last; the pass then resolves the
  // neighbour names of the group and its children.
  void AdoptGroupMembers(cWindow* root, WindowHashIndex& index) override;

 private:
  bool PassesInput() const { return IsEnabled() && IsVisible(); }

  std::vector<int32_t> m_members;
};
