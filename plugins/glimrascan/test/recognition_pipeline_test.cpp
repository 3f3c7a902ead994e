/*
 * Runs RecognizeImage on scripted fakes and checks both the answer it gives and the calls it makes
 * on the way. A Pipeline owns a Script, which sets the recognised lines, how operations complete
 * and which step goes wrong, and a Journal, where the fakes note their calls, the threads handlers
 * ran on, the block written and the count of live objects. The script has to be set before
 * Recognize, as the runtime is built from it during that call. Afterwards a test compares the
 * Outcome and reads the journal, where the live count must be back at zero.
 */
#include "recognition_pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fake_runtime.h"
#include "recording_result.h"

namespace glimrascan::testing {
namespace {

using flutter::EncodableValue;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

bool AlwaysWindows10(DWORD, DWORD, WORD) { return true; }
// Answers as version 6.3 would: asking for 6.3 gives true, while 6.4 and 10.0 give false.
bool Windows81(DWORD major, DWORD minor, WORD) { return major < 6 || (major == 6 && minor <= 3); }

// Runs recognition calls on fakes that follow `script`.
class Pipeline {
 public:
  // The factory captures `this` and reads the script when it runs, not here, so a test may change
  // the script after construction and again between two calls.
  explicit Pipeline(VersionTest version_test = &AlwaysWindows10) {
    platform_.is_windows_at_least = version_test;
    platform_.create_runtime = [this] { return std::make_unique<FakeRuntime>(script, journal); };
  }

  // The outcome is returned as soon as RecognizeImage comes back, so an answer given later would
  // be missed. It is declared before the result that points to it and therefore outlives it.
  Outcome Recognize(ImageBytes bytes) {
    Outcome outcome;
    RecordingResult result(&outcome);
    RecognizeImage(platform_, bytes, result);
    return outcome;
  }
  Outcome Recognize() { return Recognize(ImageBytes{image_, sizeof(image_)}); }

  Script script;
  Journal journal;

 private:
  RecognitionPlatform platform_;
  // Its size is what the journal shows as "WriteBytes 4".
  const uint8_t image_[4] = {'I', 'M', 'G', '!'};
};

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

TEST(RecognitionPipelineTest, RunsTheStepsInOrderAndReleasesEveryObject) {
  Pipeline pipeline;
  pipeline.script.lines = {L"first", L"second"};
  ExpectText(pipeline.Recognize(), "first\nsecond");
  // ElementsAre demands exactly this list, so an extra, missing or swapped call fails. Each of the
  // four operations appears as its starting call, then GetStatus, then GetResults; no SetCompleted
  // appears, as the operations are already complete when first looked at. The stream is detached
  // after the store's results are in and before the decoder is created on it.
  EXPECT_THAT(
      pipeline.journal.TakeCalls(),
      ElementsAre("CreateInMemoryStream", "CreateDataWriter", "WriteBytes 4", "StoreAsync",
                  "store.GetStatus", "store.GetResults", "DetachStream", "CreateBitmapDecoderAsync",
                  "decoder.GetStatus", "decoder.GetResults", "GetSoftwareBitmapAsync",
                  "bitmap.GetStatus", "bitmap.GetResults", "TryCreateOcrEngine", "RecognizeAsync",
                  "recognize.GetStatus", "recognize.GetResults", "GetLineCount", "GetLineText 0",
                  "GetLineText 1"));
  EXPECT_EQ(pipeline.journal.live, 0);
}

struct TextCase {
  const char* name;
  std::vector<std::wstring> lines;
  std::string text;
};

class TextAssemblyTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextAssemblyTest, JoinsLinesWithOneLineFeed) {
  Pipeline pipeline;
  pipeline.script.lines = GetParam().lines;
  ExpectText(pipeline.Recognize(), GetParam().text);
}

// EmptyFirst traced: after the empty line the text is still empty, so "b" gets no separator and
// the first line leaves no mark. In OutsideTheBasicPlane the one character is two wchar_t units on
// Windows and must become a single four-byte sequence, which a conversion unit by unit would not
// give.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextAssemblyTest,
    ::testing::Values(TextCase{"None", {}, ""}, TextCase{"One", {L"Hello"}, "Hello"},
                      TextCase{"Two", {L"Hello", L"world"}, "Hello\nworld"},
                      // The separator goes before every line once text exists,
                      // so an empty line in the middle leaves two line feeds.
                      TextCase{"EmptyInTheMiddle", {L"a", L"", L"b"}, "a\n\nb"},
                      TextCase{"EmptyFirst", {L"", L"b"}, "b"},
                      TextCase{"NonLatin",
                               {L"\u041F\u0440\u0438\u0432\u0435\u0442",
                                L"\u03BA\u03CC\u03C3\u03BC\u03BF\u03C2"},
                               "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n"
                               "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82"},
                      TextCase{"OutsideTheBasicPlane", {L"\U0001F600"}, "\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CompletionCase {
  const char* name;
  Completion completion;
  // Whether the wait has to register a handler, which it skips when the first status already says
  // complete.
  bool registers_handler;
  bool handler_on_another_thread;
};

class WaitTest : public ::testing::TestWithParam<CompletionCase> {};

// Tells the ways of completing apart by their traces: the text is the same in each, but the
// journal shows whether SetCompleted was called and on which thread the handler ran.
TEST_P(WaitTest, WaitsForEveryOperationHoweverItCompletes) {
  Pipeline pipeline;
  pipeline.script.lines = {L"text"};
  pipeline.script.completion = GetParam().completion;
  ExpectText(pipeline.Recognize(), "text");
  std::vector<std::string> calls = pipeline.journal.TakeCalls();
  for (const char* operation : {"store", "decoder", "bitmap", "recognize"}) {
    const std::string set_completed = std::string(operation) + ".SetCompleted";
    if (GetParam().registers_handler) {
      EXPECT_THAT(calls, Contains(set_completed));
    } else {
      EXPECT_THAT(calls, Not(Contains(set_completed)));
    }
  }
  const std::vector<std::thread::id>& threads = pipeline.journal.handler_threads;
  // Four operations are awaited per recognition, so four handler runs are expected, or none if no
  // handler was registered.
  EXPECT_EQ(threads.size(), GetParam().registers_handler ? 4u : 0u);
  for (std::thread::id id : threads) {
    // This thread is the one that waits inside Recognize, so an equal id means that the handler
    // ran within SetCompleted itself.
    EXPECT_EQ(id != std::this_thread::get_id(), GetParam().handler_on_another_thread);
  }
  EXPECT_EQ(pipeline.journal.live, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Completions, WaitTest,
    ::testing::Values(CompletionCase{"AlreadyComplete", Completion::kAtOnce, false, false},
                      CompletionCase{"CompleteWhenHandlerRegistered", Completion::kWhenHandlerSet,
                                     true, false},
                      CompletionCase{"CompletesLaterOnAnotherThread",
                                     Completion::kLaterOnAnotherThread, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr char kUnknown[] = "Unknown error during OCR processing";
// Expected both for a thrown std::bad_alloc and for a step that returns E_OUTOFMEMORY, so the two
// must end in the same message. Another exception puts its own text after the same prefix, as in
// "OCR failed: boom".
constexpr char kBadAllocation[] = "OCR failed: bad allocation";

struct FailureCase {
  // Owns its text, unlike the names in the other case types, because the names are put together at
  // run time, such as "Store" + "Canceled".
  std::string name;
  Script script;
  std::string code;
  std::string message;
};

// Builds the rows by crossing the steps with the faults that can befall them. The 15 steps get 4
// rows each (60), the 4 asynchronous ones 5 more each (20), and the 9 that hand out an object one
// more each (9); with the three rows added at the end that makes 92.
std::vector<FailureCase> FailureCases() {
  struct NamedStep {
    const char* name;
    Step step;
    // Marks the completion of an operation, as against the call that starts it; it can also be
    // cancelled, fail to give its status or refuse a handler.
    bool asynchronous;
    // Marks steps that could report success and still leave the pointer empty. CreateEngine is not
    // marked, since a missing engine has an error code of its own and is covered by the NoEngine
    // row.
    bool hands_out_object;
  };
  const NamedStep steps[] = {
      {"CreateStream", Step::kCreateStream, false, true},
      {"CreateWriter", Step::kCreateWriter, false, true},
      {"WriteBytes", Step::kWriteBytes, false, false},
      {"StoreAsync", Step::kStoreAsync, false, true},
      {"Store", Step::kStore, true, false},
      {"DetachStream", Step::kDetachStream, false, false},
      {"CreateDecoderAsync", Step::kCreateDecoderAsync, false, true},
      {"CreateDecoder", Step::kCreateDecoder, true, true},
      {"GetBitmapAsync", Step::kGetBitmapAsync, false, true},
      {"GetBitmap", Step::kGetBitmap, true, true},
      {"CreateEngine", Step::kCreateEngine, false, false},
      {"RecognizeAsync", Step::kRecognizeAsync, false, true},
      {"Recognize", Step::kRecognize, true, true},
      {"LineCount", Step::kLineCount, false, false},
      {"LineText", Step::kLineText, false, false},
  };
  std::vector<FailureCase> cases;
  // The lines are set although they must not come out: if the pipeline ignored the fault, the
  // answer would be a success with this text and ExpectError would fail.
  auto add = [&cases](std::string name, Step step, Fault fault, HRESULT hr, const char* message) {
    Script script;
    script.lines = {L"never", L"seen"};
    script.step = step;
    script.fault = fault;
    script.hr = hr;
    cases.push_back({std::move(name), script, "OCR_ERROR", message});
  };
  for (const NamedStep& s : steps) {
    const std::string name = s.name;
    add(name + "Fails", s.step, Fault::kFail, E_FAIL, kUnknown);
    add(name + "OutOfMemory", s.step, Fault::kFail, E_OUTOFMEMORY, kBadAllocation);
    add(name + "OwnBadAlloc", s.step, Fault::kThrowBadAlloc, S_OK, kBadAllocation);
    add(name + "OtherException", s.step, Fault::kThrowOther, S_OK, "OCR failed: boom");
    if (s.asynchronous) {
      add(name + "Canceled", s.step, Fault::kCancel, S_OK, kUnknown);
      add(name + "StatusFails", s.step, Fault::kStatusFails, E_FAIL, kUnknown);
      add(name + "StatusOutOfMemory", s.step, Fault::kStatusFails, E_OUTOFMEMORY, kBadAllocation);
      add(name + "HandlerRefused", s.step, Fault::kHandlerRefused, E_FAIL, kUnknown);
      add(name + "HandlerRefusedOutOfMemory", s.step, Fault::kHandlerRefused, E_OUTOFMEMORY,
          kBadAllocation);
    }
    if (s.hands_out_object) add(name + "HandsOutNothing", s.step, Fault::kNothing, S_OK, kUnknown);
  }
  add("ClassNotRegistered", Step::kCreateStream, Fault::kFail, REGDB_E_CLASSNOTREG, kUnknown);
  add("UndecodableBytes", Step::kCreateDecoder, Fault::kFail, 0x88982F50, kUnknown);

  // No step fails here; the engine is simply not there, which is answered with its own code and
  // not with OCR_ERROR.
  Script no_engine;
  no_engine.no_engine = true;
  cases.push_back({"NoEngine", no_engine, "OCR_ENGINE_ERROR", "Failed to create OCR engine"});
  return cases;
}

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, AnswersItsRowAndTheNextCallSucceeds) {
  // Faults are tried both with and without a real wait, as releasing objects after a failure is
  // harder once another thread has been involved.
  for (Completion completion : {Completion::kAtOnce, Completion::kLaterOnAnotherThread}) {
    Pipeline pipeline;
    pipeline.script = GetParam().script;
    pipeline.script.completion = completion;
    ExpectError(pipeline.Recognize(), GetParam().code, GetParam().message);
    EXPECT_EQ(pipeline.journal.live, 0) << "every object released after a failure";

    // A fresh Script clears the fault while the Pipeline and its journal stay the same, so the
    // second call shows that nothing of the failure carries over.
    pipeline.script = Script();
    pipeline.script.lines = {L"next"};
    ExpectText(pipeline.Recognize(), "next");
    EXPECT_EQ(pipeline.journal.live, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return info.param.name; });

TEST(RecognitionPipelineTest, BeforeWindows10AnswersUnsupportedVersionAndTouchesNoRuntime) {
  Pipeline pipeline(&Windows81);
  ExpectError(pipeline.Recognize(), "UNSUPPORTED_VERSION", "OCR requires Windows 10 or later");
  // The unsupported answer alone would not show when the version was checked; the empty journal
  // shows that it came before any logged runtime call.
  EXPECT_TRUE(pipeline.journal.TakeCalls().empty());
  EXPECT_EQ(pipeline.journal.live, 0);
}

TEST(RecognitionPipelineTest, HandsTheCallersBytesToTheWriterWithoutACopy) {
  Pipeline pipeline;
  const std::vector<uint8_t> bytes(1000, 0x5A);
  ExpectText(pipeline.Recognize(ImageBytes{bytes.data(), bytes.size()}), "");
  // Compares addresses, because equal contents would not tell the caller's block from a copy of
  // it.
  EXPECT_EQ(pipeline.journal.written_data, bytes.data());
  EXPECT_EQ(pipeline.journal.written_count, bytes.size());
}

TEST(RecognitionPipelineTest, AnEmptyBlockReachesTheWriter) {
  Pipeline pipeline;
  // The failure is scripted at the decoder, so reaching it means that the empty block got past the
  // size check and the write.
  pipeline.script.step = Step::kCreateDecoder;  // as no decoder takes zero bytes
  ExpectError(pipeline.Recognize(ImageBytes{nullptr, 0}), "OCR_ERROR", kUnknown);
  EXPECT_THAT(pipeline.journal.TakeCalls(), Contains("WriteBytes 0"));
}

// The block is never read by the pipeline itself, so a size alone stands in
// for a block of 4 GiB or more.
struct SizeCase {
  uint64_t size;
  bool written;
};

class BlockSizeTest : public ::testing::TestWithParam<SizeCase> {};

// The writer takes a 32-bit count, so 0xFFFFFFFF is the largest size that fits. Cut to 32 bits,
// 0x100000000 would become 0 and 0x100000005 would become 5, and the pipeline would go on with a
// wrong count. The expected answer is an error with no write attempted.
TEST_P(BlockSizeTest, ABlockTheWritersCountCannotHoldIsRefusedNotCut) {
  Pipeline pipeline;
  const uint8_t byte = 0;
  const Outcome outcome =
      pipeline.Recognize(ImageBytes{&byte, static_cast<size_t>(GetParam().size)});
  const std::vector<std::string> calls = pipeline.journal.TakeCalls();
  if (GetParam().written) {
    ExpectText(outcome, "");
    EXPECT_EQ(pipeline.journal.written_count, GetParam().size);
  } else {
    ExpectError(outcome, "OCR_ERROR", kUnknown);
    // rfind with position 0 looks for a match at the start alone, so the result is 0 exactly when
    // the call begins with "WriteBytes", whatever count follows.
    for (const std::string& call : calls) EXPECT_NE(call.rfind("WriteBytes", 0), 0u) << call;
  }
  EXPECT_EQ(pipeline.journal.live, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizeTest,
                         ::testing::Values(SizeCase{0xFFFFFFFFull, true},
                                           SizeCase{0x100000000ull, false},
                                           SizeCase{0x100000005ull, false}));

}  // namespace
}  // namespace glimrascan::testing
