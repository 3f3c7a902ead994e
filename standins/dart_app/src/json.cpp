/*
 * Turns JSON text into a tree of Json values and writes such a tree back as compact text. Parse
 * runs a recursive-descent Reader over a view of the text: one position moves forward through it,
 * and the methods for objects and arrays call back into the general value method with a greater
 * depth. Failure travels up as an empty optional, while the reason waits in the reader until the
 * top level adds the offset. Writing goes the other way, one recursive walk that appends to a
 * single string. In both directions the type tag decides which field of a value counts.
 */
#include "json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dart_app {

// The factories set the tag and the one field that goes with it; the other fields keep their
// defaults, so reading the wrong accessor yields false, zero or an empty container.
Json Json::Bool(bool value) {
  Json json;
  json.type_ = Type::kBool;
  json.bool_ = value;
  return json;
}

Json Json::Integer(int64_t value) {
  Json json;
  json.type_ = Type::kInteger;
  json.integer_ = value;
  return json;
}

Json Json::Double(double value) {
  Json json;
  json.type_ = Type::kDouble;
  json.double_ = value;
  return json;
}

Json Json::String(std::string value) {
  Json json;
  json.type_ = Type::kString;
  json.string_ = std::move(value);
  return json;
}

Json Json::MakeArray(Array items) {
  Json json;
  json.type_ = Type::kArray;
  json.array_ = std::move(items);
  return json;
}

Json Json::MakeObject(Object members) {
  Json json;
  json.type_ = Type::kObject;
  json.object_ = std::move(members);
  return json;
}

// The pointer leads into this object's own map, so it must not outlive the object or the member. A
// value of another type answers null, just like a missing name.
const Json* Json::Find(const std::string& name) const {
  if (type_ != Type::kObject) return nullptr;
  auto found = object_.find(name);
  return found != object_.end() ? &found->second : nullptr;
}

// Turns a value of another type into an object first. An existing member is overwritten, so with a
// duplicate name in parsed text the last one wins: {"a":1,"a":2} gives 2.
Json& Json::Set(const std::string& name, Json value) {
  type_ = Type::kObject;
  return object_[name] = std::move(value);
}

// ---- Reading ----

namespace {

// Deep enough for any protocol line, shallow enough for the stack.
constexpr int kMaxDepth = 64;

// Between steps pos_ never passes the end of the text, because it advances only over characters
// already checked to be there; Consume relies on this, as substr throws for a start beyond the
// end. A reader serves one document, since neither pos_ nor error_ is reset.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<Json> Document(std::string* error) {
    std::optional<Json> value = Value(0);
    if (value) {
      SkipSpace();
      if (pos_ != text_.size()) Fail("trailing characters");
    }
    // Each path that returns no value has called Fail, so testing error_ covers both a failed
    // value and trailing characters. The callers return at once after a failure, which leaves pos_
    // where reading stopped. `error` is left untouched on success.
    if (!error_.empty()) {
      if (error != nullptr) *error = error_ + " at offset " + std::to_string(pos_);
      return std::nullopt;
    }
    return value;
  }

 private:
  // The first reason is kept, so an outer method cannot cover up the more exact one from within.
  void Fail(const char* why) {
    if (error_.empty()) error_ = why;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The zero character at the end matches no token, so callers can compare without testing for the
  // end first. A real zero byte in the text looks the same, which is why Value asks AtEnd to
  // choose its message.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      ++pos_;
    }
  }
  bool Consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The outermost value has depth 0 and each container adds one, so depth 64 is still read and 65
  // is refused before any further recursion.
  std::optional<Json> Value(int depth) {
    if (depth > kMaxDepth) {
      Fail("nesting too deep");
      return std::nullopt;
    }
    SkipSpace();
    char c = Peek();
    if (c == '{') return ObjectValue(depth);
    if (c == '[') return ArrayValue(depth);
    if (c == '"') {
      std::optional<std::string> text = StringValue();
      if (!text) return std::nullopt;
      return Json::String(std::move(*text));
    }
    // What follows the word is not looked at here: in "truex" the x is left for the caller, which
    // then fails on it.
    if (Consume("true")) return Json::Bool(true);
    if (Consume("false")) return Json::Bool(false);
    if (Consume("null")) return Json();
    if (c == '-' || (c >= '0' && c <= '9')) return NumberValue();
    Fail(AtEnd() ? "unexpected end" : "unexpected character");
    return std::nullopt;
  }

  std::optional<Json> ObjectValue(int depth) {
    ++pos_;  // {
    Json object = Json::MakeObject();
    SkipSpace();
    if (Peek() == '}') {
      ++pos_;
      return object;
    }
    for (;;) {
      SkipSpace();
      if (Peek() != '"') {
        Fail("expected a member name");
        return std::nullopt;
      }
      std::optional<std::string> name = StringValue();
      if (!name) return std::nullopt;
      SkipSpace();
      if (Peek() != ':') {
        Fail("expected ':'");
        return std::nullopt;
      }
      ++pos_;
      std::optional<Json> member = Value(depth + 1);
      if (!member) return std::nullopt;
      object.Set(*name, std::move(*member));
      SkipSpace();
      // After a comma the loop demands another name, so {"a":1,} is refused.
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() == '}') {
        ++pos_;
        return object;
      }
      Fail("expected ',' or '}'");
      return std::nullopt;
    }
  }

  std::optional<Json> ArrayValue(int depth) {
    ++pos_;  // [
    Json array = Json::MakeArray();
    SkipSpace();
    if (Peek() == ']') {
      ++pos_;
      return array;
    }
    for (;;) {
      std::optional<Json> item = Value(depth + 1);
      if (!item) return std::nullopt;
      array.array().push_back(std::move(*item));
      SkipSpace();
      // A comma leads straight to another Value call, so in [1,] the closing bracket is reported
      // as an unexpected character.
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      if (Peek() == ']') {
        ++pos_;
        return array;
      }
      Fail("expected ',' or ']'");
      return std::nullopt;
    }
  }

  // Writes one to four bytes by the size of the code point. For example 0x20AC takes the
  // three-byte branch and becomes E2 82 AC. Surrogates must be combined or refused before this is
  // called.
  static void AppendUtf8(uint32_t code_point, std::string* out) {
    if (code_point < 0x80) {
      *out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
      *out += static_cast<char>(0xC0 | (code_point >> 6));
      *out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
      *out += static_cast<char>(0xE0 | (code_point >> 12));
      *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code_point >> 18));
      *out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
  }

  // Needs four characters left and takes exactly four hex digits, the first being the highest:
  // 00e9 gives 0xE9. It does not call Fail itself, so the caller picks the reason.
  std::optional<uint32_t> Hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }

  std::optional<std::string> StringValue() {
    ++pos_;  // "
    std::string out;
    for (;;) {
      if (AtEnd()) {
        Fail("unterminated string");
        return std::nullopt;
      }
      char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would
      // otherwise be negative and count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        Fail("control character in string");
        return std::nullopt;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (AtEnd()) {
        Fail("unterminated string");
        return std::nullopt;
      }
      char escape = text_[pos_++];
      switch (escape) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::optional<uint32_t> unit = Hex4();
          if (!unit) {
            Fail("bad \\u escape");
            return std::nullopt;
          }
          uint32_t code_point = *unit;
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            // A high surrogate must be followed by an escaped low one.
            std::optional<uint32_t> low;
            if (Consume("\\u")) low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
              Fail("unpaired surrogate");
              return std::nullopt;
            }
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
            Fail("unpaired surrogate");
            return std::nullopt;
          }
          AppendUtf8(code_point, &out);
          break;
        }
        default:
          Fail("bad escape");
          return std::nullopt;
      }
    }
  }

  // Checks the JSON grammar by hand before converting, since strtoll and strtod accept more than
  // JSON does. After a leading 0 no digit is taken, so in 01 the 1 remains and the caller refuses
  // it.
  std::optional<Json> NumberValue() {
    size_t start = pos_;
    if (Peek() == '-') ++pos_;
    if (Peek() == '0') {
      ++pos_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') ++pos_;
    } else {
      Fail("bad number");
      return std::nullopt;
    }
    bool integral = true;
    if (Peek() == '.') {
      integral = false;
      ++pos_;
      if (!(Peek() >= '0' && Peek() <= '9')) {
        Fail("bad number");
        return std::nullopt;
      }
      while (Peek() >= '0' && Peek() <= '9') ++pos_;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      integral = false;
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      if (!(Peek() >= '0' && Peek() <= '9')) {
        Fail("bad number");
        return std::nullopt;
      }
      while (Peek() >= '0' && Peek() <= '9') ++pos_;
    }
    // The view has no terminating zero, which the C conversion functions need, so the literal is
    // copied.
    std::string literal(text_.substr(start, pos_ - start));
    errno = 0;
    if (integral) {
      long long value = std::strtoll(literal.c_str(), nullptr, 10);
      if (errno != ERANGE) return Json::Integer(value);
      errno = 0;  // out of 64-bit range: keep it as a double
    }
    double value = std::strtod(literal.c_str(), nullptr);
    // Only overflow is an error, as with 1e400. A number too small for a double also may set
    // ERANGE, but its result is finite and is kept.
    if (errno == ERANGE && std::isinf(value)) {
      Fail("number out of range");
      return std::nullopt;
    }
    return Json::Double(value);
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

// Line feeds and other control characters are always escaped, so the output stays on one line
// whatever the text holds. Other bytes pass unchanged.
void SerializeString(const std::string& text, std::string* out) {
  *out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
          *out += escape;
        } else {
          *out += c;
        }
    }
  }
  *out += '"';
}

}  // namespace

std::optional<Json> Json::Parse(std::string_view text, std::string* error) {
  return Reader(text).Document(error);
}

std::string Json::Serialize() const {
  std::string out;
  SerializeTo(&out);
  return out;
}

// Appends to the caller's string, so nested values need no temporary strings of their own. Members
// come out in the map's order, sorted by name, not in the order they were set.
void Json::SerializeTo(std::string* out) const {
  switch (type_) {
    case Type::kNull:
      *out += "null";
      break;
    case Type::kBool:
      *out += bool_ ? "true" : "false";
      break;
    case Type::kInteger:
      *out += std::to_string(integer_);
      break;
    case Type::kDouble: {
      if (!std::isfinite(double_)) {
        *out += "null";  // JSON has no NaN or infinity
        break;
      }
      char number[32];
      // Seventeen significant digits are enough for a double to be read back as the same value.
      std::snprintf(number, sizeof(number), "%.17g", double_);
      *out += number;
      break;
    }
    case Type::kString:
      SerializeString(string_, out);
      break;
    case Type::kArray: {
      *out += '[';
      for (size_t i = 0; i < array_.size(); ++i) {
        if (i > 0) *out += ',';
        array_[i].SerializeTo(out);
      }
      *out += ']';
      break;
    }
    case Type::kObject: {
      *out += '{';
      bool first = true;
      for (const auto& [name, value] : object_) {
        if (!first) *out += ',';
        first = false;
        SerializeString(name, out);
        *out += ':';
        value.SerializeTo(out);
      }
      *out += '}';
      break;
    }
  }
}

}  // namespace dart_app
