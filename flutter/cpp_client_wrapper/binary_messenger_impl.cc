#include "binary_messenger_impl.h"

#include <winutil/c_boundary.h>

#include <utility>

namespace flutter {

BinaryMessengerImpl::BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger)
    : messenger_(core_messenger) {}

BinaryMessengerImpl::~BinaryMessengerImpl() {
  // The engine must not call into handlers that are gone.
  for (const auto& entry : handlers_) {
    FlutterDesktopMessengerSetCallback(messenger_, entry.first.c_str(), nullptr, nullptr);
  }
}

void BinaryMessengerImpl::Send(const std::string& channel, const uint8_t* message,
                               size_t message_size, BinaryReply reply) const {
  if (!reply) {
    FlutterDesktopMessengerSend(messenger_, channel.c_str(), message, message_size);
    return;
  }
  // The engine calls OnReply once with the answer, which frees this.
  auto pending = std::make_unique<BinaryReply>(std::move(reply));
  if (FlutterDesktopMessengerSendWithReply(messenger_, channel.c_str(), message, message_size,
                                           OnReply, pending.get())) {
    static_cast<void>(pending.release());  // OnReply owns it now
    return;
  }
  // Not sent (no running engine): the sender still gets its one answer, the
  // empty reply of a channel nobody serves, so an awaited result completes
  // (as not implemented) instead of never.
  (*pending)(nullptr, 0);
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr, nullptr);
    handlers_.erase(channel);
    return;
  }
  handlers_[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), OnMessage, this);
}

void BinaryMessengerImpl::OnMessage(FlutterDesktopMessengerRef messenger,
                                    const FlutterDesktopMessage* message,
                                    void* user_data) noexcept {
  auto* self = static_cast<BinaryMessengerImpl*>(user_data);
  const FlutterDesktopMessageResponseHandle* response_handle = message->response_handle;
  // Whether the engine has had its one answer; shared with the reply, which
  // the handler may keep to answer later.
  auto answered = std::make_shared<bool>(false);
  const bool handled = winutil::Guarded("message handler", false, [&] {
    BinaryReply reply = [messenger, response_handle, answered](const uint8_t* data, size_t size) {
      if (*answered) return;
      *answered = true;
      if (response_handle) {
        FlutterDesktopMessengerSendResponse(messenger, response_handle, data, size);
      }
    };
    auto it = self->handlers_.find(message->channel ? message->channel : "");
    if (it == self->handlers_.end()) {
      reply(nullptr, 0);
      return true;
    }
    std::shared_ptr<BinaryMessageHandler> handler = it->second;
    (*handler)(message->message, message->message_size, std::move(reply));
    return true;
  });
  // A handler that threw before it answered: the sender gets the empty
  // reply instead of waiting for ever.
  if (!handled && !*answered && response_handle) {
    *answered = true;
    FlutterDesktopMessengerSendResponse(messenger, response_handle, nullptr, 0);
  }
}

void BinaryMessengerImpl::OnReply(const uint8_t* data, size_t data_size, void* user_data) noexcept {
  std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(user_data));
  winutil::Guarded("reply handler", [&] { (*reply)(data, data_size); });
}

}  // namespace flutter
