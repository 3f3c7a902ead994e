#ifndef FLUTTER_WRAPPER_METHOD_CALL_H_
#define FLUTTER_WRAPPER_METHOD_CALL_H_

#include <memory>
#include <string>
#include <utility>

namespace flutter {

// A method name and its optional arguments.
template <typename T>
class MethodCall {
 public:
  MethodCall(const std::string& method_name, std::unique_ptr<T> arguments)
      : method_name_(method_name), arguments_(std::move(arguments)) {}
  MethodCall(const MethodCall&) = delete;
  MethodCall& operator=(const MethodCall&) = delete;
  virtual ~MethodCall() = default;

  const std::string& method_name() const { return method_name_; }

  // Null when the call was built without arguments. A decoded call always
  // has arguments; the Dart side's null arrives as a null value.
  const T* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<T> arguments_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_METHOD_CALL_H_
