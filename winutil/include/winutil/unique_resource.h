// Owners of Windows handles and system-allocated blocks, each named for how
// it closes. A handle that fails as null (CreateMutexW) and one that fails as
// INVALID_HANDLE_VALUE (CreateFileW) get different owners, so neither closes
// the wrong value.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace winutil {

// Owns one value of Traits::Type; Traits supplies Invalid() and Close().
template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() noexcept = default;
  explicit UniqueResource(Type value) noexcept : value_(value) {}
  ~UniqueResource() { reset(); }

  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Type get() const noexcept { return value_; }
  bool is_valid() const noexcept { return value_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return is_valid(); }

  // Closes the held value, if any, and takes `value` in its place.
  void reset(Type value = Traits::Invalid()) noexcept {
    Type old = std::exchange(value_, value);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

  Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }

  // Closes the held value, if any, and hands out the slot a call fills.
  Type* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Type value_ = Traits::Invalid();
};

struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::FindClose(h); }
};

struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::FreeLibrary(h); }
};

struct RegistryKeyTraits {
  using Type = HKEY;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::RegCloseKey(h); }
};

template <typename T>
struct LocalMemoryTraits {
  using Type = T*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type p) noexcept { ::LocalFree(reinterpret_cast<HLOCAL>(p)); }
};

template <typename T>
struct CoTaskMemoryTraits {
  using Type = T*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type p) noexcept { ::CoTaskMemFree(p); }
};

// Kernel objects whose creation fails with null: mutexes, events, threads.
using UniqueHandle = UniqueResource<KernelHandleTraits>;
// Files from CreateFileW, which fails with INVALID_HANDLE_VALUE.
using UniqueFileHandle = UniqueResource<FileHandleTraits>;
// A directory listing from FindFirstFileExW, which fails with
// INVALID_HANDLE_VALUE and is closed with FindClose.
using UniqueFindHandle = UniqueResource<FindHandleTraits>;
// A module from LoadLibraryW.
using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueHKey = UniqueResource<RegistryKeyTraits>;
// A block the system allocated with LocalAlloc (CommandLineToArgvW).
template <typename T>
using UniqueLocal = UniqueResource<LocalMemoryTraits<T>>;
// A block the system allocated with CoTaskMemAlloc (SHGetKnownFolderPath).
template <typename T>
using UniqueCoTaskMem = UniqueResource<CoTaskMemoryTraits<T>>;

}  // namespace winutil
