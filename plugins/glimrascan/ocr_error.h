// The error code every recognition failure answers, the answer a call gets
// when memory runs out, wherever in the plug-in that happens, and the
// answer for an exception that reached the recognition's guard.
#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <exception>
#include <new>
#include <string>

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

// Inside a catch block only: a standard exception answers "OCR failed: "
// with its description (running out of memory the one above), anything
// else the unknown error.
inline void AnswerEscapedException(
    flutter::MethodResult<flutter::EncodableValue>& result) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    AnswerOutOfMemory(result);
  } catch (const std::exception& error) {
    try {
      result.Error(kOcrError, std::string("OCR failed: ") + error.what());
    } catch (...) {
      AnswerOutOfMemory(result);
    }
  } catch (...) {
    try {
      result.Error(kOcrError, "Unknown error during OCR processing");
    } catch (...) {
      AnswerOutOfMemory(result);
    }
  }
}

}  // namespace glimrascan
