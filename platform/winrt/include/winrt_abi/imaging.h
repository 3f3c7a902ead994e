// Windows.Graphics.Imaging at the ABI level: the decoder chosen by content
// and the software bitmap it yields.
#pragma once

#include "winrt_abi/foundation.h"
#include "winrt_abi/streams.h"

namespace winrt_abi {

// These values cross the ABI as plain 32-bit integers, so the gaps between them are part of the
// contract, and renumbering one would make Windows see a different format. Code that reads the
// pixels depends on the choice too: Bgra8 takes 4 bytes a pixel and Gray8 takes 1, so 100 tightly
// packed pixels fill 400 or 100 bytes.
enum class BitmapPixelFormat : INT32 {
  Unknown = 0,
  Rgba16 = 12,
  Rgba8 = 30,
  Gray16 = 57,
  Gray8 = 62,
  Bgra8 = 87,
  Nv12 = 103,
  P010 = 104,
  Yuy2 = 107,
};
// Premultiplied colour channels are already scaled by alpha: full red (255) at alpha 128 is stored
// as 128, while Straight keeps 255. With Ignore the alpha channel carries no meaning.
enum class BitmapAlphaMode : INT32 { Premultiplied = 0, Straight = 1, Ignore = 2 };
enum class BitmapBufferAccessMode : INT32 { Read = 0, ReadWrite = 1, Write = 2 };
enum class ExifOrientationMode : INT32 { IgnoreExifOrientation = 0, RespectExifOrientation = 1 };
enum class ColorManagementMode : INT32 { DoNotColorManage = 0, ColorManageToSRgb = 1 };

// Row y of a plane begins at StartIndex + y * Stride, in bytes. Rows may be padded, so Stride must
// not be worked out from Width: in a Bgra8 plane with StartIndex 0 and Stride 48, the pixel at x
// 3, y 2 lies at 2 * 48 + 3 * 4 = 108.
struct BitmapPlaneDescription {
  INT32 StartIndex;
  INT32 Width;
  INT32 Height;
  INT32 Stride;
};

// Describes the pixel layout but hands out no bytes. Those are reached by querying the same object
// for IMemoryBuffer, calling CreateReference, and querying the reference for
// IMemoryBufferByteAccess. The pointer from GetBuffer must not be used once the buffer or that
// reference has been closed or released.
struct IBitmapBuffer : IInspectable {
  static constexpr IID kIid = {
      0xa53e04c4, 0x399c, 0x438c, {0xb2, 0x8f, 0xa6, 0x3a, 0x6b, 0x83, 0xd1, 0xa1}};
  virtual HRESULT STDMETHODCALLTYPE GetPlaneCount(INT32* value) = 0;
  // The index counts from 0 to GetPlaneCount minus 1. Packed formats such as Bgra8 have one plane;
  // Nv12 has two, brightness first and then the interleaved colour.
  virtual HRESULT STDMETHODCALLTYPE GetPlaneDescription(INT32 index,
                                                        BitmapPlaneDescription* value) = 0;
};

// Setters of DpiX and DpiY precede their getters; the size is signed here.
struct ISoftwareBitmap : IInspectable {
  static constexpr IID kIid = {
      0x689e0708, 0x7eef, 0x483f, {0x96, 0x3f, 0xda, 0x93, 0x88, 0x18, 0xe0, 0x73}};
  virtual HRESULT STDMETHODCALLTYPE get_BitmapPixelFormat(BitmapPixelFormat* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BitmapAlphaMode(BitmapAlphaMode* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PixelWidth(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PixelHeight(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DpiX(DOUBLE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DpiX(DOUBLE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DpiY(DOUBLE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DpiY(DOUBLE* value) = 0;
  // The bitmap stays locked for as long as the returned buffer is open, so close or release the
  // buffer before passing the bitmap on to another consumer.
  virtual HRESULT STDMETHODCALLTYPE LockBuffer(BitmapBufferAccessMode mode,
                                               IBitmapBuffer** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(ISoftwareBitmap* bitmap) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyFromBuffer(IBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyToBuffer(IBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetReadOnlyView(ISoftwareBitmap** value) = 0;
};

// The decoder object also answers QueryInterface for IBitmapFrame and
// IBitmapFrameWithSoftwareBitmap, where it stands for the first frame. A single-image file can
// therefore be decoded without going through GetFrameAsync.
struct IBitmapDecoder : IInspectable {
  static constexpr IID kIid = {
      0xacef22ba, 0x1d74, 0x4c91, {0x9d, 0xfc, 0x96, 0x20, 0x74, 0x52, 0x33, 0xe6}};
  // Property views, codec information and the image stream are not
  // declared here; they come back as IInspectable.
  virtual HRESULT STDMETHODCALLTYPE get_BitmapContainerProperties(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DecoderInformation(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FrameCount(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPreviewAsync(IInspectable** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFrameAsync(UINT32 frame_index, IInspectable** operation) = 0;
};

struct IBitmapFrame : IInspectable {
  static constexpr IID kIid = {
      0x72a49a1c, 0x8081, 0x438d, {0x91, 0xbc, 0x94, 0xec, 0xfc, 0x81, 0x85, 0xc6}};
  virtual HRESULT STDMETHODCALLTYPE GetThumbnailAsync(IInspectable** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BitmapProperties(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BitmapPixelFormat(BitmapPixelFormat* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BitmapAlphaMode(BitmapAlphaMode* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DpiX(DOUBLE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DpiY(DOUBLE* value) = 0;
  // The stored size, before any Exif rotation. It is unsigned here but signed in ISoftwareBitmap,
  // so comparing the two needs a deliberate conversion.
  virtual HRESULT STDMETHODCALLTYPE get_PixelWidth(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PixelHeight(UINT32* value) = 0;
  // The size after the Exif orientation is applied: a photo stored as 4000 by 3000 with a quarter
  // turn reports 3000 by 4000 here, which matches pixels fetched with RespectExifOrientation.
  virtual HRESULT STDMETHODCALLTYPE get_OrientedPixelWidth(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OrientedPixelHeight(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPixelDataAsync(IInspectable** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPixelDataTransformedAsync(
      BitmapPixelFormat pixel_format, BitmapAlphaMode alpha_mode, IInspectable* transform,
      ExifOrientationMode exif_orientation_mode, ColorManagementMode color_management_mode,
      IInspectable** operation) = 0;
};

// The IID of a generic instantiation is hashed from its full type signature, so neither value can
// be reused for another T. The specialisation has to stand before the first use that instantiates
// the operation or handler, because the primary AsyncTraits has no definition.
template <>
struct AsyncTraits<IBitmapDecoder*> {
  static constexpr IID kOperationIid = {
      0xaa94d8e9, 0xcaef, 0x53f6, {0x82, 0x3d, 0x91, 0xb6, 0xe8, 0x34, 0x05, 0x10}};
  static constexpr IID kHandlerIid = {
      0xbb6514f2, 0x3cfb, 0x566f, {0x82, 0xbc, 0x60, 0xaa, 0xbd, 0x30, 0x2d, 0x53}};
};

template <>
struct AsyncTraits<ISoftwareBitmap*> {
  static constexpr IID kOperationIid = {
      0xc4a10980, 0x714b, 0x5501, {0x8d, 0xa2, 0xdb, 0xda, 0xcc, 0xe7, 0x0f, 0x73}};
  static constexpr IID kHandlerIid = {
      0xb699b653, 0x33ed, 0x5e2d, {0xa7, 0x5f, 0x02, 0xbf, 0x90, 0xe3, 0x26, 0x19}};
};

// Requires IBitmapFrame; the three overloads carry their metadata names.
struct IBitmapFrameWithSoftwareBitmap : IInspectable {
  static constexpr IID kIid = {
      0xfe287c9a, 0x420c, 0x4963, {0x87, 0xad, 0x69, 0x14, 0x36, 0xe0, 0x83, 0x83}};
  virtual HRESULT STDMETHODCALLTYPE
  GetSoftwareBitmapAsync(IAsyncOperation<ISoftwareBitmap*>** value) = 0;
  // Converts while decoding, so the caller gets a known pixel layout whatever the file holds. The
  // bitmap itself comes later, from GetResults, once the operation has completed; a success code
  // here means just that the work was started.
  virtual HRESULT STDMETHODCALLTYPE
  GetSoftwareBitmapConvertedAsync(BitmapPixelFormat pixel_format, BitmapAlphaMode alpha_mode,
                                  IAsyncOperation<ISoftwareBitmap*>** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSoftwareBitmapTransformedAsync(
      BitmapPixelFormat pixel_format, BitmapAlphaMode alpha_mode, IInspectable* transform,
      ExifOrientationMode exif_orientation_mode, ColorManagementMode color_management_mode,
      IAsyncOperation<ISoftwareBitmap*>** value) = 0;
};

// Static members of the decoder class, reached by asking the activation factory for kBitmapDecoder
// for this IID. The order of the declarations sets the vtable slots, so the unused getters must
// stay in place: dropping one would shift CreateAsync onto its neighbour.
struct IBitmapDecoderStatics : IInspectable {
  static constexpr IID kIid = {
      0x438ccb26, 0xbcef, 0x4e95, {0xba, 0xd6, 0x23, 0xa8, 0x22, 0xe5, 0x8d, 0x01}};
  virtual HRESULT STDMETHODCALLTYPE get_BmpDecoderId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_JpegDecoderId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PngDecoderId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TiffDecoderId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_GifDecoderId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_JpegXRDecoderId(GUID* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IcoDecoderId(GUID* value) = 0;
  // An IVectorView<BitmapCodecInformation>, not declared here.
  virtual HRESULT STDMETHODCALLTYPE GetDecoderInformationEnumerator(IInspectable** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAsync(IRandomAccessStream* stream,
                                                IAsyncOperation<IBitmapDecoder*>** operation) = 0;
  // Names the codec by one of the GUIDs above instead of detecting it from the stream, so data of
  // another format fails to decode.
  virtual HRESULT STDMETHODCALLTYPE
  CreateWithIdAsync(GUID decoder_id, IRandomAccessStream* stream,
                    IAsyncOperation<IBitmapDecoder*>** operation) = 0;
};

}  // namespace winrt_abi
