// A channel's method table and the dispatch every channel here runs its
// calls through: the call goes to the entry of its exact name, a name not in
// the table is answered not implemented, and an exception out of a method
// (out of memory, in practice) stops at the dispatch, which answers the call
// the channel's way instead of letting the exception reach the engine.
#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <winutil/c_boundary.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace flutter_support {

using MethodResult = flutter::MethodResult<flutter::EncodableValue>;
using MethodCall = flutter::MethodCall<flutter::EncodableValue>;

// A table entry: a name, compared byte for byte, and what runs for it. A
// channel whose entries carry more (a precondition, say) writes its own
// entry type with a `name` member.
template <typename Run>
struct Method {
  std::string_view name;
  Run run;
};

// The first entry of `table` whose name is exactly `name`, or null.
template <typename Entry, std::size_t N>
const Entry* FindMethod(const Entry (&table)[N], const std::string& name) {
  for (const Entry& entry : table) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// Answers a call that an exception stopped before it was answered. Must not
// throw: with no memory left even for the answer, the call stays unanswered
// and the channel sends the empty reply.
using FailureAnswer = void (*)(MethodResult& result) noexcept;

// The failure answer of a channel whose methods fail no other way: the
// error INTERNAL_ERROR, "The call could not be answered", no details.
void AnswerInternalError(MethodResult& result) noexcept;

// How one channel's dispatch stops an exception: `where` names the channel
// in the one line on standard error, `answer_failure` answers the call.
struct CallGuard {
  const char* where;
  FailureAnswer answer_failure;
};

// Runs `body`, which answers `result`, under `guard`. A result answered
// before the exception keeps that answer (a result completes once).
template <typename Body>
void AnswerGuarded(const CallGuard& guard, MethodResult& result, Body&& body) noexcept {
  const bool ran = winutil::Guarded(guard.where, false, [&] {
    body();
    return true;
  });
  if (!ran) guard.answer_failure(result);
}

// Answers `call` from `table` under `guard`: `run(entry)` serves the entry
// named by the call and must answer `result`; with no such entry the call is
// answered not implemented.
template <typename Entry, std::size_t N, typename Run>
void DispatchMethodCall(const CallGuard& guard, const Entry (&table)[N], const MethodCall& call,
                        MethodResult& result, Run&& run) noexcept {
  AnswerGuarded(guard, result, [&] {
    if (const Entry* entry = FindMethod(table, call.method_name())) {
      run(*entry);
    } else {
      result.NotImplemented();
    }
  });
}

}  // namespace flutter_support
