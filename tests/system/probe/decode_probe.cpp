// Decodes an image file's first frame with the system's imaging component,
// as the stand-in runtime's decoder does, and writes the pixels as a binary
// PGM (8-bit grey frames) or PPM (any other, converted to 8-bit RGB): so a
// test can hand Linux programs exactly the pixels the app recognises.
// Usage: decode_probe.exe IMAGE OUT; prints "gray" or "color".
#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "winutil/com_ptr.h"
#include "winutil/scope_exit.h"

namespace {

struct Pixels {
  UINT width = 0;
  UINT height = 0;
  bool gray = false;
  std::vector<BYTE> bytes;  // rows of width * (1 or 3) bytes, RGB order
};

HRESULT Decode(const wchar_t* path, Pixels* pixels) {
  winutil::ComPtr<IWICImagingFactory> factory;
  HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, factory.put_void());
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                          WICDecodeMetadataCacheOnDemand, decoder.put());
  if (FAILED(hr)) return hr;
  winutil::ComPtr<IWICBitmapFrameDecode> frame;
  hr = decoder->GetFrame(0, frame.put());
  if (FAILED(hr)) return hr;
  WICPixelFormatGUID native{};
  hr = frame->GetPixelFormat(&native);
  if (FAILED(hr)) return hr;
  hr = frame->GetSize(&pixels->width, &pixels->height);
  if (FAILED(hr)) return hr;
  pixels->gray = IsEqualGUID(native, GUID_WICPixelFormat8bppGray) != 0;
  winutil::ComPtr<IWICBitmapSource> source;
  hr = ::WICConvertBitmapSource(
      pixels->gray ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR, frame.get(),
      source.put());
  if (FAILED(hr)) return hr;
  const UINT stride = pixels->width * (pixels->gray ? 1 : 3);
  pixels->bytes.resize(static_cast<size_t>(stride) * pixels->height);
  hr = source->CopyPixels(nullptr, stride, static_cast<UINT>(pixels->bytes.size()),
                          pixels->bytes.data());
  if (FAILED(hr)) return hr;
  if (!pixels->gray) {
    for (size_t i = 0; i + 2 < pixels->bytes.size(); i += 3) {
      std::swap(pixels->bytes[i], pixels->bytes[i + 2]);
    }
  }
  return S_OK;
}

bool Write(const wchar_t* path, const Pixels& pixels) {
  FILE* out = _wfopen(path, L"wb");
  if (out == nullptr) return false;
  std::fprintf(out, "P%c\n%u %u\n255\n", pixels.gray ? '5' : '6', pixels.width, pixels.height);
  const bool written =
      std::fwrite(pixels.bytes.data(), 1, pixels.bytes.size(), out) == pixels.bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_probe IMAGE OUT\n");
    return 2;
  }
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(init)) return 1;
  const winutil::ScopeExit uninitialize([] { ::CoUninitialize(); });
  Pixels pixels;
  const HRESULT hr = Decode(argv[1], &pixels);
  if (FAILED(hr)) {
    std::fprintf(stderr, "decoding failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return 1;
  }
  if (!Write(argv[2], pixels)) {
    std::fprintf(stderr, "writing failed\n");
    return 1;
  }
  std::printf("%s\n", pixels.gray ? "gray" : "color");
  return 0;
}
