// The wait on operations of the stand-in runtime, however they complete,
// and the completion delegate as the runtime calls it.
#include "async_wait.h"

#include <gtest/gtest.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "standin_runtime.h"

namespace glimrascan::testing {
namespace {

using winutil::ComPtr;
using Handler = winrt_abi::AsyncOperationCompletedHandler<UINT32>;

// The handler and the test share one record: Create hands the delegate a reference to it, Invoke
// stores the status there, and Wait reads it back.
TEST(CompletionHandlerTest, ForwardsTheStatusAndAnswersItsOwnInterfaces) {
  std::shared_ptr<CompletionRecord> record;
  ASSERT_EQ(CompletionRecord::Create(&record), S_OK);
  ComPtr<Handler> delegate = CompletionHandler<UINT32>::Create(record);
  // No operation is passed, so forwarding must work from the status argument alone. Invoke comes
  // before Wait on this same thread; the other way round nothing would ever signal the record.
  EXPECT_EQ(delegate->Invoke(nullptr, winrt_abi::AsyncStatus::Error), S_OK);
  winrt_abi::AsyncStatus seen = winrt_abi::AsyncStatus::Started;
  // S_OK here means that the wait itself worked. The operation's failure travels separately, in
  // the status.
  ASSERT_EQ(record->Wait(&seen), S_OK);
  EXPECT_EQ(seen, winrt_abi::AsyncStatus::Error);

  for (const IID& iid : {Handler::kIid, winrt_abi::kIidUnknown, winrt_abi::kIidAgileObject}) {
    ComPtr<IUnknown> other;
    EXPECT_EQ(delegate->QueryInterface(iid, other.put_void()), S_OK);
    EXPECT_TRUE(other);
  }
  // Starts out non-null so that the check below proves the refused query wrote null, as COM
  // requires.
  void* none = &seen;
  EXPECT_EQ(delegate->QueryInterface(winrt_abi::IidOf<winrt_abi::IAsyncInfo>(), &none),
            E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

struct CompletionCase {
  const char* name;
  const wchar_t* completion;
  bool registers_handler;  // the operation is still running when first asked
};

class StoreFixture : public StandInRuntime {
 protected:
  // A store of `count` bytes, started as the knobs say.
  ComPtr<winrt_abi::IAsyncOperation<UINT32>> StartStore(UINT32 count) {
    // Only this function's reference to the stream ends on return; the writer stays in the
    // fixture, so it outlives the call while the store may still be running.
    ComPtr<winrt_abi::IRandomAccessStream> stream;
    OpenWriter(&stream, &writer_);
    std::vector<BYTE> bytes(count, 0x5A);
    EXPECT_EQ(writer_->WriteBytes(count, bytes.data()), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<UINT32>> store;
    // The operation may be null even though the call answers S_OK, as the "store.start=null" case
    // has it, so callers pass it to AwaitResults unchecked.
    EXPECT_EQ(writer_->StoreAsync(store.put()), S_OK);
    return store;
  }

  // The test body's own pointers are gone by now, but the writer is a member and would count as a
  // live object, so it is released before the count is taken.
  void TearDown() override {
    writer_.reset();
    EXPECT_EQ(LiveObjects(), 0);
    StandInRuntime::TearDown();
  }

  ComPtr<winrt_abi::IDataWriter> writer_;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const CompletionCase& completion, std::ostream* out) { *out << completion.name; }

class WaitTest : public StoreFixture, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(WaitTest, WaitsHoweverTheOperationCompletesAndRegistersOnlyWhileItRuns) {
  SetKnob(L"TESSARY_WINRT_COMPLETION", GetParam().completion);
  ComPtr<winrt_abi::IAsyncOperation<UINT32>> store = StartStore(1000);
  UINT32 stored = 0;
  ASSERT_EQ(AwaitResults(store.get(), &stored), S_OK);
  EXPECT_EQ(stored, 1000u);
  // The handler may be set once: a second one is refused when the wait set
  // its own.
  std::shared_ptr<CompletionRecord> record;
  ASSERT_EQ(CompletionRecord::Create(&record), S_OK);
  // This probes from outside whether the wait registered a handler. With "now" it found the
  // operation complete and left the slot free, so this first registration answers S_OK; with
  // "after-status" and "later" the slot is taken.
  const HRESULT second = store->put_Completed(CompletionHandler<UINT32>::Create(record).get());
  EXPECT_EQ(second, GetParam().registers_handler ? winrt_abi::kIllegalDelegateAssignment : S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Completions, WaitTest,
    ::testing::Values(CompletionCase{"AlreadyComplete", L"now", false},
                      CompletionCase{"CompleteWhenHandlerRegistered", L"after-status", true},
                      CompletionCase{"CompletesLaterOnAnotherThread", L"later", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct WaitFailure {
  const char* name;
  const wchar_t* fault;
  HRESULT expected;
};

void PrintTo(const WaitFailure& failure, std::ostream* out) { *out << failure.name; }

class WaitFailureTest : public StoreFixture, public ::testing::WithParamInterface<WaitFailure> {};

TEST_P(WaitFailureTest, AnswersTheFailureOfEachPhase) {
  // Each fault must give the same answer whether the operation is scripted to complete at once or
  // later on another thread.
  for (const wchar_t* completion : {L"now", L"later"}) {
    SetKnob(L"TESSARY_WINRT_COMPLETION", completion);
    SetKnob(L"TESSARY_WINRT_FAULT", GetParam().fault);
    ComPtr<winrt_abi::IAsyncOperation<UINT32>> store = StartStore(10);
    UINT32 stored = 0;
    EXPECT_EQ(AwaitResults(store.get(), &stored), GetParam().expected);
  }
}

// A bare "store" scripts how the operation ends, and a suffix picks an earlier phase. The wait
// passes a failing HRESULT on unchanged: "store.status=0x80070057" comes back as E_INVALIDARG.
// Cancellation and a null operation carry no such code, so the wait supplies its own.
INSTANTIATE_TEST_SUITE_P(
    Phases, WaitFailureTest,
    ::testing::Values(WaitFailure{"Cancelled", L"store=cancel", kOperationCanceled},
                      WaitFailure{"EndedInError", L"store=0x80004005", E_FAIL},
                      WaitFailure{"StatusFails", L"store.status=0x80070057", E_INVALIDARG},
                      WaitFailure{"HandlerRefused", L"store.handler=0x8007000e", E_OUTOFMEMORY},
                      WaitFailure{"NoOperation", L"store.start=null", E_POINTER}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glimrascan::testing
