#pragma once
// A desktop that notes what the shell and the graphics layer ask of it ("close",
// "draw", "offset dx dy", "reload") in the test's log.

#include <string>
#include <vector>

#include "ui/Desktop.h"

class RecordingDesktop : public cDesktop {
 public:
  explicit RecordingDesktop(std::vector<std::string>* log) : log_(log) {}
  void CloseAllMenus() override { log_->push_back("close"); }
  void BroadcastDraw(int32_t) override { log_->push_back("draw"); }
  void OffsetAllMenus(int dx, int dy) override {
    log_->push_back("offset " + std::to_string(dx) + " " + std::to_string(dy));
  }
  void ReloadAllMenus() override { log_->push_back("reload"); }

 private:
  std::vector<std::string>* log_;
};
