#include "driver_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "spare_capacity.h"

namespace dart_app {
namespace {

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

// The file's first bytes, up to a port number's length and a little more.
std::string ReadShortFile(const std::wstring& path) {
  winutil::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  char text[16] = {};
  DWORD read = 0;
  if (!::ReadFile(file.get(), text, sizeof(text), &read, nullptr)) return {};
  return std::string(text, read);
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
  stop_event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  wake_event_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!accept_event_ || !stop_event_ || !wake_event_) return false;
  if (::WSAEventSelect(listener_.get(), accept_event_.get(), FD_ACCEPT) != 0) return false;

  port_ = port;
  if (port == 0) {
    sockaddr_in bound = {};
    int size = sizeof(bound);
    if (::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
      return false;
    }
    port_ = ntohs(bound.sin_port);
    if (!WritePortFile(port_file, port_)) return false;
    written_port_file_ = port_file;
  }
  thread_ = std::thread([this]() { Run(); });
  return true;
}

DriverServer::~DriverServer() {
  if (thread_.joinable()) {
    ::SetEvent(stop_event_.get());
    thread_.join();
  }
  // Gone before the port closes: a reader that finds the file may connect.
  RemovePortFile();
  // The driver thread is gone: this thread may do its socket work. Last
  // words (a reply still queued, say) go out before each socket closes.
  for (const std::unique_ptr<Client>& client : clients_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      client->gone = true;
      client->sending += client->outgoing;
      client->outgoing.clear();
    }
    SendAllAndClose(*client);
  }
}

void DriverServer::RemovePortFile() const {
  if (written_port_file_.empty()) return;
  // Only while it still names this server's port: another program may have
  // written its own port there since.
  if (ReadShortFile(written_port_file_) == std::to_string(port_)) {
    ::DeleteFileW(written_port_file_.c_str());
  }
}

DriverServer::Client* DriverServer::Find(uint64_t connection) {
  for (const std::unique_ptr<Client>& client : clients_) {
    if (client->connection == connection && !client->gone) return client.get();
  }
  return nullptr;
}

void DriverServer::Queue(Client& client, const std::string& line) {
  client.outgoing += line;
  client.outgoing += '\n';
  ::SetEvent(wake_event_.get());
}

void DriverServer::Answer(uint64_t connection, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Client* client = Find(connection)) Queue(*client, line);
}

void DriverServer::Broadcast(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool heard = false;
  for (const std::unique_ptr<Client>& client : clients_) {
    if (client->gone || client->role != Role::kListener) continue;
    Queue(*client, line);
    heard = true;
  }
  if (heard) return;
  backlog_.push_back(line);
  if (backlog_.size() > kBacklogLimit) backlog_.pop_front();
}

void DriverServer::TreatAsCaller(uint64_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Client* client = Find(connection);
  if (client != nullptr && client->role == Role::kUndecided) client->role = Role::kCaller;
}

void DriverServer::BecomeListener(Client& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (client.gone || client.role != Role::kUndecided) return;
  client.role = Role::kListener;
  // What came while nobody listened goes first, in order.
  for (const std::string& line : backlog_) Queue(client, line);
  backlog_.clear();
}

void DriverServer::FinishWith(uint64_t connection, const std::string& line) {
  Client* client = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client = Find(connection);
    if (client == nullptr) return;
    // From here on the client is gone for Answer and Broadcast.
    client->gone = true;
    client->sending += client->outgoing;
    client->sending += line;
    client->sending += '\n';
    client->outgoing.clear();
  }
  SendAllAndClose(*client);
}

void DriverServer::Run() {
  for (;;) {
    std::vector<WSAEVENT> events = {stop_event_.get(), wake_event_.get(), accept_event_.get()};
    for (const std::unique_ptr<Client>& client : clients_) {
      if (client->socket) events.push_back(client->event.get());
    }
    DWORD woke = ::WSAWaitForMultipleEvents(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                            UntilNextSilentListener(), FALSE);
    if (woke == WSA_WAIT_EVENT_0 || woke == WSA_WAIT_FAILED) return;
    AcceptClients();
    // Only AcceptClients and RemoveGoneClients change the list.
    for (const std::unique_ptr<Client>& client : clients_) ReadClient(*client);
    PromoteSilentClients();
    for (const std::unique_ptr<Client>& client : clients_) FlushNow(*client);
    RemoveGoneClients();
  }
}

DWORD DriverServer::UntilNextSilentListener() const {
  const ULONGLONG now = ::GetTickCount64();
  DWORD wait = WSA_INFINITE;
  for (const std::unique_ptr<Client>& client : clients_) {
    if (!client->socket || client->role != Role::kUndecided) continue;
    const ULONGLONG due = client->connected_at + kSilentListenerMs;
    wait = std::min<DWORD>(wait, due > now ? static_cast<DWORD>(due - now) : 0);
  }
  return wait;
}

void DriverServer::AcceptClients() {
  WSANETWORKEVENTS happened = {};
  if (::WSAEnumNetworkEvents(listener_.get(), accept_event_.get(), &happened) != 0) return;
  if ((happened.lNetworkEvents & FD_ACCEPT) == 0) return;
  for (;;) {
    winutil::UniqueSocket accepted(::accept(listener_.get(), nullptr, nullptr));
    if (!accepted) return;
    auto client = std::make_unique<Client>();
    client->event.reset(::WSACreateEvent());
    if (!client->event ||
        ::WSAEventSelect(accepted.get(), client->event.get(), FD_READ | FD_WRITE | FD_CLOSE) != 0) {
      continue;  // closes it
    }
    client->socket = std::move(accepted);
    client->connection = ++last_connection_;
    client->connected_at = ::GetTickCount64();
    size_t open = 0;
    for (const std::unique_ptr<Client>& other : clients_) open += other->socket ? 1 : 0;
    if (open >= kClientLimit) {
      for (const std::unique_ptr<Client>& oldest : clients_) {
        if (oldest->socket) {
          DropClient(*oldest);
          break;
        }
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    clients_.push_back(std::move(client));
  }
}

void DriverServer::ReadClient(Client& client) {
  if (!client.socket) return;
  WSANETWORKEVENTS happened = {};
  if (::WSAEnumNetworkEvents(client.socket.get(), client.event.get(), &happened) != 0) return;
  if ((happened.lNetworkEvents & (FD_READ | FD_CLOSE)) == 0) return;
  char buffer[64 * 1024];
  for (;;) {
    int n = ::recv(client.socket.get(), buffer, sizeof(buffer), 0);
    if (n == 0 || (n < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK)) {
      DropClient(client);
      return;
    }
    if (n < 0) return;  // all read for now
    client.received.Append(std::string_view(buffer, static_cast<size_t>(n)));
    while (std::optional<std::string> line = client.received.Next()) {
      handler_(*this, client.connection, *line);
      // The first line decides, unless the handler made it a caller.
      BecomeListener(client);
      if (!client.socket) return;  // the handler finished or lost the client
    }
    if (client.received.overflowed()) {
      DropClient(client);
      return;
    }
  }
}

void DriverServer::PromoteSilentClients() {
  const ULONGLONG now = ::GetTickCount64();
  for (const std::unique_ptr<Client>& client : clients_) {
    if (client->socket && now - client->connected_at >= kSilentListenerMs) {
      BecomeListener(*client);
    }
  }
}

void DriverServer::DropClient(Client& client) {
  client.socket.reset();
  client.received.Clear();
  client.sending.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  client.gone = true;
  client.outgoing.clear();
}

void DriverServer::RemoveGoneClients() {
  std::lock_guard<std::mutex> lock(mutex_);
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [](const std::unique_ptr<Client>& client) { return client->gone; }),
                 clients_.end());
}

void DriverServer::FlushNow(Client& client) {
  if (!client.socket) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    client.sending += client.outgoing;
    KeepFrom(client.outgoing, client.outgoing.size());
  }
  size_t sent = 0;
  while (sent < client.sending.size()) {
    int n = ::send(client.socket.get(), client.sending.data() + sent,
                   static_cast<int>(client.sending.size() - sent), 0);
    if (n < 0) {
      if (::WSAGetLastError() == WSAEWOULDBLOCK) break;  // FD_WRITE resumes it
      DropClient(client);
      return;
    }
    sent += static_cast<size_t>(n);
  }
  KeepFrom(client.sending, sent);
}

void DriverServer::SendAllAndClose(Client& client) {
  if (!client.socket) return;
  SOCKET socket = client.socket.get();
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
  while (sent < client.sending.size()) {
    int n = ::send(socket, client.sending.data() + sent,
                   static_cast<int>(client.sending.size() - sent), 0);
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
  DropClient(client);
}

}  // namespace dart_app
