// Cuts the bytes a driver client sends into protocol lines. Each line ends
// at a line feed; a carriage return before it is dropped. Bytes may arrive
// in chunks of any size, and a long line (a large Base64 payload) is scanned
// once, not again for every chunk of it. The room a huge line took is given
// back once the line is taken.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dart_app {

class LineSplitter {
 public:
  // An unfinished line longer than `max_line_bytes` is not a protocol line.
  explicit LineSplitter(size_t max_line_bytes) : max_line_bytes_(max_line_bytes) {}

  void Append(std::string_view bytes);
  // The next complete line without its end; nothing while none is complete.
  std::optional<std::string> Next();
  // The unfinished line has outgrown the limit: the client is to be dropped.
  bool overflowed() const { return buffer_.size() - start_ > max_line_bytes_; }
  void Clear();
  // The buffer's room: after a huge line it shrinks back, not staying at
  // its peak.
  size_t capacity() const { return buffer_.capacity(); }

 private:
  size_t max_line_bytes_;
  std::string buffer_;
  size_t start_ = 0;    // where the unfinished line starts
  size_t scanned_ = 0;  // bytes from start_ on known to hold no line feed
};

}  // namespace dart_app
