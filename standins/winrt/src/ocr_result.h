// Windows.Media.Ocr.OcrResult with its lines: a read-only vector view of
// OcrLine objects (with its iterable side), each holding its UTF-16 text.
#pragma once

#include <winrt_abi/ocr.h>

#include <string>
#include <vector>

namespace winrt_standin {

HRESULT CreateOcrResult(std::vector<std::wstring> lines, winrt_abi::IOcrResult** result);

}  // namespace winrt_standin
