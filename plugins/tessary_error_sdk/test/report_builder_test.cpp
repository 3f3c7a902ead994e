/*
 * Drives a ReportBuilder through its calls and compares the finished text, once byte for byte over
 * a table of shapes and once by parsing it after too deep a nesting. Each run uses a fresh
 * builder, fills it in order and takes the text from Finish, which also supplies the outer braces
 * and the last line feed.
 */
#include "crash_report.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessary_error_sdk {
namespace {

struct ShapeCase {
  const char* name;
  std::function<void(ReportBuilder&)> build;
  std::string text;
};

// Commas, braces and indentation wherever the nested object stands, and
// values escaped by the builder itself; each text also parses as JSON.
TEST(ReportBuilderTest, LaysOutEveryShapeAsValidJson) {
  const ShapeCase cases[] = {
      {"empty", [](ReportBuilder&) {}, "{}\n"},
      {"nested object last",
       [](ReportBuilder& b) {
         b.Number("n", 7);
         b.BeginObject("o");
         b.String("s", "v");
         b.EndObject();
       },
       "{\n  \"n\": 7,\n  \"o\": {\n    \"s\": \"v\"\n  }\n}\n"},
      {"nested object first and in the middle",
       [](ReportBuilder& b) {
         b.BeginObject("first");
         b.Bool("t", true);
         b.EndObject();
         b.BeginObject("middle");
         b.Bool("f", false);
         // The largest unsigned 64-bit value, 2^64 - 1: passing through a signed type or a double
         // would change its digits.
         b.Number("n", 18446744073709551615ULL);
         b.EndObject();
         // The digits come out in quotes, as a JSON string, unlike those of Number.
         b.Verbatim("id", "1738712345678");
       },
       "{\n  \"first\": {\n    \"t\": true\n  },\n  \"middle\": {\n    \"f\": false,\n"
       "    \"n\": 18446744073709551615\n  },\n  \"id\": \"1738712345678\"\n}\n"},
      {"empty nested object",
       [](ReportBuilder& b) {
         b.BeginObject("o");
         b.EndObject();
         b.String("s", "");
       },
       "{\n  \"o\": {},\n  \"s\": \"\"\n}\n"},
      {"objects left open",
       [](ReportBuilder& b) {
         // Finish closes both objects itself, and the inner one, still empty, prints as {} on one
         // line.
         b.BeginObject("a");
         b.BeginObject("b");
       },
       "{\n  \"a\": {\n    \"b\": {}\n  }\n}\n"},
      {"strings escaped", [](ReportBuilder& b) { b.String("s", "\"C:\\x\"\t\n\x1f\xC3\x84"); },
       "{\n  \"s\": \"\\\"C:\\\\x\\\"\\t\\n\\u001f\xC3\x84\"\n}\n"},
  };
  for (const ShapeCase& c : cases) {
    ReportBuilder builder;
    c.build(builder);
    const std::string text = builder.Finish();
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_TRUE(nlohmann::json::accept(text)) << c.name;
  }
}

TEST(ReportBuilderTest, NestingPastTheLimitStaysValid) {
  ReportBuilder builder;
  for (int i = 0; i < ReportBuilder::kMaxNesting + 2; ++i) builder.BeginObject("o");
  builder.Number("n", 1);
  // One end for each begin, the two past the limit included, so "after" must land in the outermost
  // object.
  for (int i = 0; i < ReportBuilder::kMaxNesting + 2; ++i) builder.EndObject();
  builder.Number("after", 2);
  // parse throws on malformed text, which fails the test.
  const nlohmann::json parsed = nlohmann::json::parse(builder.Finish());
  EXPECT_EQ(parsed["after"], 2);
}

}  // namespace
}  // namespace tessary_error_sdk
