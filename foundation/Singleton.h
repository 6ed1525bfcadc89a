#pragma once
// Singleton<T>: the single-instance template of the engine services.
//
// GetInstance creates the one object on first use (without a lock: create it on
// one thread before others use it) and returns it. A class usually derives from
// Singleton<itself>; then every construction counts, and constructing a second
// object while one lives reports "Singleton::GetInstance() Detected Multiple
// Instance For Class" and carries on. Destroying the instance (DestroyInstance, or
// deleting it) lowers the count and clears the pointer, so a later GetInstance
// builds a new object. Singleton<T> also works for a T that does not derive from
// it; then GetInstance and DestroyInstance keep the count.

#include <type_traits>

#include "foundation/Debug.h"

template <class T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  static T* GetInstance() {
    if (!s_instance) {
      if constexpr (std::is_base_of_v<Singleton<T>, T>) {
        s_instance = new T();
      } else {
        ASSERT(CreationCount(true) == 1,
               "Singleton::GetInstance() Detected Multiple Instance For Class");
        s_instance = new T();
      }
    }
    return s_instance;
  }

  static bool HasInstance() { return s_instance != nullptr; }

  // Makes instance the current one without creating or destroying anything and
  // returns the one it replaces. Lets a test run several peers of a service in
  // one process, each with its own objects.
  static T* ExchangeInstance(T* instance) {
    T* previous = s_instance;
    s_instance = instance;
    return previous;
  }

  static void DestroyInstance() {
    T* instance = s_instance;
    if (!instance) {
      return;
    }
    if constexpr (std::is_base_of_v<Singleton<T>, T>) {
      delete instance;  // the destructor lowers the count and clears the pointer
    } else {
      s_instance = nullptr;
      CreationCount(false);
      delete instance;
    }
  }

  // Raises (true) or lowers (false) the number of live objects of T; returns the new number.
  static int CreationCount(bool increment) {
    static int count = 0;
    count += increment ? 1 : -1;
    return count;
  }

 protected:
  Singleton() {
    ASSERT(CreationCount(true) == 1,
           "Singleton::GetInstance() Detected Multiple Instance For Class");
  }
  ~Singleton() {
    CreationCount(false);
    if (static_cast<Singleton*>(s_instance) == this) {
      s_instance = nullptr;
    }
  }

 private:
  static T* s_instance;
};

template <class T>
T* Singleton<T>::s_instance = nullptr;
