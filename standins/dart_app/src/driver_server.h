// The driver port: a TCP listener on 127.0.0.1 only, one client at a time
// (a new connection replaces the old), JSON lines both ways. One thread of
// its own does all socket work; other threads only queue lines.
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

#include "line_splitter.h"

namespace dart_app {

class DriverServer {
 public:
  // Runs on the driver thread for every line a client sends, without its
  // line feed. `connection` identifies the client for Answer. The server is
  // passed in because a client may speak before Start has returned it.
  using LineHandler =
      std::function<void(DriverServer& server, uint64_t connection, const std::string& line)>;

  // Unsolicited lines kept while no client is connected.
  static constexpr size_t kBacklogLimit = 1000;

  // Listens on `port`; 0 picks a free one and writes it to `port_file`
  // (atomically, once the listener accepts). Null when it cannot listen.
  static std::unique_ptr<DriverServer> Start(uint16_t port, const std::wstring& port_file,
                                             LineHandler handler);
  // Stops the thread; what is queued for the client is sent first.
  ~DriverServer();
  DriverServer(const DriverServer&) = delete;
  DriverServer& operator=(const DriverServer&) = delete;

  // Any thread: an answer for the client `connection`; dropped when that
  // client is gone.
  void Answer(uint64_t connection, const std::string& line);
  // Any thread: an unsolicited line for whichever client is connected, kept
  // for the next one (the newest kBacklogLimit) while there is none.
  void Broadcast(const std::string& line);
  // Driver thread only: `line` as the last words to `connection`. What is
  // queued for it and then `line` are written completely, the sending side
  // is shut down (the client reads them, then the end of the stream), and
  // only then does this return, so the process may end right after.
  void FinishWith(uint64_t connection, const std::string& line);

 private:
  explicit DriverServer(LineHandler handler);
  bool Listen(uint16_t port, const std::wstring& port_file);
  void Run();
  void AcceptClients();
  void ReadClient();
  void DropClient();
  void FlushNow();
  void SendAllAndClose();
  void Queue(const std::string& line);  // mutex_ held

  LineHandler handler_;
  // Declared before the sockets, so it is released after them.
  winutil::WinsockSession winsock_;
  winutil::UniqueSocket listener_;
  winutil::UniqueSocket client_;  // driver thread only
  winutil::UniqueWsaEvent accept_event_;
  winutil::UniqueWsaEvent client_event_;
  winutil::UniqueHandle stop_event_;
  winutil::UniqueHandle wake_event_;
  LineSplitter received_;  // driver thread only
  std::string sending_;    // driver thread only: taken from outgoing_, not yet sent

  std::mutex mutex_;
  bool has_client_ = false;
  uint64_t connection_ = 0;
  std::string outgoing_;
  std::deque<std::string> backlog_;

  std::thread thread_;
};

}  // namespace dart_app
