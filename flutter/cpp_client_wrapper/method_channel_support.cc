/*
 * Reports channel problems on standard error and sends buffer settings to the engine for the
 * MethodChannel template. Both settings pass through SendControlCall, which encodes with the
 * standard method codec whatever codec the channel itself uses.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "flutter/encodable_value.h"
#include "flutter/method_call.h"
#include "flutter/method_channel.h"
#include "flutter/standard_method_codec.h"

namespace flutter::internal {

namespace {

// The engine's control channel for per-channel message buffers.
constexpr char kChannelBuffersChannel[] = "dev.flutter/channel-buffers";

void SendControlCall(BinaryMessenger* messenger, const std::string& method,
                     EncodableValue arguments) {
  MethodCall<EncodableValue> call(method, std::make_unique<EncodableValue>(std::move(arguments)));
  auto message = StandardMethodCodec::GetInstance().EncodeMethodCall(call);
  // No reply handler is passed, so callers get no word of the outcome; a call that cannot be
  // encoded is dropped.
  if (message) messenger->Send(kChannelBuffersChannel, message->data(), message->size());
}

}  // namespace

void ReportChannelProblem(const std::string& channel, const char* problem) {
  std::fprintf(stderr, "Method channel \"%s\": %s.\n", channel.c_str(), problem);
  std::fflush(stderr);
}

void ResizeChannel(BinaryMessenger* messenger, const std::string& channel, int new_size) {
  SendControlCall(messenger, "resize",
                  EncodableValue(EncodableList{EncodableValue(channel), EncodableValue(new_size)}));
}

// For channel "a", warns = false sends "overflow" with the list ["a", true].
void SetChannelWarnsOnOverflow(BinaryMessenger* messenger, const std::string& channel, bool warns) {
  // The engine asks whether overflow is expected: the opposite of warning.
  SendControlCall(messenger, "overflow",
                  EncodableValue(EncodableList{EncodableValue(channel), EncodableValue(!warns)}));
}

}  // namespace flutter::internal
