// Owner of one COM interface pointer: releases it when it goes, adds a
// reference when copied. Out-parameters fill it through put(), which first
// lets go of what it held.
#pragma once

#include <unknwn.h>

#include <utility>

namespace winutil {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  // Takes over a reference the caller already owns.
  static ComPtr Attach(Interface* pointer) noexcept {
    ComPtr owner;
    owner.pointer_ = pointer;
    return owner;
  }
  // Adds a reference of its own to a borrowed pointer.
  static ComPtr Borrow(Interface* pointer) noexcept {
    if (pointer != nullptr) pointer->AddRef();
    return Attach(pointer);
  }
  ~ComPtr() { reset(); }

  ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) noexcept {
    if (this != &other) *this = Borrow(other.pointer_);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }

  Interface* get() const noexcept { return pointer_; }
  Interface* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  // For an out-parameter: lets go of the held pointer first.
  Interface** put() noexcept {
    reset();
    return &pointer_;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  void reset() noexcept {
    if (Interface* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  Interface* detach() noexcept { return std::exchange(pointer_, nullptr); }

  // QueryInterface for `Other`, identified by its kIid.
  template <typename Other>
  HRESULT As(ComPtr<Other>* other) const noexcept {
    if (pointer_ == nullptr) return E_POINTER;
    return pointer_->QueryInterface(Other::kIid, other->put_void());
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace winutil
