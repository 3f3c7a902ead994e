// Windows.Graphics.Imaging.BitmapDecoder over Wine's Windows Imaging
// Component: the codec is picked by the stream's content, read from the
// stream's position. Creating the decoder reads the header and first frame;
// the pixels are decoded by GetSoftwareBitmapAsync, so a truncated image
// fails there. Wine's codecs keep a whole decoded copy of the frame while
// they live, so the decoder lets go of them once the bitmap is made and
// opens them again only for another bitmap.
#pragma once

#include <wincodec.h>
#include <winrt_abi/imaging.h>
#include <winutil/com_ptr.h>

#include <mutex>

#include "memory_stream.h"
#include "runtime_object.h"
#include "software_bitmap.h"

namespace winrt_standin {

class BitmapDecoder final : public RuntimeObject<winrt_abi::IBitmapDecoder, winrt_abi::IBitmapFrame,
                                                 winrt_abi::IBitmapFrameWithSoftwareBitmap> {
 public:
  // Decodes the header of the bytes in `view`; fails for bytes no codec
  // takes (an empty view among them).
  static HRESULT Create(StreamView view, winrt_abi::IBitmapDecoder** decoder);

  // What the first frame's header says.
  struct Frame {
    UINT width = 0;
    UINT height = 0;
    UINT count = 0;     // frames in the image
    bool gray = false;  // 8-bit grey, which a bitmap holds as it is
    Resolution resolution;
  };

  BitmapDecoder(StreamView view, winutil::ComPtr<IWICBitmapFrameDecode> frame, Frame header);

  HRESULT STDMETHODCALLTYPE get_BitmapContainerProperties(IInspectable** value) override;
  HRESULT STDMETHODCALLTYPE get_DecoderInformation(IInspectable** value) override;
  HRESULT STDMETHODCALLTYPE get_FrameCount(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE GetPreviewAsync(IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE GetFrameAsync(UINT32 frame_index, IInspectable** operation) override;

  HRESULT STDMETHODCALLTYPE GetThumbnailAsync(IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE get_BitmapProperties(IInspectable** value) override;
  HRESULT STDMETHODCALLTYPE get_BitmapPixelFormat(winrt_abi::BitmapPixelFormat* value) override;
  HRESULT STDMETHODCALLTYPE get_BitmapAlphaMode(winrt_abi::BitmapAlphaMode* value) override;
  HRESULT STDMETHODCALLTYPE get_DpiX(DOUBLE* value) override;
  HRESULT STDMETHODCALLTYPE get_DpiY(DOUBLE* value) override;
  HRESULT STDMETHODCALLTYPE get_PixelWidth(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_PixelHeight(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_OrientedPixelWidth(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_OrientedPixelHeight(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE GetPixelDataAsync(IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE GetPixelDataTransformedAsync(
      winrt_abi::BitmapPixelFormat pixel_format, winrt_abi::BitmapAlphaMode alpha_mode,
      IInspectable* transform, winrt_abi::ExifOrientationMode exif_orientation_mode,
      winrt_abi::ColorManagementMode color_management_mode, IInspectable** operation) override;

  HRESULT STDMETHODCALLTYPE
  GetSoftwareBitmapAsync(winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>** value) override;
  HRESULT STDMETHODCALLTYPE GetSoftwareBitmapConvertedAsync(
      winrt_abi::BitmapPixelFormat pixel_format, winrt_abi::BitmapAlphaMode alpha_mode,
      winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>** value) override;
  HRESULT STDMETHODCALLTYPE GetSoftwareBitmapTransformedAsync(
      winrt_abi::BitmapPixelFormat pixel_format, winrt_abi::BitmapAlphaMode alpha_mode,
      IInspectable* transform, winrt_abi::ExifOrientationMode exif_orientation_mode,
      winrt_abi::ColorManagementMode color_management_mode,
      winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>** value) override;

 private:
  // The decoded first frame: Gray8 for 8-bit grey, Bgra8 for the rest.
  HRESULT DecodePixels(winrt_abi::ISoftwareBitmap** bitmap);

  // WIC reads the encoded bytes in place, so they live as long as it does.
  const StreamView view_;
  const Frame header_;
  std::mutex mutex_;
  // The codec's frame, until the first bitmap is made.
  winutil::ComPtr<IWICBitmapFrameDecode> frame_;
};

// IBitmapDecoderStatics on the class's activation factory.
HRESULT CreateBitmapDecoderAsync(
    winrt_abi::IRandomAccessStream* stream,
    winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>** operation);

}  // namespace winrt_standin
