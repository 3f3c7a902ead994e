// The driver port: a TCP listener on 127.0.0.1 only, JSON lines both ways,
// several clients at once. A client is a listener (it is sent every
// unsolicited line) unless its first line marks it as one that only calls.
// One thread of its own does all socket work; other threads only queue
// lines.
#pragma once

#include <winsock2.h>
#include <winutil/unique_resource.h>
#include <winutil/unique_socket.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "line_splitter.h"

namespace dart_app {

class DriverServer {
 public:
  // Runs on the driver thread for every line a client sends, without its
  // line feed. `connection` identifies the client for Answer. The server is
  // passed in because a client may speak before Start has returned it.
  using LineHandler =
      std::function<void(DriverServer& server, uint64_t connection, const std::string& line)>;

  // Unsolicited lines kept while no listener is connected.
  static constexpr size_t kBacklogLimit = 1000;
  // Clients served at once; a new one past it closes the oldest.
  static constexpr size_t kClientLimit = 8;
  // A client that has sent no line this long after connecting is a
  // listener (one that only listens may never speak).
  static constexpr ULONGLONG kSilentListenerMs = 200;

  // Listens on `port`; 0 picks a free one and writes it to `port_file`
  // (atomically, once the listener accepts), which the server removes when
  // it stops. Null when it cannot listen.
  static std::unique_ptr<DriverServer> Start(uint16_t port, const std::wstring& port_file,
                                             LineHandler handler);
  // Stops the thread; what is queued for each client is sent first.
  ~DriverServer();
  DriverServer(const DriverServer&) = delete;
  DriverServer& operator=(const DriverServer&) = delete;

  // Any thread: an answer for the client `connection`; dropped when that
  // client is gone.
  void Answer(uint64_t connection, const std::string& line);
  // Any thread: an unsolicited line for every listener, kept for the next
  // one (the newest kBacklogLimit) while there is none.
  void Broadcast(const std::string& line);
  // Driver thread only, from the handler of a client's first line: that
  // client only calls. It is sent no unsolicited line and takes none of the
  // kept ones. Later lines cannot change what a client is.
  void TreatAsCaller(uint64_t connection);
  // Driver thread only: `line` as the last words to `connection`. What is
  // queued for it and then `line` are written completely, the sending side
  // is shut down (the client reads them, then the end of the stream), and
  // only then does this return, so the process may end right after.
  void FinishWith(uint64_t connection, const std::string& line);

 private:
  // A line longer than this is not a protocol line; the client is dropped.
  static constexpr size_t kMaxLineBytes = 256u << 20;

  enum class Role { kUndecided, kListener, kCaller };
  struct Client {
    uint64_t connection = 0;
    winutil::UniqueSocket socket;  // driver thread only, as are the next four
    winutil::UniqueWsaEvent event;
    LineSplitter received{kMaxLineBytes};
    std::string sending;  // taken from outgoing, not yet sent
    ULONGLONG connected_at = 0;
    // mutex_ held (read by Answer and Broadcast):
    Role role = Role::kUndecided;
    bool gone = false;  // closed; removed from clients_ at the end of a round
    std::string outgoing;
  };

  explicit DriverServer(LineHandler handler);
  bool Listen(uint16_t port, const std::wstring& port_file);
  void Run();
  DWORD UntilNextSilentListener() const;
  void AcceptClients();
  void ReadClient(Client& client);
  void BecomeListener(Client& client);
  void PromoteSilentClients();
  void DropClient(Client& client);
  void FlushNow(Client& client);
  void SendAllAndClose(Client& client);
  void RemoveGoneClients();
  void RemovePortFile() const;
  Client* Find(uint64_t connection);                    // mutex_ held, or driver thread
  void Queue(Client& client, const std::string& line);  // mutex_ held

  LineHandler handler_;
  // Declared before the sockets, so it is released after them.
  winutil::WinsockSession winsock_;
  winutil::UniqueSocket listener_;
  winutil::UniqueWsaEvent accept_event_;
  winutil::UniqueHandle stop_event_;
  winutil::UniqueHandle wake_event_;
  std::wstring written_port_file_;  // empty: none written
  uint16_t port_ = 0;
  uint64_t last_connection_ = 0;  // driver thread only

  std::mutex mutex_;
  // Oldest first. Changed only by the driver thread, with mutex_ held, so
  // that thread reads it unlocked.
  std::vector<std::unique_ptr<Client>> clients_;
  std::deque<std::string> backlog_;

  std::thread thread_;
};

}  // namespace dart_app
