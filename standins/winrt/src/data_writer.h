// Windows.Storage.Streams.DataWriter on an output stream: bytes gather in
// the writer until StoreAsync moves them into the stream. Closing the
// writer closes its stream unless the stream was detached.
#pragma once

#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>

#include <mutex>
#include <vector>

#include "memory_stream.h"
#include "runtime_object.h"

namespace winrt_standin {

// A writer starts attached to its stream and can only go from there to having none, through
// DetachStream or Close; no method attaches another. Calls may come from several threads, since
// the changing state is guarded by one mutex.
class DataWriter final : public RuntimeObject<winrt_abi::IDataWriter, winrt_abi::IClosable> {
 public:
  // The writer keeps the reference it is given and starts with nothing unstored.
  explicit DataWriter(winutil::ComPtr<MemoryStream> stream);
  ~DataWriter() override;

  // Counts the bytes gathered since the last StoreAsync, whether or not that store has finished.
  HRESULT STDMETHODCALLTYPE get_UnstoredBufferLength(UINT32* value) override;
  HRESULT STDMETHODCALLTYPE get_UnicodeEncoding(winrt_abi::UnicodeEncoding* value) override;
  HRESULT STDMETHODCALLTYPE put_UnicodeEncoding(winrt_abi::UnicodeEncoding value) override;
  HRESULT STDMETHODCALLTYPE get_ByteOrder(winrt_abi::ByteOrder* value) override;
  HRESULT STDMETHODCALLTYPE put_ByteOrder(winrt_abi::ByteOrder value) override;
  HRESULT STDMETHODCALLTYPE WriteByte(BYTE value) override;
  HRESULT STDMETHODCALLTYPE WriteBytes(UINT32 value_size, BYTE* value) override;
  HRESULT STDMETHODCALLTYPE WriteBuffer(winrt_abi::IBuffer* buffer) override;
  HRESULT STDMETHODCALLTYPE WriteBufferRange(winrt_abi::IBuffer* buffer, UINT32 start,
                                             UINT32 count) override;
  HRESULT STDMETHODCALLTYPE WriteBoolean(boolean value) override;
  HRESULT STDMETHODCALLTYPE WriteGuid(GUID value) override;
  HRESULT STDMETHODCALLTYPE WriteInt16(INT16 value) override;
  HRESULT STDMETHODCALLTYPE WriteInt32(INT32 value) override;
  HRESULT STDMETHODCALLTYPE WriteInt64(INT64 value) override;
  HRESULT STDMETHODCALLTYPE WriteUInt16(UINT16 value) override;
  HRESULT STDMETHODCALLTYPE WriteUInt32(UINT32 value) override;
  HRESULT STDMETHODCALLTYPE WriteUInt64(UINT64 value) override;
  HRESULT STDMETHODCALLTYPE WriteSingle(FLOAT value) override;
  HRESULT STDMETHODCALLTYPE WriteDouble(DOUBLE value) override;
  HRESULT STDMETHODCALLTYPE WriteDateTime(winrt_abi::DateTime value) override;
  HRESULT STDMETHODCALLTYPE WriteTimeSpan(winrt_abi::TimeSpan value) override;
  HRESULT STDMETHODCALLTYPE WriteString(HSTRING value, UINT32* code_unit_count) override;
  HRESULT STDMETHODCALLTYPE MeasureString(HSTRING value, UINT32* code_unit_count) override;
  // The operation's result is the number of bytes taken from the writer, which is 0 if nothing was
  // gathered.
  HRESULT STDMETHODCALLTYPE StoreAsync(winrt_abi::IAsyncOperation<UINT32>** operation) override;
  HRESULT STDMETHODCALLTYPE FlushAsync(IInspectable** operation) override;
  HRESULT STDMETHODCALLTYPE DetachBuffer(winrt_abi::IBuffer** buffer) override;
  HRESULT STDMETHODCALLTYPE DetachStream(winrt_abi::IOutputStream** output_stream) override;
  HRESULT STDMETHODCALLTYPE Close() override;

 private:
  // Takes the mutex itself, so it must not be called with the mutex held.
  HRESULT Append(const void* bytes, size_t count);

  // Guards stream_ and unstored_ together, so that a store sees a matching pair.
  std::mutex mutex_;
  // Null once closed or detached; this is the writer's only record of being closed.
  winutil::ComPtr<MemoryStream> stream_;
  // Bytes still here when the writer closes never reach the stream.
  std::vector<BYTE> unstored_;
};

}  // namespace winrt_standin
