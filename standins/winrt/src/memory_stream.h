// Windows.Storage.Streams.InMemoryRandomAccessStream: a growable block of
// bytes with a position. Writes land at the position and move it, so after
// a store the position is at the end, as on Windows; readers (the decoder)
// read from the position.
#pragma once

#include <winrt_abi/streams.h>

#include <memory>
#include <mutex>
#include <vector>

#include "runtime_object.h"

namespace winrt_standin {

// What a reader sees: the bytes from the position to the end. It stays
// valid however the stream changes afterwards.
struct StreamView {
  std::shared_ptr<const std::vector<BYTE>> bytes;
  size_t offset = 0;
  size_t size() const { return bytes ? bytes->size() - offset : 0; }
  const BYTE* data() const { return bytes ? bytes->data() + offset : nullptr; }
};

class MemoryStream final
    : public RuntimeObject<winrt_abi::IRandomAccessStream, winrt_abi::IInputStream,
                           winrt_abi::IOutputStream, winrt_abi::IClosable> {
 public:
  // Reached by QueryInterface from the stream's interfaces inside the
  // stand-in only.
  static constexpr IID kIid = {
      0x7d3c1f52, 0x5a1e, 0x4e0b, {0x9b, 0x61, 0x2f, 0x0c, 0x8e, 0x44, 0x13, 0xa7}};

  MemoryStream();

  // Appends at the position (growing the stream) and moves the position.
  HRESULT Write(std::vector<BYTE>&& bytes);
  StreamView ReadFromPosition();

  HRESULT STDMETHODCALLTYPE get_Size(UINT64* value) override;
  HRESULT STDMETHODCALLTYPE put_Size(UINT64 value) override;
  HRESULT STDMETHODCALLTYPE GetInputStreamAt(UINT64 position,
                                             winrt_abi::IInputStream** stream) override;
  HRESULT STDMETHODCALLTYPE GetOutputStreamAt(UINT64 position,
                                              winrt_abi::IOutputStream** stream) override;
  HRESULT STDMETHODCALLTYPE get_Position(UINT64* value) override;
  HRESULT STDMETHODCALLTYPE Seek(UINT64 position) override;
  HRESULT STDMETHODCALLTYPE CloneStream(winrt_abi::IRandomAccessStream** stream) override;
  HRESULT STDMETHODCALLTYPE get_CanRead(boolean* value) override;
  HRESULT STDMETHODCALLTYPE get_CanWrite(boolean* value) override;
  HRESULT STDMETHODCALLTYPE ReadAsync(winrt_abi::IBuffer* buffer, UINT32 count,
                                      winrt_abi::InputStreamOptions options,
                                      IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE WriteAsync(winrt_abi::IBuffer* buffer,
                                       IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE FlushAsync(IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE Close() override;

 private:
  void* QueryExtra(REFIID iid) override;

  std::mutex mutex_;
  // Shared with readers; copied before a change while a reader holds it.
  std::shared_ptr<std::vector<BYTE>> bytes_;
  UINT64 position_ = 0;
  bool closed_ = false;
};

}  // namespace winrt_standin
