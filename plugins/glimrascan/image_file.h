// An image file named by a UTF-8 path, opened for reading and read whole.
#pragma once

#include <winutil/unique_resource.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glimrascan {

// The UTF-16 form of a UTF-8 path, or nothing when the path is not valid
// UTF-8 or holds a NUL (which would end the wide name early and name another
// file).
std::optional<std::wstring> PathFromUtf8(std::string_view utf8);

class ImageFile {
 public:
  // Reads are made in pieces of at most this many bytes, since one read's
  // count is 32 bits wide and a file may be larger.
  static constexpr size_t kReadPiece = size_t{1} << 30;

  // Opens the file for reading; a closed file when the path is not valid
  // UTF-8, names no file, names a folder or a device or pipe, or cannot be
  // opened.
  static ImageFile Open(std::string_view utf8_path);

  bool is_open() const { return handle_.is_valid(); }

  // The whole content, from the start to the end. A read that fails ends
  // the reading and the bytes read so far are kept. May throw std::bad_alloc.
  std::vector<uint8_t> ReadAll(size_t piece = kReadPiece);

 private:
  explicit ImageFile(winutil::UniqueFileHandle handle) : handle_(std::move(handle)) {}

  winutil::UniqueFileHandle handle_;
};

}  // namespace glimrascan
