// The exact names of the runtime classes the recognition pipeline activates.
#pragma once

namespace winrt_abi {

inline constexpr wchar_t kInMemoryRandomAccessStream[] =
    L"Windows.Storage.Streams.InMemoryRandomAccessStream";
inline constexpr wchar_t kDataWriter[] = L"Windows.Storage.Streams.DataWriter";
inline constexpr wchar_t kBitmapDecoder[] = L"Windows.Graphics.Imaging.BitmapDecoder";
inline constexpr wchar_t kSoftwareBitmap[] = L"Windows.Graphics.Imaging.SoftwareBitmap";
inline constexpr wchar_t kOcrEngine[] = L"Windows.Media.Ocr.OcrEngine";
inline constexpr wchar_t kOcrResult[] = L"Windows.Media.Ocr.OcrResult";
inline constexpr wchar_t kOcrLine[] = L"Windows.Media.Ocr.OcrLine";

}  // namespace winrt_abi
