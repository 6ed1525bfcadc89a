#pragma once
// CountedRef: the tests' owner of one reference to an object of the layers that counts its
// references with AddRef/Release (the Direct3D object, devices, textures, surfaces,
// buffers, declarations, effects, lines, sessions, addresses). It takes over the reference
// it is given and releases it when it is destroyed, so a test that stops at a failed
// assertion still gives back what it made, and a leak is reported only where there is one.
//
// Move-only: a second owner would have to take a reference of its own, and a test that
// wants one says so with AddRef. Where a test checks the count a Release returns, it
// takes the reference back with detach() and releases it itself.

#include <utility>

namespace testing_compat {

template <class T>
class CountedRef {
 public:
  CountedRef() = default;
  // Takes over the reference the caller holds.
  explicit CountedRef(T* adopted) noexcept : m_object(adopted) {}
  CountedRef(CountedRef&& other) noexcept : m_object(other.detach()) {}
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this != &other) reset(other.detach());
    return *this;
  }
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;
  ~CountedRef() { reset(); }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // For the calls that hand out a new reference through a T**: whatever was held is
  // released first, and the reference written is then owned.
  T** out() {
    reset();
    return &m_object;
  }

  // Releases what is held and takes over the reference given instead (none by default).
  void reset(T* adopted = nullptr) {
    T* previous = std::exchange(m_object, adopted);
    if (previous != nullptr) previous->Release();
  }

  // Hands the reference back to the caller, who releases it.
  [[nodiscard]] T* detach() { return std::exchange(m_object, nullptr); }

 private:
  T* m_object = nullptr;
};

}  // namespace testing_compat
