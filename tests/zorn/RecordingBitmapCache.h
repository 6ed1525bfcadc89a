#pragma once
// A bitmap cache that notes each Clear ("bitmaps cleared") in the test's log.

#include <string>
#include <vector>

#include "zorn/BitmapCache.h"

class RecordingBitmapCache : public BitmapCache {
 public:
  explicit RecordingBitmapCache(std::vector<std::string>* log) : log_(log) {}
  void Clear() override { log_->push_back("bitmaps cleared"); }

 private:
  std::vector<std::string>* log_;
};
