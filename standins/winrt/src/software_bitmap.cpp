/*
 * Holds a decoded image and answers property queries about it. Format, size, alpha mode and the
 * pixel pointer are fixed at construction and read without a lock; only the resolution can change,
 * and mutex_ guards it. The pixels have a mutex of their own, so setting the DPI does not wait for
 * a thread that holds the pixel lock.
 */
#include "software_bitmap.h"

#include <winrt_abi/class_names.h>

#include <utility>

namespace winrt_standin {

SoftwareBitmap::SoftwareBitmap(winrt_abi::BitmapPixelFormat format, INT32 width, INT32 height,
                               INT32 stride, UniquePix pixels, winrt_abi::BitmapAlphaMode alpha,
                               Resolution resolution)
    : RuntimeObject(winrt_abi::kSoftwareBitmap),
      format_(format),
      width_(width),
      height_(height),
      stride_(stride),
      pixels_(std::move(pixels)),
      alpha_(alpha),
      resolution_(resolution) {}

// Copies the whole struct under one lock, so x, y and stated belong together. Separate get_DpiX
// and get_DpiY calls can straddle a change.
Resolution SoftwareBitmap::resolution() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resolution_;
}

// Returns the SoftwareBitmap pointer itself, so whoever asks for kIid must cast the result to that
// class. QueryInterface adds the reference afterwards.
void* SoftwareBitmap::QueryExtra(REFIID iid) { return IsEqualIID(iid, kIid) ? this : nullptr; }

HRESULT SoftwareBitmap::get_BitmapPixelFormat(winrt_abi::BitmapPixelFormat* value) {
  if (value == nullptr) return E_POINTER;
  *value = format_;
  return S_OK;
}
HRESULT SoftwareBitmap::get_BitmapAlphaMode(winrt_abi::BitmapAlphaMode* value) {
  if (value == nullptr) return E_POINTER;
  *value = alpha_;
  return S_OK;
}
HRESULT SoftwareBitmap::get_PixelWidth(INT32* value) {
  if (value == nullptr) return E_POINTER;
  *value = width_;
  return S_OK;
}
HRESULT SoftwareBitmap::get_PixelHeight(INT32* value) {
  if (value == nullptr) return E_POINTER;
  *value = height_;
  return S_OK;
}
HRESULT SoftwareBitmap::get_IsReadOnly(boolean* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1;
  return S_OK;
}
HRESULT SoftwareBitmap::put_DpiX(DOUBLE value) {
  std::lock_guard<std::mutex> lock(mutex_);
  resolution_.x = value;
  // Setting one axis marks the whole resolution as stated; the other axis keeps its earlier value.
  resolution_.stated = true;
  return S_OK;
}
HRESULT SoftwareBitmap::get_DpiX(DOUBLE* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *value = resolution_.x;
  return S_OK;
}
HRESULT SoftwareBitmap::put_DpiY(DOUBLE value) {
  std::lock_guard<std::mutex> lock(mutex_);
  resolution_.y = value;
  resolution_.stated = true;
  return S_OK;
}
HRESULT SoftwareBitmap::get_DpiY(DOUBLE* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *value = resolution_.y;
  return S_OK;
}

// Pixel access by lock or copy is not what the pipeline uses.
HRESULT SoftwareBitmap::LockBuffer(winrt_abi::BitmapBufferAccessMode,
                                   winrt_abi::IBitmapBuffer** value) {
  if (value != nullptr) *value = nullptr;
  return E_NOTIMPL;
}
HRESULT SoftwareBitmap::CopyTo(winrt_abi::ISoftwareBitmap*) { return E_NOTIMPL; }
HRESULT SoftwareBitmap::CopyFromBuffer(winrt_abi::IBuffer*) { return E_NOTIMPL; }
HRESULT SoftwareBitmap::CopyToBuffer(winrt_abi::IBuffer*) { return E_NOTIMPL; }
// The view is this same object with one more reference, so a DPI set later through either pointer
// shows in both.
HRESULT SoftwareBitmap::GetReadOnlyView(winrt_abi::ISoftwareBitmap** value) {
  if (value == nullptr) return E_POINTER;
  AddRef();
  *value = this;
  return S_OK;
}
// Frees nothing: the pixels stay readable until the last reference is released.
HRESULT SoftwareBitmap::Close() { return S_OK; }

}  // namespace winrt_standin
