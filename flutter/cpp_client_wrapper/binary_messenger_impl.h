#ifndef FLUTTER_BINARY_MESSENGER_IMPL_H_
#define FLUTTER_BINARY_MESSENGER_IMPL_H_

#include <flutter_messenger.h>

#include <map>
#include <memory>
#include <string>

#include "flutter/binary_messenger.h"

namespace flutter {

// The messenger over the engine's C messenger. It owns the channel handlers,
// so they outlive the channel objects that installed them.
class BinaryMessengerImpl : public BinaryMessenger {
 public:
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger);
  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;
  ~BinaryMessengerImpl() override;

  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply = nullptr) const override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  // The engine calls these through its C API. An exception escaping a handler
  // must not unwind through the engine's frames: it is reported on standard
  // error, and a message not yet answered gets the empty reply.
  static void OnMessage(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                        void* user_data) noexcept;
  static void OnReply(const uint8_t* data, size_t data_size, void* user_data) noexcept;

  FlutterDesktopMessengerRef messenger_;
  // Shared so a handler that replaces or removes itself finishes its call.
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers_;
};

}  // namespace flutter

#endif  // FLUTTER_BINARY_MESSENGER_IMPL_H_
