// WinSparkle's interface without its work: every call is journalled, and a
// check calls the installed callbacks from a thread of its own, as the real
// library's checks do. Nothing is downloaded and nothing is verified.
#include <winsparkle.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <winutil/c_boundary.h>
#include <winutil/environment.h>
#include <winutil/unique_resource.h>

#include "journal.h"

namespace winsparkle_standin {
namespace {

std::atomic<bool> g_initialised{false};
std::atomic<win_sparkle_can_shutdown_callback_t> g_can_shutdown{nullptr};
std::atomic<win_sparkle_shutdown_request_callback_t> g_shutdown_request{nullptr};
std::atomic<win_sparkle_did_find_update_callback_t> g_did_find_update{nullptr};
std::atomic<win_sparkle_did_not_find_update_callback_t> g_did_not_find_update{nullptr};

std::mutex g_checks_mutex;
std::vector<winutil::UniqueHandle> g_checks;

// Journalling is best effort: a failure drops the line rather than throw
// into the caller, which is C code or the library's own thread.
template <typename MakeLine>
void JournalLine(MakeLine make_line) noexcept {
  winutil::Guarded("winsparkle journal", [&] { AppendJournalLine(make_line()); });
}

template <typename MakeArguments>
void Journal(const char* function, MakeArguments make_arguments) noexcept {
  JournalLine([&] { return std::string(function) + " " + make_arguments(); });
}

void Journal(const char* function) noexcept {
  JournalLine([&] { return std::string(function); });
}

template <typename Callback>
auto CallbackArgument(Callback callback) {
  return [callback] { return std::string(callback != nullptr ? "callback" : "null"); };
}

// WINSPARKLE_CHECK_RESULT=update makes a check find an update which the
// user then chooses to install; anything else finds none.
bool CheckFindsUpdate() {
  return winutil::ReadEnvironmentVariable(L"WINSPARKLE_CHECK_RESULT") == L"update";
}

void RunCheckSteps() {
  if (!CheckFindsUpdate()) {
    if (auto callback = g_did_not_find_update.load()) {
      callback();
      JournalLine([] { return std::string("callback did_not_find_update"); });
    }
    return;
  }
  if (auto callback = g_did_find_update.load()) {
    callback();
    JournalLine([] { return std::string("callback did_find_update"); });
  }
  // Before starting an installer the library asks whether the application
  // may quit, and asks it to quit only on a yes.
  auto can_shutdown = g_can_shutdown.load();
  if (can_shutdown == nullptr) return;
  int allowed = can_shutdown();
  JournalLine([allowed] { return "callback can_shutdown " + std::to_string(allowed); });
  if (allowed == 0) return;
  if (auto callback = g_shutdown_request.load()) {
    callback();
    JournalLine([] { return std::string("callback shutdown_request"); });
  }
}

DWORD WINAPI RunCheck(void*) noexcept {
  winutil::Guarded("winsparkle check", [] { RunCheckSteps(); });
  return 0;
}

void StartCheck() noexcept {
  if (!g_initialised) return;
  // On a failure the check runs unwatched; cleanup just cannot wait for it.
  winutil::Guarded("win_sparkle_check_update", [] {
    std::lock_guard<std::mutex> lock(g_checks_mutex);
    winutil::UniqueHandle thread(::CreateThread(nullptr, 0, RunCheck, nullptr, 0, nullptr));
    if (thread) g_checks.push_back(std::move(thread));
  });
}

void WaitForChecks() noexcept {
  std::vector<winutil::UniqueHandle> checks;
  winutil::Guarded("win_sparkle_cleanup", [&] {
    std::lock_guard<std::mutex> lock(g_checks_mutex);
    checks.swap(g_checks);
  });
  for (const auto& check : checks) ::WaitForSingleObject(check.get(), INFINITE);
}

}  // namespace
}  // namespace winsparkle_standin

using namespace winsparkle_standin;

extern "C" {

void __cdecl win_sparkle_init(void) {
  Journal("win_sparkle_init");
  g_initialised = true;
}

void __cdecl win_sparkle_cleanup(void) {
  Journal("win_sparkle_cleanup");
  WaitForChecks();
  g_initialised = false;
}

void __cdecl win_sparkle_set_appcast_url(const char* url) {
  Journal("win_sparkle_set_appcast_url", [url] { return QuoteForJournal(url); });
}

void __cdecl win_sparkle_set_automatic_check_for_updates(int state) {
  Journal("win_sparkle_set_automatic_check_for_updates", [state] { return std::to_string(state); });
}

void __cdecl win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback_t callback) {
  Journal("win_sparkle_set_can_shutdown_callback", CallbackArgument(callback));
  g_can_shutdown = callback;
}

void __cdecl win_sparkle_set_shutdown_request_callback(
    win_sparkle_shutdown_request_callback_t callback) {
  Journal("win_sparkle_set_shutdown_request_callback", CallbackArgument(callback));
  g_shutdown_request = callback;
}

void __cdecl win_sparkle_set_did_find_update_callback(
    win_sparkle_did_find_update_callback_t callback) {
  Journal("win_sparkle_set_did_find_update_callback", CallbackArgument(callback));
  g_did_find_update = callback;
}

void __cdecl win_sparkle_set_did_not_find_update_callback(
    win_sparkle_did_not_find_update_callback_t callback) {
  Journal("win_sparkle_set_did_not_find_update_callback", CallbackArgument(callback));
  g_did_not_find_update = callback;
}

void __cdecl win_sparkle_check_update_with_ui(void) {
  Journal("win_sparkle_check_update_with_ui");
  StartCheck();
}

void __cdecl win_sparkle_check_update_without_ui(void) {
  Journal("win_sparkle_check_update_without_ui");
  StartCheck();
}

}  // extern "C"
