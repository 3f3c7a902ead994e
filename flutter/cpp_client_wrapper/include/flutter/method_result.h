#ifndef FLUTTER_WRAPPER_METHOD_RESULT_H_
#define FLUTTER_WRAPPER_METHOD_RESULT_H_

#include <string>

namespace flutter {

// The answer to one method call. It completes at most once: the first of
// Success, Error or NotImplemented wins and later calls are ignored, so a
// handler that answers twice cannot send two replies.
template <typename T>
class MethodResult {
 public:
  MethodResult() = default;
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;
  virtual ~MethodResult() = default;

  void Success(const T& result) {
    if (Complete()) SuccessInternal(&result);
  }
  // Success without a value; encoded as null.
  void Success() {
    if (Complete()) SuccessInternal(nullptr);
  }

  void Error(const std::string& error_code, const std::string& error_message,
             const T& error_details) {
    if (Complete()) ErrorInternal(error_code, error_message, &error_details);
  }
  void Error(const std::string& error_code, const std::string& error_message = "") {
    if (Complete()) ErrorInternal(error_code, error_message, nullptr);
  }

  void NotImplemented() {
    if (Complete()) NotImplementedInternal();
  }

 protected:
  // A null pointer means "no value".
  virtual void SuccessInternal(const T* result) = 0;
  virtual void ErrorInternal(const std::string& error_code, const std::string& error_message,
                             const T* error_details) = 0;
  virtual void NotImplementedInternal() = 0;

  // Whether one of the public calls has answered already.
  bool completed() const { return completed_; }

 private:
  bool Complete() {
    if (completed_) return false;
    completed_ = true;
    return true;
  }

  bool completed_ = false;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_METHOD_RESULT_H_
