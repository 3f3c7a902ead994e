#include "flutter_support/method_arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording_result.h"

namespace flutter_support {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::testing::Outcome;
using flutter::testing::RecordingResult;

constexpr ArgumentErrors kErrors{"not a map", "missing", "mistyped"};

TEST(RequiredArgument, AnswersTheErrorOfEachWayTheArgumentIsWrong) {
  const struct {
    const char* name;
    std::optional<EncodableValue> arguments;
    const char* message;  // null: found
  } cases[] = {
      {"no arguments", std::nullopt, "not a map"},
      {"null", EncodableValue(), "not a map"},
      {"a list", EncodableValue(EncodableList{EncodableValue("a.png")}), "not a map"},
      {"a string", EncodableValue("a.png"), "not a map"},
      {"empty map", EncodableValue(EncodableMap{}), "missing"},
      {"key in another case",
       EncodableValue(EncodableMap{{EncodableValue("Path"), EncodableValue("a.png")}}), "missing"},
      // Keys are string values: a byte list spelling the name is another key.
      {"key as bytes",
       EncodableValue(EncodableMap{
           {EncodableValue(std::vector<uint8_t>{'p', 'a', 't', 'h'}), EncodableValue("a.png")}}),
       "missing"},
      {"an integer", EncodableValue(EncodableMap{{EncodableValue("path"), EncodableValue(7)}}),
       "mistyped"},
      {"null value", EncodableValue(EncodableMap{{EncodableValue("path"), EncodableValue()}}),
       "mistyped"},
      {"a string, with other keys",
       EncodableValue(EncodableMap{{EncodableValue("path"), EncodableValue("a.png")},
                                   {EncodableValue(1), EncodableValue(2)}}),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    RecordingResult result(&outcome);
    const std::string* found = RequiredArgument<std::string>(c.arguments ? &*c.arguments : nullptr,
                                                             "path", kErrors, result);
    if (c.message == nullptr) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, "a.png");
      EXPECT_EQ(outcome.calls, 0) << "left for the method to answer";
      continue;
    }
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(outcome.kind, Outcome::kError);
    EXPECT_EQ(outcome.code, "INVALID_ARGUMENTS");
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(outcome.value.has_value()) << "no details";
  }
}

}  // namespace
}  // namespace flutter_support
