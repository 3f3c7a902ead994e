// Code that C calls into (an export, a callback handed to another module, a
// window, thread or task procedure) must not let an exception out: the
// caller has a C++ runtime of its own, or none, and cannot unwind through
// it. Such code runs its body through Guarded, which turns an escaping
// exception into the function's failure value and one line on standard
// error.
#pragma once

#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>
#include <utility>

namespace winutil {

// Inside a catch block only: names the exception being handled.
inline void ReportEscapedException(const char* where) noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", where, error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown exception\n", where);
  }
}

template <typename Body>
void Guarded(const char* where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    ReportEscapedException(where);
  }
}

template <typename Result, typename Body>
Result Guarded(const char* where, Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    ReportEscapedException(where);
    return failure;
  }
}

// A COM or Windows Runtime method: running out of memory answers
// E_OUTOFMEMORY, as COM's own objects do, and any other exception E_FAIL.
template <typename Body>
HRESULT GuardedHResult(const char* where, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    ReportEscapedException(where);
    return E_OUTOFMEMORY;
  } catch (...) {
    ReportEscapedException(where);
    return E_FAIL;
  }
}

}  // namespace winutil
