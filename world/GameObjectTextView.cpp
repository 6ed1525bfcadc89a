/*
 * Measures a line of text and draws it in a box centred on the owner. The setters only store their
 * value and mark the view; the next Update measures the text into m_bounds, and Draw builds its
 * box from that size. Both measuring and drawing get the font through Font(), which repeats the
 * look-up by name after the asset tables have changed.
 */
#include "world/GameObjectTextView.h"

#include <boost/make_shared.hpp>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "game/GameObject.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetTable.h"
#include "render2d/Font.h"

namespace {
// A single line, without word wrap; the alignment bits place it in the box.
constexpr std::int32_t kSingleLine = 0x800;

// The font asset of that name, when it holds a font (another kind is reported).
std::shared_ptr<AssetFont> FindFont(const cString& name) {
  std::shared_ptr<AssetFont> font = AssetSystem::GetInstance()->GetAssetRef<AssetFont>(name);
  return font && font->GetFont() ? font : nullptr;
}
}  // namespace

boost::shared_ptr<GameObjectView> GameObjectTextView::Create(const cString&) {
  return boost::make_shared<GameObjectTextView>();
}

GameObjectTextView::GameObjectTextView()
    : m_fontName("font_system"), m_alignment(kCenter | kVCenter), m_fontChanges(0), m_dirty(false) {
  // Marks the new view for measuring as well, and replaces the change count of 0 with the current
  // one.
  SetFont(m_fontName);
}

void GameObjectTextView::SetFont(const cString& name) {
  m_dirty = true;
  m_fontName = name;
  // Read before the look-up: should the tables change during it, the stored count is already out
  // of date and Font() looks the name up again.
  m_fontChanges = xGetAssetTableChanges();
  m_font = FindFont(name);
  ASSERTF(m_font.Get(), "Text View couldnt find font %s", name.ToUTF8().c_str());
}

std::shared_ptr<AssetFont> GameObjectTextView::Font() {
  const std::uint32_t changes = xGetAssetTableChanges();
  if (changes != m_fontChanges) {
    m_fontChanges = changes;
    m_font = FindFont(m_fontName);
  }
  return m_font.Get();
}

void GameObjectTextView::SetString(const cString& text) {
  m_dirty = true;
  m_string = text;
  m_text = TextLibrary::GetInstance()->GetText(text);
}

void GameObjectTextView::Align(std::int32_t clear, std::int32_t set) {
  // Clearing the other bits of one axis keeps the other axis as it was. From the default 20
  // (kCenter and kVCenter), AlignLeft clears 6, which leaves 16, and sets 1, giving 17.
  m_alignment = (m_alignment & ~clear) | set;
  m_dirty = true;
}

void GameObjectTextView::AlignLeft() { Align(kRight | kCenter, kLeft); }
void GameObjectTextView::AlignRight() { Align(kLeft | kCenter, kRight); }
void GameObjectTextView::AlignCenter() { Align(kLeft | kRight, kCenter); }
void GameObjectTextView::AlignTop() { Align(kVCenter | kBottom, kTop); }
void GameObjectTextView::AlignVCenter() { Align(kTop | kBottom, kVCenter); }
void GameObjectTextView::AlignBottom() { Align(kTop | kVCenter, kBottom); }

void GameObjectTextView::Update(std::uint32_t) {
  if (!m_dirty) return;
  // The mark goes even when no font is found; the old bounds then stay until the text is marked
  // again or UpdateBounds is called directly.
  m_dirty = false;
  UpdateBounds();
}

void GameObjectTextView::UpdateBounds() {
  const std::shared_ptr<AssetFont> fontAsset = Font();
  const cFont* font = fontAsset ? fontAsset->GetFont() : nullptr;
  if (!font) return;
  const float w = font->GetStringWidth(m_text, m_scale, m_scale);
  const float h = font->GetLineHeight(m_text, m_scale, m_scale);
  m_bounds = FloatRect(-w / 2.0f, -h / 2.0f, w, h);
}

void GameObjectTextView::Draw(const orin::math::vector2s& origin, const FloatRect&,
                              const boost::shared_ptr<zorn::camera>&) {
  const std::shared_ptr<AssetFont> fontAsset = Font();
  const cFont* font = fontAsset ? fontAsset->GetFont() : nullptr;
  if (!font || !CheckOwner()) return;
  const int w = xTruncateToInt16(m_bounds.width);
  const int h = xTruncateToInt16(m_bounds.height);
  // The box is twice the text's size, so the alignment moves the text around the owner. With w 50
  // it spans 50 to either side: centred text covers -25 to 25, left-aligned text starts at -50.
  const int left = xTruncateToInt32(double(m_owner->GetX() + float(origin.x) - float(w)));
  // The owner's y is subtracted because it grows upward while the screen's grows downward.
  const int top = xTruncateToInt32(double(float(origin.y) - m_owner->GetY() - float(h)));
  // Only the top byte of m_color, the alpha, reaches the font; its other bits have no effect here.
  const std::uint8_t alpha =
      std::uint8_t(xTruncateToInt32(double(float(m_color >> 24) * (1.0f / 255.0f) * 255.0f)));
  font->DrawWrappedText(left, top, 2 * w, 2 * h, m_text, m_alignment | kSingleLine, alpha, nullptr,
                        0, m_scale, m_scale, 0);
}
