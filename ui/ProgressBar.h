#pragma once
// ProgressBar: a quantity between 0 and a maximum shown as a fill graphic over a bar
// graphic. The fill is the bar's width times progress / maximum, cut from the left part
// of the fill graphic, growing from the left or, flipped, from the right; both graphics
// turn by an orientation angle. The fill's geometry is computed once and kept until the
// progress, the maximum, a graphic, the size, the orientation, the flip or the position
// changes. It takes no input (active, not enabled). Created by the screen reader
// ("ProgressBar"); scripts set the progress, the maximum, the orientation, the flip and
// the graphics.

#include <cstdint>
#include <memory>

#include "foundation/Geometry.h"
#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"

class ProgressBar : public cWindow {
 public:
  ProgressBar();
  ProgressBar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, int16_t maximum,
              int16_t progress, float orientation, const std::shared_ptr<GraphicAsset>& bar,
              const std::shared_ptr<GraphicAsset>& fill);
  // The graphics looked up by asset name.
  ProgressBar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, int16_t maximum,
              int16_t progress, float orientation, const cString& bar, const cString& fill);

  void SetSize(int16_t width, int16_t height) override;
  void SetWidth(int16_t width) override;
  void SetHeight(int16_t height) override;
  // The bar and the fill at once.
  virtual void SetGraphics(const std::shared_ptr<GraphicAsset>& bar,
                           const std::shared_ptr<GraphicAsset>& fill);
  // The progress that fills the bar; no fill is drawn while it is 0 or less.
  virtual void SetMaximum(int16_t maximum);
  virtual int16_t GetMaximum() const { return m_maximum; }
  // Stored as the smaller of the value and the maximum (no lower bound); drawn within
  // 0 .. maximum.
  virtual void SetProgress(int16_t progress);
  virtual int16_t GetProgress() const { return m_progress; }
  // Radians, for both graphics.
  virtual void SetOrientation(float radians);
  virtual float GetOrientation() const { return m_orientation; }
  // The fill grows from the right; both graphics are mirrored.
  virtual void SetFlipped(bool flipped);
  virtual bool GetFlipped() const { return m_flipped; }

  void SetBarGraphic(const std::shared_ptr<GraphicAsset>& graphic);
  void SetFillGraphic(const std::shared_ptr<GraphicAsset>& graphic);
  // Null while the graphic is gone.
  std::shared_ptr<GraphicAsset> GetBarGraphic() const { return graphic_bar_.Get(); }
  std::shared_ptr<GraphicAsset> GetFillGraphic() const { return graphic_fill_.Get(); }
  // Recomputes where the bar and the fill go for the bar's absolute position.
  void updateProgressDrawing(float x, float y);
  const FloatRect& GetFillRect() const { return m_fillRect; }
  const FloatRect& GetFillSourceRect() const { return m_fillSourceRect; }

  int32_t xMessage_Draw() override;
  bool UsesAsset(Asset* asset) override;

 private:
  // A graphic never set is reported when drawn, once until a graphic is set again (the
  // draws come every frame); one that is gone draws nothing quietly.
  KeptAsset<GraphicAsset> graphic_bar_;
  KeptAsset<GraphicAsset> graphic_fill_;
  bool m_toldNoBar = false;
  bool m_toldNoFill = false;
  // Whether the fill's source rectangle was measured on a fill graphic: a fill that comes
  // back is measured again.
  bool m_fillMeasured = false;
  FloatRect m_barRect;
  FloatRect m_fillSourceRect;
  FloatRect m_fillRect;
  bool m_flipped = false;
  float m_orientation = 0.0f;
  int16_t m_maximum = 0;
  int16_t m_progress = 0;
  bool m_dirty = true;
};
