#pragma once
// cCheckBox: a text button that shows a box graphic of its checked state (the window
// value) beside its text and toggles on every click; the button's own four graphics show
// it unchecked, four more show it checked. cRadioButton: a check box that, when selected,
// clears the other radio buttons of its group (the window group; 0 is none) among its
// siblings, and stays selected when clicked again. Scripts read and write the value.
// Created by the screen reader ("Checkbox", "RadioButton").

#include <cstdint>

#include "ui/TextButton.h"

class cCheckBox : public cTextButton {
 public:
  // Text flags 0x811 (one line, vertically centred, left), unchecked.
  cCheckBox();

  // The width of the box graphic; the text starts 4 units to its right.
  void SetBoxWidth(int16_t width) { m_boxWidth = width; }
  int16_t GetBoxWidth() const { return m_boxWidth; }
  void SetCheckedGraphics(const std::shared_ptr<GraphicAsset>& active,
                          const std::shared_ptr<GraphicAsset>& highlight,
                          const std::shared_ptr<GraphicAsset>& pressed,
                          const std::shared_ptr<GraphicAsset>& grayed);
  // Visible, not grayed and enabled.
  bool IsSelectable() const;

  // Toggles the value, then releases as a button does (the click reports the new value).
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  int32_t xMessage_Draw() override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;

 protected:
  // What a click does to the value: a check box toggles it.
  virtual void Choose() { SetValue(GetValue() == 0 ? 1 : 0); }
  // The checks of a click: inside, holding the capture, selectable.
  bool ClickChooses(int16_t x, int16_t y);

 private:
  int16_t m_boxWidth = 0;
  KeptAsset<GraphicAsset> m_pCheckedGraphics[4];
};

class cRadioButton : public cCheckBox {
 public:
  cRadioButton() = default;
  explicit cRadioButton(int16_t group) { SetGroup(group); }

  // A non-zero value first clears every sibling of the same group (group 0: none).
  void SetValue(int32_t value) override;

 protected:
  void Choose() override { SetValue(1); }
};
