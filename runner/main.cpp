// Process entry: one running copy per machine. A later launch hands its
// command line to the running copy's window and exits; the first copy runs
// the Dart program in the host window until that window is closed.
#include <windows.h>
#include <objbase.h>

#include <bitsdojo_window/bitsdojo_window_plugin.h>
#include <winutil/scope_exit.h>
#include <winutil/unique_resource.h>

#include <memory>
#include <optional>
#include <utility>

#include "dart_project_settings.h"
#include "debug_console.h"
#include "flutter_window.h"
#include "launch_arguments.h"
#include "later_copy.h"

namespace {

// Before wWinMain, on the thread that runs it: the frame kit watches window
// creation on this thread to take over the host window and the view.
[[maybe_unused]] const int kFrameKitConfigured =
    bitsdojo_window_configure(BDW_CUSTOM_FRAME | BDW_HIDE_ON_STARTUP);

constexpr WindowOrigin kWindowOrigin{10, 10};
constexpr WindowSize kWindowSize{1920, 1080};

int RunFirstCopy(winutil::UniqueHandle mutex_handle) {
  // Locals end in reverse order: COM first, then the mutex, then the window
  // object, which must outlive both.
  std::unique_ptr<FlutterWindow> window;
  winutil::UniqueHandle mutex = std::move(mutex_handle);
  // Each successful initialisation (S_FALSE included) is matched by one
  // uninitialisation; a failed one (another apartment model) by none.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  winutil::ScopeExit uninitialise_com([com]() noexcept {
    if (SUCCEEDED(com)) ::CoUninitialize();
  });

  DartProjectSettings project(kDartProjectFolder);
  project.set_dart_entrypoint_arguments(LaunchArgumentsUtf8());

  window = std::make_unique<FlutterWindow>(project);
  if (!window->CreateTopLevel(L"tessary", kWindowOrigin, kWindowSize)) {
    // A failed start lets the name go before COM.
    mutex.reset();
    return 1;
  }
  window->SetQuitWhenClosed(true);

  MSG message;
  // GetMessageW answers -1 only for a bad window filter; stop then too rather
  // than spin.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

// The tail Windows passes here comes from the C runtime's scan of the command
// line, which can disagree with how the first copy splits it; a later copy
// takes its tail from the command line itself (CommandLineTail).
int APIENTRY wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, wchar_t* /*command_line*/,
                      int /*show_command*/) {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) OpenDebugConsole();

  HANDLE raw_mutex = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
  const DWORD mutex_error = ::GetLastError();
  // Closing the handle is the only release. Only a later copy waits on the
  // mutex, to take the running copy's place when that copy ends first.
  winutil::UniqueHandle mutex(raw_mutex);
  if (mutex_error == ERROR_ALREADY_EXISTS) {
    const std::optional<int> exit_code =
        RunLaterCopy(mutex.get(), CommandLineTail(::GetCommandLineW()));
    // Handed over, or no copy to hand to: done. Otherwise the running copy
    // ended before it took the tail, and this process owns the mutex now.
    if (exit_code) return *exit_code;
  }
  // Any other outcome, a refused call included, makes this the first copy.
  return RunFirstCopy(std::move(mutex));
}
