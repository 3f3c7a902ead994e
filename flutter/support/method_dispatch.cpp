#include "flutter_support/method_dispatch.h"

namespace flutter_support {

void AnswerInternalError(MethodResult& result) noexcept {
  try {
    result.Error("INTERNAL_ERROR", "The call could not be answered");
  } catch (...) {
    // No memory even for the answer: the channel's empty reply follows.
  }
}

}  // namespace flutter_support
