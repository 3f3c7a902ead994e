// Owners of Winsock resources, each named for how it closes: a socket
// (closesocket, INVALID_SOCKET is empty), an event from WSACreateEvent
// (WSACloseEvent, WSA_INVALID_EVENT is empty), and the library's use by this
// module (WSAStartup until WSACleanup). Users link ws2_32.
#pragma once

#include <winsock2.h>

#include <winutil/unique_resource.h>

namespace winutil {

struct SocketTraits {
  using Type = SOCKET;
  static Type Invalid() noexcept { return INVALID_SOCKET; }
  static void Close(Type s) noexcept { ::closesocket(s); }
};

struct WsaEventTraits {
  using Type = WSAEVENT;
  static Type Invalid() noexcept { return WSA_INVALID_EVENT; }
  static void Close(Type e) noexcept { ::WSACloseEvent(e); }
};

using UniqueSocket = UniqueResource<SocketTraits>;
using UniqueWsaEvent = UniqueResource<WsaEventTraits>;

// Winsock 2.2 for as long as this object lives. Declare it before the
// sockets it serves, so they close before the library is released.
class WinsockSession {
 public:
  WinsockSession() noexcept {
    WSADATA data = {};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (started_) ::WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;

  bool started() const noexcept { return started_; }

 private:
  bool started_ = false;
};

}  // namespace winutil
