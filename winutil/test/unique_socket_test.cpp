/*
 * Checks that the socket and event owners really close what they hold, by using the raw value
 * again after the owner's scope has ended.
 */
#include <winutil/unique_socket.h>

#include <gtest/gtest.h>

namespace {

// Whether `s` still names an open socket.
bool IsOpenSocket(SOCKET s) {
  int type = 0;
  int size = sizeof(type);
  return ::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}

TEST(UniqueSocketTest, ClosesTheSocketWhenTheScopeEndsAndTreatsInvalidSocketAsEmpty) {
  // Declared first so that it is destroyed last; the Winsock calls below need the library started.
  winutil::WinsockSession winsock;
  ASSERT_TRUE(winsock.started());
  SOCKET raw = INVALID_SOCKET;
  {
    winutil::UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_TRUE(socket.is_valid());
    // A plain copy that owns nothing, kept to question the handle after the owner has closed it.
    raw = socket.get();
    EXPECT_TRUE(IsOpenSocket(raw));
  }
  EXPECT_FALSE(IsOpenSocket(raw));
  // Tells a closed socket from a getsockopt failure of another kind; no other Winsock call may
  // come between.
  EXPECT_EQ(::WSAGetLastError(), WSAENOTSOCK);

  winutil::UniqueSocket empty;
  EXPECT_FALSE(empty.is_valid());
  EXPECT_EQ(empty.get(), INVALID_SOCKET);
}

TEST(UniqueWsaEventTest, ClosesTheEventWhenTheScopeEnds) {
  WSAEVENT raw = WSA_INVALID_EVENT;
  {
    winutil::UniqueWsaEvent event(::WSACreateEvent());
    ASSERT_TRUE(event.is_valid());
    raw = event.get();
    EXPECT_TRUE(::WSASetEvent(raw));
  }
  EXPECT_FALSE(::WSASetEvent(raw)) << "the event handle is closed";
}

}  // namespace
