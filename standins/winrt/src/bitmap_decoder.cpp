#include "bitmap_decoder.h"

#include <winrt_abi/class_names.h>

#include <limits>
#include <utility>
#include <vector>

#include "async_operation.h"
#include "journal.h"
#include "software_bitmap.h"

namespace winrt_standin {
namespace {

constexpr wchar_t kDecoderOperation[] = L"Windows.Graphics.Imaging.BitmapDecoderOperation";
constexpr wchar_t kBitmapOperation[] = L"Windows.Graphics.Imaging.SoftwareBitmapOperation";

HRESULT CreateImagingFactory(winutil::ComPtr<IWICImagingFactory>* factory) {
  return ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, factory->put_void());
}

template <typename Out>
HRESULT NotImplemented(Out** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace

HRESULT BitmapDecoder::Create(StreamView view, winrt_abi::IBitmapDecoder** decoder) {
  *decoder = nullptr;
  // No codec takes an empty stream; WIC would be asked about nothing.
  if (view.size() == 0) return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
  if (view.size() > std::numeric_limits<DWORD>::max()) return E_OUTOFMEMORY;
  winutil::ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CreateImagingFactory(&factory);
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICStream> stream;
  hr = factory->CreateStream(stream.put());
  if (FAILED(hr)) return hr;
  hr =
      stream->InitializeFromMemory(const_cast<BYTE*>(view.data()), static_cast<DWORD>(view.size()));
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICBitmapDecoder> wic_decoder;
  hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                        wic_decoder.put());
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICBitmapFrameDecode> frame;
  hr = wic_decoder->GetFrame(0, frame.put());
  if (FAILED(hr)) return hr;
  return MakeObject<BitmapDecoder>(decoder, std::move(view), std::move(wic_decoder),
                                   std::move(frame));
}

BitmapDecoder::BitmapDecoder(StreamView view, winutil::ComPtr<IWICBitmapDecoder> decoder,
                             winutil::ComPtr<IWICBitmapFrameDecode> frame)
    : RuntimeObject(winrt_abi::kBitmapDecoder),
      view_(std::move(view)),
      decoder_(std::move(decoder)),
      frame_(std::move(frame)) {}

bool BitmapDecoder::IsGray() const {
  WICPixelFormatGUID native{};
  return SUCCEEDED(frame_->GetPixelFormat(&native)) &&
         IsEqualGUID(native, GUID_WICPixelFormat8bppGray);
}

HRESULT BitmapDecoder::DecodePixels(winrt_abi::ISoftwareBitmap** bitmap) {
  UINT width = 0;
  UINT height = 0;
  HRESULT hr = frame_->GetSize(&width, &height);
  if (FAILED(hr)) return hr;
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) {
    return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  }
  // The frame in its own format where a bitmap can hold it (8-bit grey),
  // else converted to Bgra8, as the system's decoder answers a request
  // without a format.
  const bool gray = IsGray();
  winutil::ComPtr<IWICBitmapSource> source;
  if (gray) {
    source = winutil::ComPtr<IWICBitmapSource>::Borrow(frame_.get());
  } else {
    hr = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame_.get(), source.put());
    if (FAILED(hr)) return hr;
  }
  const UINT bytes_per_pixel = gray ? 1 : 4;
  // Rows padded to four bytes, as the system's bitmaps are.
  const UINT stride = (width * bytes_per_pixel + 3) & ~3u;
  const unsigned long long size = static_cast<unsigned long long>(stride) * height;
  if (size > std::numeric_limits<UINT>::max()) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  std::vector<BYTE> pixels;
  try {
    pixels.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  hr = source->CopyPixels(nullptr, stride, static_cast<UINT>(size), pixels.data());
  if (FAILED(hr)) return hr;
  return MakeObject<SoftwareBitmap>(
      bitmap, gray ? winrt_abi::BitmapPixelFormat::Gray8 : winrt_abi::BitmapPixelFormat::Bgra8,
      static_cast<INT32>(width), static_cast<INT32>(height), static_cast<INT32>(stride),
      std::move(pixels),
      gray ? winrt_abi::BitmapAlphaMode::Ignore : winrt_abi::BitmapAlphaMode::Premultiplied);
}

HRESULT BitmapDecoder::get_BitmapContainerProperties(IInspectable** value) {
  return NotImplemented(value);
}
HRESULT BitmapDecoder::get_DecoderInformation(IInspectable** value) {
  return NotImplemented(value);
}
HRESULT BitmapDecoder::get_FrameCount(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  UINT count = 0;
  const HRESULT hr = decoder_->GetFrameCount(&count);
  *value = count;
  return hr;
}
HRESULT BitmapDecoder::GetPreviewAsync(IInspectable** operation) {
  return NotImplemented(operation);
}
HRESULT BitmapDecoder::GetFrameAsync(UINT32, IInspectable** operation) {
  return NotImplemented(operation);
}
HRESULT BitmapDecoder::GetThumbnailAsync(IInspectable** operation) {
  return NotImplemented(operation);
}
HRESULT BitmapDecoder::get_BitmapProperties(IInspectable** value) { return NotImplemented(value); }
HRESULT BitmapDecoder::get_BitmapPixelFormat(winrt_abi::BitmapPixelFormat* value) {
  if (value == nullptr) return E_POINTER;
  *value = IsGray() ? winrt_abi::BitmapPixelFormat::Gray8 : winrt_abi::BitmapPixelFormat::Bgra8;
  return S_OK;
}
HRESULT BitmapDecoder::get_BitmapAlphaMode(winrt_abi::BitmapAlphaMode* value) {
  if (value == nullptr) return E_POINTER;
  *value =
      IsGray() ? winrt_abi::BitmapAlphaMode::Ignore : winrt_abi::BitmapAlphaMode::Premultiplied;
  return S_OK;
}
HRESULT BitmapDecoder::get_DpiX(DOUBLE* value) {
  if (value == nullptr) return E_POINTER;
  double y = 0;
  return frame_->GetResolution(value, &y);
}
HRESULT BitmapDecoder::get_DpiY(DOUBLE* value) {
  if (value == nullptr) return E_POINTER;
  double x = 0;
  return frame_->GetResolution(&x, value);
}
HRESULT BitmapDecoder::get_PixelWidth(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  UINT height = 0;
  return frame_->GetSize(value, &height);
}
HRESULT BitmapDecoder::get_PixelHeight(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  UINT width = 0;
  return frame_->GetSize(&width, value);
}
HRESULT BitmapDecoder::get_OrientedPixelWidth(UINT32* value) { return get_PixelWidth(value); }
HRESULT BitmapDecoder::get_OrientedPixelHeight(UINT32* value) { return get_PixelHeight(value); }
HRESULT BitmapDecoder::GetPixelDataAsync(IInspectable** operation) {
  return NotImplemented(operation);
}
HRESULT BitmapDecoder::GetPixelDataTransformedAsync(winrt_abi::BitmapPixelFormat,
                                                    winrt_abi::BitmapAlphaMode, IInspectable*,
                                                    winrt_abi::ExifOrientationMode,
                                                    winrt_abi::ColorManagementMode,
                                                    IInspectable** operation) {
  return NotImplemented(operation);
}

HRESULT BitmapDecoder::GetSoftwareBitmapAsync(
    winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>** value) {
  winutil::ComPtr<BitmapDecoder> self = winutil::ComPtr<BitmapDecoder>::Borrow(this);
  return StartOperation<winrt_abi::ISoftwareBitmap*>(
      Operation::kBitmap, kBitmapOperation,
      [self](winrt_abi::ISoftwareBitmap** bitmap) {
        const JournalTimer timer("bitmap");
        return self->DecodePixels(bitmap);
      },
      value);
}
HRESULT BitmapDecoder::GetSoftwareBitmapConvertedAsync(
    winrt_abi::BitmapPixelFormat, winrt_abi::BitmapAlphaMode,
    winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>** value) {
  return NotImplemented(value);
}
HRESULT BitmapDecoder::GetSoftwareBitmapTransformedAsync(
    winrt_abi::BitmapPixelFormat, winrt_abi::BitmapAlphaMode, IInspectable*,
    winrt_abi::ExifOrientationMode, winrt_abi::ColorManagementMode,
    winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>** value) {
  return NotImplemented(value);
}

HRESULT CreateBitmapDecoderAsync(
    winrt_abi::IRandomAccessStream* stream,
    winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>** operation) {
  if (operation == nullptr) return E_POINTER;
  *operation = nullptr;
  if (stream == nullptr) return E_INVALIDARG;
  winutil::ComPtr<MemoryStream> memory;
  HRESULT hr = stream->QueryInterface(MemoryStream::kIid, memory.put_void());
  // Only the stand-in's own streams are readable here.
  if (FAILED(hr)) return E_INVALIDARG;
  // The decoder reads from where the stream stands now, as the system's does.
  StreamView view = memory->ReadFromPosition();
  return StartOperation<winrt_abi::IBitmapDecoder*>(
      Operation::kDecoder, kDecoderOperation,
      [view](winrt_abi::IBitmapDecoder** decoder) {
        const JournalTimer timer("decoder");
        return BitmapDecoder::Create(view, decoder);
      },
      operation);
}

}  // namespace winrt_standin
