// Reading a method call's arguments as the channels here pass them: a map
// keyed by strings. Each lookup answers null for what is absent or of
// another kind, so a handler chooses its own error for each case; the
// required lookup answers the call with the error itself.
#pragma once

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <variant>

namespace flutter_support {

// The map the arguments hold, or null when they are absent or not a map.
inline const flutter::EncodableMap* AsMap(const flutter::EncodableValue* arguments) {
  return arguments != nullptr ? std::get_if<flutter::EncodableMap>(arguments) : nullptr;
}

// The value under the string key `key`, or null when there is none.
inline const flutter::EncodableValue* Find(const flutter::EncodableMap& map, const char* key) {
  const auto it = map.find(flutter::EncodableValue(key));
  return it != map.end() ? &it->second : nullptr;
}

// The value of kind T under `key` of the arguments' map, or null when the
// arguments are not a map, the key is missing or its value is another kind.
template <typename T>
const T* FindAs(const flutter::EncodableValue* arguments, const char* key) {
  const flutter::EncodableMap* map = AsMap(arguments);
  const flutter::EncodableValue* value = map != nullptr ? Find(*map, key) : nullptr;
  return value != nullptr ? std::get_if<T>(value) : nullptr;
}

// The messages of the three ways a required argument can be wrong, each
// answered as INVALID_ARGUMENTS with no details.
struct ArgumentErrors {
  const char* not_a_map;
  const char* missing;
  const char* mistyped;
};

inline constexpr char kInvalidArguments[] = "INVALID_ARGUMENTS";

// The value of kind T under `key` of the arguments' map, or null once
// `result` has been answered with the matching error of `errors`.
template <typename T>
const T* RequiredArgument(const flutter::EncodableValue* arguments, const char* key,
                          const ArgumentErrors& errors,
                          flutter::MethodResult<flutter::EncodableValue>& result) {
  const flutter::EncodableMap* map = AsMap(arguments);
  if (map == nullptr) {
    result.Error(kInvalidArguments, errors.not_a_map);
    return nullptr;
  }
  const flutter::EncodableValue* entry = Find(*map, key);
  if (entry == nullptr) {
    result.Error(kInvalidArguments, errors.missing);
    return nullptr;
  }
  const T* value = std::get_if<T>(entry);
  if (value == nullptr) result.Error(kInvalidArguments, errors.mistyped);
  return value;
}

}  // namespace flutter_support
