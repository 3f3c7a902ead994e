#include "hand_off_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds bytes so that the last one sits right before an inaccessible page:
// any read past them faults instead of passing unnoticed.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<unsigned char>& bytes) {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    base_ = static_cast<unsigned char*>(
        ::VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old_protection = 0;
    ::VirtualProtect(base_ + page, page, PAGE_NOACCESS, &old_protection);
    data_ = base_ + page - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedBytes() { ::VirtualFree(base_, 0, MEM_RELEASE); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  void* data() const { return data_; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
};

std::vector<unsigned char> BytesOf(const std::wstring& units) {
  const auto* first = reinterpret_cast<const unsigned char*>(units.data());
  return std::vector<unsigned char>(first, first + units.size() * sizeof(wchar_t));
}

std::vector<unsigned char> Plus(std::vector<unsigned char> bytes, unsigned char extra) {
  bytes.push_back(extra);
  return bytes;
}

struct ReadCase {
  const char* name;
  std::vector<unsigned char> data;
  std::wstring expected;
};

TEST(ReadHandOffText, TakesTheUnitsUpToTheFirstNulWithoutReadingPastTheData) {
  const ReadCase cases[] = {
      {"tail with its NUL", BytesOf(std::wstring(L"--file \"a b.txt\"", 16) + L'\0'),
       L"--file \"a b.txt\""},
      {"stops at the first NUL", BytesOf(std::wstring(L"ab\0cd\0", 6)), L"ab"},
      {"no NUL: the whole data", BytesOf(L"abc"), L"abc"},
      {"odd size, no NUL: the trailing byte is no unit", Plus(BytesOf(L"abc"), 'x'), L"abc"},
      {"odd size with NUL", Plus(BytesOf(std::wstring(L"ab\0", 3)), 'x'), L"ab"},
      {"one byte only", {'x'}, L""},
      {"empty data", {}, L""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBytes bytes(c.data);
    COPYDATASTRUCT record{kHandOffDataId, static_cast<DWORD>(c.data.size()), bytes.data()};
    const auto text = ReadHandOffText(&record);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(std::wstring(*text), c.expected);
  }
}

TEST(ReadHandOffText, RefusesRecordsThatAreNoHandOff) {
  wchar_t data[] = L"--file a.txt";
  const COPYDATASTRUCT other_id{kHandOffDataId + 1, sizeof(data), data};
  const COPYDATASTRUCT no_data{kHandOffDataId, sizeof(data), nullptr};
  const COPYDATASTRUCT no_data_no_size{kHandOffDataId, 0, nullptr};
  EXPECT_FALSE(ReadHandOffText(&other_id));
  EXPECT_FALSE(ReadHandOffText(&no_data));
  EXPECT_FALSE(ReadHandOffText(&no_data_no_size));
  EXPECT_FALSE(ReadHandOffText(nullptr));
}

}  // namespace
