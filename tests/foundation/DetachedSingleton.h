#pragma once
// Several objects of one Singleton service side by side (tests of several peers in
// one process): MakeDetached makes an object that is not the current instance; the
// instance counter ends up counting them all, so no second-instance report is given.

#include "foundation/Singleton.h"

namespace test {

template <class T>
T* MakeDetached() {
  T* previous = Singleton<T>::ExchangeInstance(nullptr);
  const int live = Singleton<T>::CreationCount(false) + 1;
  for (int k = live - 1; k > 0; --k) Singleton<T>::CreationCount(false);
  for (int k = live - 1; k < 0; ++k) Singleton<T>::CreationCount(true);
  T* made = Singleton<T>::GetInstance();
  for (int k = 0; k < live; ++k) Singleton<T>::CreationCount(true);
  Singleton<T>::ExchangeInstance(previous);
  return made;
}

}  // namespace test
