#include "glimrascan_plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "drawn_text.h"
#include "recording_result.h"
#include "standin_runtime.h"
#include "temp_folder.h"

namespace glimrascan::testing {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;

// The Windows version the fake version test answers for.
std::tuple<DWORD, DWORD, WORD> g_windows{10, 0, 0};

// Tuples compare field by field from the left, so a later field counts only when the earlier ones
// are equal. With 6.3.0 set, asking for 10.0.0 fails on 6 against 10, while asking for 6.2.0 holds
// on 3 against 2.
bool FakeVersionTest(DWORD major, DWORD minor, WORD service_pack) {
  return g_windows >= std::make_tuple(major, minor, service_pack);
}

// Takes the place of a method running out of memory partway, before it has answered.
bool OutOfMemoryVersionTest(DWORD, DWORD, WORD) { throw std::bad_alloc(); }

// A white page, which the stand-in is told reads "recognised".
const std::vector<uint8_t>& Page() {
  // Drawn on first use and then shared, so tests may compare sizes against it but must not depend
  // on a fresh copy.
  static const std::vector<uint8_t> page = DrawTextBmp({});
  return page;
}

// The channel over the stand-in runtime; recognitions answer "recognised".
class GlimrascanPluginTest : public StandInRuntime {
 protected:
  // The version outlives each test, so it is put back to Windows 10 here; otherwise a test that
  // sets 6.3 would change the outcome of whichever test runs next.
  GlimrascanPluginTest() {
    g_windows = {10, 0, 0};
    platform_.is_windows_at_least = &FakeVersionTest;
  }
  void SetUp() override {
    StandInRuntime::SetUp();
    SetKnob(L"TESSARY_WINRT_LINES", L"recognised");
  }

  // The result lives on this stack frame, so the call has to be answered before
  // HandleGlimrascanMethodCall returns. A null pointer means a call without arguments, which is
  // different from a pointer to a null value.
  Outcome Call(const std::string& method, std::unique_ptr<EncodableValue> arguments = nullptr) {
    Outcome outcome;
    RecordingResult result(&outcome);
    HandleGlimrascanMethodCall(MethodCall<EncodableValue>(method, std::move(arguments)), result,
                               platform_);
    // Checked for every call made through the fixture: an unanswered call would leave the Dart
    // side waiting, and a second answer is an error too.
    EXPECT_EQ(outcome.calls, 1) << method;
    return outcome;
  }
  // Wraps a plain value for tests that do not need to tell absent arguments from null ones.
  Outcome Call(const std::string& method, EncodableValue arguments) {
    return Call(method, std::make_unique<EncodableValue>(std::move(arguments)));
  }
  Outcome RecognizeFile(const std::string& path) {
    return Call("recognizeText",
                EncodableValue(EncodableMap{{EncodableValue("imagePath"), EncodableValue(path)}}));
  }

  // Whether a call reached the pipeline's writer.
  bool ReachedPipeline() { return !TakeWritten().empty(); }

  // The one block that reached the writer, by its size.
  uint64_t WrittenCount() {
    // Taking the writes also clears them, so a later ReachedPipeline in the same test sees only
    // the calls made since.
    const std::vector<Written> written = TakeWritten();
    EXPECT_EQ(written.size(), 1u);
    // With no write at all this gives the largest 64-bit value, so it cannot be mistaken for a
    // write of zero bytes, which some tests expect.
    return written.empty() ? ~uint64_t{0} : written[0].count;
  }

  RecognitionPlatform platform_;
};

void ExpectError(const Outcome& outcome, const char* code, const char* message) {
  // Stops only this helper, not the calling test; the fields below are meaningful only for an
  // error.
  ASSERT_EQ(outcome.kind, Outcome::kError);
  EXPECT_EQ(outcome.code, code);
  EXPECT_EQ(outcome.message, message);
  EXPECT_FALSE(outcome.value.has_value()) << "errors carry no details";
}

// A Windows version with the name the plug-in gives it and whether it reports OCR there.
struct VersionCase {
  DWORD major, minor;
  WORD service_pack;
  const char* text;
  bool ocr_available;
};

class PlatformVersionTest : public GlimrascanPluginTest,
                            public ::testing::WithParamInterface<VersionCase> {};

TEST_P(PlatformVersionTest, NamesTheVersionAndOcrAvailability) {
  const VersionCase& c = GetParam();
  // Set before the calls, because the fake reads the global at the moment it is asked.
  g_windows = {c.major, c.minor, c.service_pack};
  // Arguments are ignored by both methods.
  for (auto arguments : {EncodableValue(), EncodableValue(7), EncodableValue(EncodableList{})}) {
    Outcome version = Call("getPlatformVersion", arguments);
    ASSERT_EQ(version.kind, Outcome::kSuccess);
    EXPECT_EQ(version.value, EncodableValue(c.text));
    Outcome available = Call("isOCRAvailable", arguments);
    ASSERT_EQ(available.kind, Outcome::kSuccess);
    EXPECT_EQ(available.value, EncodableValue(c.ocr_available));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, PlatformVersionTest,
                         ::testing::Values(VersionCase{10, 0, 0, "Windows 10+", true},
                                           VersionCase{10, 0, 22000, "Windows 10+", true},
                                           VersionCase{6, 3, 0, "Windows 8", false},
                                           VersionCase{6, 2, 0, "Windows 8", false},
                                           VersionCase{6, 1, 1, "Windows 7", false},
                                           VersionCase{6, 0, 2, "Windows ", false},
                                           VersionCase{5, 1, 3, "Windows ", false}));

// Names must match exactly: other case, a shortened or lengthened name and a trailing space all
// miss. The empty map makes a false match visible, since a recognition method would answer an
// argument error and a version method would succeed.
TEST_F(GlimrascanPluginTest, NamesOtherThanTheFourAreNotImplemented) {
  for (const char* name :
       {"recognizetext", "RecognizeText", "recognizeTex", "recognize", "",
        "recognizeTextFromBytes ", "getplatformversion", "isOcrAvailable", "isOCRAvailableNow"}) {
    EXPECT_EQ(Call(name, EncodableValue(EncodableMap{})).kind, Outcome::kNotImplemented) << name;
  }
}

struct ArgumentCase {
  const char* name;
  const char* method;
  // A factory rather than a value: the pointer can only be moved, while the test needs fresh
  // arguments for each Windows version it runs under.
  std::function<std::unique_ptr<EncodableValue>()> arguments;
  const char* message;
};

// A map with a single entry, enough to vary the key and the value's type independently.
std::unique_ptr<EncodableValue> MapOf(const char* key, EncodableValue value) {
  return std::make_unique<EncodableValue>(EncodableMap{{EncodableValue(key), std::move(value)}});
}

class ArgumentTest : public GlimrascanPluginTest,
                     public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTest, AnswersTheArgumentErrorBeforeTheVersionGate) {
  // Under Windows 8.1 the argument errors still come first.
  for (auto windows : {std::make_tuple(10ul, 0ul, WORD{0}), std::make_tuple(6ul, 3ul, WORD{0})}) {
    g_windows = windows;
    // If the version were checked first, the 6.3 round would answer UNSUPPORTED_VERSION here
    // instead.
    ExpectError(Call(GetParam().method, GetParam().arguments()), "INVALID_ARGUMENTS",
                GetParam().message);
    EXPECT_FALSE(ReachedPipeline());
  }
}

// The message for arguments that are not a map at all, whether absent, null, a list or a string.
const char kFormat[] = "Invalid argument format";
// Not an image. It is used only where the call is refused before any decoder would see the bytes.
const std::vector<uint8_t> kSomeBytes = {1, 2, 3};

// The rows go through three checks in turn: the arguments are a map, the key is present, the value
// has the right type. A key in another case counts as missing, while a null under the right key is
// present and so fails on its type.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTest,
    ::testing::Values(
        ArgumentCase{"TextNoArguments", "recognizeText", [] { return nullptr; }, kFormat},
        ArgumentCase{"TextNull", "recognizeText", [] { return std::make_unique<EncodableValue>(); },
                     kFormat},
        ArgumentCase{
            "TextList", "recognizeText",
            [] { return std::make_unique<EncodableValue>(EncodableList{EncodableValue("a.png")}); },
            kFormat},
        ArgumentCase{"TextString", "recognizeText",
                     [] { return std::make_unique<EncodableValue>("a.png"); }, kFormat},
        ArgumentCase{"TextEmptyMap", "recognizeText",
                     [] { return std::make_unique<EncodableValue>(EncodableMap{}); },
                     "Missing imagePath argument"},
        ArgumentCase{"TextOtherKey", "recognizeText",
                     [] { return MapOf("path", EncodableValue("a.png")); },
                     "Missing imagePath argument"},
        ArgumentCase{"TextKeyOtherCase", "recognizeText",
                     [] { return MapOf("imagepath", EncodableValue("a.png")); },
                     "Missing imagePath argument"},
        ArgumentCase{"TextInteger", "recognizeText",
                     [] { return MapOf("imagePath", EncodableValue(42)); },
                     "Invalid imagePath type"},
        ArgumentCase{"TextByteList", "recognizeText",
                     [] { return MapOf("imagePath", EncodableValue(std::vector<uint8_t>{'a'})); },
                     "Invalid imagePath type"},
        ArgumentCase{"TextNullPath", "recognizeText",
                     [] { return MapOf("imagePath", EncodableValue()); }, "Invalid imagePath type"},
        ArgumentCase{"BytesNoArguments", "recognizeTextFromBytes", [] { return nullptr; }, kFormat},
        ArgumentCase{"BytesList", "recognizeTextFromBytes",
                     [] { return std::make_unique<EncodableValue>(EncodableList{}); }, kFormat},
        ArgumentCase{"BytesEmptyMap", "recognizeTextFromBytes",
                     [] { return std::make_unique<EncodableValue>(EncodableMap{}); },
                     "Missing imageBytes argument"},
        ArgumentCase{"BytesUnderImagePath", "recognizeTextFromBytes",
                     [] { return MapOf("imagePath", EncodableValue(kSomeBytes)); },
                     "Missing imageBytes argument"},
        ArgumentCase{
            "BytesIntegerList", "recognizeTextFromBytes",
            [] { return MapOf("imageBytes", EncodableValue(EncodableList{EncodableValue(1)})); },
            "Invalid imageBytes type"},
        ArgumentCase{"BytesInt32List", "recognizeTextFromBytes",
                     [] {
                       // Flutter keeps 32-bit and byte lists as distinct types. These values would
                       // fit in bytes, but the list is refused rather than converted.
                       return MapOf("imageBytes", EncodableValue(std::vector<int32_t>{1, 2}));
                     },
                     "Invalid imageBytes type"},
        ArgumentCase{"BytesString", "recognizeTextFromBytes",
                     [] { return MapOf("imageBytes", EncodableValue("bytes")); },
                     "Invalid imageBytes type"}),
    [](const auto& info) { return std::string(info.param.name); });

// An exception out of a method stops at the call: the call is answered as
// running out of memory, with one line naming where, and nothing unwinds
// into the engine.
TEST_F(GlimrascanPluginTest, AnExceptionOutOfAMethodIsAnsweredAsOutOfMemory) {
  // Both methods below ask for the version, so both run into the exception.
  platform_.is_windows_at_least = &OutOfMemoryVersionTest;
  for (const char* method : {"getPlatformVersion", "isOCRAvailable"}) {
    SCOPED_TRACE(method);
    ::testing::internal::CaptureStderr();
    const Outcome outcome = Call(method);
    // GoogleTest allows one stderr capture at a time, so this one has to end before the next round
    // starts another.
    const std::string log = ::testing::internal::GetCapturedStderr();
    // "bad allocation" is what std::bad_alloc says of itself in Microsoft's C++ library.
    ExpectError(outcome, "OCR_ERROR", "OCR failed: bad allocation");
    EXPECT_THAT(log, ::testing::HasSubstr("glimrascan method call: "));
  }
}

TEST_F(GlimrascanPluginTest, KeysAreStringValuesAndExtraKeysAreIgnored) {
  // An integer key, or a byte list spelling the name, is not the key.
  EncodableMap not_the_key = {
      {EncodableValue(1), EncodableValue(kSomeBytes)},
      {EncodableValue(std::vector<uint8_t>{'i', 'm', 'a', 'g', 'e', 'B', 'y', 't', 'e', 's'}),
       EncodableValue(kSomeBytes)}};
  // EncodableValue is a variant, so values of different types never compare equal, even when the
  // bytes spell "imageBytes". The lookup therefore reports the key as missing, not as having a
  // wrong type.
  ExpectError(Call("recognizeTextFromBytes", EncodableValue(not_the_key)), "INVALID_ARGUMENTS",
              "Missing imageBytes argument");

  // The extra entries include a key that is not a string and a null value, neither of which may
  // disturb the lookup.
  EncodableMap extra = {{EncodableValue("imageBytes"), EncodableValue(Page())},
                        {EncodableValue("language"), EncodableValue("en")},
                        {EncodableValue(7), EncodableValue()}};
  Outcome outcome = Call("recognizeTextFromBytes", EncodableValue(extra));
  ASSERT_EQ(outcome.kind, Outcome::kSuccess) << outcome.message;
  EXPECT_EQ(outcome.value, EncodableValue("recognised"));
  // The size shows that the block under "imageBytes" is what reached the writer.
  EXPECT_EQ(WrittenCount(), Page().size());
}

TEST_F(GlimrascanPluginTest, AnEmptyByteListReachesThePipeline) {
  // No decoder takes an empty block.
  ExpectError(
      Call("recognizeTextFromBytes", *MapOf("imageBytes", EncodableValue(std::vector<uint8_t>{}))),
      "OCR_ERROR", "Unknown error during OCR processing");
  // Exactly one write of zero bytes: the empty list passed the argument checks and failed only
  // later, in the pipeline.
  EXPECT_EQ(WrittenCount(), 0u);
}

class FileTest : public GlimrascanPluginTest {
 protected:
  TempFolder folder_;
};

// On Windows 8.1 the read error still wins over the version error, so the file is opened before
// the version is checked.
TEST_F(FileTest, FilesThatCannotBeOpenedAnswerFileReadErrorOnEveryVersion) {
  const std::string missing = folder_.Utf8Path("missing.png");
  // The bytes FF and FE never occur in valid UTF-8, so this path has no conversion to UTF-16 and
  // must be refused, not altered into some other name.
  const std::string invalid_utf8 = folder_.Utf8Path("") + "bad\xFF\xFE.png";
  // Cut at its NUL, this path would name "a.png", which the next line creates. The expected error
  // thus shows that the path is not silently shortened to an existing file.
  const std::string with_nul = folder_.Utf8Path("a.png") + std::string(1, '\0') + ".txt";
  folder_.Write("a.png", "image");
  for (auto windows : {std::make_tuple(10ul, 0ul, WORD{0}), std::make_tuple(6ul, 3ul, WORD{0})}) {
    g_windows = windows;
    // Besides the missing file, these are the folder itself in two spellings, the two malformed
    // paths and the empty path.
    for (const std::string& path : {missing, folder_.Utf8Path(""), folder_.Utf8Path("."),
                                    invalid_utf8, with_nul, std::string()}) {
      ExpectError(RecognizeFile(path), "FILE_READ_ERROR", "Failed to read image file");
      EXPECT_FALSE(ReachedPipeline()) << path;
    }
  }
}

TEST_F(FileTest, ReadsTheFileUnderANonAsciiNameAndHandsItToThePipeline) {
  const std::string content(Page().begin(), Page().end());
  const std::string path =
      folder_.Write(u8"\u0444\u043E\u0442\u043E \u5199\u771F/\u00E9t\u00E9.bmp", content);
  Outcome outcome = RecognizeFile(path);
  ASSERT_EQ(outcome.kind, Outcome::kSuccess) << outcome.message;
  EXPECT_EQ(outcome.value, EncodableValue("recognised"));
  // Image data is binary: a read in text mode could drop carriage returns or stop early at a 0x1A
  // byte, and the sizes would then differ.
  EXPECT_EQ(WrittenCount(), content.size());
}

TEST_F(FileTest, AnEmptyFilePassesTheChecksAndOnlyThenMeetsTheVersionGate) {
  const std::string path = folder_.Write("empty.png", "");
  // An empty file opens and reads well, so the answer is the pipeline's error and not
  // FILE_READ_ERROR.
  ExpectError(RecognizeFile(path), "OCR_ERROR", "Unknown error during OCR processing");
  EXPECT_EQ(WrittenCount(), 0u);

  // The same file again, now under Windows 8.1: reading still succeeds, and the version is what
  // stops the call.
  g_windows = {6, 3, 0};
  ExpectError(RecognizeFile(path), "UNSUPPORTED_VERSION", "OCR requires Windows 10 or later");
  // Bytes passed directly meet the same gate. They are well-formed arguments, so no earlier check
  // can answer first.
  ExpectError(Call("recognizeTextFromBytes", *MapOf("imageBytes", EncodableValue(kSomeBytes))),
              "UNSUPPORTED_VERSION", "OCR requires Windows 10 or later");
  // Covers both refused calls at once; the write from the Windows 10 call was already taken by
  // WrittenCount.
  EXPECT_FALSE(ReachedPipeline());
}

}  // namespace
}  // namespace glimrascan::testing
