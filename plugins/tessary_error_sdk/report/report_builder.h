// The crash report's JSON text: one member per line, indented by two spaces
// per level, members separated by commas wherever they stand (a nested
// object may come anywhere). Every string value is escaped here, so no
// caller can forget it.
//
// Written into a std::string (throws std::bad_alloc only) or, for a report
// written without a heap, into a TextBuffer set aside beforehand (never
// throws; a text that does not fit is cut).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "fixed_text.h"

namespace tessary_error_sdk {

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
    text_ += FormatNumber(digits, value);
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

}  // namespace tessary_error_sdk
