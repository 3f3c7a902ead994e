#include "driver_protocol.h"

#include "base64.h"

namespace dart_app {
namespace {

Json StringArray(const std::vector<std::string>& texts) {
  Json array = Json::MakeArray();
  for (const std::string& text : texts) array.array().push_back(Json::String(text));
  return array;
}

DriverRequest ParseSend(const Json& request) {
  const Json* id = request.Find("id");
  const Json* channel = request.Find("channel");
  const Json* message = request.Find("message");
  if (id == nullptr || !id->is_integer()) return BadRequest{"send needs an integer id"};
  if (channel == nullptr || !channel->is_string()) return BadRequest{"send needs a channel"};
  if (message == nullptr || !message->is_string()) {
    return BadRequest{"send needs a Base64 message"};
  }
  std::optional<std::vector<uint8_t>> bytes = Base64Decode(message->string_value());
  if (!bytes) return BadRequest{"message is not Base64"};
  return SendRequest{id->integer_value(), channel->string_value(), std::move(*bytes)};
}

}  // namespace

DriverRequest ParseDriverRequest(std::string_view line) {
  std::string error;
  std::optional<Json> request = Json::Parse(line, &error);
  if (!request) return BadRequest{"not JSON: " + error};
  if (!request->is_object()) return BadRequest{"not a JSON object"};
  const Json* op = request->Find("op");
  if (op == nullptr || !op->is_string()) return BadRequest{"no op"};
  const std::string& name = op->string_value();
  if (name == "send") return ParseSend(*request);
  if (name == "show") return ShowRequest{};
  if (name == "close") return CloseRequest{};
  if (name == "state") return StateRequest{};
  return BadRequest{"unknown op: " + name};
}

std::string ReplyLine(int64_t id, const uint8_t* reply, size_t size) {
  Json line = Json::MakeObject();
  line.Set("op", Json::String("reply"));
  line.Set("id", Json::Integer(id));
  line.Set("reply", Json::String(Base64Encode(reply, size)));
  return line.Serialize();
}

std::string MessageLine(const std::string& channel, const uint8_t* message, size_t size) {
  Json line = Json::MakeObject();
  line.Set("op", Json::String("message"));
  line.Set("channel", Json::String(channel));
  line.Set("message", Json::String(Base64Encode(message, size)));
  return line.Serialize();
}

std::string OkLine() { return R"({"op":"ok"})"; }

std::string ErrorLine(const std::string& message) {
  Json line = Json::MakeObject();
  line.Set("op", Json::String("error"));
  line.Set("message", Json::String(message));
  return line.Serialize();
}

std::string StateLine(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& journal, const WindowState* window) {
  Json line = Json::MakeObject();
  line.Set("op", Json::String("state"));
  line.Set("arguments", StringArray(arguments));
  line.Set("journal", StringArray(journal));
  if (window == nullptr) {
    line.Set("window", Json());
  } else {
    Json described = Json::MakeObject();
    described.Set("visible", Json::Bool(window->visible));
    described.Set("x", Json::Integer(window->x));
    described.Set("y", Json::Integer(window->y));
    described.Set("width", Json::Integer(window->width));
    described.Set("height", Json::Integer(window->height));
    described.Set("dpi", Json::Integer(window->dpi));
    line.Set("window", std::move(described));
  }
  return line.Serialize();
}

}  // namespace dart_app
