// A window that shows, paints once and closes. On its first WM_PAINT it
// appends "first-paint" to the file named by TRIVIAL_WINDOW_JOURNAL, the
// moment the start-up benchmark waits for.
#include <windows.h>

#include <winutil/unique_resource.h>

namespace {

constexpr wchar_t kClassName[] = L"TRIVIAL_WINDOW";

void NoteFirstPaint() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"TRIVIAL_WINDOW_JOURNAL", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const winutil::UniqueFileHandle file(::CreateFileW(path, FILE_APPEND_DATA,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  static const char kLine[] = "first-paint\n";
  DWORD written = 0;
  ::WriteFile(file.get(), kLine, sizeof(kLine) - 1, &written, nullptr);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(window, &paint);
      ::FillRect(dc, &paint.rcPaint, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
      ::EndPaint(window, &paint);
      NoteFirstPaint();
      ::DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// No C runtime: the loader calls this directly, and its return ends the
// process with that code.
extern "C" int TrivialEntry() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kClassName;
  if (::RegisterClassW(&window_class) == 0) return 1;
  const HWND window = ::CreateWindowExW(
      0, kClassName, L"trivial window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
      CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
