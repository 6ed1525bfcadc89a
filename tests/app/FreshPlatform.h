#pragma once
// A platform object of the test's own, made current for the test's lifetime: each
// case starts with the quit flag clear, row 11, no window and no graphics object,
// whatever the cases before it did to the process's platform object.

#include "app/OrinPlatform.h"

namespace apptest {

class FreshPlatform {
 public:
  FreshPlatform() : m_previous(OrinPlatform::ExchangeInstance(&m_platform)) {}
  ~FreshPlatform() {
    if (m_platform.IsInitialized()) m_platform.Shutdown();
    OrinPlatform::ExchangeInstance(m_previous);
  }
  FreshPlatform(const FreshPlatform&) = delete;
  FreshPlatform& operator=(const FreshPlatform&) = delete;

  OrinPlatform& get() { return m_platform; }

 private:
  OrinPlatform m_platform;
  OrinPlatform* m_previous;
};

}  // namespace apptest
