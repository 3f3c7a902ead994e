// A crash store in a fresh temporary folder for one test: the known-folder
// lookup answers that folder, so nothing touches the real local app data.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <winutil/unique_resource.h>

#include "crash_store.h"
#include "platform_calls.h"

namespace tessary_error_sdk {

class TempStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // Process ids are soon reused under Wine, and a run killed before its
    // clean-up leaves its folder behind: the counter reading keeps names
    // apart, the removal starts afresh whatever happened.
    LARGE_INTEGER now = {};
    ::QueryPerformanceCounter(&now);
    root_ = std::filesystem::path(temp) /
            (L"tessary_test_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
             std::to_wstring(now.QuadPart) + L"_" + std::to_wstring(++counter_));
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::create_directories(root_);
    LocalAppData() = root_.wstring();
    calls_.known_folder_lookup = &FakeKnownFolder;
  }

  void TearDown() override { RemoveTree(root_.wstring()); }

  std::filesystem::path CrashLogs() const { return root_ / kCrashLogFolderName; }
  std::filesystem::path Minidumps() const { return CrashLogs() / kMinidumpFolderName; }

  // What the known-folder lookup answers; empty makes it fail.
  static std::wstring& LocalAppData() {
    static std::wstring path;
    return path;
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Sets a file's last write time to `age` before a fixed moment. Ages a
  // tenth of a second apart fall within one second, so an order that only
  // sees whole seconds gets them wrong.
  static void SetAge(const std::wstring& path, std::chrono::milliseconds age) {
    winutil::UniqueFileHandle file(::CreateFileW(LongPathForm(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file) << std::filesystem::path(path);
    // 2024-01-01 00:00:00.950 UTC in FILETIME units.
    const std::uint64_t time =
        133485408009500000ULL - static_cast<std::uint64_t>(age.count()) * 10000;
    const FILETIME filetime = TicksFileTime(time);
    EXPECT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &filetime));
  }

  // Writes a file at a path of any length.
  static void WriteLongFile(const std::wstring& path, const std::string& bytes = "x") {
    winutil::UniqueFileHandle file(::CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0,
                                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr));
    ASSERT_TRUE(file) << std::filesystem::path(path);
    DWORD written = 0;
    EXPECT_TRUE(
        ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }

  // Removes a folder and all it holds, whatever the length of its paths
  // (std::filesystem cannot reach past 260 characters here).
  static void RemoveTree(const std::wstring& folder) {
    const std::wstring prefix = LongPathForm(folder) + L"\\";
    WIN32_FIND_DATAW data = {};
    {
      winutil::UniqueFindHandle listing(::FindFirstFileW((prefix + L"*").c_str(), &data));
      if (listing) {
        do {
          const std::wstring name = data.cFileName;
          if (name == L"." || name == L"..") continue;
          const DWORD attributes = data.dwFileAttributes;
          if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
              !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            RemoveTree(prefix + name);  // never through a link into its target
          } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            ::RemoveDirectoryW((prefix + name).c_str());
          } else {
            ::DeleteFileW((prefix + name).c_str());
          }
        } while (::FindNextFileW(listing.get(), &data));
      }
    }
    ::RemoveDirectoryW(LongPathForm(folder).c_str());
  }

  std::filesystem::path root_;
  // The calls to hand the store's functions: the lookup answers the folder.
  PlatformCalls calls_;

 private:
  static HRESULT WINAPI FakeKnownFolder(REFKNOWNFOLDERID id, DWORD, HANDLE, PWSTR* path) {
    *path = nullptr;
    const std::wstring& value = LocalAppData();
    if (id != FOLDERID_LocalAppData || value.empty()) return E_FAIL;
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
    std::memcpy(*path, value.c_str(), bytes);
    return S_OK;
  }

  static inline int counter_ = 0;
};

}  // namespace tessary_error_sdk
