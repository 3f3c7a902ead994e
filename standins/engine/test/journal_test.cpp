#include "journal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "temporary_file.h"

namespace tessary_engine {
namespace {

TEST(JournalTest, KeepsEntriesInOrderInMemory) {
  Journal journal(L"");
  journal.Add("registrar A");
  journal.Add("handler a/b");
  EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"registrar A", "handler a/b"}));
  std::string entry;
  EXPECT_TRUE(journal.Entry(1, &entry));
  EXPECT_EQ(entry, "handler a/b");
  EXPECT_FALSE(journal.Entry(2, &entry));
}

TEST(JournalTest, AppendsEachEntryToTheFileAsItHappens) {
  const test_support::TemporaryFile file(L"jnl");
  ASSERT_TRUE(file.made());
  const std::wstring& path = file.path();
  {
    std::ofstream earlier(path.c_str(), std::ios::binary);
    earlier << "from an earlier run\n";
  }
  Journal journal(path);
  journal.Add("first-frame");
  // Readable while the journal is still open: nothing waits for a close.
  EXPECT_EQ(file.Contents(), "from an earlier run\nfirst-frame\n");
  journal.Add("view-destroyed");
  EXPECT_EQ(file.Contents(), "from an earlier run\nfirst-frame\nview-destroyed\n");
}

}  // namespace
}  // namespace tessary_engine
