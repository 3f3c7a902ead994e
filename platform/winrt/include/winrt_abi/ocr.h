// Windows.Media.Ocr (and the Language it names) at the ABI level.
#pragma once

#include "winrt_abi/foundation.h"
#include "winrt_abi/imaging.h"

namespace winrt_abi {

// Each getter hands over an HSTRING that the caller releases with WindowsDeleteString. An empty
// string is represented by a null HSTRING, so null is not an error here.
struct ILanguage : IInspectable {
  static constexpr IID kIid = {
      0xea79a752, 0xf7c2, 0x4265, {0xb1, 0xbd, 0xc4, 0xde, 0xc4, 0xe4, 0xf0, 0x80}};
  virtual HRESULT STDMETHODCALLTYPE get_LanguageTag(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NativeName(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Script(HSTRING* value) = 0;
};

// Origin and size, not two corners: X 10 with Width 30 puts the right edge at 40. The values are
// floats in pixels and may be fractional, so round outwards when cropping.
struct Rect {
  FLOAT X;
  FLOAT Y;
  FLOAT Width;
  FLOAT Height;
};

struct IOcrWord : IInspectable {
  static constexpr IID kIid = {
      0x3c2a477a, 0x5cd9, 0x3525, {0xba, 0x2a, 0x23, 0xd1, 0xe0, 0xa6, 0x8a, 0x1d}};
  virtual HRESULT STDMETHODCALLTYPE get_BoundingRect(Rect* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) = 0;
};

// The IVectorView, IIterable and IIterator templates each take their kIid from one of these three
// values. They are separate interfaces on the ABI, so a swapped pair would still compile but make
// QueryInterface ask for the wrong one.
template <>
struct CollectionTraits<IOcrWord*> {
  static constexpr IID kVectorViewIid = {
      0x805a60c7, 0xdf4f, 0x527c, {0x86, 0xb2, 0xe2, 0x9e, 0x43, 0x9a, 0x83, 0xd2}};
  static constexpr IID kIterableIid = {
      0xa0ce663a, 0x46d0, 0x55e5, {0x92, 0x8e, 0x25, 0x1e, 0xb6, 0x7a, 0x1e, 0x99}};
  static constexpr IID kIteratorIid = {
      0x0ed4317a, 0x9964, 0x51c6, {0xac, 0xbe, 0x02, 0x51, 0x2a, 0x06, 0x90, 0x82}};
};

// A line has no rectangle of its own; its box is the union of its words' boxes. Words at X 10,
// Width 30 and X 45, Width 20 span 10 to 65, so the width is 55 and not the sum 50.
struct IOcrLine : IInspectable {
  static constexpr IID kIid = {
      0x0043a16f, 0xe31f, 0x3a24, {0x89, 0x9c, 0xd4, 0x44, 0xbd, 0x08, 0x81, 0x24}};
  virtual HRESULT STDMETHODCALLTYPE get_Words(IVectorView<IOcrWord*>** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) = 0;
};

template <>
struct CollectionTraits<IOcrLine*> {
  static constexpr IID kVectorViewIid = {
      0x60c76eac, 0x8875, 0x5ddb, {0xa1, 0x9b, 0x65, 0xa3, 0x93, 0x62, 0x79, 0xea}};
  static constexpr IID kIterableIid = {
      0x6afa94a2, 0x60d7, 0x5dbe, {0x94, 0x2d, 0x81, 0xaa, 0x39, 0x29, 0xc8, 0x5e}};
  static constexpr IID kIteratorIid = {
      0x52ca0f8a, 0x5788, 0x5695, {0xb9, 0x05, 0x46, 0xb8, 0xd8, 0x17, 0x1d, 0x88}};
};

struct IOcrResult : IInspectable {
  static constexpr IID kIid = {
      0x9bd235b2, 0x175b, 0x3d6a, {0x92, 0xe2, 0x38, 0x8c, 0x20, 0x6e, 0x2f, 0x63}};
  virtual HRESULT STDMETHODCALLTYPE get_Lines(IVectorView<IOcrLine*>** value) = 0;
  // Null when no angle was found.
  virtual HRESULT STDMETHODCALLTYPE get_TextAngle(IReferenceDouble** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) = 0;
};

// Here GetResults writes an IOcrResult pointer that carries a reference, which the caller must
// release.
template <>
struct AsyncTraits<IOcrResult*> {
  static constexpr IID kOperationIid = {
      0xc7d7118e, 0xae36, 0x59c0, {0xac, 0x76, 0x7b, 0xad, 0xee, 0x71, 0x1c, 0x8b}};
  static constexpr IID kHandlerIid = {
      0x989c1371, 0x444a, 0x5e7e, {0xb1, 0x97, 0x9e, 0xaa, 0xf9, 0xd2, 0x82, 0x9a}};
};

// An engine is tied to one recogniser language, chosen when it is created through
// IOcrEngineStatics; get_RecognizerLanguage tells which one was picked.
struct IOcrEngine : IInspectable {
  static constexpr IID kIid = {
      0x5a14bc41, 0x5b76, 0x3140, {0xb6, 0x80, 0x88, 0x25, 0x56, 0x26, 0x83, 0xac}};
  virtual HRESULT STDMETHODCALLTYPE RecognizeAsync(ISoftwareBitmap* bitmap,
                                                   IAsyncOperation<IOcrResult*>** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RecognizerLanguage(ILanguage** value) = 0;
};

struct IOcrEngineStatics : IInspectable {
  static constexpr IID kIid = {
      0x5bffa85a, 0x3384, 0x3540, {0x99, 0x40, 0x69, 0x91, 0x20, 0xd4, 0x28, 0xa8}};
  // The limit applies to width and height separately, and RecognizeAsync rejects a larger bitmap.
  // If it were 10000, a 12000 by 3000 page would have to be scaled by 10000 / 12000, to 10000 by
  // 2500.
  virtual HRESULT STDMETHODCALLTYPE get_MaxImageDimension(UINT32* value) = 0;
  // An IVectorView<Language>, not declared here.
  virtual HRESULT STDMETHODCALLTYPE get_AvailableRecognizerLanguages(IInspectable** value) = 0;
  // The HRESULT says whether the query worked and the one-byte result holds the answer, so both
  // need checking.
  virtual HRESULT STDMETHODCALLTYPE IsLanguageSupported(ILanguage* language, boolean* result) = 0;
  // An unsupported language gives a null engine rather than a failure code, so test the pointer as
  // well as the HRESULT.
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromLanguage(ILanguage* language,
                                                          IOcrEngine** result) = 0;
  // S_OK and a null engine when no language of the user's has OCR support.
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine** result) = 0;
};

}  // namespace winrt_abi
