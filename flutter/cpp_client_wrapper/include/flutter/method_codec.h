/*
 * Callers use the public non-virtual methods, which pass their arguments straight to protected
 * virtual counterparts where a derived codec supplies the byte format. A call is encoded on one
 * side and decoded on the other; its reply comes back as a success or error envelope, which ends
 * as an answer on a MethodResult. The base class holds no state, so its calls need no particular
 * order.
 */
#ifndef FLUTTER_WRAPPER_METHOD_CODEC_H_
#define FLUTTER_WRAPPER_METHOD_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "method_call.h"
#include "method_result.h"

namespace flutter {

// Translates method calls and their reply envelopes to and from bytes.
template <typename T>
class MethodCodec {
 public:
  MethodCodec() = default;
  // Deleting the copies also suppresses the implicit moves, so derived codecs are neither copyable
  // nor movable by default.
  MethodCodec(const MethodCodec&) = delete;
  MethodCodec& operator=(const MethodCodec&) = delete;
  virtual ~MethodCodec() = default;

  // Null when the bytes are not exactly one method call.
  std::unique_ptr<MethodCall<T>> DecodeMethodCall(const uint8_t* message,
                                                  size_t message_size) const {
    return DecodeMethodCallInternal(message, message_size);
  }
  std::unique_ptr<MethodCall<T>> DecodeMethodCall(const std::vector<uint8_t>& message) const {
    return DecodeMethodCallInternal(message.data(), message.size());
  }

  std::unique_ptr<std::vector<uint8_t>> EncodeMethodCall(const MethodCall<T>& method_call) const {
    return EncodeMethodCallInternal(method_call);
  }

  std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelope(const T* result = nullptr) const {
    return EncodeSuccessEnvelopeInternal(result);
  }

  // The defaults sit here and not on the virtual, because C++ picks default arguments by static
  // type. A call with only "E" reaches the override as "E", "", nullptr.
  std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelope(
      const std::string& error_code, const std::string& error_message = "",
      const T* error_details = nullptr) const {
    return EncodeErrorEnvelopeInternal(error_code, error_message, error_details);
  }

  // Decodes a reply envelope and answers result with it; false (and result
  // untouched) when the bytes are not an envelope.
  bool DecodeAndProcessResponseEnvelope(const uint8_t* response, size_t response_size,
                                        MethodResult<T>* result) const {
    return DecodeAndProcessResponseEnvelopeInternal(response, response_size, result);
  }

 protected:
  // Both decode overloads end here. An empty vector may arrive as a null pointer with size 0, so
  // check the size before reading.
  virtual std::unique_ptr<MethodCall<T>> DecodeMethodCallInternal(const uint8_t* message,
                                                                  size_t message_size) const = 0;
  virtual std::unique_ptr<std::vector<uint8_t>> EncodeMethodCallInternal(
      const MethodCall<T>& method_call) const = 0;
  virtual std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelopeInternal(
      const T* result) const = 0;
  virtual std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelopeInternal(
      const std::string& error_code, const std::string& error_message,
      const T* error_details) const = 0;
  // Validate the whole envelope before answering result, since a MethodResult completes only once
  // and an early answer cannot be withdrawn. A well-formed error envelope also returns true.
  virtual bool DecodeAndProcessResponseEnvelopeInternal(const uint8_t* response,
                                                        size_t response_size,
                                                        MethodResult<T>* result) const = 0;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_METHOD_CODEC_H_
