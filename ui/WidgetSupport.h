#pragma once
// What the widget classes share: drawing one of their graphics, playing one of their
// sounds, naming themselves in reports, sending an event of their own, reporting a change of the
// highlight, moving gamepad focus to a neighbour, telling whether a pad press is theirs, and
// looking their assets up by name. Widgets keep their graphics, fonts and sounds as KeptAssets,
// which draw and play nothing while their asset is gone. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render2d/KeptAsset.h"

class AssetFont;
class cFont;
class cWindow;

// Draws the graphic, when there is one, over the rectangle (virtual-screen units) in the
// colour with the alpha; rotation in radians, flip mirrors it left-right.
void xDrawWidgetGraphic(const std::shared_ptr<GraphicAsset>& graphic, int x, int y, int width,
                        int height, uint32_t colour, float alpha, float rotation = 0.0f,
                        bool flip = false);
inline void xDrawWidgetGraphic(const KeptAsset<GraphicAsset>& graphic, int x, int y, int width,
                               int height, uint32_t colour, float alpha, float rotation = 0.0f,
                               bool flip = false) {
  xDrawWidgetGraphic(graphic.Get(), x, y, width, height, colour, alpha, rotation, flip);
}
// Plays the sound when there is one.
void xPlayWidgetSound(const KeptAsset<AudioAsset>& sound);
// The widget as reports name it: its name and its menu's.
std::string xDescribeWidget(cWindow& widget);
// Tells once, by the widget's name, that its text wraps into more lines than a wrapped
// block shows (cFont::DrawWrappedText's cut).
void xReportWidgetTextCut(cWindow& widget);
// Sends an event of the type with the sender's id and the value, without a position;
// answers the handler's result.
int32_t xSendWidgetEvent(cWindow* sender, int16_t type, int32_t value);
// Sends WINDOW_EVENT_BUTTON_AVAILABLE (gained or lost) at the position, with the position
// relative to the sender as well; answers the handler's result.
int32_t xSendHighlightEvent(cWindow* sender, bool gained, orin::math::vector2s position);
// Where a highlight happens: while gamepad input is active the point (x, y) given, else
// the pointer of the current cursor.
orin::math::vector2s xHighlightPosition(int16_t x, int16_t y);
// Whether a pad input is the widget's: its own gamepad button (when it has one), or the
// OKAY button while the widget is highlighted.
bool xIsWidgetPadInput(cWindow* widget, int32_t pad, int32_t input, bool highlighted);
// Moves gamepad focus from the widget in a direction: 1 when the neighbour name of the
// direction is "null" (blocked) or a selectable neighbour took the focus, else `notFound`.
int32_t xMoveGamepadFocus(cWindow* widget, int32_t direction, int32_t notFound);
// The alpha byte of an alpha: trunc (alpha x 255), kept within 0..255.
uint8_t xAlphaByte(float alpha);

// Typed look-ups of the assets a constructor names; null for an empty or unknown name.
std::shared_ptr<GraphicAsset> xFindGraphicAsset(const cString& name);
std::shared_ptr<AudioAsset> xFindAudioAsset(const cString& name);
std::shared_ptr<AssetFont> xFindFontAsset(const cString& name);
// The font handle of a font asset; null without either. It lives while the caller holds
// the asset.
cFont* xFontOf(const AssetFont* font);
