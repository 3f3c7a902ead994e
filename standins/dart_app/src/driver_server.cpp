#include "driver_server.h"

#include <ws2tcpip.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "spare_capacity.h"

namespace dart_app {
namespace {

// A line longer than this is not a protocol line; the client is dropped.
constexpr size_t kMaxLineBytes = 256u << 20;
// How long a client that does not read may hold up the last words.
constexpr DWORD kLastWordsTimeoutMs = 5000;

bool WritePortFile(const std::wstring& path, uint16_t port) {
  if (path.empty()) return false;
  // Written beside the final name and renamed, so a reader never sees a
  // half-written number.
  std::wstring temporary = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  winutil::UniqueFileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  std::string text = std::to_string(port);
  DWORD written = 0;
  bool ok =
      ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  file.reset();
  if (ok) {
    ok = ::MoveFileExW(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

}  // namespace

DriverServer::DriverServer(LineHandler handler)
    : handler_(std::move(handler)), received_(kMaxLineBytes) {}

std::unique_ptr<DriverServer> DriverServer::Start(uint16_t port, const std::wstring& port_file,
                                                  LineHandler handler) {
  std::unique_ptr<DriverServer> server(new DriverServer(std::move(handler)));
  if (!server->Listen(port, port_file)) return nullptr;
  return server;
}

bool DriverServer::Listen(uint16_t port, const std::wstring& port_file) {
  if (!winsock_.started()) return false;
  listener_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!listener_) return false;
  // No other socket may bind the same port underneath this one.
  BOOL exclusive = TRUE;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<char*>(&exclusive), sizeof(exclusive));
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another interface
  address.sin_port = htons(port);
  if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    return false;
  }
  if (::listen(listener_.get(), SOMAXCONN) != 0) return false;

  accept_event_.reset(::WSACreateEvent());
  client_event_.reset(::WSACreateEvent());
  stop_event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  wake_event_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!accept_event_ || !client_event_ || !stop_event_ || !wake_event_) return false;
  if (::WSAEventSelect(listener_.get(), accept_event_.get(), FD_ACCEPT) != 0) return false;

  if (port == 0) {
    sockaddr_in bound = {};
    int size = sizeof(bound);
    if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      return false;
    }
    if (!WritePortFile(port_file, ntohs(bound.sin_port))) return false;
  }
  thread_ = std::thread([this]() { Run(); });
  return true;
}

DriverServer::~DriverServer() {
  if (thread_.joinable()) {
    ::SetEvent(stop_event_.get());
    thread_.join();
  }
  // The driver thread is gone: this thread may do its socket work. Last
  // words (a reply still queued, say) go out before the socket closes.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    has_client_ = false;
    sending_ += outgoing_;
    outgoing_.clear();
  }
  SendAllAndClose();
}

void DriverServer::Queue(const std::string& line) {
  outgoing_ += line;
  outgoing_ += '\n';
  ::SetEvent(wake_event_.get());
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

void DriverServer::FinishWith(uint64_t connection, const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_client_ || connection != connection_) return;
    // From here on the client is gone for Answer and Broadcast.
    has_client_ = false;
    sending_ += outgoing_;
    sending_ += line;
    sending_ += '\n';
    outgoing_.clear();
  }
  SendAllAndClose();
}

void DriverServer::Run() {
  for (;;) {
    WSAEVENT events[] = {stop_event_.get(), wake_event_.get(), accept_event_.get(),
                         client_event_.get()};
    DWORD count = client_ ? 4 : 3;
    DWORD woke = ::WSAWaitForMultipleEvents(count, events, FALSE, WSA_INFINITE, FALSE);
    if (woke == WSA_WAIT_EVENT_0 || woke == WSA_WAIT_FAILED) return;
    AcceptClients();
    if (client_) ReadClient();
    FlushNow();
  }
}

void DriverServer::AcceptClients() {
  WSANETWORKEVENTS happened = {};
  if (::WSAEnumNetworkEvents(listener_.get(), accept_event_.get(), &happened) != 0) return;
  if ((happened.lNetworkEvents & FD_ACCEPT) == 0) return;
  for (;;) {
    winutil::UniqueSocket accepted(::accept(listener_.get(), nullptr, nullptr));
    if (!accepted) return;
    DropClient();
    client_ = std::move(accepted);
    ::WSAEventSelect(client_.get(), client_event_.get(), FD_READ | FD_WRITE | FD_CLOSE);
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
  if (::WSAEnumNetworkEvents(client_.get(), client_event_.get(), &happened) != 0) return;
  if ((happened.lNetworkEvents & (FD_READ | FD_CLOSE)) == 0) return;
  uint64_t connection = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connection = connection_;
  }
  char buffer[64 * 1024];
  for (;;) {
    int n = ::recv(client_.get(), buffer, sizeof(buffer), 0);
    if (n == 0 || (n < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK)) {
      DropClient();
      return;
    }
    if (n < 0) return;  // all read for now
    received_.Append(std::string_view(buffer, static_cast<size_t>(n)));
    while (std::optional<std::string> line = received_.Next()) {
      handler_(*this, connection, *line);
      if (!client_) return;  // the handler finished or lost the client
    }
    if (received_.overflowed()) {
      DropClient();
      return;
    }
  }
}

void DriverServer::DropClient() {
  if (!client_) return;
  client_.reset();
  received_.Clear();
  sending_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  has_client_ = false;
  outgoing_.clear();
}

void DriverServer::FlushNow() {
  if (!client_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ += outgoing_;
    KeepFrom(outgoing_, outgoing_.size());
  }
  size_t sent = 0;
  while (sent < sending_.size()) {
    int n =
        ::send(client_.get(), sending_.data() + sent, static_cast<int>(sending_.size() - sent), 0);
    if (n < 0) {
      if (::WSAGetLastError() == WSAEWOULDBLOCK) break;  // FD_WRITE resumes it
      DropClient();
      return;
    }
    sent += static_cast<size_t>(n);
  }
  KeepFrom(sending_, sent);
}

void DriverServer::SendAllAndClose() {
  if (!client_) return;
  SOCKET socket = client_.get();
  // Blocking from here on, so every byte is handed over before the end; a
  // client that stops reading holds it up for a bounded time only. The
  // event selection must go first: it keeps a socket non-blocking.
  ::WSAEventSelect(socket, nullptr, 0);
  u_long non_blocking = 0;
  ::ioctlsocket(socket, FIONBIO, &non_blocking);
  DWORD timeout_ms = kLastWordsTimeoutMs;
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&timeout_ms),
               sizeof(timeout_ms));
  size_t sent = 0;
  while (sent < sending_.size()) {
    int n = ::send(socket, sending_.data() + sent, static_cast<int>(sending_.size() - sent), 0);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // A graceful end: the client reads everything, then the end of the
  // stream. Unread input is taken first, as closing over it would reset
  // the connection, and a reset may discard what the client has not read.
  ::shutdown(socket, SD_SEND);
  non_blocking = 1;
  ::ioctlsocket(socket, FIONBIO, &non_blocking);
  char discard[4096];
  while (::recv(socket, discard, sizeof(discard), 0) > 0) {
  }
  DropClient();
}

}  // namespace dart_app
