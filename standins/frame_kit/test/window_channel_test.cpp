/*
 * Runs the channel handler without an engine or a window. A recording result stores the reply in
 * an Outcome, and a lambda replaces the drag function and notes whether it was called. Each row
 * then checks both the reply and that call.
 */
#include "window_channel.h"

#include <gtest/gtest.h>

#include <flutter/encodable_value.h>

#include <string>

namespace {

struct Outcome {
  std::string kind;
  std::string code;
  std::string message;
  bool has_value = false;
};

// Success, Error and NotImplemented on the base class forward to these overrides. The handler
// takes ownership of the result and destroys it on return, so the reply is kept in an Outcome that
// the test owns and that must outlive this object.
class RecordingResult : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  explicit RecordingResult(Outcome* outcome) : outcome_(outcome) {}

 protected:
  void SuccessInternal(const flutter::EncodableValue* value) override {
    outcome_->kind = "success";
    // A null pointer and a null EncodableValue both count as no value.
    outcome_->has_value = value != nullptr && !value->IsNull();
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const flutter::EncodableValue*) override {
    outcome_->kind = "error";
    outcome_->code = code;
    outcome_->message = message;
  }
  void NotImplementedInternal() override { outcome_->kind = "not implemented"; }

 private:
  Outcome* outcome_;
};

TEST(WindowChannel, AnswersDragAppWindowAndNothingElse) {
  // Rows with other method names let the drag succeed, so a name matched by mistake would show up
  // as a success and as an unexpected call.
  const struct {
    const char* method;
    bool drag_starts;
    const char* kind;
    const char* code;
    const char* message;
    bool drag_called;
  } cases[] = {
      {"dragAppWindow", true, "success", "", "", true},
      {"dragAppWindow", false, "error", "ERROR_DRAG_APP_WINDOW_FAILED", "Could not drag app window",
       true},
      {"dragappwindow", true, "not implemented", "", "", false},
      {"startDragging", true, "not implemented", "", "", false},
      {"", true, "not implemented", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Outcome outcome;
    bool called = false;
    frame_kit::HandleWindowMethodCall(
        flutter::MethodCall<flutter::EncodableValue>(c.method, nullptr),
        std::make_unique<RecordingResult>(&outcome), [&] {
          called = true;
          return c.drag_starts;
        });
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(outcome.has_value);
    EXPECT_EQ(called, c.drag_called);
  }
}

}  // namespace
