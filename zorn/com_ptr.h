#pragma once
// com_ptr: the owning holder of one device interface (a texture, a surface, a vertex
// buffer, a declaration). It holds one reference and gives it back when it is reset or
// destroyed; a copy takes a reference of its own.
//
// Assigning a pointer hands its reference to the holder. The holder is expected to be
// empty then: assigning over a live pointer reports, releases the old interface and
// keeps the new one.

#include "foundation/Debug.h"

namespace zorn {

template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  // Takes over the reference the caller holds.
  explicit com_ptr(T* pointer) : ptr_(pointer) {}
  com_ptr(const com_ptr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  com_ptr(com_ptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  ~com_ptr() { reset(); }

  com_ptr& operator=(const com_ptr& other) {
    if (this != &other) {
      T* previous = ptr_;
      ptr_ = other.ptr_;
      if (ptr_) ptr_->AddRef();
      if (previous) previous->Release();
    }
    return *this;
  }
  com_ptr& operator=(com_ptr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
    }
    return *this;
  }
  // Takes over the reference the caller holds.
  com_ptr& operator=(T* rhs) {
    if (ptr_ != nullptr) {
      xAssertFailed("rhs.ptr_ == 0",
                    "COM assigning against a non-NULL pointer. probably a mistake!");
      if (ptr_ != rhs) ptr_->Release();
    }
    ptr_ = rhs;
    return *this;
  }

  void reset() {
    if (ptr_) {
      T* previous = ptr_;
      ptr_ = nullptr;
      previous->Release();
    }
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace zorn
