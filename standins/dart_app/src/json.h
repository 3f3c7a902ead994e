// A small JSON value with a reader and a writer, enough for the driver
// protocol's one-line objects. Integers without fraction or exponent are
// kept exactly as 64-bit values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dart_app {

class Json {
 public:
  enum class Type { kNull, kBool, kInteger, kDouble, kString, kArray, kObject };
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json>;

  Json() = default;
  static Json Bool(bool value);
  static Json Integer(int64_t value);
  static Json Double(double value);
  static Json String(std::string value);
  static Json MakeArray(Array items = {});
  static Json MakeObject(Object members = {});

  Type type() const { return type_; }
  bool is_string() const { return type_ == Type::kString; }
  bool is_integer() const { return type_ == Type::kInteger; }
  bool is_object() const { return type_ == Type::kObject; }

  bool bool_value() const { return bool_; }
  int64_t integer_value() const { return integer_; }
  double double_value() const { return double_; }
  const std::string& string_value() const { return string_; }
  const Array& array() const { return array_; }
  Array& array() { return array_; }
  const Object& object() const { return object_; }

  // The member `name` of an object, or null when there is none.
  const Json* Find(const std::string& name) const;
  // Sets a member of an object.
  Json& Set(const std::string& name, Json value);

  // Nothing, with a reason in `error`, when `text` is not exactly one JSON
  // value (surrounding white space allowed).
  static std::optional<Json> Parse(std::string_view text, std::string* error);
  // Compact, on one line; non-ASCII text stays UTF-8.
  std::string Serialize() const;

 private:
  void SerializeTo(std::string* out) const;

  Type type_ = Type::kNull;
  bool bool_ = false;
  int64_t integer_ = 0;
  double double_ = 0;
  std::string string_;
  Array array_;
  Object object_;
};

}  // namespace dart_app
