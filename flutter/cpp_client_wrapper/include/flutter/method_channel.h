#ifndef FLUTTER_WRAPPER_METHOD_CHANNEL_H_
#define FLUTTER_WRAPPER_METHOD_CHANNEL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "binary_messenger.h"
#include "engine_method_result.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

template <typename T>
using MethodCallHandler =
    std::function<void(const MethodCall<T>& call, std::unique_ptr<MethodResult<T>> result)>;

namespace internal {
// One diagnostic line on standard error.
void ReportChannelProblem(const std::string& channel, const char* problem);
// Messages to the engine's channel-buffer control channel.
void ResizeChannel(BinaryMessenger* messenger, const std::string& channel, int new_size);
void SetChannelWarnsOnOverflow(BinaryMessenger* messenger, const std::string& channel, bool warns);
}  // namespace internal

// A named channel of method calls over a messenger. The messenger and codec
// are not owned and must outlive the channel. The handler belongs to the
// messenger: destroying the channel object leaves it installed.
template <typename T>
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, const std::string& name, const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;
  ~MethodChannel() = default;

  // With no result the call is sent without awaiting a reply. An empty reply
  // answers NotImplemented, as does a reply that cannot be decoded.
  void InvokeMethod(const std::string& method, std::unique_ptr<T> arguments,
                    std::unique_ptr<MethodResult<T>> result = nullptr) {
    MethodCall<T> call(method, std::move(arguments));
    std::unique_ptr<std::vector<uint8_t>> message = codec_->EncodeMethodCall(call);
    if (!message) {
      internal::ReportChannelProblem(name_, "cannot encode the arguments of a method call");
      if (result) result->Error("ENCODING_ERROR", "The arguments could not be encoded");
      return;
    }
    if (!result) {
      messenger_->Send(name_, message->data(), message->size(), nullptr);
      return;
    }
    // BinaryReply must be copyable; the result is shared by its copies.
    std::shared_ptr<MethodResult<T>> shared_result(std::move(result));
    const MethodCodec<T>* codec = codec_;
    std::string name = name_;
    BinaryReply on_reply = [shared_result, codec, name](const uint8_t* reply, size_t reply_size) {
      if (reply_size == 0) {
        shared_result->NotImplemented();
        return;
      }
      if (!codec->DecodeAndProcessResponseEnvelope(reply, reply_size, shared_result.get())) {
        internal::ReportChannelProblem(name, "cannot decode the reply to a method call");
        shared_result->NotImplemented();
      }
    };
    messenger_->Send(name_, message->data(), message->size(), std::move(on_reply));
  }

  // Replaces any earlier handler; an empty handler removes it. A message that
  // is not a method call gets the empty reply.
  void SetMethodCallHandler(const MethodCallHandler<T>& handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    const MethodCodec<T>* codec = codec_;
    std::string name = name_;
    messenger_->SetMessageHandler(
        name_,
        [handler, codec, name](const uint8_t* message, size_t message_size, BinaryReply reply) {
          std::unique_ptr<MethodCall<T>> call = codec->DecodeMethodCall(message, message_size);
          if (!call) {
            internal::ReportChannelProblem(name, "cannot decode an incoming method call");
            reply(nullptr, 0);
            return;
          }
          handler(*call, std::make_unique<EngineMethodResult<T>>(std::move(reply), codec));
        });
  }

  // How many messages the engine keeps for this channel while the Dart side
  // does not listen yet.
  void Resize(int new_size) { internal::ResizeChannel(messenger_, name_, new_size); }

  // false: overflowing the buffer is expected and not worth a warning.
  void SetWarnsOnOverflow(bool warns) {
    internal::SetChannelWarnsOnOverflow(messenger_, name_, warns);
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_METHOD_CHANNEL_H_
