// Files for tests that check what the engine writes.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tessary_engine {

// A new empty file in the temporary folder; the caller deletes it.
inline std::wstring TemporaryFile(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH] = {};
  wchar_t file[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, prefix, 0, file);
  return file;
}

inline std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tessary_engine
