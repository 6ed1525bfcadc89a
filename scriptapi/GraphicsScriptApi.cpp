// Script family: drawing: the table "Graphics" with immediate drawing for the scripts' draw
// handlers (images by asset tag, wrapped text in a font, lines and rectangle outlines; each
// place and size held at the 16-bit range of screen coordinates, so that the drawing's own
// sums of them cannot overflow),
// the fades of the graphics facade (none on this platform) and the Lua functions that draw
// user graphic assets.
#include <luabind/luabind.hpp>

#include "foundation/CheckedMath.h"
#include "foundation/Geometry.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/Font.h"
#include "render2d/SpriteDrawInfo.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "zorn/OrinGraphics.h"

namespace {

// Left-aligned from the top.
constexpr int32_t kFontFlags = 9;

std::uint32_t Colour(int r, int g, int b, int a) {
  return (std::uint32_t(a) & 0xFFu) << 24 | (std::uint32_t(r) & 0xFFu) << 16 |
         (std::uint32_t(g) & 0xFFu) << 8 | (std::uint32_t(b) & 0xFFu);
}

// The graphic asset of the tag; null (nothing drawn, nothing reported) for none. A strong
// reference: drawing may call a script (a user graphic) that unloads the asset's group.
std::shared_ptr<GraphicAsset> FindGraphic(const char16_t* tag) {
  if (!tag || !AssetSystem::HasInstance()) return nullptr;
  return AssetSystem::GetInstance()->GetAssetRef<GraphicAsset>(cString(tag));
}

void DrawGraphic(GraphicAsset* asset, int x, int y, int width, int height, float rotation,
                 std::uint32_t colour) {
  SpriteDrawInfo info;
  info.SetDestRectF(checked::ClampToInt16(x), checked::ClampToInt16(y),
                    checked::ClampToInt16(width), checked::ClampToInt16(height));
  info.SetRotation(rotation);
  info.SetColor(colour);
  asset->Draw(info);
}

void DrawImage(const char16_t* tag, int x, int y, int width, int height, float alpha,
               float rotation) {
  const std::shared_ptr<GraphicAsset> asset = FindGraphic(tag);
  if (!asset) return;
  SpriteDrawInfo info;
  info.SetAlpha(alpha);
  DrawGraphic(asset.get(), x, y, width, height, rotation, info.GetColor());
}

void DrawModulatedImage(const char16_t* tag, int x, int y, int width, int height, float alpha,
                        float rotation, int r, int g, int b) {
  const std::shared_ptr<GraphicAsset> asset = FindGraphic(tag);
  if (!asset) return;
  DrawGraphic(asset.get(), x, y, width, height, rotation,
              Colour(r, g, b, xTruncateToInt32(double(alpha * 255.0f))));
}

void DrawFont(const char16_t* tag, int x, int y, int width, int height, float alpha,
              const cString& text) {
  if (!tag || !AssetSystem::HasInstance()) return;
  cFont* font = xGetFontFromTag(cString(tag));
  if (!font) return;
  font->DrawWrappedText(checked::ClampToInt16(x), checked::ClampToInt16(y),
                        checked::ClampToInt16(width), checked::ClampToInt16(height), text,
                        kFontFlags, std::uint8_t(xTruncateToInt32(double(alpha * 255.0f))), nullptr,
                        0, 1.0f, 1.0f, 0);
}

void DrawLine(int x1, int y1, int x2, int y2, int width, int r, int g, int b, int a) {
  if (OrinGraphics* graphics = xGetGraphics())
    graphics->DrawLine(checked::ClampToInt16(x1), checked::ClampToInt16(y1),
                       checked::ClampToInt16(x2), checked::ClampToInt16(y2), Colour(r, g, b, a),
                       float(width));
}

void DrawRect(int x, int y, int width, int height, int lineWidth, int r, int g, int b, int a) {
  if (OrinGraphics* graphics = xGetGraphics())
    graphics->DrawRect(checked::ClampToInt16(x), checked::ClampToInt16(y),
                       checked::ClampToInt16(width), checked::ClampToInt16(height),
                       Colour(r, g, b, a), float(lineWidth));
}

void FadeToBlack() {
  if (OrinGraphics* graphics = xGetGraphics()) graphics->FadeToBlack();
}
void FadeFromBlack() {
  if (OrinGraphics* graphics = xGetGraphics()) graphics->FadeFromBlack();
}
void PulseFade(int value) {
  if (OrinGraphics* graphics = xGetGraphics()) graphics->PulseFade(value);
}
bool IsFading() {
  OrinGraphics* graphics = xGetGraphics();
  return graphics && graphics->IsFading();
}

// The Lua function draws every user graphic asset naming the tag: it is called with the
// asset's data value, the destination's x, y, width and height, the alpha and the
// rotation; its errors are reported and the drawing goes on.
void AddUserFunction(const cString& tag, const luabind::object& function) {
  const LuaRef kept(function);
  AssetSystem::GetInstance()->AddUserFunction(
      tag, [kept](std::int32_t data, xUSERASSETCONTEXT* context) {
        LuaFrameCallbackScope frame;
        LuaFunctionCallback(kept, int(data), int(context->x), int(context->y), int(context->width),
                            int(context->height), context->alpha, context->rotation);
      });
}

}  // namespace

void RegisterGraphicsScriptApi(lua_State* L) {
  using namespace luabind;
  module(L, "Graphics")[def("IsFading", &IsFading), def("FadeFromBlack", &FadeFromBlack),
                        def("PulseFade", &PulseFade), def("FadeToBlack", &FadeToBlack),
                        def("DrawModulatedImage", &DrawModulatedImage), def("DrawRect", &DrawRect),
                        def("DrawLine", &DrawLine), def("DrawImage", &DrawImage),
                        def("DrawFont", &DrawFont), def("AddUserFunction", &AddUserFunction)];
}
