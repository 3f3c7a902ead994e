#include <standin_journal/journal_file.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temporary_file.h"

namespace {

class JournalFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(file_.made()); }

  std::string Contents() const { return file_.Contents(); }

  test_support::TemporaryFile file_{L"jnl"};
};

TEST_F(JournalFileTest, AppendsAfterWhatIsThereAndIsReadableAtOnce) {
  {
    std::ofstream earlier(file_.path().c_str(), std::ios::binary);
    earlier << "from an earlier run\n";
  }
  standin_journal::JournalFile journal(file_.path());
  ASSERT_TRUE(journal.is_open());
  EXPECT_TRUE(journal.AppendLine("first"));
  EXPECT_EQ(Contents(), "from an earlier run\nfirst\n");
  // A second writer on the same file appends too, never over the first.
  standin_journal::JournalFile other(file_.path());
  EXPECT_TRUE(other.AppendLine("second"));
  EXPECT_TRUE(journal.AppendLine("third"));
  EXPECT_EQ(Contents(), "from an earlier run\nfirst\nsecond\nthird\n");
}

TEST_F(JournalFileTest, WithoutAFileEveryLineIsDropped) {
  // OPEN_ALWAYS can create a file but not its folders, so the second path fails to open.
  for (const std::wstring& path : {std::wstring(), std::wstring(L"Z:\\no\\such\\folder\\j.txt")}) {
    standin_journal::JournalFile journal(path);
    EXPECT_FALSE(journal.is_open());
    EXPECT_FALSE(journal.AppendLine("lost"));
  }
}

// Four threads write 200 lines each through `append`; every line must
// arrive whole and none be lost.
void ExpectEveryLineWhole(const std::function<void(const std::string&)>& append,
                          const std::function<std::string()>& contents) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  // Lines of equal, known length make a split or merged line differ from the original.
  const std::string line(100, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kLines; ++i) append(line);
    });
  }
  // The threads use locals by reference, so they must finish before the file is read and the
  // function returns.
  for (auto& writer : writers) writer.join();
  std::istringstream lines(contents());
  int count = 0;
  for (std::string read; std::getline(lines, read); ++count) ASSERT_EQ(read, line);
  // 4 * 200 = 800 lines; a lost one lowers the count even if the rest are whole.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(JournalFileTest, LinesFromSeveralThreadsStayWhole) {
  standin_journal::JournalFile journal(file_.path());
  ExpectEveryLineWhole([&](const std::string& line) { journal.AppendLine(line); },
                       [this] { return Contents(); });
}

TEST_F(JournalFileTest, LinesOpenedOneAtATimeFromSeveralThreadsAreAllKept) {
  ExpectEveryLineWhole(
      [this](const std::string& line) { standin_journal::AppendLineTo(file_.path(), line); },
      [this] { return Contents(); });
}

}  // namespace
