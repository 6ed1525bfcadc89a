/*
 * Passes every handler through one helper, which appends a word and two numbers to a list the test
 * owns, so the lines stand in the order of the calls.
 */
#pragma once
// Input routes that note each message the input service hands on ("key 27",
// "leftdown 10 20", "move 10 20", "wheel x direction", ...) in the test's log and
// leave it unhandled.

#include <string>
#include <vector>

#include "ui/OrinInterface.h"

class RecordingInterfaceRoutes : public OrinInterfaceRoutes {
 public:
  explicit RecordingInterfaceRoutes(std::vector<std::string>* log) : log_(log) {}
  // A key has a single number, so the second is written as 0: code 27 gives "key 27 0".
  bool OnKey(uint16_t code) override { return Note("key", code, 0); }
  bool OnMouseLeftDown(int x, int y) override { return Note("leftdown", x, y); }
  bool OnMouseLeftDoubleClick(int x, int y) override { return Note("leftdouble", x, y); }
  bool OnMouseLeftUp(int x, int y) override { return Note("leftup", x, y); }
  bool OnMouseRightDown(int x, int y) override { return Note("rightdown", x, y); }
  bool OnMouseRightUp(int x, int y) override { return Note("rightup", x, y); }
  bool OnMouseCenterDown(int x, int y) override { return Note("centerdown", x, y); }
  bool OnMouseCenterUp(int x, int y) override { return Note("centerup", x, y); }
  bool OnMouseMove(int x, int y) override { return Note("move", x, y); }
  // The low 16 bits of lParam are taken as a signed x, so 0xFFFF is noted as -1; the middle
  // argument is dropped.
  bool OnMouseWheel(int32_t lParam, int, int direction) override {
    return Note("wheel", static_cast<int16_t>(lParam & 0xFFFF), direction);
  }

 private:
  bool Note(const char* what, int a, int b) {
    log_->push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    return false;
  }
  // Not owned: the list must outlive the routes.
  std::vector<std::string>* log_;
};
