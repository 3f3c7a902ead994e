#include "bitmap_decoder.h"

#include <winrt_abi/class_names.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "async_operation.h"
#include "journal.h"
#include "software_bitmap.h"
#include "stated_resolution.h"

namespace winrt_standin {
namespace {

constexpr wchar_t kDecoderOperation[] = L"Windows.Graphics.Imaging.BitmapDecoderOperation";
constexpr wchar_t kBitmapOperation[] = L"Windows.Graphics.Imaging.SoftwareBitmapOperation";

// COM must be usable on the calling thread, which is a worker's when the operation completes on
// one.
HRESULT CreateImagingFactory(winutil::ComPtr<IWICImagingFactory>* factory) {
  return ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IWICImagingFactory, factory->put_void());
}

template <typename Out>
HRESULT NotImplemented(Out** out) {
  if (out != nullptr) *out = nullptr;
  return E_NOTIMPL;
}

// The first frame of the bytes in `view`, and the count of frames.
HRESULT OpenFrame(const StreamView& view, winutil::ComPtr<IWICBitmapFrameDecode>* frame,
                  UINT* count) {
  // No codec takes an empty stream; WIC would be asked about nothing.
  if (view.size() == 0) return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
  // WIC takes the length as a DWORD; the cast below would cut a longer view short without an
  // error.
  if (view.size() > std::numeric_limits<DWORD>::max()) return E_OUTOFMEMORY;
  winutil::ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CreateImagingFactory(&factory);
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICStream> stream;
  hr = factory->CreateStream(stream.put());
  if (FAILED(hr)) return hr;
  // The WIC stream does not copy the bytes, so they have to stay valid as long as the frame is
  // used; BitmapDecoder therefore holds the view beside the frame. The const_cast only satisfies
  // the signature, as decoding just reads.
  hr =
      stream->InitializeFromMemory(const_cast<BYTE*>(view.data()), static_cast<DWORD>(view.size()));
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                        decoder.put());
  if (FAILED(hr)) return hr;
  if (count != nullptr) {
    hr = decoder->GetFrameCount(count);
    if (FAILED(hr)) return hr;
  }
  // The frame holds its decoder.
  return decoder->GetFrame(0, frame->put());
}

// Rows converted per CopyPixels call: a converter may stage a whole
// request in a buffer of its own, so requests stay near this size.
constexpr UINT kStripBytes = 1 << 20;

// One row of Gray8 or Bgra8 bytes into Leptonica's layout (each 32-bit
// word holds its first pixel in the top byte). Translucent colour is laid
// on white with the alpha byte cleared, as Tesseract's command line reads
// an image file with an alpha channel.
void LayRow(const BYTE* in, UINT width, bool gray, l_uint32* out) {
  // SET_DATA_BYTE puts pixel 0 in the top byte of the word, which is the fourth byte in memory on
  // a little-endian machine. A plain copy of the row would reverse each group of four pixels
  // there.
  if (gray) {
    for (UINT x = 0; x < width; ++x) SET_DATA_BYTE(out, x, in[x]);
    return;
  }
  for (UINT x = 0; x < width; ++x, in += 4) {
    const unsigned alpha = in[3];
    // Blends one straight-alpha channel value with white; the 127 rounds to the nearest integer.
    // Value 200 with alpha 128 gives (25600 + 32385 + 127) / 255 = 227, and alpha 0 gives 255,
    // plain white. The formula would return an opaque value unchanged, so that case skips the
    // division.
    auto on_white = [alpha](unsigned value) {
      return alpha == 255 ? value : (value * alpha + 255 * (255 - alpha) + 127) / 255;
    };
    out[x] = (on_white(in[2]) << 24) | (on_white(in[1]) << 16) | (on_white(in[0]) << 8);
  }
}

}  // namespace

HRESULT BitmapDecoder::Create(StreamView view, winrt_abi::IBitmapDecoder** decoder) {
  *decoder = nullptr;
  winutil::ComPtr<IWICBitmapFrameDecode> frame;
  Frame header;
  HRESULT hr = OpenFrame(view, &frame, &header.count);
  if (FAILED(hr)) return hr;
  hr = frame->GetSize(&header.width, &header.height);
  if (FAILED(hr)) return hr;
  WICPixelFormatGUID native{};
  // A failed format query is not an error: the image then counts as colour and is converted. Only
  // exact 8-bit grey is kept, so one-bit and indexed images become Bgra8 too.
  header.gray =
      SUCCEEDED(frame->GetPixelFormat(&native)) && IsEqualGUID(native, GUID_WICPixelFormat8bppGray);
  hr = frame->GetResolution(&header.resolution.x, &header.resolution.y);
  if (FAILED(hr)) return hr;
  // Whether the file itself states a resolution is asked of the raw bytes, apart from the numbers
  // WIC gave. This has to happen before the view is moved away in the return.
  header.resolution.stated = StatesResolution(view.data(), view.size());
  return MakeObject<BitmapDecoder>(decoder, std::move(view), std::move(frame), header);
}

BitmapDecoder::BitmapDecoder(StreamView view, winutil::ComPtr<IWICBitmapFrameDecode> frame,
                             Frame header)
    : RuntimeObject(winrt_abi::kBitmapDecoder),
      view_(std::move(view)),
      header_(header),
      frame_(std::move(frame)) {}

HRESULT BitmapDecoder::DecodePixels(winrt_abi::ISoftwareBitmap** bitmap) {
  const UINT width = header_.width;
  const UINT height = header_.height;
  // The width limit lets four bytes per pixel fit a signed 32-bit integer: the greatest width,
  // 536870911, gives a stride of 2147483644. The INT casts further down rely on these limits.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF) {
    return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
  }
  const bool gray = header_.gray;
  const UINT bytes_per_pixel = gray ? 1 : 4;
  // Rows padded to four bytes, as the system's bitmaps are.
  const UINT stride = (width * bytes_per_pixel + 3) & ~3u;
  // Multiplied in 64 bits so that the check sees the true size; once that fits a UINT, stride *
  // rows in the loop cannot wrap.
  const unsigned long long size = static_cast<unsigned long long>(stride) * height;
  if (size > std::numeric_limits<UINT>::max()) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;

  // The lock is held to the end, so decodes on one decoder run one at a time. Moving frame_ out
  // leaves it empty, and the next call opens the image again from view_; a decode that fails after
  // this point has used the frame up as well.
  std::lock_guard<std::mutex> lock(mutex_);
  winutil::ComPtr<IWICBitmapFrameDecode> frame = std::move(frame_);
  HRESULT hr = frame ? S_OK : OpenFrame(view_, &frame, nullptr);
  if (FAILED(hr)) return hr;
  // The frame in its own format where a bitmap can hold it (8-bit grey),
  // else converted to Bgra8, as the system's decoder answers a request
  // without a format.
  winutil::ComPtr<IWICBitmapSource> source;
  if (gray) {
    source = winutil::ComPtr<IWICBitmapSource>::Borrow(frame.get());
  } else {
    hr = ::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), source.put());
    if (FAILED(hr)) return hr;
  }
  UniquePix pixels(
      pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), gray ? 8 : 32));
  if (!pixels) return E_OUTOFMEMORY;
  // Strips through a small buffer, each laid into the image.
  const UINT strip_rows = std::max(1u, kStripBytes / stride);
  // A colour image 4000 pixels wide has a stride of 16000, so a strip holds 1048576 / 16000 = 65
  // rows. A row longer than the budget would give 0 and the loop would not advance, hence the
  // minimum of one. An image with fewer rows than a strip gets a smaller buffer.
  std::vector<BYTE> strip;
  try {
    strip.resize(static_cast<size_t>(stride) * std::min(strip_rows, height));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const l_int32 words_per_row = pixGetWpl(pixels.get());
  for (UINT top = 0; top < height; top += strip_rows) {
    // The last strip may be shorter: 100 rows in strips of 65 give 65 and then 35.
    const UINT rows = std::min(strip_rows, height - top);
    const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    hr = source->CopyPixels(&rect, stride, stride * rows, strip.data());
    if (FAILED(hr)) return hr;
    for (UINT y = 0; y < rows; ++y) {
      LayRow(strip.data() + static_cast<size_t>(stride) * y, width, gray,
             pixGetData(pixels.get()) + static_cast<size_t>(words_per_row) * (top + y));
    }
  }
  // Format and alpha mode follow the same grey flag as get_BitmapPixelFormat and
  // get_BitmapAlphaMode; change them together, or the decoder and its bitmap disagree.
  return MakeObject<SoftwareBitmap>(
      bitmap, gray ? winrt_abi::BitmapPixelFormat::Gray8 : winrt_abi::BitmapPixelFormat::Bgra8,
      static_cast<INT32>(width), static_cast<INT32>(height), static_cast<INT32>(stride),
      std::move(pixels),
      gray ? winrt_abi::BitmapAlphaMode::Ignore : winrt_abi::BitmapAlphaMode::Premultiplied,
      header_.resolution);
}

HRESULT BitmapDecoder::get_BitmapContainerProperties(IInspectable** value) {
  return NotImplemented(value);
}
HRESULT BitmapDecoder::get_DecoderInformation(IInspectable** value) {
  return NotImplemented(value);
}
HRESULT BitmapDecoder::get_FrameCount(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  *value = header_.count;
  return S_OK;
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
  *value = header_.gray ? winrt_abi::BitmapPixelFormat::Gray8 : winrt_abi::BitmapPixelFormat::Bgra8;
  return S_OK;
}
HRESULT BitmapDecoder::get_BitmapAlphaMode(winrt_abi::BitmapAlphaMode* value) {
  if (value == nullptr) return E_POINTER;
  *value =
      header_.gray ? winrt_abi::BitmapAlphaMode::Ignore : winrt_abi::BitmapAlphaMode::Premultiplied;
  return S_OK;
}
HRESULT BitmapDecoder::get_DpiX(DOUBLE* value) {
  if (value == nullptr) return E_POINTER;
  *value = header_.resolution.x;
  return S_OK;
}
HRESULT BitmapDecoder::get_DpiY(DOUBLE* value) {
  if (value == nullptr) return E_POINTER;
  *value = header_.resolution.y;
  return S_OK;
}
HRESULT BitmapDecoder::get_PixelWidth(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  *value = header_.width;
  return S_OK;
}
HRESULT BitmapDecoder::get_PixelHeight(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  *value = header_.height;
  return S_OK;
}
// No orientation is applied: DecodePixels keeps the stored rows and columns, so the oriented size
// equals the plain one.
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
  // The work may run on a worker after the caller has released the decoder; the captured reference
  // keeps it alive until then.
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

// Bad arguments fail this call itself, while image bytes WIC cannot read show up later as the
// operation's error.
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
  // The view is captured by value, so the work does not depend on where the stream stands by the
  // time it runs.
  return StartOperation<winrt_abi::IBitmapDecoder*>(
      Operation::kDecoder, kDecoderOperation,
      [view](winrt_abi::IBitmapDecoder** decoder) {
        const JournalTimer timer("decoder");
        return BitmapDecoder::Create(view, decoder);
      },
      operation);
}

}  // namespace winrt_standin
