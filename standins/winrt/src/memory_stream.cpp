/*
 * Holds the stream's bytes in a shared vector, with a position and a closed flag, all under one
 * mutex. Write puts a writer's buffer in at the position, and ReadFromPosition hands out a view
 * that shares the vector instead of copying it. Changes to the bytes first make a private copy if
 * a view still shares them. Closing refuses later changes but keeps the bytes.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>

#include <winrt_abi/class_names.h>

namespace winrt_standin {

MemoryStream::MemoryStream()
    : RuntimeObject(winrt_abi::kInMemoryRandomAccessStream),
      bytes_(std::make_shared<std::vector<BYTE>>()) {}

// Gives the object itself, not one of its interfaces, so whoever asks for kIid must take the
// result as a MemoryStream pointer. No reference is added here.
void* MemoryStream::QueryExtra(REFIID iid) { return IsEqualIID(iid, kIid) ? this : nullptr; }

HRESULT MemoryStream::Write(std::vector<BYTE>&& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return winrt_abi::kClosed;
  try {
    // Without this copy even the swap below would change what a reader sees. New views are made
    // only under the same lock, so a count of 1 cannot grow during the write.
    if (bytes_.use_count() > 1) bytes_ = std::make_shared<std::vector<BYTE>>(*bytes_);
    const size_t position = static_cast<size_t>(position_);
    // The new bytes must cover all the old ones: 4 bytes written at the start of a 10-byte stream
    // go the other way and leave the last 6 in place.
    if (position == 0 && bytes_->size() <= bytes.size()) {
      // The usual case, a first store: the writer's buffer becomes the
      // stream's, without a copy.
      bytes_->swap(bytes);
      position_ = bytes_->size();
      return S_OK;
    }
    // A position past the end leaves a gap of zeros: 3 bytes written at 10 into a 4-byte stream
    // make it 13 long, with bytes 4 to 9 zero.
    if (bytes_->size() < position + bytes.size()) bytes_->resize(position + bytes.size());
    std::memcpy(bytes_->data() + position, bytes.data(), bytes.size());
    position_ = position + bytes.size();
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

StreamView MemoryStream::ReadFromPosition() {
  std::lock_guard<std::mutex> lock(mutex_);
  StreamView view;
  view.bytes = bytes_;
  // Seek accepts positions past the end, so the offset is held to the size; otherwise the view's
  // size would wrap below zero.
  view.offset = static_cast<size_t>(std::min<UINT64>(position_, bytes_->size()));
  return view;
}

HRESULT MemoryStream::get_Size(UINT64* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *value = bytes_->size();
  return S_OK;
}

// The position is left alone, so after shrinking it can lie past the end.
HRESULT MemoryStream::put_Size(UINT64 value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return winrt_abi::kClosed;
  try {
    if (bytes_.use_count() > 1) bytes_ = std::make_shared<std::vector<BYTE>>(*bytes_);
    bytes_->resize(static_cast<size_t>(value));
    return S_OK;
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT MemoryStream::GetInputStreamAt(UINT64, winrt_abi::IInputStream** stream) {
  if (stream != nullptr) *stream = nullptr;
  return E_NOTIMPL;
}

HRESULT MemoryStream::GetOutputStreamAt(UINT64, winrt_abi::IOutputStream** stream) {
  if (stream != nullptr) *stream = nullptr;
  return E_NOTIMPL;
}

HRESULT MemoryStream::get_Position(UINT64* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *value = position_;
  return S_OK;
}

HRESULT MemoryStream::Seek(UINT64 position) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return winrt_abi::kClosed;
  position_ = position;
  return S_OK;
}

HRESULT MemoryStream::CloneStream(winrt_abi::IRandomAccessStream** stream) {
  if (stream != nullptr) *stream = nullptr;
  return E_NOTIMPL;
}

HRESULT MemoryStream::get_CanRead(boolean* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1;
  return S_OK;
}

HRESULT MemoryStream::get_CanWrite(boolean* value) {
  if (value == nullptr) return E_POINTER;
  *value = 1;
  return S_OK;
}

// Reading and writing through IBuffer are not what the pipeline uses.
HRESULT MemoryStream::ReadAsync(winrt_abi::IBuffer*, UINT32, winrt_abi::InputStreamOptions,
                                IInspectable** operation) {
  if (operation != nullptr) *operation = nullptr;
  return E_NOTIMPL;
}

HRESULT MemoryStream::WriteAsync(winrt_abi::IBuffer*, IInspectable** operation) {
  if (operation != nullptr) *operation = nullptr;
  return E_NOTIMPL;
}

HRESULT MemoryStream::FlushAsync(IInspectable** operation) {
  if (operation != nullptr) *operation = nullptr;
  return E_NOTIMPL;
}

// Frees nothing: the bytes go with the stream and the last view of them.
HRESULT MemoryStream::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  return S_OK;
}

}  // namespace winrt_standin
