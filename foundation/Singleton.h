#pragma once
// Singleton<T>: the single-instance template of the engine services.
//
// GetInstance creates the one object on first use and returns it. The first use may
// come from any thread (the loading screen's worker reaches services the main thread
// may not have used yet): one thread makes the object while the others wait for it, and
// every thread then reads the pointer without a lock. A class usually derives from
// Singleton<itself>; then every construction counts, and constructing a second
// object while one lives reports "Singleton::GetInstance() Detected Multiple
// Instance For Class" and carries on. Destroying the instance (DestroyInstance, or
// deleting it) lowers the count and clears the pointer, so a later GetInstance
// builds a new object. Singleton<T> also works for a T that does not derive from
// it; then GetInstance and DestroyInstance keep the count.

#include <atomic>
#include <mutex>
#include <type_traits>

#include "foundation/Debug.h"

template <class T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  static T* GetInstance() {
    if (T* instance = s_instance.load(std::memory_order_acquire)) return instance;
    std::lock_guard<std::recursive_mutex> lock(CreationMutex());
    if (T* instance = s_instance.load(std::memory_order_acquire)) return instance;
    T* made = nullptr;
    if constexpr (std::is_base_of_v<Singleton<T>, T>) {
      made = new T();
    } else {
      ASSERT(CreationCount(true) == 1,
             "Singleton::GetInstance() Detected Multiple Instance For Class");
      made = new T();
    }
    s_instance.store(made, std::memory_order_release);
    return made;
  }

  static bool HasInstance() { return s_instance.load(std::memory_order_acquire) != nullptr; }

  // Makes instance the current one without creating or destroying anything and
  // returns the one it replaces. Lets a test run several peers of a service in
  // one process, each with its own objects.
  static T* ExchangeInstance(T* instance) { return s_instance.exchange(instance); }

  static void DestroyInstance() {
    T* instance = s_instance.load(std::memory_order_acquire);
    if (!instance) {
      return;
    }
    if constexpr (std::is_base_of_v<Singleton<T>, T>) {
      delete instance;  // the destructor lowers the count and clears the pointer
    } else {
      s_instance.store(nullptr, std::memory_order_release);
      CreationCount(false);
      delete instance;
    }
  }

  // Raises (true) or lowers (false) the number of live objects of T; returns the new number.
  static int CreationCount(bool increment) {
    static std::atomic<int> count{0};
    const int step = increment ? 1 : -1;
    return count.fetch_add(step) + step;
  }

 protected:
  Singleton() {
    ASSERT(CreationCount(true) == 1,
           "Singleton::GetInstance() Detected Multiple Instance For Class");
  }
  ~Singleton() {
    CreationCount(false);
    T* current = s_instance.load(std::memory_order_acquire);
    if (current && static_cast<Singleton*>(current) == this) {
      s_instance.compare_exchange_strong(current, nullptr);
    }
  }

 private:
  // Held while the object is made (recursive: a constructor that asks for its own
  // service again reports the second instance, as it always did, rather than waiting for
  // itself). Never destroyed: services are asked for until exit.
  static std::recursive_mutex& CreationMutex() {
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
  }

  static std::atomic<T*> s_instance;
};

template <class T>
std::atomic<T*> Singleton<T>::s_instance{nullptr};
