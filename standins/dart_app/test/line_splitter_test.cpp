/*
 * Feeds byte chunks to a LineSplitter and takes out finished lines. The tests cover chunk borders
 * at different places, the limit on an unfinished line, and the memory kept after a huge one. The
 * splitter carries state between calls, so text appended earlier completes with what comes later.
 */
#include "line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dart_app {
namespace {

// Feeds `text` in chunks of `chunk` bytes and takes every line as it
// completes.
std::vector<std::string> Split(const std::string& text, size_t chunk, LineSplitter* splitter) {
  std::vector<std::string> lines;
  // `chunk` must not be 0, or the loop would never advance. substr shortens the last piece by
  // itself.
  for (size_t at = 0; at < text.size(); at += chunk) {
    splitter->Append(std::string_view(text).substr(at, chunk));
    while (auto line = splitter->Next()) lines.push_back(*line);
  }
  return lines;
}

TEST(LineSplitterTest, LinesComeWholeWhateverTheChunks) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"two lines", "ab\ncd\n", {"ab", "cd"}},
      {"carriage return before the feed is dropped", "ab\r\n\r\n", {"ab", ""}},
      {"a lone carriage return stays", "a\rb\n", {"a\rb"}},
      {"an unfinished line waits", "ab\ncd", {"ab"}},
      {"empty lines count", "\n\n", {"", ""}},
      {"a long line", std::string(10000, 'x') + "\ny\n", {std::string(10000, 'x'), "y"}},
  };
  for (const Case& c : cases) {
    // Size 1 puts a border at each position, including between CR and LF; 4096 takes the short
    // texts in one piece.
    for (size_t chunk : {1u, 2u, 3u, 7u, 4096u}) {
      LineSplitter splitter(1 << 20);
      EXPECT_EQ(Split(c.text, chunk, &splitter), c.lines) << c.what << ", chunks of " << chunk;
      EXPECT_FALSE(splitter.overflowed()) << c.what;
    }
  }
}

TEST(LineSplitterTest, AnUnfinishedLineOverTheLimitOverflowsAndClearStartsAfresh) {
  LineSplitter splitter(4);
  // The finished "abcd" is taken out first, so the four bytes after it count alone against the
  // limit of 4.
  EXPECT_EQ(Split("abcd\nabcd", 1, &splitter), std::vector<std::string>{"abcd"});
  EXPECT_FALSE(splitter.overflowed()) << "exactly the limit is still a line";
  splitter.Append("e");
  EXPECT_FALSE(splitter.Next());
  EXPECT_TRUE(splitter.overflowed());
  splitter.Clear();
  EXPECT_FALSE(splitter.overflowed());
  // The cleared "abcde" must not show up in front of "ok".
  EXPECT_EQ(Split("ok\n", 2, &splitter), std::vector<std::string>{"ok"});
}

TEST(LineSplitterTest, AHugeLineGivesItsRoomBackOnceTaken) {
  LineSplitter splitter(256u << 20);
  const std::string huge(64u << 20, 'x');
  // 64 MiB arrive in 1024 pieces of 64 KiB, and Next has no line to give until the line feed
  // comes.
  for (size_t at = 0; at < huge.size(); at += 1u << 16) {
    splitter.Append(std::string_view(huge).substr(at, 1u << 16));
    EXPECT_FALSE(splitter.Next());
  }
  splitter.Append("\nnext");
  std::optional<std::string> line = splitter.Next();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), huge.size());
  // The line itself was moved or copied out; what the splitter keeps for the four bytes of "next"
  // may be at most 1 MiB.
  EXPECT_LE(splitter.capacity(), 1u << 20);
  // What followed the huge line is kept.
  splitter.Append(" line\n");
  EXPECT_EQ(splitter.Next(), std::optional<std::string>("next line"));
}

}  // namespace
}  // namespace dart_app
