// The crash report's JSON text: one member per line, indented by two spaces
// per level, members separated by commas wherever they stand (a nested
// object may come anywhere). Every string value is escaped here, so no
// caller can forget it. Throws std::bad_alloc only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary_error_sdk {

// Appends `text` with control bytes, the double quote and the backslash
// escaped; every byte from 32 up passes unchanged, so UTF-8 stays intact.
void AppendJsonEscaped(std::string& out, std::string_view text);

class ReportBuilder {
 public:
  ReportBuilder();

  void String(const char* key, std::string_view value);
  // Copied as it is: only for the id and the time, which hold nothing but
  // digits and "-", ":", "T" and ".".
  void Verbatim(const char* key, std::string_view value);
  void Number(const char* key, std::uint64_t value);
  void Bool(const char* key, bool value);

  // Up to kMaxNesting objects inside the outermost one.
  void BeginObject(const char* key);
  void EndObject();

  // Closes every open object and answers the text, ending in a line feed.
  std::string Finish();

  static constexpr int kMaxNesting = 4;

 private:
  void Indent(int depth);
  std::string& Key(const char* key);
  void CloseBrace();

  std::string text_;
  int depth_ = 0;
  int ignored_objects_ = 0;
  bool has_members_[kMaxNesting + 1] = {};
};

}  // namespace tessary_error_sdk
