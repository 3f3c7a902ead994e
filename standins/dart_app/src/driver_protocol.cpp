#include "driver_protocol.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <utility>

#include "base64.h"

namespace dart_app {
namespace {

using nlohmann::json;

// One line, and never an exception: text that is not valid UTF-8 (a channel
// name from the native side, a parser's quote of a bad line) is written with
// U+FFFD in place of the bad bytes.
std::string Line(const json& value) {
  // An indent of -1 keeps everything on one line, and a line feed inside a string is escaped. Keys
  // come out sorted, so a reply to id 7 with the byte 0xFB is
  // {"id":7,"op":"reply","reply":"+w=="}.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsInt64(const json& value) {
  // The parser stores non-negative integers as unsigned, so 9223372036854775808 is an integer that
  // would not fit the id; it is refused here, while 9223372036854775807 passes. A number such as
  // 1.0 is floating point and fails both tests.
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  }
  return value.is_number_integer();
}

DriverRequest ParseSend(const json& request) {
  auto id = request.find("id");
  auto channel = request.find("channel");
  auto message = request.find("message");
  if (id == request.end() || !IsInt64(*id)) return BadRequest{"send needs an integer id"};
  if (channel == request.end() || !channel->is_string()) {
    return BadRequest{"send needs a channel"};
  }
  if (message == request.end() || !message->is_string()) {
    return BadRequest{"send needs a Base64 message"};
  }
  std::optional<std::vector<uint8_t>> bytes = Base64Decode(message->get_ref<const std::string&>());
  if (!bytes) return BadRequest{"message is not Base64"};
  return SendRequest{id->get<int64_t>(), channel->get<std::string>(), std::move(*bytes)};
}

DriverRequest ParseHold(const json& request) {
  auto ms = request.find("ms");
  if (ms == request.end() || ms->is_null()) return HoldRequest{std::nullopt};
  // A negative number is stored as signed and 5.0 as floating point, so both are refused, as is
  // 4294967295. 0 is a valid hold and differs from an absent or null ms.
  if (!ms->is_number_unsigned() || ms->get<uint64_t>() > 0xFFFFFFFEu) {
    return BadRequest{"hold needs ms as an integer from 0 to 4294967294"};
  }
  return HoldRequest{static_cast<uint32_t>(ms->get<uint64_t>())};
}

DriverRequest ParseHello(const json& request) {
  auto listen = request.find("listen");
  if (listen == request.end()) return HelloRequest{true};
  if (!listen->is_boolean()) return BadRequest{"hello needs listen as true or false"};
  return HelloRequest{listen->get<bool>()};
}

}  // namespace

DriverRequest ParseDriverRequest(std::string_view line) {
  json request;
  try {
    request = json::parse(line);
  } catch (const json::exception& error) {
    return BadRequest{std::string("not JSON: ") + error.what()};
  }
  if (!request.is_object()) return BadRequest{"not a JSON object"};
  auto op = request.find("op");
  if (op == request.end() || !op->is_string()) return BadRequest{"no op"};
  const std::string& name = op->get_ref<const std::string&>();
  if (name == "send") return ParseSend(request);
  if (name == "show") return ShowRequest{};
  if (name == "close") return CloseRequest{};
  if (name == "state") return StateRequest{};
  if (name == "hold") return ParseHold(request);
  if (name == "release") return ReleaseRequest{};
  if (name == "hello") return ParseHello(request);
  return BadRequest{"unknown op: " + name};
}

std::string ReplyLine(int64_t id, const uint8_t* reply, size_t size) {
  return Line({{"op", "reply"}, {"id", id}, {"reply", Base64Encode(reply, size)}});
}

std::string MessageLine(const std::string& channel, const uint8_t* message, size_t size) {
  return Line({{"op", "message"}, {"channel", channel}, {"message", Base64Encode(message, size)}});
}

std::string OkLine() { return Line({{"op", "ok"}}); }

std::string HeldLine(uint64_t held_ms) { return Line({{"op", "ok"}, {"held_ms", held_ms}}); }

std::string ErrorLine(const std::string& message) {
  return Line({{"op", "error"}, {"message", message}});
}

std::string StateLine(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& journal, const WindowState* window) {
  json line = {{"op", "state"}, {"arguments", arguments}, {"journal", journal}};
  if (window == nullptr) {
    // The key is written even without a window, so a client can look it up in each state answer.
    line["window"] = nullptr;
  } else {
    line["window"] = {
        {"visible", window->visible}, {"x", window->x},           {"y", window->y},
        {"width", window->width},     {"height", window->height}, {"dpi", window->dpi}};
  }
  return Line(line);
}

}  // namespace dart_app
