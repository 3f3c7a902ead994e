/*
 * Supplies a method result for tests that writes how it was completed into an Outcome owned by the
 * test, which can read it after the result itself has been destroyed.
 */
#ifndef FLUTTER_TEST_RECORDING_RESULT_H_
#define FLUTTER_TEST_RECORDING_RESULT_H_

#include <optional>
#include <string>

#include "flutter/encodable_value.h"
#include "flutter/method_result.h"

namespace flutter::testing {

// What a result was answered with, and how often its internals were reached.
struct Outcome {
  enum Kind { kNone, kSuccess, kError, kNotImplemented } kind = kNone;
  std::optional<EncodableValue> value;  // success value or error details
  std::string code;
  std::string message;
  int calls = 0;
};

class RecordingResult : public MethodResult<EncodableValue> {
 public:
  // Keeps the bare pointer, so the outcome must still exist when the result is completed.
  explicit RecordingResult(Outcome* outcome) : outcome_(outcome) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override { Record(Outcome::kSuccess, result); }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    Record(Outcome::kError, details);
    outcome_->code = code;
    outcome_->message = message;
  }
  void NotImplementedInternal() override { Record(Outcome::kNotImplemented, nullptr); }

 private:
  void Record(Outcome::Kind kind, const EncodableValue* value) {
    ++outcome_->calls;
    outcome_->kind = kind;
    // Copies the value, since the pointer is just lent for the call. With null the earlier value
    // stays, so use a new Outcome for each result.
    if (value) outcome_->value = *value;
  }

  Outcome* outcome_;
};

}  // namespace flutter::testing

#endif  // FLUTTER_TEST_RECORDING_RESULT_H_
