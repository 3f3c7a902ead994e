#include "symbol_session.h"

#include <dbghelp.h>

#include <atomic>

namespace tessary_error_sdk {
namespace {

std::atomic<bool> g_session_open{false};

}  // namespace

SymbolSession::SymbolSession(bool invade_process, Start start) noexcept {
  if (g_session_open.exchange(true)) {
    open_ = true;  // an outer holder's; it ends it
    return;
  }
  const Start begin = start != nullptr ? start : &::SymInitialize;
  if (begin(::GetCurrentProcess(), nullptr, invade_process ? TRUE : FALSE)) {
    open_ = owns_ = true;
  } else {
    g_session_open = false;
  }
}

SymbolSession::~SymbolSession() {
  if (!owns_) return;
  ::SymCleanup(::GetCurrentProcess());
  g_session_open = false;
}

bool SymbolSession::AnyOpen() noexcept { return g_session_open; }

void SymbolSession::EndAbandoned() noexcept {
  // A start that faulted part-way may have left state behind too; ending a
  // session that never began is refused harmlessly.
  if (g_session_open.exchange(false)) ::SymCleanup(::GetCurrentProcess());
}

}  // namespace tessary_error_sdk
