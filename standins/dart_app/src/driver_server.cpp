#include "driver_server.h"

#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <utility>

namespace dart_app {
namespace {

// A line longer than this is not a protocol line; the client is dropped.
constexpr size_t kMaxLineBytes = 256u << 20;

bool WritePortFile(const std::wstring& path, uint16_t port) {
  if (path.empty()) return false;
  // Written beside the final name and renamed, so a reader never sees a
  // half-written number.
  std::wstring temporary = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string text = std::to_string(port);
  DWORD written = 0;
  bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size();
  ::CloseHandle(file);
  if (ok) {
    ok = ::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

}  // namespace

DriverServer::DriverServer(LineHandler handler) : handler_(std::move(handler)) {}

std::unique_ptr<DriverServer> DriverServer::Start(uint16_t port, const std::wstring& port_file,
                                                  LineHandler handler) {
  std::unique_ptr<DriverServer> server(new DriverServer(std::move(handler)));
  if (!server->Listen(port, port_file)) return nullptr;
  return server;
}

bool DriverServer::Listen(uint16_t port, const std::wstring& port_file) {
  WSADATA data = {};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  winsock_ready_ = true;

  listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return false;
  // No other socket may bind the same port underneath this one.
  BOOL exclusive = TRUE;
  ::setsockopt(listener_, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive),
               sizeof(exclusive));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another interface
  address.sin_port = htons(port);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    return false;
  }
  if (::listen(listener_, SOMAXCONN) != 0) return false;

  accept_event_ = ::WSACreateEvent();
  client_event_ = ::WSACreateEvent();
  stop_event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wake_event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (accept_event_ == WSA_INVALID_EVENT || client_event_ == WSA_INVALID_EVENT ||
      stop_event_ == nullptr || wake_event_ == nullptr) {
    return false;
  }
  if (::WSAEventSelect(listener_, accept_event_, FD_ACCEPT) != 0) return false;

  if (port == 0) {
    sockaddr_in bound = {};
    int size = sizeof(bound);
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return false;
    if (!WritePortFile(port_file, ntohs(bound.sin_port))) return false;
  }
  thread_ = std::thread([this]() { Run(); });
  return true;
}

DriverServer::~DriverServer() {
  if (thread_.joinable()) {
    ::SetEvent(stop_event_);
    thread_.join();
  }
  if (client_ != INVALID_SOCKET) {
    // Last words (the "ok" of a close, say) go out before the socket
    // closes: blocking, briefly.
    ::WSAEventSelect(client_, nullptr, 0);
    u_long non_blocking = 0;
    ::ioctlsocket(client_, FIONBIO, &non_blocking);
    DWORD timeout_ms = 1000;
    ::setsockopt(client_, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&timeout_ms),
                 sizeof(timeout_ms));
    FlushNow();
  }
  if (client_ != INVALID_SOCKET) {
    ::shutdown(client_, SD_SEND);
    ::closesocket(client_);
  }
  if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
  if (accept_event_ != WSA_INVALID_EVENT) ::WSACloseEvent(accept_event_);
  if (client_event_ != WSA_INVALID_EVENT) ::WSACloseEvent(client_event_);
  if (stop_event_ != nullptr) ::CloseHandle(stop_event_);
  if (wake_event_ != nullptr) ::CloseHandle(wake_event_);
  if (winsock_ready_) ::WSACleanup();
}

void DriverServer::Queue(const std::string& line) {
  outgoing_ += line;
  outgoing_ += '\n';
  ::SetEvent(wake_event_);
}

void DriverServer::Answer(uint64_t connection, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (has_client_ && connection == connection_) Queue(line);
}

void DriverServer::Broadcast(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (has_client_) {
    Queue(line);
    return;
  }
  backlog_.push_back(line);
  if (backlog_.size() > kBacklogLimit) backlog_.pop_front();
}

void DriverServer::Run() {
  for (;;) {
    WSAEVENT events[] = {stop_event_, wake_event_, accept_event_, client_event_};
    DWORD count = client_ != INVALID_SOCKET ? 4 : 3;
    DWORD woke = ::WSAWaitForMultipleEvents(count, events, FALSE, WSA_INFINITE, FALSE);
    if (woke == WSA_WAIT_EVENT_0 || woke == WSA_WAIT_FAILED) return;
    AcceptClients();
    if (client_ != INVALID_SOCKET) ReadClient();
    FlushNow();
  }
}

void DriverServer::AcceptClients() {
  WSANETWORKEVENTS happened = {};
  if (::WSAEnumNetworkEvents(listener_, accept_event_, &happened) != 0) return;
  if ((happened.lNetworkEvents & FD_ACCEPT) == 0) return;
  for (;;) {
    SOCKET accepted = ::accept(listener_, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return;
    DropClient();
    client_ = accepted;
    ::WSAEventSelect(client_, client_event_, FD_READ | FD_WRITE | FD_CLOSE);
    received_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    has_client_ = true;
    ++connection_;
    // What came while nobody listened goes first, in order.
    for (const std::string& line : backlog_) Queue(line);
    backlog_.clear();
  }
}

void DriverServer::ReadClient() {
  WSANETWORKEVENTS happened = {};
  if (::WSAEnumNetworkEvents(client_, client_event_, &happened) != 0) return;
  if ((happened.lNetworkEvents & (FD_READ | FD_CLOSE)) == 0) return;
  uint64_t connection = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connection = connection_;
  }
  char buffer[64 * 1024];
  for (;;) {
    int n = ::recv(client_, buffer, sizeof(buffer), 0);
    if (n == 0 || (n < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK)) {
      DropClient();
      return;
    }
    if (n < 0) return;  // all read for now
    received_.append(buffer, static_cast<size_t>(n));
    // Only a chunk with a line feed completes a line: a long line (a large
    // Base64 payload) is not rescanned for every chunk of it.
    bool completes_a_line = std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr;
    size_t start = 0;
    for (size_t end; completes_a_line && (end = received_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      std::string line = received_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      handler_(connection, line);
      if (client_ == INVALID_SOCKET) return;  // the handler's flush lost the client
    }
    received_.erase(0, start);
    if (received_.size() > kMaxLineBytes) {
      DropClient();
      return;
    }
  }
}

void DriverServer::DropClient() {
  if (client_ == INVALID_SOCKET) return;
  ::closesocket(client_);
  client_ = INVALID_SOCKET;
  received_.clear();
  sending_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  has_client_ = false;
  outgoing_.clear();
}

void DriverServer::FlushNow() {
  if (client_ == INVALID_SOCKET) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ += outgoing_;
    outgoing_.clear();
  }
  size_t sent = 0;
  while (sent < sending_.size()) {
    int n = ::send(client_, sending_.data() + sent, static_cast<int>(sending_.size() - sent), 0);
    if (n < 0) {
      if (::WSAGetLastError() == WSAEWOULDBLOCK) break;  // FD_WRITE resumes it
      DropClient();
      return;
    }
    sent += static_cast<size_t>(n);
  }
  sending_.erase(0, sent);
}

}  // namespace dart_app
