// The completion delegate as the runtime calls it: it forwards the status,
// answers only its own interfaces, and keeps an exception of the handler on
// our side of the ABI.
#include "completion_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace glimrascan::testing {
namespace {

using Handler = winrt_abi::AsyncOperationCompletedHandler<UINT32>;

TEST(CompletionHandlerTest, ForwardsTheStatusAndAnswersItsOwnInterfaces) {
  AsyncStatus seen = AsyncStatus::kStarted;
  auto delegate = CompletionHandler<UINT32>::Create([&](AsyncStatus status) { seen = status; });
  EXPECT_EQ(delegate->Invoke(nullptr, winrt_abi::AsyncStatus::Error), S_OK);
  EXPECT_EQ(seen, AsyncStatus::kError);

  for (const IID& iid : {Handler::kIid, winrt_abi::kIidUnknown, winrt_abi::kIidAgileObject}) {
    winutil::ComPtr<IUnknown> other;
    EXPECT_EQ(delegate->QueryInterface(iid, other.put_void()), S_OK);
    EXPECT_TRUE(other);
  }
  void* none = &seen;
  EXPECT_EQ(delegate->QueryInterface(winrt_abi::IidOf<winrt_abi::IAsyncInfo>(), &none),
            E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

TEST(CompletionHandlerTest, AHandlerThatThrowsStopsAtTheDelegate) {
  auto delegate =
      CompletionHandler<UINT32>::Create([](AsyncStatus) { throw std::runtime_error("lost"); });
  ::testing::internal::CaptureStderr();
  const HRESULT hr = delegate->Invoke(nullptr, winrt_abi::AsyncStatus::Completed);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(hr, S_OK);
  EXPECT_THAT(log, ::testing::HasSubstr("AsyncOperationCompletedHandler::Invoke: lost"));
}

}  // namespace
}  // namespace glimrascan::testing
