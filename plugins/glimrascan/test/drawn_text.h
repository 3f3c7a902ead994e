// A BMP file of black text on white, drawn with GDI in one of Wine's or
// Windows' own fonts, so in-process tests have an image that really reads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace glimrascan::testing {

// Returns the whole file in memory: file header, info header, then pixels. Two lines give a height
// of 40 + 110 * 2 = 260 and 900 * 260 * 4 = 936,000 bytes of pixels; no lines give 40 blank rows.
inline std::vector<uint8_t> DrawTextBmp(const std::vector<std::wstring>& lines) {
  constexpr int kWidth = 900;
  constexpr int kLineHeight = 110;
  const int height = 40 + kLineHeight * static_cast<int>(lines.size());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files store it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old_bitmap = ::SelectObject(dc, bitmap);
  ::PatBlt(dc, 0, 0, kWidth, height, WHITENESS);
  // A negative height asks for 64 pixels of character height, not cell height, which fits the
  // 110-pixel line step.
  HFONT font = ::CreateFontW(-64, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH, L"Tahoma");
  HGDIOBJ old_font = ::SelectObject(dc, font);
  ::SetTextColor(dc, RGB(0, 0, 0));
  ::SetBkMode(dc, TRANSPARENT);
  // GDI may batch these calls, so the flush after the loop has to come before bits is read.
  for (size_t i = 0; i < lines.size(); ++i) {
    ::TextOutW(dc, 30, 20 + kLineHeight * static_cast<int>(i), lines[i].c_str(),
               static_cast<int>(lines[i].size()));
  }
  ::GdiFlush();
  const size_t pixel_bytes = static_cast<size_t>(kWidth) * height * 4;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // Pixels start at 14 + 40 = 54, as there is no colour table; two lines make bfSize 936,054.
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixel_bytes);
  std::vector<uint8_t> bmp(file.bfSize);
  std::memcpy(bmp.data(), &file, sizeof file);
  std::memcpy(bmp.data() + sizeof file, &info.bmiHeader, sizeof info.bmiHeader);
  // The bitmap owns bits, so the copy must precede its deletion.
  std::memcpy(bmp.data() + file.bfOffBits, bits, pixel_bytes);
  ::SelectObject(dc, old_font);
  ::DeleteObject(font);
  ::SelectObject(dc, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  return bmp;
}

}  // namespace glimrascan::testing
