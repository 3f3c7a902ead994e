// A file of a test's own in the temporary folder, for what the code under
// test or a stand-in writes: made empty, removed when its owner goes. Given
// an environment variable's name, it points that variable at the file
// meanwhile, as the stand-ins' journals are found.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

class TemporaryFile {
 public:
  explicit TemporaryFile(const wchar_t* prefix, const wchar_t* variable = nullptr)
      : variable_(variable != nullptr ? variable : L"") {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    if (::GetTempPathW(MAX_PATH, folder) != 0 && ::GetTempFileNameW(folder, prefix, 0, file) != 0) {
      path_ = file;
    }
    if (!variable_.empty()) ::SetEnvironmentVariableW(variable_.c_str(), path_.c_str());
  }
  ~TemporaryFile() {
    if (!variable_.empty()) ::SetEnvironmentVariableW(variable_.c_str(), nullptr);
    if (!path_.empty()) ::DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // False when the system made no file (the path is then empty).
  bool made() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }

  std::string Contents() const {
    std::ifstream in(path_.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::wstring variable_;
  std::wstring path_;
};

}  // namespace test_support
