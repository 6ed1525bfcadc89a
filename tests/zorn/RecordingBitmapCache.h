#pragma once
// A bitmap cache that notes each Clear ("bitmaps cleared") in the test's log.

#include <string>
#include <vector>

#include "zorn/BitmapCache.h"

class RecordingBitmapCache : public BitmapCache {
 public:
  explicit RecordingBitmapCache(std::vector<std::string>* log) : m_log(log) {}
  void Clear() override { m_log->push_back("bitmaps cleared"); }

 private:
  std::vector<std::string>* m_log;
};
