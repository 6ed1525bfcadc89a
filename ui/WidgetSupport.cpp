/*
 * Gathers the steps that widgets share: drawing a graphic, playing a sound, naming a widget in
 * reports, sending its events, moving gamepad focus and finding assets by name. The functions keep
 * no state of their own; they work on the widget passed in and on the shared interface, gamepad
 * and asset managers. The graphic, sound and font helpers accept a missing asset, so callers need
 * no check beforehand.
 */
#include "ui/WidgetSupport.h"

#include "foundation/CheckedMath.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/Font.h"
#include "render2d/SpriteDrawInfo.h"
#include "ui/Cursor.h"
#include "ui/GamepadManager.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"
#include "ui/Window.h"
#include "ui/WindowEvent.h"

void xDrawWidgetGraphic(const std::shared_ptr<GraphicAsset>& graphic, int x, int y, int width,
                        int height, uint32_t colour, float alpha, float rotation, bool flip) {
  if (!graphic) return;
  SpriteDrawInfo info;
  info.SetDestRectF(float(x), float(y), float(width), float(height));
  info.SetRotation(rotation);
  info.SetFlags(flip);
  info.SetColor(colour);
  info.SetAlpha(alpha);
  graphic->Draw(info);
}

void xPlayWidgetSound(const KeptAsset<AudioAsset>& sound) {
  // The shared pointer made in the condition holds the asset until Play returns.
  if (const std::shared_ptr<AudioAsset> playing = sound.Get()) playing->Play();
}

std::string xDescribeWidget(cWindow& widget) {
  std::string description = "'" + widget.GetName().ToUTF8() + "'";
  // A widget that is itself the root menu gets no suffix, as it would only name itself twice.
  if (const Menu* menu = widget.GetRootMenu(); menu && menu != &widget)
    description += " of menu '" + cString(menu->GetName()).ToUTF8() + "'";
  return description;
}

void xReportWidgetTextCut(cWindow& widget) { xReportWrappedTextCut(xDescribeWidget(widget)); }

int32_t xSendWidgetEvent(cWindow* sender, int16_t type, int32_t value) {
  cWindowEvent event;
  event.Init(type, sender, sender->GetId(), value, -1, -1, -1, -1, 0);
  event.SetSource(sender);
  return sender->SendEvent(event);
}

int32_t xSendHighlightEvent(cWindow* sender, bool gained, orin::math::vector2s position) {
  cWindowEvent event;
  // The position is sent twice, on the screen and relative to the sender: (110, 45) over a widget
  // at (100, 40) also gives (10, 5).
  event.Init(WINDOW_EVENT_BUTTON_AVAILABLE, sender, sender->GetId(), gained ? 1 : 0, position.x,
             position.y, position.x - sender->GetAbsoluteX(), position.y - sender->GetAbsoluteY(),
             0);
  return sender->SendEvent(event);
}

// The given point counts only while the gamepad is active; otherwise the cursor's position
// replaces it.
orin::math::vector2s xHighlightPosition(int16_t x, int16_t y) {
  if (OrinInterface::IsGamepadActive()) return {x, y};
  boost::shared_ptr<Cursor> cursor = OrinInterface::GetCurrentCursor();
  return cursor ? cursor->GetPosition() : orin::math::vector2s();
}

bool xIsWidgetPadInput(cWindow* widget, int32_t pad, int32_t input, bool highlighted) {
  GamepadManager* pads = GamepadManager::GetInstance();
  const int32_t own = widget->GetGamepadButton();
  // An own button of 0 is skipped, leaving only the okay button, which counts just while the
  // widget is highlighted.
  if (own != 0 && input == pads->MapGenericInput(pad, own)) return true;
  return highlighted && input == pads->MapGenericInput(pad, GAMEPAD_BUTTON_OKAY);
}

int32_t xMoveGamepadFocus(cWindow* widget, int32_t direction, int32_t notFound) {
  // A neighbour named "null" blocks the direction: the result is 1, as for a move, but the focus
  // stays put and no search is made.
  if (cString(widget->GetGamepadNeighbourName(direction)) == u"null") return 1;
  if (cWindow* neighbour = widget->FindGamepadNeighbour(direction, false)) {
    OrinInterface::SetGamepadWidget(neighbour);
    return 1;
  }
  return notFound;
}

uint8_t xAlphaByte(float alpha) {
  // NaN and what lies at or below 0 give 0, what lies at or above 1 gives 255.
  return checked::FloatToInteger<uint8_t>(alpha * 255.0f);
}

std::shared_ptr<GraphicAsset> xFindGraphicAsset(const cString& name) {
  return AssetSystem::GetInstance()->GetAssetRef<GraphicAsset>(name);
}

std::shared_ptr<AudioAsset> xFindAudioAsset(const cString& name) {
  return AssetSystem::GetInstance()->GetAssetRef<AudioAsset>(name);
}

std::shared_ptr<AssetFont> xFindFontAsset(const cString& name) {
  return AssetSystem::GetInstance()->GetAssetRef<AssetFont>(name);
}

// Null passes through, so one test of the result covers both a missing asset and an asset without
// a font.
cFont* xFontOf(const AssetFont* font) { return font ? font->GetFont() : nullptr; }
