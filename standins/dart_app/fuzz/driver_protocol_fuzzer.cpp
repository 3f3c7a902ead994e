// Feeds arbitrary bytes, in chunks of arbitrary sizes, to the driver port's
// line framing and request reader, and writes every answer a line can lead
// to. Nothing may crash or throw, a line never holds a line feed, and every
// answer is one line of valid JSON that reads back to what was written.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base64.h"
#include "driver_protocol.h"
#include "line_splitter.h"

namespace {

using nlohmann::json;

// The answer as the client reads it: one line, valid JSON, an object.
json ReadBack(const std::string& line) {
  if (line.find('\n') != std::string::npos) std::abort();
  json value = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) std::abort();
  return value;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void Serve(const std::string& line) {
  Check(line.find('\n') == std::string::npos);
  dart_app::DriverRequest request = dart_app::ParseDriverRequest(line);
  if (const auto* bad = std::get_if<dart_app::BadRequest>(&request)) {
    Check(!bad->message.empty());
    Check(ReadBack(dart_app::ErrorLine(bad->message))["op"] == "error");
    return;
  }
  if (const auto* send = std::get_if<dart_app::SendRequest>(&request)) {
    json reply =
        ReadBack(dart_app::ReplyLine(send->id, send->message.data(), send->message.size()));
    Check(reply["id"] == send->id);
    Check(dart_app::Base64Decode(reply["reply"].get<std::string>()) == send->message);
    json message =
        ReadBack(dart_app::MessageLine(send->channel, send->message.data(), send->message.size()));
    Check(message["channel"] == send->channel);
    return;
  }
  // The line's own bytes, not necessarily UTF-8, as arguments and journal.
  dart_app::WindowState window;
  json state = ReadBack(dart_app::StateLine({line}, {line, ""}, &window));
  Check(state["journal"].size() == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the chunk size, so lines arrive split anywhere.
  if (size == 0) return 0;
  const size_t chunk = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A small limit, so overflowing lines are reached too.
  dart_app::LineSplitter splitter(512);
  std::string joined;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    splitter.Append(bytes.substr(at, chunk));
    while (auto line = splitter.Next()) {
      Serve(*line);
      joined += *line;
    }
    if (splitter.overflowed()) return 0;
  }
  // What was framed is the input without its line ends.
  std::string expected;
  size_t last_feed = bytes.rfind('\n');
  for (size_t i = 0; last_feed != std::string_view::npos && i <= last_feed; ++i) {
    const bool line_end = bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] == '\n');
    if (!line_end) expected += bytes[i];
  }
  Check(joined == expected);
  return 0;
}
