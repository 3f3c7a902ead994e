// Paths in the form Windows file calls accept at any length. Without the
// "\\?\" prefix, most calls refuse a path of MAX_PATH (260) characters or
// more, and folder creation one of 248 or more; with it, up to 32767.
#pragma once

#include <string>
#include <string_view>

namespace tessary_error_sdk {

// Both separators a Windows path may use.
inline bool IsPathSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

// Paths shorter than this are left as they are, so short and relative ones
// keep their usual meaning (a relative folder stays relative).
inline constexpr std::size_t kLongPathThreshold = 248;

// `path` itself when shorter than kLongPathThreshold or already in a "\\?\"
// or "\\.\" form; otherwise its full path behind "\\?\" ("\\?\UNC\" for a
// network path). The prefix turns off the system's clean-up of the path, so
// the full path is resolved first: "." and "..", forward slashes, relative
// parts. Answers `path` when that fails. Throws std::bad_alloc only.
std::wstring LongPathForm(std::wstring_view path);

// The system's full form of `path` (relative parts resolved against the
// current directory), or empty when it has none. Throws std::bad_alloc only.
std::wstring FullPath(const std::wstring& path);

}  // namespace tessary_error_sdk
