#include "image_file.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace glimrascan {

std::optional<std::wstring> PathFromUtf8(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return std::nullopt;
  if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
  const int length = static_cast<int>(utf8.size());
  const int size =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                            size) != size) {
    return std::nullopt;
  }
  return wide;
}

ImageFile ImageFile::Open(std::string_view utf8_path) {
  const std::optional<std::wstring> path = PathFromUtf8(utf8_path);
  if (!path) return ImageFile(winutil::UniqueFileHandle());
  // Others may read and write the file meanwhile, as with the C runtime's
  // fopen. Without backup semantics a folder does not open.
  winutil::UniqueFileHandle handle(::CreateFileW(path->c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only files on disk: reading a device or a pipe ("CON", "\\.\pipe\x") may
  // wait for input forever, and the platform thread with it.
  if (handle && ::GetFileType(handle.get()) != FILE_TYPE_DISK) handle.reset();
  return ImageFile(std::move(handle));
}

std::vector<uint8_t> ImageFile::ReadAll(size_t piece) {
  std::vector<uint8_t> bytes;
  if (!is_open()) return bytes;
  piece = std::clamp<size_t>(piece, 1, kReadPiece);

  // The size now is only a first guess: the file may grow or shrink while
  // it is read, so reading goes on to the end of the file.
  LARGE_INTEGER size = {};
  if (::GetFileSizeEx(handle_.get(), &size) && size.QuadPart > 0) {
    bytes.resize(static_cast<size_t>(size.QuadPart) + 1);
  }
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + std::min<size_t>(piece, 64 * 1024));
    const DWORD count = static_cast<DWORD>(std::min(bytes.size() - filled, piece));
    DWORD read = 0;
    if (!::ReadFile(handle_.get(), bytes.data() + filled, count, &read, nullptr) || read == 0) {
      break;
    }
    filled += read;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace glimrascan
