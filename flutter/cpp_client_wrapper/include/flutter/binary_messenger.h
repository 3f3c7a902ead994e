#ifndef FLUTTER_WRAPPER_BINARY_MESSENGER_H_
#define FLUTTER_WRAPPER_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Receives the bytes of a reply; an empty reply means no handler answered.
typedef std::function<void(const uint8_t* reply, size_t reply_size)> BinaryReply;

// Handles one incoming message; reply answers it (at most once).
typedef std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>
    BinaryMessageHandler;

// Sends and receives raw messages on named channels.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // With no reply the message is sent without awaiting an answer.
  virtual void Send(const std::string& channel, const uint8_t* message, size_t message_size,
                    BinaryReply reply = nullptr) const = 0;

  // Replaces any handler of the channel; an empty handler removes it.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_BINARY_MESSENGER_H_
