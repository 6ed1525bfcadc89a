#pragma once
// GameObjectTextView: the view of type "Text".

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "game/GameObjectView.h"
#include "render2d/KeptAsset.h"

class AssetFont;

// View type "Text": one line of localised text in a font asset, centred on the owner by
// default. Scripts and special effects make it. The text is measured lazily: setting the
// font, the string or the alignment marks it, and the next update measures.
class GameObjectTextView : public GameObjectView {
 public:
  enum Alignment : std::int32_t {
    kLeft = 1,
    kRight = 2,
    kCenter = 4,
    kTop = 8,
    kVCenter = 16,
    kBottom = 32,
  };

  // The parameter string is not used.
  static boost::shared_ptr<GameObjectView> Create(const cString& parameters);

  GameObjectTextView();

  // The font of the font asset of that name; a missing font is reported and the view
  // then neither measures nor draws.
  void SetFont(const cString& name);
  // A text-library key or plain text; looked up once, now.
  void SetString(const cString& text);
  void AlignLeft();
  void AlignRight();
  void AlignCenter();
  void AlignTop();
  void AlignVCenter();
  void AlignBottom();

  const cString& GetString() const { return m_string; }
  const cString& GetText() const { return m_text; }
  const cString& GetFontName() const { return m_fontName; }
  std::int32_t GetAlignment() const { return m_alignment; }
  bool IsDirty() const { return m_dirty; }

  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t elapsed) override;
  void UpdateBounds() override;

 private:
  void Align(std::int32_t clear, std::int32_t set);
  // The font asset, looked up again by name when the tables changed since the last
  // look-up; held by the caller while it uses the font's handle.
  std::shared_ptr<AssetFont> Font();

  cString m_string;
  cString m_text;
  cString m_fontName;
  std::int32_t m_alignment;
  KeptAsset<AssetFont> m_font;
  std::uint32_t m_fontChanges;
  bool m_dirty;
};
