#include "crash_messages.h"

#include <csignal>
#include <cstdint>

#include <winutil/utf8.h>

namespace tessary_error_sdk {
namespace {

struct CodeName {
  DWORD code;
  const char* name;
};

constexpr CodeName kExceptionCodeNames[] = {
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

struct SignalName {
  int number;
  const char* name;
};

constexpr SignalName kSignalNames[] = {
    {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},   {SIGSEGV, "SIGSEGV"},
    {SIGTERM, "SIGTERM"}, {SIGABRT, "SIGABRT"},
};
static_assert(SIGILL == 4 && SIGFPE == 8 && SIGSEGV == 11 && SIGTERM == 15 && SIGABRT == 22,
              "the reports name the runtime library's signal numbers");

}  // namespace

const char* GetExceptionCodeName(DWORD code) {
  for (const CodeName& entry : kExceptionCodeNames) {
    if (entry.code == code) return entry.name;
  }
  return "UNKNOWN";
}

const char* GetSignalName(int signal_number) {
  for (const SignalName& entry : kSignalNames) {
    if (entry.number == signal_number) return entry.name;
  }
  return "UNKNOWN";
}

void AppendExceptionMessage(winutil::TextBuffer& out, const EXCEPTION_RECORD& record) noexcept {
  out.Append("UNHANDLED_EXCEPTION: ").Append(GetExceptionCodeName(record.ExceptionCode));
  out.Append(" (0x").AppendNumber(static_cast<std::uint32_t>(record.ExceptionCode), 16).Append(')');
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    const ULONG_PTR kind = record.ExceptionInformation[0];
    out.Append(kind == 0 ? " - Read" : kind == 1 ? " - Write" : " - Execute");
    out.Append(" at 0x").AppendNumber(static_cast<std::uint64_t>(record.ExceptionInformation[1]),
                                      16);
  }
}

void AppendSignalMessage(winutil::TextBuffer& out, int signal_number) noexcept {
  out.Append("SIGNAL: ").Append(GetSignalName(signal_number));
  out.Append(" (").AppendNumber(signal_number, 10).Append(')');
}

void AppendInvalidParameterMessage(winutil::TextBuffer& out, const wchar_t* function,
                                   const wchar_t* file, unsigned line) noexcept {
  out.Append("INVALID_PARAMETER");
  if (function != nullptr) out.Append(" in ").AppendUtf16(function);
  if (file != nullptr) out.Append(" at ").AppendUtf16(file).Append(':').AppendNumber(line, 10);
}

std::string FormatExceptionMessage(const EXCEPTION_RECORD& record) {
  MessageText message;
  AppendExceptionMessage(message, record);
  return std::string(message.view());
}

std::string FormatSignalMessage(int signal_number) {
  MessageText message;
  AppendSignalMessage(message, signal_number);
  return std::string(message.view());
}

std::string FormatInvalidParameterMessage(const wchar_t* function, const wchar_t* file,
                                          unsigned line) {
  MessageText message;
  AppendInvalidParameterMessage(message, function, file, line);
  return std::string(message.view());
}

std::string InvalidParameterStack(const std::string& walked, const wchar_t* expression) {
  if (walked.empty()) {
    return expression != nullptr ? winutil::Utf16ToUtf8(expression)
                                 : kInvalidParameterStackFallback;
  }
  if (expression == nullptr) return walked;
  return "Expression: " + winutil::Utf16ToUtf8(expression) + "\n\nStack trace:\n" + walked;
}

}  // namespace tessary_error_sdk
