// A small reader of a minidump's header and stream directory, for checking
// what a dump holds.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace tessary_error_sdk {

struct MinidumpLayout {
  std::string signature;
  std::uint64_t flags = 0;
  std::map<std::uint32_t, std::string> streams;  // by stream type
};

template <typename T>
T ReadAt(const std::string& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

inline MinidumpLayout ParseMinidump(const std::string& bytes) {
  MinidumpLayout layout;
  layout.signature = bytes.substr(0, 4);
  const auto stream_count = ReadAt<std::uint32_t>(bytes, 8);
  const auto directory = ReadAt<std::uint32_t>(bytes, 12);
  layout.flags = ReadAt<std::uint64_t>(bytes, 24);
  for (std::uint32_t i = 0; i < stream_count && i < 1000; ++i) {
    const std::size_t entry = directory + i * 12u;
    const auto type = ReadAt<std::uint32_t>(bytes, entry);
    const auto size = ReadAt<std::uint32_t>(bytes, entry + 4);
    const auto rva = ReadAt<std::uint32_t>(bytes, entry + 8);
    if (type != UnusedStream && rva < bytes.size()) layout.streams[type] = bytes.substr(rva, size);
  }
  return layout;
}

// The thread ids of a thread list stream, each with its stack's size.
inline std::map<std::uint32_t, std::uint32_t> StackSizes(const std::string& thread_list) {
  std::map<std::uint32_t, std::uint32_t> sizes;
  const auto count = ReadAt<std::uint32_t>(thread_list, 0);
  for (std::uint32_t i = 0; i < count && i < 10000; ++i) {
    const std::size_t thread = 4 + i * sizeof(MINIDUMP_THREAD);
    sizes[ReadAt<std::uint32_t>(thread_list, thread)] = ReadAt<std::uint32_t>(
        thread_list, thread + offsetof(MINIDUMP_THREAD, Stack.Memory.DataSize));
  }
  return sizes;
}

// The code of an exception stream: after the thread id and 4 bytes of
// alignment.
inline std::uint32_t ExceptionCode(const std::string& exception_stream) {
  return ReadAt<std::uint32_t>(exception_stream, 8);
}

inline std::uint32_t ModuleCount(const std::string& module_list) {
  return ReadAt<std::uint32_t>(module_list, 0);
}

inline std::uint32_t MemoryRangeCount(const std::string& memory_list) {
  return ReadAt<std::uint32_t>(memory_list, 0);
}

}  // namespace tessary_error_sdk
