// The driver port's lines, as data: what a client asks, and the answers the
// program writes. No sockets and no engine here, so the protocol can be
// checked on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dart_app {

struct SendRequest {
  int64_t id;
  std::string channel;
  std::vector<uint8_t> message;
};
struct ShowRequest {};
struct CloseRequest {};
struct StateRequest {};
// The platform thread stands still, reading no messages, as the real
// program's thread does during long native work: for `ms` milliseconds, or
// until a release when none are given.
struct HoldRequest {
  std::optional<uint32_t> ms;
};
// Ends the hold in progress, or the next one (served on the driver thread).
struct ReleaseRequest {};
// A client's first line may say that it only calls (`listen` false): it is
// then sent no unsolicited message (served on the driver thread).
struct HelloRequest {
  bool listen;
};
// A line the program cannot serve; `message` says why.
struct BadRequest {
  std::string message;
};

using DriverRequest = std::variant<SendRequest, ShowRequest, CloseRequest, StateRequest,
                                   HoldRequest, ReleaseRequest, HelloRequest, BadRequest>;

DriverRequest ParseDriverRequest(std::string_view line);

struct WindowState {
  bool visible = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  unsigned dpi = 96;
};

// Each answer is one line without its line feed.
std::string ReplyLine(int64_t id, const uint8_t* reply, size_t size);
std::string MessageLine(const std::string& channel, const uint8_t* message, size_t size);
std::string OkLine();
// The answer to a hold once the thread moves again; `held_ms` as measured.
std::string HeldLine(uint64_t held_ms);
std::string ErrorLine(const std::string& message);
// `window` null: there is no window yet.
std::string StateLine(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& journal, const WindowState* window);

}  // namespace dart_app
