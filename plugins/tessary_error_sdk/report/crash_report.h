// The JSON crash report: the text of one small file per fault, whose exact
// bytes the Dart program parses itself, and those files. Built with its own
// formatter, member order and line layout fixed; stored as "<id>_<id>.json"
// in the crash report folder, written whole or not at all, listed, read and
// cleared for the Dart program, and kept to the newest kMaxStoredReports.
//
// Nothing here throws: when memory runs out, a text comes back empty and a
// report that cannot be built is not written.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <winutil/fixed_text.h>

#include "platform_calls.h"

namespace tessary_error_sdk {

// Each function here that makes a platform call takes it from `calls`.

// Builds the report and stores it as "<id>_<id>.json" in the crash report
// folder `folder`, resolved by the caller, then trims the folder to its
// newest reports. The id is `id_milliseconds`, or with 0 the crash clock's
// milliseconds since 1970 UTC read now. An empty `minidump_path` leaves the
// "minidumpPath" member out. "threadId" is `thread_id`: the faulting
// thread's, also when another thread writes the report for it. Reports no
// failure.
void WriteCrashReport(const std::wstring& folder, const std::string& message,
                      const std::string& stack, const std::string& minidump_path, DWORD thread_id,
                      std::uint64_t id_milliseconds, const PlatformCalls& calls) noexcept;

// The report's JSON text: one member per line, indented by two spaces per
// level, members separated by commas wherever they stand (a nested object
// may come anywhere). Every string value is escaped here, so no caller can
// forget it. Written into a std::string (throws std::bad_alloc only) or,
// for a report written without a heap, into a TextBuffer set aside
// beforehand (never throws; a text that does not fit is cut).

// Appends `text` with control bytes, the double quote and the backslash
// escaped; every byte from 32 up passes unchanged, so UTF-8 stays intact.
template <typename Text>
void AppendJsonEscaped(Text& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHexDigits[byte >> 4];
          out += kHexDigits[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

// `Text` is std::string (the builder owns it) or TextBuffer& (the caller's).
template <typename Text>
class BasicReportBuilder {
 public:
  static constexpr int kMaxNesting = 4;

  BasicReportBuilder() : BasicReportBuilder(Text()) {}
  explicit BasicReportBuilder(Text text) : text_(static_cast<Text>(text)) { text_ += '{'; }

  void String(const char* key, std::string_view value) {
    Key(key);
    text_ += '"';
    AppendJsonEscaped(text_, value);
    text_ += '"';
  }
  // Copied as it is: only for the id and the time, which hold nothing but
  // digits and "-", ":", "T" and ".".
  void Verbatim(const char* key, std::string_view value) {
    Key(key);
    text_ += '"';
    text_ += value;
    text_ += '"';
  }
  void Number(const char* key, std::uint64_t value) {
    Key(key);
    char digits[72];
    text_ += winutil::FormatNumber(digits, value);
  }
  void Bool(const char* key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
  }

  // Up to kMaxNesting objects inside the outermost one.
  void BeginObject(const char* key) {
    // Deeper than the limit is a caller's mistake: its members then go to
    // the enclosing object, so the text stays valid JSON.
    if (depth_ == kMaxNesting) {
      ++ignored_objects_;
      return;
    }
    Key(key);
    text_ += '{';
    has_members_[++depth_] = false;
  }
  void EndObject() {
    if (ignored_objects_ > 0) {
      --ignored_objects_;
    } else if (depth_ > 0) {
      CloseBrace();
    }
  }

  // Closes every open object and answers the text, ending in a line feed.
  Text Finish() {
    while (depth_ >= 0) CloseBrace();
    text_ += '\n';
    if constexpr (std::is_reference_v<Text>) {
      return text_;
    } else {
      return std::move(text_);
    }
  }

 private:
  void Indent(int depth) {
    for (int i = 0; i < depth; ++i) text_ += "  ";
  }
  void Key(const char* key) {
    text_ += has_members_[depth_] ? ",\n" : "\n";
    has_members_[depth_] = true;
    Indent(depth_ + 1);
    text_ += '"';
    text_ += key;
    text_ += "\": ";
  }
  void CloseBrace() {
    if (has_members_[depth_]) {
      text_ += '\n';
      Indent(depth_);
    }
    text_ += '}';
    --depth_;
  }

  Text text_;
  int depth_ = 0;
  int ignored_objects_ = 0;
  bool has_members_[kMaxNesting + 1] = {};
};

using ReportBuilder = BasicReportBuilder<std::string>;

// Every member of one report, as text.
struct ReportFields {
  std::string_view id;
  std::string_view time;
  std::string_view message;
  std::string_view stack;
  std::uint64_t process_id;
  std::uint64_t thread_id;
  std::string_view minidump_path;  // empty: no dump, no member
  std::string_view os_version;
  std::string_view computer_name;
  std::string_view user_name;
  std::string_view memory_info;
};

// The report's members in their fixed order and layout, the same text
// whether it is built on a heap or in memory set aside.
template <typename Text>
Text LayOutReport(BasicReportBuilder<Text>& report, const ReportFields& fields) {
  report.Verbatim("id", fields.id);
  report.Verbatim("time", fields.time);
  report.String("message", fields.message);
  report.String("stack", fields.stack);
  report.Bool("isCrash", true);
  report.Number("processId", fields.process_id);
  report.Number("threadId", fields.thread_id);
  if (!fields.minidump_path.empty()) report.String("minidumpPath", fields.minidump_path);
  report.BeginObject("device");
  report.String("platform", "windows");
  report.String("osVersion", fields.os_version);
  report.String("computerName", fields.computer_name);
  report.String("userName", fields.user_name);
  report.String("memoryInfo", fields.memory_info);
  report.EndObject();
  return report.Finish();
}

// The machine's and the user's names as the report gives them: the text up
// to the first zero byte of the system's answer, empty when it failed.
std::string ReadComputerName();
std::string ReadUserName();

// Escapes control bytes, the double quote and the backslash; every byte from
// 32 up passes unchanged, so UTF-8 stays intact.
std::string EscapeJsonString(std::string_view text) noexcept;

// Local time as "YYYY-MM-DDTHH:MM:SS.mmm", no zone designator.
std::string FormatLocalTimestamp(const PlatformCalls& calls) noexcept;

// "Windows <major>.<minor> Build <build>", or "Windows (unknown version)".
std::string GetOsVersionString() noexcept;

// "MemoryLoad=<n>%, TotalPhys=<MiB>MB, AvailPhys=<MiB>MB", or "Unknown".
std::string GetMemoryInfoString(const PlatformCalls& calls) noexcept;
// The same without a heap.
void AppendMemoryInfo(winutil::TextBuffer& out, const PlatformCalls& calls) noexcept;

// The stored reports.

inline constexpr std::size_t kMaxStoredReports = 200;

// Stores `text` as "<id>_<id>.json" in the crash report folder `folder`,
// then trims the folder to its newest kMaxStoredReports files, also when
// the write failed. Reports no failure; an empty folder stores nothing.
// The text goes to a ".partial" file first and takes its ".json" name only
// once all of it is on disk, so a write that fails half-way (a full disk)
// leaves no report, and a reader never sees one half written.
void StoreReportFile(const std::wstring& folder, const std::string& id, const std::string& text,
                     const PlatformCalls& calls) noexcept;

// The stored reports of `folder`: its regular files (symbolic links
// followed) whose extension is exactly ".json", case-sensitive, in listing
// order. Each path is the folder as given joined with the name, in
// LongPathForm, so it opens whatever its length. A folder that cannot be
// listed gives what was listed before the failure; an entry whose status
// cannot be read is skipped. Empty when memory ran out.
std::vector<std::wstring> ListStoredReports(const std::wstring& folder) noexcept;

// The whole bytes of every stored report of the crash report folder, in
// listing order, read shared with writers; a report that cannot be opened
// or read is skipped. Throws std::bad_alloc when memory runs out, at any
// step (the folder's path, the listing, a read): an empty answer would tell
// the Dart program there is no report.
std::vector<std::string> ReadStoredReports(const PlatformCalls& calls);

// Deletes every stored report of the crash report folder; one that cannot
// be deleted stays. Minidumps, other files and sub-folders are not touched.
void ClearStoredReports(const PlatformCalls& calls) noexcept;

}  // namespace tessary_error_sdk
