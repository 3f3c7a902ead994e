// FlutterDesktopResyncOutputStreams: after the host attached a console (or
// redirected its standard handles), point this module's C descriptors 1 and
// 2 at the process's current standard handles and reset the C++ streams, so
// the engine's own output reaches the new place too.
#include <fcntl.h>
#include <flutter_windows.h>
#include <io.h>
#include <winutil/c_boundary.h>
#include <windows.h>
#include <winutil/unique_resource.h>

#include <cstdio>
#include <iostream>

namespace {

void Rebind(DWORD which, int descriptor, FILE* stream) {
  HANDLE current = ::GetStdHandle(which);
  if (current == nullptr || current == INVALID_HANDLE_VALUE) return;
  std::fflush(stream);
  if (reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)) == current) return;
  // _open_osfhandle takes ownership: hand it a duplicate so closing the
  // temporary descriptor leaves the process's standard handle open.
  HANDLE raw = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), current, ::GetCurrentProcess(), &raw, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return;
  }
  winutil::UniqueHandle duplicate(raw);
  int temporary = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate.get()), _O_TEXT);
  if (temporary < 0) return;
  duplicate.release();  // the descriptor owns it now
  _dup2(temporary, descriptor);
  _close(temporary);
  std::clearerr(stream);
}

}  // namespace

void FlutterDesktopResyncOutputStreams() {
  winutil::Guarded("FlutterDesktopResyncOutputStreams", [] {
    Rebind(STD_OUTPUT_HANDLE, 1, stdout);
    Rebind(STD_ERROR_HANDLE, 2, stderr);
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
  });
}
