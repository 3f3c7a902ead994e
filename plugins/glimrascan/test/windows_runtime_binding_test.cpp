// The binding to the Windows Runtime classes, in-process against the
// stand-in runtime the prefix has registered: whole recognitions with
// operations complete at once and later, the bounds of the lines' vector
// view, the decoder reading from the stream's position, and every runtime
// object released after success and failure alike.
#include "windows_runtime_binding.h"

#include <gtest/gtest.h>
#include <winrt_abi/class_names.h>
#include <winrt_abi/imaging.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>
#include <winutil/get_function.h>
#include <winutil/unique_resource.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "async_wait.h"
#include "drawn_text.h"
#include "recognition_pipeline.h"
#include "recording_result.h"
#include "runtime_activation.h"

namespace glimrascan::testing {
namespace {

using flutter::EncodableValue;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;
using winutil::ComPtr;

// Lets the version check pass whatever version the system would report to this process.
bool AlwaysWindows10(DWORD, DWORD, WORD) { return true; }

// Knobs of the stand-in, read from this process's environment.
void SetKnob(const wchar_t* name, const wchar_t* value) {
  ::SetEnvironmentVariableW(name, *value != L'\0' ? value : nullptr);
}

class StandInRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Kept in a member, so the module stays loaded through the test body and TearDown.
    standin_.reset(::LoadLibraryW(L"winrt_standin.dll"));
    ASSERT_TRUE(standin_) << "the stand-in runtime is not beside the test";
    // Both functions are looked up by name and are null if the export is missing, hence the checks
    // before the first use in LiveObjects.
    live_objects_ = winutil::GetFunction<long WINAPI()>(standin_.get(), "WinrtStandInLiveObjects");
    wait_for_workers_ =
        winutil::GetFunction<BOOL WINAPI(DWORD)>(standin_.get(), "WinrtStandInWaitForWorkers");
    ASSERT_NE(live_objects_, nullptr);
    ASSERT_NE(wait_for_workers_, nullptr);
    // The tests end by expecting zero, which says something about them only if they also start
    // from zero.
    ASSERT_EQ(LiveObjects(), 0);
  }
  void TearDown() override {
    // An empty value removes the variable. Without this, a completion mode or fault would carry
    // over to the next test in the same process.
    SetKnob(L"TESSARY_WINRT_COMPLETION", L"");
    SetKnob(L"TESSARY_WINRT_FAULT", L"");
    ::CoUninitialize();
  }

  // Once every worker thread has let go of what it held.
  long LiveObjects() {
    // A worker may still hold references for a moment after its operation has completed, so
    // counting at once could find objects that are about to go. The wait is limited to 60000 ms,
    // and a timeout fails the test instead of hanging it.
    EXPECT_TRUE(wait_for_workers_(60000));
    return live_objects_();
  }

  // Runs the real pipeline on the real binding, replacing just the version check. The platform,
  // outcome and result are locals, so several threads can call this at the same time.
  Outcome Recognize(const std::vector<uint8_t>& image) {
    RecognitionPlatform platform;
    platform.is_windows_at_least = &AlwaysWindows10;
    platform.create_runtime = [] { return CreateWindowsRuntimeBinding(); };
    Outcome outcome;
    RecordingResult result(&outcome);
    RecognizeImage(platform, ImageBytes{image.data(), image.size()}, result);
    return outcome;
  }

  winutil::UniqueModule standin_;
  // WINAPI is part of the pointer's type, so that the call uses the calling convention named in
  // the lookup in SetUp.
  long(WINAPI* live_objects_)() = nullptr;
  BOOL(WINAPI* wait_for_workers_)(DWORD) = nullptr;
};

// Serves both as the text drawn into the images and as the text expected back.
const std::vector<std::wstring> kLines = {L"Hello World", L"Second Line"};

// Adds the parameter through WithParamInterface, because the fixture already derives from Test and
// TestWithParam would bring in a second Test base.
class BothWaits : public StandInRuntimeTest,
                  public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(BothWaits, RecognisesTheLinesInOrderAndReleasesEverything) {
  SetKnob(L"TESSARY_WINRT_COMPLETION", GetParam());
  const Outcome outcome = Recognize(DrawTextBmp(kLines));
  ASSERT_EQ(outcome.kind, Outcome::kSuccess) << outcome.code << " " << outcome.message;
  // The two lines come back joined by one line feed and in the order in which they were drawn.
  EXPECT_EQ(outcome.value, EncodableValue(std::string("Hello World\nSecond Line")));
  EXPECT_EQ(LiveObjects(), 0);
}

// "now": every operation is complete before the pipeline first looks, so
// it fetches the results without waiting; "later": the wait blocks until a
// worker thread completes the operation; "after-status": each operation
// completes between the status check and the handler's registration, so the
// handler runs inside put_Completed on the waiting thread itself.
INSTANTIATE_TEST_SUITE_P(Completion, BothWaits,
                         ::testing::Values(L"now", L"later", L"after-status"));

// The stand-in keeps one engine per language between calls; calls from
// several threads at once each read their own page.
TEST_F(StandInRuntimeTest, CallsOnSeveralThreadsAtOnceEachReadTheirOwnPage) {
  // The pages differ in their text, so a result that reached the wrong call would be noticed.
  const std::vector<std::vector<std::wstring>> pages = {
      {L"First Page"}, {L"Second Page"}, {L"Third Page"}};
  std::vector<std::vector<uint8_t>> images;
  for (const auto& page : pages) images.push_back(DrawTextBmp(page));
  constexpr int kRounds = 3;
  // Sized before the threads start. Each thread appends to its own inner vector and the outer one
  // is not resized, so no lock is needed.
  std::vector<std::vector<Outcome>> outcomes(pages.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < pages.size(); ++i) {
    // `i` is captured by value, as the loop changes it while the threads run. The vectors captured
    // by reference outlive the threads, which are joined below.
    threads.emplace_back([this, &images, &outcomes, i] {
      // COM is initialised per thread, so the apartment made in SetUp does not serve here. These
      // threads join the multithreaded apartment, while the fixture's own thread is
      // apartment-threaded.
      const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < kRounds; ++round) outcomes[i].push_back(Recognize(images[i]));
      // A successful initialisation must be balanced by one uninitialisation on the same thread; a
      // failed one must not be.
      if (SUCCEEDED(init)) ::CoUninitialize();
    });
  }
  // The outcomes may be read without a lock only after the threads that fill them have ended.
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < pages.size(); ++i) {
    // Copying each wchar_t into a char keeps the text intact because the page texts are plain
    // ASCII.
    const std::string expected(pages[i][0].begin(), pages[i][0].end());
    for (const Outcome& outcome : outcomes[i]) {
      ASSERT_EQ(outcome.kind, Outcome::kSuccess) << expected << ": " << outcome.message;
      EXPECT_EQ(outcome.value, EncodableValue(expected));
    }
  }
  EXPECT_EQ(LiveObjects(), 0);
}

struct FailureCase {
  const char* name;
  // Value for the fault knob, written as the step, '=' and what happens to it; empty for no
  // injected fault.
  const wchar_t* fault;
  // True to send a drawn page, false to send bytes that are no image.
  bool image;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

class Failures : public StandInRuntimeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AnswerTheirRowAndReleaseEverything) {
  const FailureCase& failure = GetParam();
  // For the undecodable row the value is empty, which removes the variable, so that failure comes
  // from the bytes themselves.
  SetKnob(L"TESSARY_WINRT_FAULT", failure.fault);
  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  const Outcome outcome = Recognize(failure.image ? DrawTextBmp(kLines) : garbage);
  ASSERT_EQ(outcome.kind, Outcome::kError);
  EXPECT_EQ(outcome.code, "OCR_ERROR");
  EXPECT_EQ(outcome.message, failure.message);
  EXPECT_EQ(LiveObjects(), 0);
}

constexpr char kUnknown[] = "Unknown error during OCR processing";
constexpr char kBadAllocation[] = "OCR failed: bad allocation";

// A cancelled operation, a failing HRESULT and undecodable bytes share the unknown-error message;
// running out of memory is the one case here with a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Rows, Failures,
    ::testing::Values(FailureCase{"undecodable", L"", false, kUnknown},
                      FailureCase{"store_cancelled", L"store=cancel", true, kUnknown},
                      FailureCase{"decoder_failed", L"decoder=0x80004005", true, kUnknown},
                      FailureCase{"bitmap_out_of_memory", L"bitmap=outofmemory", true,
                                  kBadAllocation},
                      FailureCase{"recognition_cancelled", L"recognize=cancel", true, kUnknown}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The steps one by one through the binding, up to the OCR result.
TEST_F(StandInRuntimeTest, TheLinesViewAnswersBoundsPastItsEnd) {
  const std::vector<uint8_t> image = DrawTextBmp(kLines);
  {
    // The inner block makes the wrappers go out of scope before the live count is taken; declared
    // outside it, they would still be counted.
    auto runtime = CreateWindowsRuntimeBinding();
    std::unique_ptr<RandomAccessStream> stream;
    ASSERT_EQ(runtime->CreateInMemoryStream(&stream), S_OK);
    std::unique_ptr<DataWriter> writer;
    ASSERT_EQ(runtime->CreateDataWriter(*stream, &writer), S_OK);
    ASSERT_EQ(writer->WriteBytes(static_cast<uint32_t>(image.size()), image.data()), S_OK);
    std::unique_ptr<AsyncOperation<uint32_t>> store;
    ASSERT_EQ(writer->StoreAsync(&store), S_OK);
    uint32_t stored = 0;
    // AwaitResults waits if it has to, so these steps do not depend on how the operations
    // complete.
    ASSERT_EQ(AwaitResults(*store, &stored), S_OK);
    EXPECT_EQ(stored, image.size());
    ASSERT_EQ(writer->DetachStream(), S_OK);
    std::unique_ptr<AsyncOperation<std::unique_ptr<BitmapDecoder>>> decoding;
    ASSERT_EQ(runtime->CreateBitmapDecoderAsync(*stream, &decoding), S_OK);
    std::unique_ptr<BitmapDecoder> decoder;
    ASSERT_EQ(AwaitResults(*decoding, &decoder), S_OK);
    std::unique_ptr<AsyncOperation<std::unique_ptr<SoftwareBitmap>>> bitmapping;
    ASSERT_EQ(decoder->GetSoftwareBitmapAsync(&bitmapping), S_OK);
    std::unique_ptr<SoftwareBitmap> bitmap;
    ASSERT_EQ(AwaitResults(*bitmapping, &bitmap), S_OK);
    std::unique_ptr<OcrEngine> engine;
    ASSERT_EQ(runtime->TryCreateOcrEngineFromUserProfileLanguages(&engine), S_OK);
    // S_OK alone does not mean that there is an engine, so the pointer is checked before it is
    // used.
    ASSERT_TRUE(engine);
    std::unique_ptr<AsyncOperation<std::unique_ptr<OcrResult>>> recognising;
    ASSERT_EQ(engine->RecognizeAsync(*bitmap, &recognising), S_OK);
    std::unique_ptr<OcrResult> result;
    ASSERT_EQ(AwaitResults(*recognising, &result), S_OK);

    uint32_t count = 0;
    ASSERT_EQ(result->GetLineCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    std::wstring text;
    EXPECT_EQ(result->GetLineText(1, &text), S_OK);
    EXPECT_EQ(text, L"Second Line");
    // With two lines the valid indexes are 0 and 1, so `count` is the first one past the end.
    EXPECT_EQ(result->GetLineText(count, &text), winrt_abi::kBounds);
    // The largest index catches a bounds check that adds one first: 0xFFFFFFFF + 1 wraps to 0 and
    // would seem to be in range.
    EXPECT_EQ(result->GetLineText(0xFFFFFFFFu, &text), winrt_abi::kBounds);
    // `text` held "Second Line" from the successful call, so finding it empty shows that a failed
    // call clears it and leaves no stale line behind.
    EXPECT_TRUE(text.empty());
  }
  EXPECT_EQ(LiveObjects(), 0);
}

// Why the binding seeks before decoding: after a store the stream stands at
// its end, and the decoder reads from where the stream stands.
TEST_F(StandInRuntimeTest, TheDecoderReadsFromTheStreamsPosition) {
  // GetResults is called below without waiting, which works only if the operations are complete as
  // soon as they are returned.
  SetKnob(L"TESSARY_WINRT_COMPLETION", L"now");
  std::vector<uint8_t> image = DrawTextBmp({L"Seek"});
  {
    ComPtr<IActivationFactory> stream_factory;
    ASSERT_EQ(GetActivationFactory(winrt_abi::kInMemoryRandomAccessStream,
                                   winrt_abi::kIidActivationFactory, stream_factory.put_void()),
              S_OK);
    ComPtr<IInspectable> instance;
    ASSERT_EQ(stream_factory->ActivateInstance(instance.put()), S_OK);
    ComPtr<winrt_abi::IRandomAccessStream> stream;
    ASSERT_EQ(instance.As(&stream), S_OK);
    ComPtr<winrt_abi::IOutputStream> output;
    // `stream` and `output` are two interfaces of one object, so what is written through the
    // output moves the position that is read through the stream.
    ASSERT_EQ(stream.As(&output), S_OK);
    ComPtr<winrt_abi::IDataWriterFactory> writer_factory;
    ASSERT_EQ(GetActivationFactory(winrt_abi::kDataWriter, winrt_abi::IDataWriterFactory::kIid,
                                   writer_factory.put_void()),
              S_OK);
    ComPtr<winrt_abi::IDataWriter> writer;
    ASSERT_EQ(writer_factory->CreateDataWriter(output.get(), writer.put()), S_OK);
    ASSERT_EQ(writer->WriteBytes(static_cast<UINT32>(image.size()), image.data()), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<UINT32>> store;
    ASSERT_EQ(writer->StoreAsync(store.put()), S_OK);
    UINT32 stored = 0;
    ASSERT_EQ(store->GetResults(&stored), S_OK);
    UINT64 position = 0;
    ASSERT_EQ(stream->get_Position(&position), S_OK);
    // The store has moved the position past the last byte, so a reader that starts here has
    // nothing left to read.
    EXPECT_EQ(position, image.size());

    ComPtr<winrt_abi::IBitmapDecoderStatics> decoders;
    ASSERT_EQ(GetActivationFactory(winrt_abi::kBitmapDecoder,
                                   winrt_abi::IBitmapDecoderStatics::kIid, decoders.put_void()),
              S_OK);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>> at_end;
    ASSERT_EQ(decoders->CreateAsync(stream.get(), at_end.put()), S_OK);
    ComPtr<winrt_abi::IBitmapDecoder> decoder;
    // Starting the decoder succeeds even at the end of the stream; the failure appears when its
    // results are fetched.
    EXPECT_TRUE(FAILED(at_end->GetResults(decoder.put())));

    // The seek is the one change between the two attempts, so the success below is due to the
    // position and not to the bytes or the decoder class.
    ASSERT_EQ(stream->Seek(0), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>> at_start;
    ASSERT_EQ(decoders->CreateAsync(stream.get(), at_start.put()), S_OK);
    ASSERT_EQ(at_start->GetResults(decoder.put()), S_OK);
    UINT32 frames = 0;
    EXPECT_EQ(decoder->get_FrameCount(&frames), S_OK);
    EXPECT_EQ(frames, 1u);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
}  // namespace glimrascan::testing
