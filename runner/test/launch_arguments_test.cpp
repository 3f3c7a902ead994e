/*
 * Checks where CommandLineTail cuts a command line, using one table of lines for two tests. The
 * first compares each tail with the expected text. The second puts the tail behind a fresh program
 * name and requires CommandLineToArgvW to find the same arguments as in the original line. A last
 * test checks that the result is a pointer into the input.
 */
#include "launch_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <winutil/unique_resource.h>

namespace {

// The arguments after the first, as the first copy splits its command line.
std::vector<std::wstring> ArgumentsAfterTheFirst(const std::wstring& command_line) {
  int count = 0;
  winutil::UniqueLocal<wchar_t*> argv(::CommandLineToArgvW(command_line.c_str(), &count));
  std::vector<std::wstring> arguments;
  // Starts at 1 to leave out the program name; a failed split gives an empty list.
  for (int i = 1; argv && i < count; ++i) arguments.emplace_back(argv.get()[i]);
  return arguments;
}

const wchar_t kExe[] = L"\"C:\\Program Files\\Tessary\\tessary.exe\"";

struct TailCase {
  const char* name;
  std::wstring command_line;
  std::wstring tail;
};

// In the case with a quote inside an unquoted name, the scan stops at the blank after b, so the
// tail starts at c and keeps the stray quote.
const TailCase kTailCases[] = {
    {"quoted name, blank", std::wstring(kExe) + L" --file a.txt", L"--file a.txt"},
    {"quoted name, next argument quoted right after it",
     std::wstring(kExe) + L"\"C:\\My Files\\a b.txt\"", L"\"C:\\My Files\\a b.txt\""},
    {"quoted name, next argument right after it", std::wstring(kExe) + L"--file a.txt",
     L"--file a.txt"},
    {"unquoted name", L"tessary.exe --file a.txt", L"--file a.txt"},
    {"blanks of both kinds skipped, trailing ones kept", L"tessary.exe \t  \"a b\"  ",
     L"\"a b\"  "},
    {"control character after the blank kept", std::wstring(kExe) + L" \x01--file a.txt",
     L"\x01--file a.txt"},
    {"control character right after the name kept", std::wstring(kExe) + L"\x01x", L"\x01x"},
    {"line feed is no blank", std::wstring(kExe) + L"\nx y", L"\nx y"},
    {"no arguments, quoted", kExe, L""},
    {"no arguments, blanks only", std::wstring(kExe) + L"   ", L""},
    {"no arguments, unquoted", L"tessary.exe", L""},
    {"unterminated quote: all of it is the name", L"\"C:\\Tessary\\tessary.exe --file a.txt", L""},
    {"quote inside an unquoted name does not protect a blank", L"C:\\a\"b c\".exe d", L"c\".exe d"},
    {"leading blank: the name is empty", L" tessary.exe x", L"tessary.exe x"},
};

TEST(CommandLineTail, SkipsTheProgramNameAsTheArgumentSplitterReadsIt) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CommandLineTail(c.command_line.c_str()), c.tail);
  }
  EXPECT_STREQ(CommandLineTail(nullptr), L"");
}

// What makes first and later copies agree: the running copy's Dart program
// splits a forwarded tail into exactly the arguments the first copy would
// have been started with.
TEST(CommandLineTail, SplitsIntoTheArgumentsTheFirstCopySees) {
  for (const TailCase& c : kTailCases) {
    SCOPED_TRACE(c.name);
    // The added blank separates name and tail even where the original line had none between them.
    const std::wstring relaunched =
        std::wstring(kExe) + L" " + CommandLineTail(c.command_line.c_str());
    EXPECT_EQ(ArgumentsAfterTheFirst(relaunched), ArgumentsAfterTheFirst(c.command_line));
  }
}

TEST(CommandLineTail, PointsIntoTheLineItWasGiven) {
  const std::wstring line = std::wstring(kExe) + L" --file a.txt";
  const wchar_t* tail = CommandLineTail(line.c_str());
  // Compares addresses, not text: the quoted name takes 38 units and the blank one more, so the
  // tail starts at offset 39.
  EXPECT_EQ(tail, line.c_str() + std::wstring(kExe).size() + 1);
}

}  // namespace
