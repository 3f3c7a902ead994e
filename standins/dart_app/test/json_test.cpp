/*
 * Parses text into Json values and inspects them through the typed getters, checks that malformed
 * or too deeply nested text gives no value, and compares the serialized form of a built object.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <string>

namespace dart_app {
namespace {

TEST(JsonTest, ReadsTheValueKinds) {
  std::string error;
  auto value =
      Json::Parse(R"( {"op":"send","id":9007199254740993,"neg":-5,"d":1.5e2,"t":true,"n":null,)"
                  R"("a":[1,"x"],"s":"q\"\\\/\n\u00e9\ud83d\ude00"} )",
                  &error);
  ASSERT_TRUE(value.has_value()) << error;
  EXPECT_EQ(value->Find("op")->string_value(), "send");
  // This is 2^53 + 1, the first whole number a double cannot hold; a parser going through double
  // would give ...992.
  EXPECT_EQ(value->Find("id")->integer_value(), 9007199254740993) << "exact, not a double";
  EXPECT_EQ(value->Find("neg")->integer_value(), -5);
  EXPECT_EQ(value->Find("d")->type(), Json::Type::kDouble);
  EXPECT_EQ(value->Find("d")->double_value(), 150.0);
  EXPECT_TRUE(value->Find("t")->bool_value());
  EXPECT_EQ(value->Find("n")->type(), Json::Type::kNull);
  EXPECT_EQ(value->Find("a")->array().size(), 2u);
  EXPECT_EQ(value->Find("s")->string_value(), "q\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(value->Find("missing"), nullptr);
}

TEST(JsonTest, RefusesMalformedText) {
  for (const char* text :
       {"", "{", "{\"a\"}", "{\"a\":1,}", "[1 2]", "tru", "01", "1.", "-", "\"open", "\"\\x\"",
        "\"\\ud800\"", "\"a\nb\"", "{} {}", "1e999", "{\"a\":1}x"}) {
    std::string error;
    EXPECT_FALSE(Json::Parse(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(JsonTest, RefusesNestingThatCouldExhaustTheStack) {
  std::string deep(100000, '[');
  std::string error;
  EXPECT_FALSE(Json::Parse(deep, &error).has_value());
}

TEST(JsonTest, WritesOneCompactLine) {
  Json line = Json::MakeObject();
  line.Set("op", Json::String("state"));
  line.Set("list", Json::MakeArray({Json::Integer(-1), Json::Bool(false), Json()}));
  line.Set("text", Json::String("a\"\\\n\x01\xC3\xA9"));
  line.Set("x", Json::Double(0.5));
  // Keys come out sorted, not in the order they were set. Control characters are escaped, while
  // the two bytes of the accented letter pass through as they are.
  EXPECT_EQ(line.Serialize(), R"({"list":[-1,false,null],"op":"state","text":"a\"\\\n\u0001)"
                              "\xC3\xA9"
                              R"(","x":0.5})");
}

}  // namespace
}  // namespace dart_app
