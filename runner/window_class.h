// The host window's class name: the window base registers it, a later launch
// looks for the running window by it and the frame kit recognises the window
// by it, so it never changes.
#pragma once

inline constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
