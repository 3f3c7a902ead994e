#include "view.h"

#include <winutil/c_boundary.h>

#include <utility>

#include "module_instance.h"

namespace tessary_engine {
namespace {

constexpr wchar_t kViewClass[] = L"FLUTTERVIEW";
constexpr wchar_t kHolderClass[] = L"TessaryEngineViewHolder";

void EnsureClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor) {
  WNDCLASSW window_class = {};
  if (::GetClassInfoW(ModuleInstance(), name, &window_class)) return;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ModuleInstance();
  window_class.hCursor = cursor;
  window_class.lpszClassName = name;
  ::RegisterClassW(&window_class);
}

}  // namespace

View::View(int width, int height, StatusSource status, PaintObserver painted)
    : status_(std::move(status)), painted_(std::move(painted)) {
  EnsureClass(kHolderClass, ::DefWindowProcW, nullptr);
  EnsureClass(kViewClass, &View::WindowProcedure, ::LoadCursorW(nullptr, IDC_ARROW));
  holder_ = ::CreateWindowExW(0, kHolderClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                              ModuleInstance(), nullptr);
  if (holder_ == nullptr) return;
  // The creation parameter must not be null: the frame kit recognises the
  // view window by its class and a creation parameter.
  window_ = ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                              width, height, holder_, nullptr, ModuleInstance(), this);
}

View::~View() {
  if (window_ != nullptr && ::IsWindow(window_)) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (holder_ != nullptr) ::DestroyWindow(holder_);
}

void View::Redraw() {
  if (window_ == nullptr) return;
  ::RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void View::Invalidate() {
  if (window_ != nullptr) ::InvalidateRect(window_, nullptr, TRUE);
}

void View::Paint() {
  // Taken before BeginPaint: nothing between it and EndPaint may throw, or
  // the region would stay invalid and WM_PAINT come again and again.
  std::wstring text;
  winutil::Guarded("view status", [&] { text = status_ ? status_() : std::wstring(); });
  PAINTSTRUCT paint = {};
  HDC dc = ::BeginPaint(window_, &paint);
  if (dc != nullptr) {
    RECT client = {};
    ::GetClientRect(window_, &client);
    ::FillRect(dc, &client, reinterpret_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old_font = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0x20, 0x20, 0x20));
    RECT margin = client;
    ::InflateRect(&margin, -16, -16);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &margin,
                DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old_font);
  }
  ::EndPaint(window_, &paint);
  if (painted_) painted_();
}

LRESULT CALLBACK View::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                       LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* created = static_cast<View*>(create->lpCreateParams);
    created->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  auto* view = reinterpret_cast<View*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_PAINT:
        winutil::Guarded("view paint", [view] { view->Paint(); });
        return 0;
      case WM_ERASEBKGND:
        return 1;  // Paint fills the whole client area.
      case WM_MOUSEACTIVATE:
        ::SetFocus(window);
        return MA_ACTIVATE;
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace tessary_engine
