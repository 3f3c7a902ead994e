#include "line_splitter.h"

#include "spare_capacity.h"

namespace dart_app {

void LineSplitter::Append(std::string_view bytes) {
  // Lines already taken are cut off only now, so Next stays linear.
  KeepFrom(buffer_, start_);
  start_ = 0;
  buffer_.append(bytes.data(), bytes.size());
}

std::optional<std::string> LineSplitter::Next() {
  size_t end = buffer_.find('\n', start_ + scanned_);
  if (end == std::string::npos) {
    scanned_ = buffer_.size() - start_;
    return std::nullopt;
  }
  std::string line = buffer_.substr(start_, end - start_);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  start_ = end + 1;
  scanned_ = 0;
  // A huge line leaves its room behind at once, not only at the next bytes.
  if (buffer_.capacity() > kKeptBufferBytes) {
    KeepFrom(buffer_, start_);
    start_ = 0;
  }
  return line;
}

void LineSplitter::Clear() {
  std::string().swap(buffer_);
  start_ = 0;
  scanned_ = 0;
}

}  // namespace dart_app
