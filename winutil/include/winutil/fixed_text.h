// Text in memory set aside beforehand: for code that must not touch a heap
// (a crash capture, whose faulting thread may hold the heap's lock) and
// must not fail. Appending past the end drops what does not fit.
#pragma once

#include <windows.h>

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace winutil {

// Integers in `base` (2 to 36), lower-case digits, no prefix, without the C
// runtime's locale or formatted output.
template <typename Integer>
std::string_view FormatNumber(char (&digits)[72], Integer value, int base = 10) noexcept {
  const auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
  return std::string_view(digits, static_cast<std::size_t>(result.ptr - digits));
}

// Appends `value` to a std::string; throws std::bad_alloc only.
template <typename Integer>
void AppendNumber(std::string& out, Integer value, int base = 10) {
  char digits[72];
  out += FormatNumber(digits, value, base);
}

template <typename Integer>
std::string NumberText(Integer value, int base = 10) {
  std::string text;
  AppendNumber(text, value, base);
  return text;
}

// A view of storage the owner set aside; see FixedText.
class TextBuffer {
 public:
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  std::string_view view() const noexcept { return std::string_view(data_, size_); }
  std::size_t size() const noexcept { return size_; }
  bool full() const noexcept { return size_ == capacity_; }
  void clear() noexcept { size_ = 0; }
  // Back to `size` bytes, never longer than now.
  void truncate(std::size_t size) noexcept {
    if (size < size_) size_ = size;
  }

  TextBuffer& Append(std::string_view text) noexcept {
    const std::size_t room = capacity_ - size_;
    const std::size_t count = text.size() < room ? text.size() : room;
    std::memcpy(data_ + size_, text.data(), count);
    size_ += count;
    return *this;
  }
  TextBuffer& Append(char c) noexcept { return Append(std::string_view(&c, 1)); }
  // As std::string's, so the JSON writer serves both.
  TextBuffer& operator+=(std::string_view text) noexcept { return Append(text); }
  TextBuffer& operator+=(char c) noexcept { return Append(c); }

  template <typename Integer>
  TextBuffer& AppendNumber(Integer value, int base = 10) noexcept {
    char digits[72];
    return Append(FormatNumber(digits, value, base));
  }

  // UTF-16 as UTF-8 with the system's code page; a text that does not fit
  // is left out whole.
  TextBuffer& AppendUtf16(std::wstring_view text) noexcept {
    if (text.empty()) return *this;
    const int written =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), data_ + size_,
                              static_cast<int>(capacity_ - size_), nullptr, nullptr);
    if (written > 0) size_ += static_cast<std::size_t>(written);
    return *this;
  }

 protected:
  TextBuffer(char* data, std::size_t capacity) noexcept : data_(data), capacity_(capacity) {}
  ~TextBuffer() = default;

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

template <std::size_t N>
class FixedText : public TextBuffer {
 public:
  FixedText() noexcept : TextBuffer(storage_, N) {}

 private:
  char storage_[N];
};

}  // namespace winutil
