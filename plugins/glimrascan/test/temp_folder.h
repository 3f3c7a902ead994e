// A fresh folder under the temporary folder, removed with what it holds.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace glimrascan::testing {

class TempFolder {
 public:
  TempFolder() {
    wchar_t name[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, name);
    path_ = std::filesystem::path(name) /
            (L"glimrascan_test_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
             std::to_wstring(++count_));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The UTF-8 path of `relative` (itself UTF-8, '/'-separated) in the folder.
  std::string Utf8Path(const std::string& relative) const {
    std::filesystem::path path = path_;
    path += L"\\";
    path += std::filesystem::u8path(relative);
    return path.make_preferred().u8string();
  }

  // Writes `content` to `relative`, making its folders; its UTF-8 path.
  std::string Write(const std::string& relative, const std::string& content) const {
    const std::string utf8 = Utf8Path(relative);
    const std::filesystem::path path = std::filesystem::u8path(utf8);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return utf8;
  }

 private:
  std::filesystem::path path_;
  static inline int count_ = 0;
};

}  // namespace glimrascan::testing
