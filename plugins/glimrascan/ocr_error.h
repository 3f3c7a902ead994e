// The error code every recognition failure answers, and the answer a call
// gets when memory runs out, wherever in the plug-in that happens.
#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

namespace glimrascan {

inline constexpr char kOcrError[] = "OCR_ERROR";

// Answers the call as running out of memory. The description is the same on
// every compiler (libstdc++'s bad_alloc describes itself otherwise).
inline void AnswerOutOfMemory(flutter::MethodResult<flutter::EncodableValue>& result) noexcept {
  try {
    result.Error(kOcrError, "OCR failed: bad allocation");
  } catch (...) {
    // No memory even for the answer: the call stays unanswered.
  }
}

}  // namespace glimrascan
