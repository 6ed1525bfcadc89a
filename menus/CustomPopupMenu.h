#pragma once
// The engine's general-purpose popup (tooltips, item descriptions, hints). It has no
// screen file: a format string lists the widgets to make and the decorations, a data
// string fills them:
//   format  TITLE/auto/font_heading/ICON/center/auto/32/32/TEXT/10/auto/font_system//
//   data    Sword/img_sword/Damage 5//
// The popup sizes itself round its content, sits beside an anchor point in one of nine
// directions inside the screen's margins, stays invisible for the popup delay after it
// opens and fades in over 300 ms. A popup with an owner menu is that menu's child menu
// and closes when it loses focus. Malformed strings are reported and still give a
// finite layout.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "render2d/AssetBitmap.h"
#include "render2d/KeptAsset.h"
#include "ui/Menu.h"

// One unit of a format or data string: the characters between slashes.
struct CustomPopupToken {
  enum {
    TOKEN_NONE,
    TOKEN_END,
    TOKEN_STRING,
    TOKEN_NUMBER,
    TOKEN_TITLE,
    TOKEN_ICON,
    TOKEN_TEXT,
    TOKEN_HELP,
    TOKEN_BACKGROUND,
    TOKEN_BORDER,
    TOKEN_TEXTBLOCK,
    TOKEN_HELPEX,
    TOKEN_SHADING
  };
  // Number tokens are capped here, so no digit run overflows and none aliases the
  // coordinate markers after the cut to 16 bits.
  static constexpr int kMaxNumber = 32767;

  int m_tokenType = TOKEN_NONE;
  cString m_text;
  int m_number = 0;

  // Reads the token at the position; answers the position after it (-1 past the end).
  int Read(const cString& source, int position);
};

class CustomPopupMenu : public Menu, public Singleton<CustomPopupMenu> {
 public:
  // Widget coordinates that layout resolves: "auto" as y, "center" as x.
  static constexpr int16_t kAuto = static_cast<int16_t>(0xF1FD);
  static constexpr int16_t kCenter = static_cast<int16_t>(0xF1FC);
  static constexpr int kFadeTime = 300;

  CustomPopupMenu();

  void ClearEntries();
  void Reset();
  // The caller's id of what the popup shows (-1: none); not the widget id.
  void SetPopupId(int id) { m_popupId = id; }
  int GetPopupId() const { return m_popupId; }
  void SetOwnerMenu(const cString& name) { m_ownerMenu = name; }
  const cString& GetOwnerMenu() const { return m_ownerMenu; }
  bool IsOpenWithId(int id) const;
  void SetPlacement(int x, int y, int direction, int width);
  void ParseFormat(const cString& format);
  void SetData(const cString& data, bool raw);
  void BuildShowAnimation();
  void Layout();
  int16_t ResetTimers();

  // The whole opening: closes an open popup, rebuilds it from the strings and opens it.
  void OpenWith(const cString& format, const cString& data, int x, int y, int direction, int width,
                bool raw, int id = -1, const cString& owner = cString());

  // The delay before a popup shows, for the popups opened afterwards.
  static void SetDelay(int milliseconds) { s_delay = milliseconds; }
  static int GetDelay() { return s_delay; }

  uint32_t GetBorderColour() const { return m_borderColour; }
  // Null while the backdrop is gone.
  std::shared_ptr<AssetBitmapImage> GetBackdrop() const { return m_backdrop.Get(); }
  int GetShowTime() const { return m_showTime; }
  int GetFadeEndTime() const { return m_fadeEndTime; }
  int GetEntryCount() const { return static_cast<int>(m_entryWidgets.size()); }
  cWindow* GetEntryWidget(int index) const { return m_entryWidgets[index].Get(); }
  int GetEntryKind(int index) const { return m_entryKinds[index]; }
  // The fade of the backdrop and border at the time.
  float GetFade(int now) const;

  int32_t OnOpen() override;
  int32_t OnClose() override;
  int32_t OnLoseFocus() override;
  int32_t OnGainFocus() override { return 1; }
  void OnRefresh() override {}
  int32_t xMessage_Draw() override;

 private:
  class Parser;
  class FormatReader;
  Menu* FindOwner() const;
  void AddEntry(cWindow* widget, int kind);
  // Layout's steps: the content's extent, the shading bands, the centred entries, the
  // popup's place on the screen (beside the anchor, inside the margins) and the entries'
  // final places and sizes.
  void MeasureEntries(int& right, int& bottom);
  void SizeShadingBands(int right);
  void CentreEntries(int right);
  void PlacePopup(int width, int height);
  void BesideAnchor(int width, int height, int& x, int& y) const;
  void KeepInsideMargins(int width, int height, int& x, int& y) const;
  void FinishEntries(int right);

  cString m_format;
  uint32_t m_borderColour = 0xFFFFDCC8u;
  KeptAsset<AssetBitmapImage> m_backdrop;
  int m_anchorX = 0;
  int m_anchorY = 0;
  int m_contentWidth = 0;
  int m_direction = -1;
  int m_popupId = -1;
  cString m_ownerMenu;
  // The popup's own widgets, one per entry of the format (null for none).
  std::vector<WindowLink<cWindow>> m_entryWidgets;
  std::vector<int> m_entryKinds;
  int m_showTime = 0;
  int m_fadeEndTime = 0;
  bool m_smallDisplay = false;
  bool m_narrowDisplay = false;

  static int s_delay;
};
