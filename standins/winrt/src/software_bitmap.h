// Windows.Graphics.Imaging.SoftwareBitmap: decoded pixels in Gray8 or
// Bgra8 and the resolution of the frame they came from. No caller reaches
// the bytes (locking and copying the buffer are not served), so they are
// kept as the engine reads them, a Leptonica image: 8 bits for Gray8, 32
// for Bgra8 (red in the top byte, translucent pixels already laid on
// white). The engine hands that image to Tesseract as it is, so a page is
// held once, not once more for the recognizer.
#pragma once

#include <winrt_abi/imaging.h>

#include <mutex>

#include "leptonica_pix.h"
#include "runtime_object.h"

namespace winrt_standin {

// Dots per inch, and whether the image file stated them (else they are the
// imaging component's default).
struct Resolution {
  DOUBLE x = 96.0;
  DOUBLE y = 96.0;
  bool stated = false;
};

class SoftwareBitmap final
    : public RuntimeObject<winrt_abi::ISoftwareBitmap, winrt_abi::IClosable> {
 public:
  // Reached by QueryInterface from ISoftwareBitmap inside the stand-in only.
  static constexpr IID kIid = {
      0x2b8f4e3a, 0x61d7, 0x4c2e, {0x8a, 0x05, 0x93, 0x1e, 0x6c, 0x72, 0xd4, 0x19}};

  SoftwareBitmap(winrt_abi::BitmapPixelFormat format, INT32 width, INT32 height, INT32 stride,
                 UniquePix pixels, winrt_abi::BitmapAlphaMode alpha, Resolution resolution);

  winrt_abi::BitmapPixelFormat format() const { return format_; }
  INT32 width() const { return width_; }
  INT32 height() const { return height_; }
  INT32 stride() const { return stride_; }
  // The pixels, for as long as the lock returned by LockPixels() is held:
  // Leptonica counts an image's references without a lock of its own.
  Pix* pixels() const { return pixels_.get(); }
  std::unique_lock<std::mutex> LockPixels() const {
    return std::unique_lock<std::mutex>(pixels_mutex_);
  }
  // Setting DpiX or DpiY states the resolution.
  Resolution resolution() const;

  HRESULT STDMETHODCALLTYPE get_BitmapPixelFormat(winrt_abi::BitmapPixelFormat* value) override;
  HRESULT STDMETHODCALLTYPE get_BitmapAlphaMode(winrt_abi::BitmapAlphaMode* value) override;
  HRESULT STDMETHODCALLTYPE get_PixelWidth(INT32* value) override;
  HRESULT STDMETHODCALLTYPE get_PixelHeight(INT32* value) override;
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(boolean* value) override;
  HRESULT STDMETHODCALLTYPE put_DpiX(DOUBLE value) override;
  HRESULT STDMETHODCALLTYPE get_DpiX(DOUBLE* value) override;
  HRESULT STDMETHODCALLTYPE put_DpiY(DOUBLE value) override;
  HRESULT STDMETHODCALLTYPE get_DpiY(DOUBLE* value) override;
  HRESULT STDMETHODCALLTYPE LockBuffer(winrt_abi::BitmapBufferAccessMode mode,
                                       winrt_abi::IBitmapBuffer** value) override;
  HRESULT STDMETHODCALLTYPE CopyTo(winrt_abi::ISoftwareBitmap* bitmap) override;
  HRESULT STDMETHODCALLTYPE CopyFromBuffer(winrt_abi::IBuffer* buffer) override;
  HRESULT STDMETHODCALLTYPE CopyToBuffer(winrt_abi::IBuffer* buffer) override;
  HRESULT STDMETHODCALLTYPE GetReadOnlyView(winrt_abi::ISoftwareBitmap** value) override;
  HRESULT STDMETHODCALLTYPE Close() override;

 private:
  void* QueryExtra(REFIID iid) override;

  const winrt_abi::BitmapPixelFormat format_;
  const INT32 width_;
  const INT32 height_;
  const INT32 stride_;
  mutable std::mutex pixels_mutex_;
  const UniquePix pixels_;
  const winrt_abi::BitmapAlphaMode alpha_;
  mutable std::mutex mutex_;
  Resolution resolution_;
};

}  // namespace winrt_standin
