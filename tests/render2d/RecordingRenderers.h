#pragma once
// The sprite batcher's and the font system's implementations as doubles that note the
// device notifications they receive ("sprite lost", "fonts reset", ...) in the test's
// log, so one log shows the order across both.

#include <string>
#include <vector>

#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"

class RecordingSpriteImpl : public cOrinSpriteImpl {
 public:
  explicit RecordingSpriteImpl(std::vector<std::string>* log) : log_(log) {}
  bool CreateDeviceObjects() override { return Note("sprite create"); }
  void ReleaseDeviceObjects() override { Note("sprite release"); }
  void OnLostDevice() override { Note("sprite lost"); }
  void OnResetDevice() override { Note("sprite reset"); }

 private:
  bool Note(const char* what) {
    log_->push_back(what);
    return true;
  }
  std::vector<std::string>* log_;
};

class RecordingFontSystemImpl : public cOrinFontSystemImpl {
 public:
  explicit RecordingFontSystemImpl(std::vector<std::string>* log) : log_(log) {}
  void OnLostDevice() override { log_->push_back("fonts lost"); }
  void OnResetDevice() override { log_->push_back("fonts reset"); }
  void UnloadAllFonts() override { log_->push_back("fonts unload"); }

 private:
  std::vector<std::string>* log_;
};
