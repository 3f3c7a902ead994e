// A crash store in a fresh temporary folder for one test: the known-folder
// lookup answers that folder, so nothing touches the real local app data.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "crash_store.h"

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
    SetKnownFolderLookupForTesting(&FakeKnownFolder);
  }

  void TearDown() override {
    SetKnownFolderLookupForTesting(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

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

  // Sets a file's last write time to `age_seconds` before a fixed moment.
  static void SetAge(const std::filesystem::path& path, int age_seconds) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    // 2024-01-01 00:00:00 UTC in FILETIME units.
    ULONGLONG time = 133485408000000000ULL - static_cast<ULONGLONG>(age_seconds) * 10000000ULL;
    FILETIME filetime{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &filetime));
    ::CloseHandle(file);
  }

  std::filesystem::path root_;

 private:
  static HRESULT WINAPI FakeKnownFolder(REFKNOWNFOLDERID id, DWORD, HANDLE, PWSTR* path) {
    *path = nullptr;
    const std::wstring& value = LocalAppData();
    if (id != FOLDERID_LocalAppData || value.empty()) return E_FAIL;
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
    memcpy(*path, value.c_str(), bytes);
    return S_OK;
  }

  static inline int counter_ = 0;
};

}  // namespace tessary_error_sdk
