/*
 * Collects written bytes in memory and hands them to a MemoryStream when StoreAsync is called. The
 * stream pointer doubles as the open state: Close and DetachStream empty it, and from then on
 * appending, storing and detaching answer kClosed. Both the pointer and the buffer are guarded by
 * one mutex. Destroying the writer closes a stream it still holds, so a caller that wants to go on
 * using the stream must detach it before the last release.
 */
#include "data_writer.h"

#include <winrt_abi/class_names.h>
#include <winutil/c_boundary.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "async_operation.h"
#include "faults.h"
#include "journal.h"

namespace winrt_standin {
namespace {
constexpr wchar_t kStoreOperation[] = L"Windows.Storage.Streams.DataWriterStoreOperation";
}  // namespace

DataWriter::DataWriter(winutil::ComPtr<MemoryStream> stream)
    : RuntimeObject(winrt_abi::kDataWriter), stream_(std::move(stream)) {}

// After DetachStream or an earlier Close there is no stream left, and this does nothing.
DataWriter::~DataWriter() { Close(); }

// The common end of the supported Write methods. It catches the allocation failure itself because
// most of them call it without a guard. The open check comes first, so even an empty write to a
// closed writer answers kClosed.
HRESULT DataWriter::Append(const void* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stream_) return winrt_abi::kClosed;
  try {
    const BYTE* first = static_cast<const BYTE*>(bytes);
    unstored_.insert(unstored_.end(), first, first + count);
    return S_OK;
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
}

// Does not look at the stream, so it answers after Close or DetachStream too and still counts
// bytes that were never stored.
HRESULT DataWriter::get_UnstoredBufferLength(UINT32* value) {
  if (value == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *value = static_cast<UINT32>(unstored_.size());
  return S_OK;
}

HRESULT DataWriter::get_UnicodeEncoding(winrt_abi::UnicodeEncoding* value) {
  if (value == nullptr) return E_POINTER;
  *value = winrt_abi::UnicodeEncoding::Utf8;
  return S_OK;
}
HRESULT DataWriter::put_UnicodeEncoding(winrt_abi::UnicodeEncoding) { return E_NOTIMPL; }
HRESULT DataWriter::get_ByteOrder(winrt_abi::ByteOrder* value) {
  if (value == nullptr) return E_POINTER;
  *value = winrt_abi::ByteOrder::LittleEndian;
  return S_OK;
}
// The order is fixed because the numeric writers copy a value's memory as it lies, which is
// little-endian on Windows: WriteInt32(1) appends 01 00 00 00.
HRESULT DataWriter::put_ByteOrder(winrt_abi::ByteOrder) { return E_NOTIMPL; }

HRESULT DataWriter::WriteByte(BYTE value) { return Append(&value, 1); }

HRESULT DataWriter::WriteBytes(UINT32 value_size, BYTE* value) {
  // A null pointer is accepted with a size of zero, which appends nothing.
  if (value == nullptr && value_size != 0) return E_POINTER;
  return winutil::GuardedHResult("DataWriter::WriteBytes", [&] {
    // The knob and the journal's line are the stand-in's own cost of the
    // write, so they count in its step.
    const JournalTimer timer("write");
    // A fault returns before the journal line, so that write leaves no "written" entry. A write
    // that fails later, in Append, has already been logged.
    const HRESULT fault = FaultFor(Operation::kWrite).failure();
    if (FAILED(fault)) return fault;
    // Tests read what reached the writer from this line.
    JournalLine("written " + std::to_string(value_size) + " bytes from " +
                std::to_string(reinterpret_cast<uintptr_t>(value)));
    return Append(value, value_size);
  });
}

// The other writers are not what the pipeline uses; little-endian values
// are simple enough to keep.
HRESULT DataWriter::WriteBuffer(winrt_abi::IBuffer*) { return E_NOTIMPL; }
HRESULT DataWriter::WriteBufferRange(winrt_abi::IBuffer*, UINT32, UINT32) { return E_NOTIMPL; }
// The byte is kept as passed, not reduced to 0 or 1.
HRESULT DataWriter::WriteBoolean(boolean value) { return Append(&value, 1); }
HRESULT DataWriter::WriteGuid(GUID value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteInt16(INT16 value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteInt32(INT32 value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteInt64(INT64 value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteUInt16(UINT16 value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteUInt32(UINT32 value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteUInt64(UINT64 value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteSingle(FLOAT value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteDouble(DOUBLE value) { return Append(&value, sizeof value); }
HRESULT DataWriter::WriteDateTime(winrt_abi::DateTime value) {
  return Append(&value, sizeof value);
}
HRESULT DataWriter::WriteTimeSpan(winrt_abi::TimeSpan value) {
  return Append(&value, sizeof value);
}
HRESULT DataWriter::WriteString(HSTRING, UINT32* count) {
  if (count != nullptr) *count = 0;
  return E_NOTIMPL;
}
HRESULT DataWriter::MeasureString(HSTRING, UINT32* count) {
  if (count != nullptr) *count = 0;
  return E_NOTIMPL;
}

HRESULT DataWriter::StoreAsync(winrt_abi::IAsyncOperation<UINT32>** operation) {
  if (operation == nullptr) return E_POINTER;
  *operation = nullptr;
  return winutil::GuardedHResult("DataWriter::StoreAsync", [&]() -> HRESULT {
    winutil::ComPtr<MemoryStream> stream;
    // Shared because std::function needs a copyable callable and StartOperation copies the work;
    // the copies then refer to one buffer instead of duplicating it. It is allocated before the
    // swap, so a failure here leaves the unstored bytes in place.
    auto bytes = std::make_shared<std::vector<BYTE>>();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!stream_) return winrt_abi::kClosed;
      stream = stream_;
      // The swap empties the writer at once, without copying. If 5 bytes were waiting, the
      // unstored length is 0 from here on, and later writes gather for the next store.
      bytes->swap(unstored_);
    }
    // Called after the lock is released, since the work may run before StartOperation returns. The
    // work holds its own stream reference and does not need the writer to stay alive.
    return StartOperation<UINT32>(
        Operation::kStore, kStoreOperation,
        [stream, bytes](UINT32* stored) {
          const JournalTimer timer("store");
          *stored = static_cast<UINT32>(bytes->size());
          // The count has to be taken before this move, which gives the buffer away.
          return stream->Write(std::move(*bytes));
        },
        operation);
  });
}

HRESULT DataWriter::FlushAsync(IInspectable** operation) {
  if (operation != nullptr) *operation = nullptr;
  return E_NOTIMPL;
}

HRESULT DataWriter::DetachBuffer(winrt_abi::IBuffer** buffer) {
  if (buffer != nullptr) *buffer = nullptr;
  return E_NOTIMPL;
}

HRESULT DataWriter::DetachStream(winrt_abi::IOutputStream** output_stream) {
  if (output_stream == nullptr) return E_POINTER;
  *output_stream = nullptr;
  // The knob is read before the stream is touched, so a failed detach leaves the writer open and
  // still owning it.
  const HRESULT fault = winutil::GuardedHResult(
      "DataWriter::DetachStream", [] { return FaultFor(Operation::kDetach).failure(); });
  if (FAILED(fault)) return fault;
  std::lock_guard<std::mutex> lock(mutex_);
  // Below, detach() passes the writer's own reference to the caller without an AddRef and leaves
  // stream_ empty, which is what keeps a later Close from closing the stream.
  if (!stream_) return winrt_abi::kClosed;
  *output_stream = static_cast<winrt_abi::IOutputStream*>(stream_.detach());
  return S_OK;
}

// Bytes not yet stored are not written out. The pointer is moved out under the lock and the stream
// closed after it, so the stream's code does not run while mutex_ is held; a repeated call finds
// nothing and still answers S_OK.
HRESULT DataWriter::Close() {
  winutil::ComPtr<MemoryStream> stream;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stream = std::move(stream_);
  }
  if (stream) stream->Close();
  return S_OK;
}

}  // namespace winrt_standin
