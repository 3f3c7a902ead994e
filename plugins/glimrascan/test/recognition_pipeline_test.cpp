// The pipeline against the stand-in runtime the prefix has registered:
// whole recognitions however the operations complete, the text assembled
// from the engine's lines, every failure the stand-in's knobs script (and
// running out of memory in our own allocations) answering its row with
// every runtime object released, and the next call succeeding.
#include "recognition_pipeline.h"

#include <failing_allocator.h>
#include <gtest/gtest.h>
#include <winrt_abi/class_names.h>
#include <winrt_abi/imaging.h>
#include <winrt_abi/ocr.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "async_wait.h"
#include "drawn_text.h"
#include "ocr_error.h"
#include "recording_result.h"
#include "standin_runtime.h"
#include "windows_runtime.h"

namespace glimrascan::testing {
namespace {

using flutter::EncodableValue;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;
using winutil::ComPtr;

constexpr char kUnknown[] = "Unknown error during OCR processing";
// Expected both for a thrown std::bad_alloc and for a step that returns E_OUTOFMEMORY, so the two
// must end in the same message. Another exception puts its own text after the same prefix, as in
// "OCR failed: boom".
constexpr char kBadAllocation[] = "OCR failed: bad allocation";

bool AlwaysWindows10(DWORD, DWORD, WORD) { return true; }
// Answers as version 6.3 would: asking for 6.3 gives true, while 6.4 and 10.0 give false.
bool Windows81(DWORD major, DWORD minor, WORD) { return major < 6 || (major == 6 && minor <= 3); }

Outcome Recognize(ImageBytes bytes, VersionTest version_test = &AlwaysWindows10) {
  Outcome outcome;
  RecordingResult result(&outcome);
  RecognizeImage(RecognitionPlatform{version_test}, bytes, result);
  return outcome;
}
Outcome Recognize(const std::vector<uint8_t>& image) {
  return Recognize(ImageBytes{image.data(), image.size()});
}

// The ASSERT leaves this helper but not the calling test, which goes on to its own checks. The
// count of calls catches a pipeline that answers twice.
void ExpectText(const Outcome& outcome, const std::string& text) {
  ASSERT_EQ(outcome.kind, Outcome::kSuccess) << outcome.code << " " << outcome.message;
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.value, EncodableValue(text));
}

void ExpectError(const Outcome& outcome, const std::string& code, const std::string& message) {
  ASSERT_EQ(outcome.kind, Outcome::kError);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.code, code);
  EXPECT_EQ(outcome.message, message);
  EXPECT_FALSE(outcome.value.has_value()) << "errors carry no details";
}

const std::vector<std::wstring> kLines = {L"Hello World", L"Second Line"};

// A white page without text: decodable, and quick for calls whose lines
// the stand-in is told.
const std::vector<uint8_t>& BlankPage() {
  static const std::vector<uint8_t> page = DrawTextBmp({});
  return page;
}

class BothWaits : public StandInRuntime, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(BothWaits, RecognisesTheLinesInOrderAndReleasesEverything) {
  SetKnob(L"TESSARY_WINRT_COMPLETION", GetParam());
  ExpectText(Recognize(DrawTextBmp(kLines)), "Hello World\nSecond Line");
  EXPECT_EQ(LiveObjects(), 0);
}

// "now": every operation is complete before the pipeline first looks, so
// it fetches the results without waiting; "later": the wait blocks until a
// worker thread completes the operation; "after-status": each operation
// completes between the status check and the handler's registration, so the
// handler runs inside put_Completed on the waiting thread itself.
INSTANTIATE_TEST_SUITE_P(Completion, BothWaits,
                         ::testing::Values(L"now", L"later", L"after-status"));

using PipelineTest = StandInRuntime;

TEST_F(PipelineTest, RunsTheStepsInOrderAndReleasesEveryObject) {
  SetKnob(L"TESSARY_WINRT_LINES", L"first\nsecond");
  ExpectText(Recognize(BlankPage()), "first\nsecond");
  EXPECT_EQ(TakeSteps(), (std::vector<std::string>{"written", "write", "store", "decoder", "bitmap",
                                                   "recognize"}));
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(PipelineTest, APageWithoutTextAnswersTheEmptyString) {
  ExpectText(Recognize(BlankPage()), "");
  EXPECT_EQ(LiveObjects(), 0);
}

// The stand-in keeps one engine per language between calls; calls from
// several threads at once each read their own page.
TEST_F(PipelineTest, CallsOnSeveralThreadsAtOnceEachReadTheirOwnPage) {
  const std::vector<std::vector<std::wstring>> pages = {
      {L"First Page"}, {L"Second Page"}, {L"Third Page"}};
  std::vector<std::vector<uint8_t>> images;
  for (const auto& page : pages) images.push_back(DrawTextBmp(page));
  constexpr int kRounds = 3;
  std::vector<std::vector<Outcome>> outcomes(pages.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < pages.size(); ++i) {
    threads.emplace_back([&images, &outcomes, i] {
      const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      for (int round = 0; round < kRounds; ++round) outcomes[i].push_back(Recognize(images[i]));
      if (SUCCEEDED(init)) ::CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string expected(pages[i][0].begin(), pages[i][0].end());
    for (const Outcome& outcome : outcomes[i]) {
      ASSERT_EQ(outcome.kind, Outcome::kSuccess) << expected << ": " << outcome.message;
      EXPECT_EQ(outcome.value, EncodableValue(expected));
    }
  }
  EXPECT_EQ(LiveObjects(), 0);
}

struct TextCase {
  const char* name;
  std::wstring lines;  // as the stand-in is told them: one line feed between
  std::string text;
};

void PrintTo(const TextCase& text, std::ostream* out) { *out << text.name; }

class TextAssembly : public StandInRuntime, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextAssembly, JoinsLinesWithOneLineFeed) {
  SetKnob(L"TESSARY_WINRT_LINES", GetParam().lines);
  ExpectText(Recognize(BlankPage()), GetParam().text);
  EXPECT_EQ(LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TextAssembly,
    ::testing::Values(TextCase{"One", L"Hello", "Hello"},
                      TextCase{"Two", L"Hello\nworld", "Hello\nworld"},
                      // The separator goes before every line once text exists,
                      // so an empty line in the middle leaves two line feeds.
                      TextCase{"EmptyInTheMiddle", L"a\n\nb", "a\n\nb"},
                      TextCase{"EmptyFirst", L"\nb", "b"}, TextCase{"EmptyLast", L"a\n", "a\n"},
                      TextCase{"NonLatin",
                               L"\u041F\u0440\u0438\u0432\u0435\u0442\n"
                               L"\u03BA\u03CC\u03C3\u03BC\u03BF\u03C2",
                               "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"
                               "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82"},
                      TextCase{"OutsideTheBasicPlane", L"\U0001F600", "\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  std::string name;
  std::wstring fault;  // TESSARY_WINRT_FAULT
  std::string code;
  std::string message;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

// Every call of the pipeline that can fail, failing as the system's can:
// its own failure, out of memory, and where it hands out an object none;
// an asynchronous operation also at its start, its status, its handler's
// registration and its end (cancelled too).
std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  auto add = [&cases](const std::string& knob, const std::string& outcome, const char* message) {
    std::string name = knob + "_" + outcome;
    for (char& c : name) {
      if (c == '.') c = '_';
    }
    const std::string fault = knob + "=" + outcome;
    cases.push_back({name, std::wstring(fault.begin(), fault.end()), "OCR_ERROR", message});
  };
  struct Step {
    const char* knob;
    bool hands_out_object;
  };
  for (const Step& step :
       {Step{"stream", true}, Step{"writer", true}, Step{"write", false}, Step{"detach", false},
        Step{"engine", false}, Step{"lines", true}, Step{"line", true}, Step{"text", false}}) {
    add(step.knob, "0x80004005", kUnknown);
    add(step.knob, "outofmemory", kBadAllocation);
    if (step.hands_out_object) add(step.knob, "null", kUnknown);
  }
  for (const char* operation : {"store", "decoder", "bitmap", "recognize"}) {
    const std::string end = operation;
    add(end, "0x80004005", kUnknown);
    add(end, "outofmemory", kBadAllocation);
    add(end, "cancel", kUnknown);
    if (end != "store") add(end, "null", kUnknown);
    add(end + ".start", "0x80004005", kUnknown);
    add(end + ".start", "outofmemory", kBadAllocation);
    add(end + ".start", "null", kUnknown);
    for (const char* phase : {".status", ".handler"}) {
      add(end + phase, "0x80004005", kUnknown);
      add(end + phase, "outofmemory", kBadAllocation);
    }
  }
  add("stream", "0x80040154", kUnknown);   // REGDB_E_CLASSNOTREG
  add("decoder", "0x88982f50", kUnknown);  // WINCODEC_ERR_COMPONENTNOTFOUND
  cases.push_back(
      {"engine_null", L"engine=null", "OCR_ENGINE_ERROR", "Failed to create OCR engine"});
  return cases;
}

class Failures : public StandInRuntime, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AnswerTheirRowReleaseEverythingAndTheNextCallSucceeds) {
  SetKnob(L"TESSARY_WINRT_LINES", L"never\nseen");
  for (const char* completion : {"now", "later"}) {
    SCOPED_TRACE(completion);
    SetKnob(L"TESSARY_WINRT_COMPLETION", std::wstring(completion, completion + 5));
    SetKnob(L"TESSARY_WINRT_FAULT", GetParam().fault);
    ExpectError(Recognize(BlankPage()), GetParam().code, GetParam().message);
    EXPECT_EQ(LiveObjects(), 0) << "every object released after a failure";

    SetKnob(L"TESSARY_WINRT_FAULT", L"");
    ExpectText(Recognize(BlankPage()), "never\nseen");
    EXPECT_EQ(LiveObjects(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, Failures, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(PipelineTest, BytesNoDecoderTakesAnswerTheUnknownError) {
  const std::string garbage = "not an image";
  const std::vector<uint8_t> bytes(garbage.begin(), garbage.end());
  ExpectError(Recognize(bytes), "OCR_ERROR", kUnknown);
  EXPECT_EQ(LiveObjects(), 0);
}

// A result that ends the allocator's failures before it records the answer,
// so only the pipeline's own allocations are failed.
class StopsFailingResult : public RecordingResult {
 public:
  using RecordingResult::RecordingResult;
  long failed = 0;

 protected:
  void SuccessInternal(const EncodableValue* value) override {
    failed = test_support::StopFailingAllocations();
    RecordingResult::SuccessInternal(value);
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue* details) override {
    failed = test_support::StopFailingAllocations();
    RecordingResult::ErrorInternal(code, message, details);
  }
};

// Running out of memory in any allocation of our own (a wait's record and
// delegate, the text) answers the out-of-memory row and leaks nothing; the
// stand-in's allocations are its module's own and never fail here.
class OwnAllocations : public StandInRuntime,
                       public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(OwnAllocations, EachFailingOneAnswersOutOfMemory) {
  SetKnob(L"TESSARY_WINRT_COMPLETION", GetParam());
  SetKnob(L"TESSARY_WINRT_LINES", L"first line\nsecond line, long enough to be allocated");
  const ImageBytes page{BlankPage().data(), BlankPage().size()};
  long failures = 0;
  for (long allocation = 0;; ++allocation) {
    SCOPED_TRACE("allocation " + std::to_string(allocation) + " fails");
    Outcome outcome;
    StopsFailingResult result(&outcome);
    test_support::FailOneAllocationAfter(allocation);
    RecognizeImage(RecognitionPlatform{&AlwaysWindows10}, page, result);
    result.failed = test_support::StopFailingAllocations();
    if (result.failed == 0) {
      ExpectText(outcome, "first line\nsecond line, long enough to be allocated");
      break;
    }
    ++failures;
    ExpectError(outcome, "OCR_ERROR", kBadAllocation);
    ASSERT_EQ(LiveObjects(), 0);
  }
  // The text allocates; a running operation's record and delegate too.
  EXPECT_GE(failures, std::wstring(GetParam()) == L"later" ? 10 : 2);
  EXPECT_EQ(LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Completion, OwnAllocations, ::testing::Values(L"now", L"later"));

TEST_F(PipelineTest, BeforeWindows10AnswersUnsupportedVersionBeforeAnyRuntimeCall) {
  // A runtime call would answer the unknown error first.
  SetKnob(L"TESSARY_WINRT_FAULT", L"stream=0x80004005");
  ExpectError(Recognize(ImageBytes{BlankPage().data(), BlankPage().size()}, &Windows81),
              "UNSUPPORTED_VERSION", "OCR requires Windows 10 or later");
  EXPECT_TRUE(TakeWritten().empty());
  EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(PipelineTest, HandsTheCallersBytesToTheWriterWithoutACopy) {
  SetKnob(L"TESSARY_WINRT_LINES", L"text");
  const std::vector<uint8_t>& bytes = BlankPage();
  ExpectText(Recognize(bytes), "text");
  const std::vector<Written> written = TakeWritten();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].count, bytes.size());
  EXPECT_EQ(written[0].data, reinterpret_cast<uintptr_t>(bytes.data()));
}

TEST_F(PipelineTest, AnEmptyBlockReachesTheWriterAndAnswersTheUnknownError) {
  ExpectError(Recognize(ImageBytes{nullptr, 0}), "OCR_ERROR", kUnknown);
  const std::vector<Written> written = TakeWritten();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].count, 0u);
  EXPECT_EQ(LiveObjects(), 0);
}

// The block is never read before the writer takes it, so a size alone
// stands in for a block of 4 GiB or more.
class BlockSizes : public StandInRuntime, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(BlockSizes, ABlockTheWritersCountCannotHoldIsRefusedNotCut) {
  const uint8_t byte = 0;
  ExpectError(Recognize(ImageBytes{&byte, static_cast<size_t>(GetParam())}), "OCR_ERROR", kUnknown);
  EXPECT_TRUE(TakeWritten().empty());
  EXPECT_EQ(LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizes, ::testing::Values(0x100000000ull, 0x100000005ull));

// The guard's answer for an exception, however it arose: nothing of the
// runtime's raises one, so it is shown here directly.
TEST(RecognitionGuardTest, AnswersAnEscapedExceptionByItsKind) {
  struct Case {
    void (*raise)();
    const char* message;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, kBadAllocation},
      {[] { throw std::runtime_error("boom"); }, "OCR failed: boom"},
      {[] { throw 7; }, kUnknown},
  };
  for (const Case& c : cases) {
    Outcome outcome;
    RecordingResult result(&outcome);
    try {
      c.raise();
    } catch (...) {
      AnswerEscapedException(result);
    }
    ExpectError(outcome, "OCR_ERROR", c.message);
  }
}

// The steps by hand, to what the pipeline relies on of the runtime.
class RuntimeSteps : public StandInRuntime {
 protected:
  void SetUp() override {
    StandInRuntime::SetUp();
    SetKnob(L"TESSARY_WINRT_COMPLETION", L"now");
  }

  // A stream holding `image`, stored, its position where the store left it.
  ComPtr<winrt_abi::IRandomAccessStream> StoredStream(const std::vector<uint8_t>& image) {
    ComPtr<winrt_abi::IRandomAccessStream> stream;
    ComPtr<winrt_abi::IDataWriter> writer;
    OpenWriter(&stream, &writer);
    std::vector<uint8_t> bytes = image;
    EXPECT_EQ(writer->WriteBytes(static_cast<UINT32>(bytes.size()), bytes.data()), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<UINT32>> store;
    EXPECT_EQ(writer->StoreAsync(store.put()), S_OK);
    UINT32 stored = 0;
    EXPECT_EQ(AwaitResults(store.get(), &stored), S_OK);
    EXPECT_EQ(stored, image.size());
    ComPtr<winrt_abi::IOutputStream> detached;
    EXPECT_EQ(writer->DetachStream(detached.put()), S_OK);
    return stream;
  }
};

// Why the pipeline seeks before decoding: after a store the stream stands
// at its end, and the decoder reads from where the stream stands.
TEST_F(RuntimeSteps, TheDecoderReadsFromTheStreamsPosition) {
  const std::vector<uint8_t> image = DrawTextBmp({L"Seek"});
  {
    ComPtr<winrt_abi::IRandomAccessStream> stream = StoredStream(image);
    UINT64 position = 0;
    ASSERT_EQ(stream->get_Position(&position), S_OK);
    EXPECT_EQ(position, image.size());

    ComPtr<winrt_abi::IBitmapDecoderStatics> decoders;
    ASSERT_EQ(GetActivationFactory(winrt_abi::kBitmapDecoder, &decoders), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>> at_end;
    ASSERT_EQ(decoders->CreateAsync(stream.get(), at_end.put()), S_OK);
    ComPtr<winrt_abi::IBitmapDecoder> decoder;
    EXPECT_TRUE(FAILED(AwaitResults(at_end.get(), &decoder)));

    ASSERT_EQ(stream->Seek(0), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>> at_start;
    ASSERT_EQ(decoders->CreateAsync(stream.get(), at_start.put()), S_OK);
    ASSERT_EQ(AwaitResults(at_start.get(), &decoder), S_OK);
    UINT32 frames = 0;
    EXPECT_EQ(decoder->get_FrameCount(&frames), S_OK);
    EXPECT_EQ(frames, 1u);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

// The lines' view the text is read from answers E_BOUNDS past its end.
TEST_F(RuntimeSteps, TheLinesViewAnswersBoundsPastItsEnd) {
  {
    ComPtr<winrt_abi::IRandomAccessStream> stream = StoredStream(DrawTextBmp(kLines));
    ASSERT_EQ(stream->Seek(0), S_OK);
    ComPtr<winrt_abi::IBitmapDecoderStatics> decoders;
    ASSERT_EQ(GetActivationFactory(winrt_abi::kBitmapDecoder, &decoders), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IBitmapDecoder*>> decoding;
    ASSERT_EQ(decoders->CreateAsync(stream.get(), decoding.put()), S_OK);
    ComPtr<winrt_abi::IBitmapDecoder> decoder;
    ASSERT_EQ(AwaitResults(decoding.get(), &decoder), S_OK);
    ComPtr<winrt_abi::IBitmapFrameWithSoftwareBitmap> frame;
    ASSERT_EQ(decoder.As(&frame), S_OK);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::ISoftwareBitmap*>> getting;
    ASSERT_EQ(frame->GetSoftwareBitmapAsync(getting.put()), S_OK);
    ComPtr<winrt_abi::ISoftwareBitmap> bitmap;
    ASSERT_EQ(AwaitResults(getting.get(), &bitmap), S_OK);
    ComPtr<winrt_abi::IOcrEngineStatics> engines;
    ASSERT_EQ(GetActivationFactory(winrt_abi::kOcrEngine, &engines), S_OK);
    ComPtr<winrt_abi::IOcrEngine> engine;
    ASSERT_EQ(engines->TryCreateFromUserProfileLanguages(engine.put()), S_OK);
    ASSERT_TRUE(engine);
    ComPtr<winrt_abi::IAsyncOperation<winrt_abi::IOcrResult*>> recognizing;
    ASSERT_EQ(engine->RecognizeAsync(bitmap.get(), recognizing.put()), S_OK);
    ComPtr<winrt_abi::IOcrResult> result;
    ASSERT_EQ(AwaitResults(recognizing.get(), &result), S_OK);

    ComPtr<winrt_abi::IVectorView<winrt_abi::IOcrLine*>> lines;
    ASSERT_EQ(result->get_Lines(lines.put()), S_OK);
    UINT32 count = 0;
    ASSERT_EQ(lines->get_Size(&count), S_OK);
    ASSERT_EQ(count, 2u);
    ComPtr<winrt_abi::IOcrLine> line;
    EXPECT_EQ(lines->GetAt(count, line.put()), winrt_abi::kBounds);
    EXPECT_EQ(lines->GetAt(0xFFFFFFFFu, line.put()), winrt_abi::kBounds);
    EXPECT_FALSE(line);
  }
  EXPECT_EQ(LiveObjects(), 0);
}

}  // namespace
}  // namespace glimrascan::testing
