// The single-precision functions Tesseract's line recognizer takes its
// softmax and certainties with (expf, logf, powf, log2f). mingw-w64's own
// differ from the GNU C library's in the last bit for some inputs, which is
// enough to change recognised characters: the command line on Linux and
// the stand-in would read one page differently. Wine's universal C runtime
// computes these four as the GNU library does, bit for bit, so the
// stand-in's Tesseract takes them from there. Defined here, they take the
// place of mingw-w64's for everything linked into this DLL (Tesseract is
// built without mingw-w64's inline versions, so it calls them). No <cmath>
// here: its inline versions would clash with these definitions.
#include <windows.h>

namespace {

template <typename Function>
Function* FromUniversalRuntime(const char* name) {
  static const HMODULE runtime = ::LoadLibraryW(L"ucrtbase.dll");
  if (runtime == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(runtime, name)));
}

using Unary = float(float);
using Binary = float(float, float);

}  // namespace

extern "C" {

float expf(float x) {
  static Unary* const runtime = FromUniversalRuntime<Unary>("expf");
  return runtime != nullptr ? runtime(x)
                            : static_cast<float>(__builtin_exp(static_cast<double>(x)));
}

float logf(float x) {
  static Unary* const runtime = FromUniversalRuntime<Unary>("logf");
  return runtime != nullptr ? runtime(x)
                            : static_cast<float>(__builtin_log(static_cast<double>(x)));
}

float log2f(float x) {
  static Unary* const runtime = FromUniversalRuntime<Unary>("log2f");
  return runtime != nullptr ? runtime(x)
                            : static_cast<float>(__builtin_log2(static_cast<double>(x)));
}

float powf(float x, float y) {
  static Binary* const runtime = FromUniversalRuntime<Binary>("powf");
  return runtime != nullptr
             ? runtime(x, y)
             : static_cast<float>(__builtin_pow(static_cast<double>(x), static_cast<double>(y)));
}

}  // extern "C"
