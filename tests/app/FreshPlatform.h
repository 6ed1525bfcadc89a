#pragma once
// A platform object of the test's own, made current for the test's lifetime: each
// case starts with the quit flag clear, row 11, no window and no graphics object,
// whatever the cases before it did to the process's platform object.

#include "app/OrinPlatform.h"

namespace apptest {

class FreshPlatform {
 public:
  FreshPlatform() : previous_(OrinPlatform::ExchangeInstance(&platform_)) {}
  ~FreshPlatform() {
    if (platform_.IsInitialized()) platform_.Shutdown();
    OrinPlatform::ExchangeInstance(previous_);
  }
  FreshPlatform(const FreshPlatform&) = delete;
  FreshPlatform& operator=(const FreshPlatform&) = delete;

  OrinPlatform& get() { return platform_; }

 private:
  OrinPlatform platform_;
  OrinPlatform* previous_;
};

}  // namespace apptest
