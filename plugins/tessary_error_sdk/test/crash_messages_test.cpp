/*
 * Checks, string for string, the texts that describe a crash: names of Windows exception codes, C
 * runtime signals, exception records and invalid-parameter reports. Two table-driven suites feed
 * one row at a time to a single assertion, and plain tests compare literals for the rest. No
 * exception or signal is raised; each input is built by hand, so the tests share no state and can
 * run in any order.
 */
#include "crash_messages.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace tessary_error_sdk {
namespace {

struct CodeCase {
  DWORD code;
  const char* name;
};

class ExceptionCodeNameTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ExceptionCodeNameTest, NamesTheCode) {
  // Both sides are C strings, so STREQ compares the characters where EQ would compare addresses.
  EXPECT_STREQ(GetExceptionCodeName(GetParam().code), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExceptionCodeNameTest,
    ::testing::Values(
        CodeCase{0x80000002, "DATATYPE_MISALIGNMENT"}, CodeCase{0x80000003, "BREAKPOINT"},
        CodeCase{0x80000004, "SINGLE_STEP"}, CodeCase{0xC0000005, "ACCESS_VIOLATION"},
        CodeCase{0xC0000006, "IN_PAGE_ERROR"}, CodeCase{0xC000001D, "ILLEGAL_INSTRUCTION"},
        CodeCase{0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        CodeCase{0xC0000026, "INVALID_DISPOSITION"}, CodeCase{0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        CodeCase{0xC000008D, "FLT_DENORMAL_OPERAND"}, CodeCase{0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        CodeCase{0xC000008F, "FLT_INEXACT_RESULT"}, CodeCase{0xC0000090, "FLT_INVALID_OPERATION"},
        CodeCase{0xC0000091, "FLT_OVERFLOW"}, CodeCase{0xC0000092, "FLT_STACK_CHECK"},
        CodeCase{0xC0000093, "FLT_UNDERFLOW"}, CodeCase{0xC0000094, "INT_DIVIDE_BY_ZERO"},
        CodeCase{0xC0000095, "INT_OVERFLOW"}, CodeCase{0xC0000096, "PRIV_INSTRUCTION"},
        CodeCase{0xC00000FD, "STACK_OVERFLOW"},
        // The language's own throw, a guard page, and codes next to known ones.
        CodeCase{0xE06D7363, "UNKNOWN"}, CodeCase{0x80000001, "UNKNOWN"},
        CodeCase{0xC0000007, "UNKNOWN"}, CodeCase{0, "UNKNOWN"}));

// The numbers are written out because they are the Windows runtime's own: SIGABRT is 22 here, not
// 6 as on POSIX systems. 2 is SIGINT there, and the expected text still calls it UNKNOWN.
TEST(SignalMessageTest, NamesTheRuntimeSignals) {
  EXPECT_EQ(FormatSignalMessage(4), "SIGNAL: SIGILL (4)");
  EXPECT_EQ(FormatSignalMessage(8), "SIGNAL: SIGFPE (8)");
  EXPECT_EQ(FormatSignalMessage(11), "SIGNAL: SIGSEGV (11)");
  EXPECT_EQ(FormatSignalMessage(15), "SIGNAL: SIGTERM (15)");
  EXPECT_EQ(FormatSignalMessage(22), "SIGNAL: SIGABRT (22)");
  EXPECT_EQ(FormatSignalMessage(2), "SIGNAL: UNKNOWN (2)");
}

struct RecordCase {
  DWORD code;
  // Becomes NumberParameters, the count the record claims. It may be lower than the two values
  // below, which are stored regardless.
  DWORD parameters;
  ULONG_PTR kind;
  ULONG_PTR address;
  const char* message;
};

class ExceptionMessageTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ExceptionMessageTest, DescribesTheRecord) {
  const RecordCase& c = GetParam();
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = c.code;
  record.NumberParameters = c.parameters;
  // Both slots are filled whatever the count says. With a count of 1, kind 1 and address 0, the
  // text must end after the code, so output such as "Write at 0x0" would show that the count was
  // ignored.
  record.ExceptionInformation[0] = c.kind;
  record.ExceptionInformation[1] = c.address;
  EXPECT_EQ(FormatExceptionMessage(record), c.message);
}

// For an access violation Windows puts the kind of access in the first parameter (0 read, 1 write,
// 8 execute) and the address in the second. Address 0 is printed as 0x0, not left out.
INSTANTIATE_TEST_SUITE_P(
    Records, ExceptionMessageTest,
    ::testing::Values(
        RecordCase{0xC0000005, 2, 0, 0x10,
                   "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Read at 0x10"},
        RecordCase{0xC0000005, 2, 1, 0,
                   "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0"},
        RecordCase{
            0xC0000005, 2, 8, 0x7ff6a1b2c3d4,
            "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Execute at 0x7ff6a1b2c3d4"},
        // Too few parameters to say what and where.
        RecordCase{0xC0000005, 1, 1, 0, "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005)"},
        // Only an access violation's parameters are read.
        RecordCase{0xC0000094, 2, 1, 0, "UNHANDLED_EXCEPTION: INT_DIVIDE_BY_ZERO (0xc0000094)"},
        RecordCase{0xE06D7363, 3, 0, 0, "UNHANDLED_EXCEPTION: UNKNOWN (0xe06d7363)"},
        RecordCase{0x40000015, 0, 0, 0, "UNHANDLED_EXCEPTION: UNKNOWN (0x40000015)"}));

TEST(InvalidParameterTest, MessageNamesWhatTheRuntimePassed) {
  // A line number means nothing without a file, so the 7 in the next case is dropped while the
  // function name stays.
  EXPECT_EQ(FormatInvalidParameterMessage(nullptr, nullptr, 0), "INVALID_PARAMETER");
  EXPECT_EQ(FormatInvalidParameterMessage(L"strcpy_s", nullptr, 7),
            "INVALID_PARAMETER in strcpy_s");
  EXPECT_EQ(FormatInvalidParameterMessage(nullptr, L"strcpy.c", 7),
            "INVALID_PARAMETER at strcpy.c:7");
  // Wide input comes out as UTF-8: U+00C4 turns into the bytes C3 84. The line is the largest
  // 32-bit unsigned value, which would print as -1 if it were handled as signed.
  EXPECT_EQ(FormatInvalidParameterMessage(L"f\u00c4", L"C:\\src\\a.c", 4294967295u),
            "INVALID_PARAMETER in f\xC3\x84 at C:\\src\\a.c:4294967295");
}

// Covers the four combinations of stack and expression. The two headings appear only when both are
// present; one alone is returned as it is, and the fallback sentence is used only when there is
// neither.
TEST(InvalidParameterTest, StackIsHeadedByTheExpressionOrFallsBack) {
  EXPECT_EQ(InvalidParameterStack("", nullptr), "Invalid parameter - stack trace capture failed");
  EXPECT_EQ(InvalidParameterStack("", L"dst != NULL"), "dst != NULL");
  EXPECT_EQ(InvalidParameterStack("#0 0x1\n", nullptr), "#0 0x1\n");
  EXPECT_EQ(InvalidParameterStack("#0 0x1\n", L"dst != NULL"),
            "Expression: dst != NULL\n\nStack trace:\n#0 0x1\n");
}

}  // namespace
}  // namespace tessary_error_sdk
