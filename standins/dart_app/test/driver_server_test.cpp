// The driver port over real loopback sockets.
#include "driver_server.h"

#include <gtest/gtest.h>
#include <winutil/unique_socket.h>
#include <ws2tcpip.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace dart_app {
namespace {

// The process id in the name keeps test programs that run at the same time from reading each
// other's port.
std::wstring TemporaryPortFile() {
  wchar_t folder[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"driver-port-" + std::to_wstring(::GetCurrentProcessId());
}

// Answers 0 when the file is missing or does not start with a number, so the fixture can treat 0
// as "no port written".
uint16_t ReadPort(const std::wstring& path) {
  std::ifstream in(path.c_str());
  unsigned port = 0;
  in >> port;
  return static_cast<uint16_t>(port);
}

// A blocking client that reads whole lines.
class Client {
 public:
  // A failed connect is only recorded, because a constructor cannot use ASSERT; a test that
  // depends on it asks connected().
  explicit Client(uint16_t port) {
    socket_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ =
        ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // Without a limit on the wait, a server that never answers would hang the test run instead of
    // failing it after five seconds.
    DWORD timeout_ms = 5000;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout_ms),
                 sizeof(timeout_ms));
  }
  bool connected() const { return connected_; }
  // The server ended the stream (as opposed to nothing coming in time).
  bool ended() const { return ended_; }

  void Write(const std::string& text) {
    ::send(socket_.get(), text.data(), static_cast<int>(text.size()), 0);
  }
  // Empty when the connection ended or nothing came in time.
  std::string ReadLine() {
    for (;;) {
      // One receive may bring several lines or part of one. The buffer is searched before the
      // socket is read, so a second line that came along is returned without waiting for more
      // data.
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[4096];
      int n = ::recv(socket_.get(), chunk, sizeof(chunk), 0);
      // Zero bytes means the peer closed its side in order; a time-out or a reset gives a negative
      // result and leaves ended_ false.
      if (n == 0) ended_ = true;
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  winutil::UniqueSocket socket_;
  bool connected_ = false;
  bool ended_ = false;
  std::string buffer_;
};

class DriverServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_file_ = TemporaryPortFile();
    ::DeleteFileW(port_file_.c_str());
    server_ = DriverServer::Start(
        0, port_file_, [this](DriverServer& server, uint64_t connection, const std::string& line) {
          lines_.fetch_add(1);
          if (line == "caller") server.TreatAsCaller(connection);
          if (line == "quit") {
            server.Broadcast("note");
            server.FinishWith(connection, "bye");
            return;
          }
          server.Answer(connection, "echo " + line);
        });
    ASSERT_NE(server_, nullptr);
    port_ = ReadPort(port_file_);
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    server_.reset();
    ::DeleteFileW(port_file_.c_str());
  }

  // Declared ahead of the server, so Winsock is started before it and ends after it.
  winutil::WinsockSession winsock_;
  std::wstring port_file_;
  std::unique_ptr<DriverServer> server_;
  uint16_t port_ = 0;
  std::atomic<int> lines_{0};
};

TEST_F(DriverServerTest, AnswersEachLineOfTheClient) {
  Client client(port_);
  ASSERT_TRUE(client.connected());
  // The first line ends in CR LF and the second in LF alone; the echo shows that the CR is not
  // part of the line.
  client.Write("one\r\ntwo\n");
  EXPECT_EQ(client.ReadLine(), "echo one");
  EXPECT_EQ(client.ReadLine(), "echo two");
}

TEST_F(DriverServerTest, KeepsTheNewestMessagesForTheNextClientInOrder) {
  const int extra = 5;
  // No client is connected yet, so the messages pile up. Five more than the limit are sent, which
  // pushes out m0 to m4 and leaves m5 as the first one read.
  for (int i = 0; i < static_cast<int>(DriverServer::kBacklogLimit) + extra; ++i) {
    server_->Broadcast("m" + std::to_string(i));
  }
  Client client(port_);
  for (int i = extra; i < static_cast<int>(DriverServer::kBacklogLimit) + extra; ++i) {
    ASSERT_EQ(client.ReadLine(), "m" + std::to_string(i));
  }
  // Then live: an answer comes after the backlog.
  client.Write("ping\n");
  EXPECT_EQ(client.ReadLine(), "echo ping");
}

TEST_F(DriverServerTest, ServesSeveralClientsAtOnce) {
  Client first(port_);
  Client second(port_);
  first.Write("a\n");
  second.Write("b\n");
  EXPECT_EQ(second.ReadLine(), "echo b");
  EXPECT_EQ(first.ReadLine(), "echo a");
  first.Write("c\n");
  EXPECT_EQ(first.ReadLine(), "echo c") << "the second client left the first one open";
}

TEST_F(DriverServerTest, PastTheLimitANewClientClosesTheOldest) {
  std::vector<std::unique_ptr<Client>> clients;
  for (size_t i = 0; i <= DriverServer::kClientLimit; ++i) {
    clients.push_back(std::make_unique<Client>(port_));
    // Answered, so accepted in this order.
    clients.back()->Write("n" + std::to_string(i) + "\n");
    ASSERT_EQ(clients.back()->ReadLine(), "echo n" + std::to_string(i));
  }
  EXPECT_EQ(clients[0]->ReadLine(), "");
  EXPECT_TRUE(clients[0]->ended());
  for (size_t i = 1; i < clients.size(); ++i) {
    clients[i]->Write("again\n");
    EXPECT_EQ(clients[i]->ReadLine(), "echo again") << i;
  }
}

TEST_F(DriverServerTest, EveryListenerGetsEveryMessage) {
  Client first(port_);
  Client second(port_);
  // A first line that is not the caller's makes each a listener.
  for (Client* client : {&first, &second}) {
    client->Write("hi\n");
    ASSERT_EQ(client->ReadLine(), "echo hi");
  }
  server_->Broadcast("m1");
  server_->Broadcast("m2");
  for (Client* client : {&first, &second}) {
    EXPECT_EQ(client->ReadLine(), "m1");
    EXPECT_EQ(client->ReadLine(), "m2");
  }
}

TEST_F(DriverServerTest, ACallerTakesNoneOfTheKeptMessagesAndTheNextListenerGetsThem) {
  server_->Broadcast("kept");
  Client caller(port_);
  caller.Write("caller\n");
  ASSERT_EQ(caller.ReadLine(), "echo caller");
  server_->Broadcast("while a caller is connected");
  // A later line cannot make it a listener.
  caller.Write("hi\nping\n");
  EXPECT_EQ(caller.ReadLine(), "echo hi");
  EXPECT_EQ(caller.ReadLine(), "echo ping");
  // This one says nothing: it becomes a listener all the same.
  Client listener(port_);
  EXPECT_EQ(listener.ReadLine(), "kept");
  EXPECT_EQ(listener.ReadLine(), "while a caller is connected");
}

TEST_F(DriverServerTest, RemovesItsPortFileWhenItStops) {
  ASSERT_NE(::GetFileAttributesW(port_file_.c_str()), INVALID_FILE_ATTRIBUTES);
  server_.reset();
  EXPECT_EQ(::GetFileAttributesW(port_file_.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DriverServerTest, LastWordsArriveAfterWhatWasQueuedAndThenTheStreamEnds) {
  Client client(port_);
  // Both lines go out in one write, so the echo of "a" may still be queued when "quit" is handled;
  // it must not be lost.
  client.Write("a\nquit\n");
  EXPECT_EQ(client.ReadLine(), "echo a");
  EXPECT_EQ(client.ReadLine(), "note");
  EXPECT_EQ(client.ReadLine(), "bye");
  EXPECT_EQ(client.ReadLine(), "");
  EXPECT_TRUE(client.ended()) << "a graceful end, not a time-out";
  // The next client is served as usual.
  Client next(port_);
  next.Write("b\n");
  EXPECT_EQ(next.ReadLine(), "echo b");
}

}  // namespace
}  // namespace dart_app
