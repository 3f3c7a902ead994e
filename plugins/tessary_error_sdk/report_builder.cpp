/*
 * Builds the JSON text by appending to one string in call order. Every member goes through Key,
 * which writes the separator, indentation and name and hands back the string for the value. depth_
 * picks the open object's has_members_ flag, which decides on commas and closing line breaks.
 * Finish comes last.
 */
#include "report_builder.h"

#include "number_text.h"

namespace tessary_error_sdk {

void AppendJsonEscaped(std::string& out, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  for (const char c : text) {
    // Unsigned, or UTF-8 bytes from 0x80 up could be negative and pass the test for control bytes.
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

ReportBuilder::ReportBuilder() { text_ += '{'; }

void ReportBuilder::String(const char* key, std::string_view value) {
  Key(key) += '"';
  AppendJsonEscaped(text_, value);
  text_ += '"';
}

void ReportBuilder::Verbatim(const char* key, std::string_view value) {
  Key(key) += '"';
  text_ += value;
  text_ += '"';
}

void ReportBuilder::Number(const char* key, std::uint64_t value) { AppendNumber(Key(key), value); }

void ReportBuilder::Bool(const char* key, bool value) { Key(key) += value ? "true" : "false"; }

void ReportBuilder::BeginObject(const char* key) {
  // Deeper than the limit is a caller's mistake: its members then go to the
  // enclosing object, so the text stays valid JSON.
  if (depth_ == kMaxNesting) {
    // Counted so that the matching EndObject closes no real object.
    ++ignored_objects_;
    return;
  }
  Key(key) += '{';
  has_members_[++depth_] = false;
}

// The outermost object stays open here; only Finish closes it.
void ReportBuilder::EndObject() {
  if (ignored_objects_ > 0) {
    --ignored_objects_;
  } else if (depth_ > 0) {
    CloseBrace();
  }
}

// Leaves depth_ at -1, outside has_members_, so no member may follow.
std::string ReportBuilder::Finish() {
  while (depth_ >= 0) CloseBrace();
  text_ += '\n';
  return std::move(text_);
}

void ReportBuilder::Indent(int depth) { text_.append(static_cast<std::size_t>(depth) * 2, ' '); }

// The key is not escaped.
std::string& ReportBuilder::Key(const char* key) {
  text_ += has_members_[depth_] ? ",\n" : "\n";
  has_members_[depth_] = true;
  Indent(depth_ + 1);
  text_ += '"';
  text_ += key;
  return text_ += "\": ";
}

// An object without members closes on its own line as {}.
void ReportBuilder::CloseBrace() {
  if (has_members_[depth_]) {
    text_ += '\n';
    Indent(depth_);
  }
  text_ += '}';
  --depth_;
}

}  // namespace tessary_error_sdk
