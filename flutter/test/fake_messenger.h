#ifndef FLUTTER_TEST_FAKE_MESSENGER_H_
#define FLUTTER_TEST_FAKE_MESSENGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flutter/binary_messenger.h"

namespace flutter::testing {

// A messenger that records what is sent and delivers messages to handlers.
class FakeMessenger : public BinaryMessenger {
 public:
  struct Sent {
    std::string channel;
    std::vector<uint8_t> message;
    BinaryReply reply;
  };

  // The replies given to one delivered message, in order.
  using Replies = std::shared_ptr<std::vector<std::vector<uint8_t>>>;

  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply) const override {
    sent.push_back({channel, std::vector<uint8_t>(message, message + message_size), reply});
  }

  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    if (handler) {
      handlers[channel] = std::move(handler);
    } else {
      handlers.erase(channel);
    }
  }

  bool HasHandler(const std::string& channel) const { return handlers.count(channel) != 0; }

  // Hands bytes to the channel's handler; the replies collect as they come.
  Replies Deliver(const std::string& channel, const std::vector<uint8_t>& message) {
    auto replies = std::make_shared<std::vector<std::vector<uint8_t>>>();
    handlers.at(channel)(message.data(), message.size(),
                         [replies](const uint8_t* reply, size_t size) {
                           replies->emplace_back(reply, reply + size);
                         });
    return replies;
  }

  mutable std::vector<Sent> sent;
  std::map<std::string, BinaryMessageHandler> handlers;
};

}  // namespace flutter::testing

#endif  // FLUTTER_TEST_FAKE_MESSENGER_H_
