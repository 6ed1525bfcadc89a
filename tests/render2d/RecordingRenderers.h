#pragma once
// The font system's implementation as a double that notes the device notifications it
// receives ("fonts lost", "fonts reset", ...) in the test's log.

#include <string>
#include <vector>

#include "render2d/OrinFontSystem.h"

// Texts are noted too ("text <font> <x> <y> <text>", "batch", "width <font> <text>",
// "info <font>"); strings measure `width` in any font, and font 0 is `font` when
// `hasFont` is set.
class RecordingFontSystemImpl : public cOrinFontSystemImpl {
 public:
  explicit RecordingFontSystemImpl(std::vector<std::string>* log) : log_(log) {}
  void OnLostDevice() override { log_->push_back("fonts lost"); }
  void OnResetDevice() override { log_->push_back("fonts reset"); }
  void UnloadAllFonts() override { log_->push_back("fonts unload"); }
  int DrawText(int fontIndex, const cString& text, int x, int y, float, float, const uint8_t*,
               uint8_t, float, int) override {
    log_->push_back("text " + std::to_string(fontIndex) + " " + std::to_string(x) + " " +
                    std::to_string(y) + " " + text.ToUTF8());
    return 0;
  }
  void DrawBatchText() override { log_->push_back("batch"); }
  int GetStringWidth(int fontIndex, const cString& text, float, float) override {
    log_->push_back("width " + std::to_string(fontIndex) + " " + text.ToUTF8());
    return width;
  }
  const FontInfo* GetFontInfo(int fontIndex) override {
    log_->push_back("info " + std::to_string(fontIndex));
    return fontIndex == 0 && hasFont ? &font : nullptr;
  }

  int width = 0;
  bool hasFont = false;
  FontInfo font;

 private:
  std::vector<std::string>* log_;
};
