#include "flutter/engine_method_result.h"

namespace flutter::internal {

ReplyManager::ReplyManager(BinaryReply reply_handler) : reply_handler_(std::move(reply_handler)) {}

ReplyManager::~ReplyManager() {
  // A handler dropped its result without answering.
  SendResponseData(nullptr);
}

void ReplyManager::SendResponseData(const std::vector<uint8_t>* data) {
  if (!reply_handler_) return;
  // Take the handler first: whatever it runs may not reach it again.
  BinaryReply reply = std::move(reply_handler_);
  reply_handler_ = nullptr;
  if (data && !data->empty()) {
    reply(data->data(), data->size());
  } else {
    reply(nullptr, 0);
  }
}

}  // namespace flutter::internal
