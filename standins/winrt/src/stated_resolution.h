// Whether an encoded image states its resolution. The imaging component
// answers 96 dpi for a file that states none, which reads as a real
// resolution; the recognizer then estimates it from the text instead, as
// Tesseract does for such files on its own.
#pragma once

#include <windows.h>

#include <cstddef>

namespace winrt_standin {

// True when the bytes (PNG, JPEG, TIFF or BMP) carry a physical
// resolution: a PNG pHYs in metres, a JFIF density in inches or
// centimetres, TIFF resolution tags, BMP pixels per metre. False for the
// rest, GIF and unknown formats among them.
bool StatesResolution(const BYTE* bytes, size_t size);

}  // namespace winrt_standin
