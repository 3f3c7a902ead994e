#include "journal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tessary_engine {
namespace {

std::wstring TemporaryFile() {
  wchar_t folder[MAX_PATH] = {};
  wchar_t file[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, L"jnl", 0, file);
  return file;
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  std::wstring path = TemporaryFile();
  {
    std::ofstream earlier(path.c_str(), std::ios::binary);
    earlier << "from an earlier run\n";
  }
  Journal journal(path);
  journal.Add("first-frame");
  // Readable while the journal is still open: nothing waits for a close.
  EXPECT_EQ(ReadAll(path), "from an earlier run\nfirst-frame\n");
  journal.Add("view-destroyed");
  EXPECT_EQ(ReadAll(path), "from an earlier run\nfirst-frame\nview-destroyed\n");
  ::DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace tessary_engine
