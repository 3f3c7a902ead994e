// Windows.Storage.Streams at the ABI level: the in-memory random-access
// stream and the data writer that fills it.
#pragma once

#include "winrt_abi/foundation.h"

namespace winrt_abi {

// Decides how the multi-byte Write methods of IDataWriter lay out a number: 0x1234 becomes 12 34
// in BigEndian and 34 12 in LittleEndian. A writer starts out as BigEndian, so little-endian
// formats need put_ByteOrder first.
enum class ByteOrder : INT32 { LittleEndian = 0, BigEndian = 1 };
enum class UnicodeEncoding : INT32 { Utf8 = 0, Utf16LE = 1, Utf16BE = 2 };
// Bit flags that can be combined, hence the unsigned base type. Partial lets a read complete with
// fewer bytes than were asked for.
enum class InputStreamOptions : UINT32 { None = 0, Partial = 1, ReadAhead = 2 };

// Counts 100-nanosecond ticks from the same starting point as FILETIME.
struct DateTime {
  INT64 UniversalTime;
};
// Also in 100-nanosecond ticks: one second is 10,000,000.
struct TimeSpan {
  INT64 Duration;
};

// Length is the part in use and can't exceed Capacity. This interface gives sizes alone, not a
// pointer to the bytes.
struct IBuffer : IInspectable {
  static constexpr IID kIid = {
      0x905a0fe0, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
  virtual HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Length(UINT32 value) = 0;
};

// Requires IClosable.
struct IInputStream : IInspectable {
  static constexpr IID kIid = {
      0x905a0fe2, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
  // The operation is an IAsyncOperationWithProgress<IBuffer, UInt32>, not
  // declared here.
  virtual HRESULT STDMETHODCALLTYPE ReadAsync(IBuffer* buffer, UINT32 count,
                                              InputStreamOptions options,
                                              IInspectable** operation) = 0;
};

// Requires IClosable.
struct IOutputStream : IInspectable {
  static constexpr IID kIid = {
      0x905a0fe6, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
  // An IAsyncOperationWithProgress<UInt32, UInt32>, not declared here.
  virtual HRESULT STDMETHODCALLTYPE WriteAsync(IBuffer* buffer, IInspectable** operation) = 0;
  // An IAsyncOperation<Boolean>, not declared here.
  virtual HRESULT STDMETHODCALLTYPE FlushAsync(IInspectable** operation) = 0;
};

// Requires IClosable, IInputStream and IOutputStream.
struct IRandomAccessStream : IInspectable {
  static constexpr IID kIid = {
      0x905a0fe1, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT64* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Size(UINT64 value) = 0;
  // The returned stream starts at the given position and keeps its own, leaving the position of
  // this object where it was. The same holds for GetOutputStreamAt.
  virtual HRESULT STDMETHODCALLTYPE GetInputStreamAt(UINT64 position, IInputStream** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAt(UINT64 position, IOutputStream** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Position(UINT64* value) = 0;
  // Writing through this object's own IOutputStream moves its position: after 5 bytes from the
  // start it stands at 5, and a read from there finds nothing. Seek to 0 before reading the data
  // back.
  virtual HRESULT STDMETHODCALLTYPE Seek(UINT64 position) = 0;
  // The clone shares the content but has a separate position.
  virtual HRESULT STDMETHODCALLTYPE CloneStream(IRandomAccessStream** stream) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanRead(boolean* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanWrite(boolean* value) = 0;
};

// The Write methods append to a buffer inside the writer, and nothing reaches the stream until
// StoreAsync has completed. The usual order is to write, store, wait for the operation, then
// detach the stream.
struct IDataWriter : IInspectable {
  static constexpr IID kIid = {
      0x64b89265, 0xd341, 0x4922, {0xb3, 0x8a, 0xdd, 0x4a, 0xf8, 0x80, 0x8c, 0x4e}};
  // Bytes written but not yet stored: WriteByte followed by WriteUInt32 gives 1 + 4 = 5.
  virtual HRESULT STDMETHODCALLTYPE get_UnstoredBufferLength(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UnicodeEncoding(UnicodeEncoding* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UnicodeEncoding(UnicodeEncoding value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ByteOrder(ByteOrder* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ByteOrder(ByteOrder value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteByte(BYTE value) = 0;
  // The array: count first, then the bytes.
  virtual HRESULT STDMETHODCALLTYPE WriteBytes(UINT32 value_size, BYTE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteBuffer(IBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteBufferRange(IBuffer* buffer, UINT32 start,
                                                     UINT32 count) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteBoolean(boolean value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteGuid(GUID value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteInt16(INT16 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteInt32(INT32 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteInt64(INT64 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteUInt16(UINT16 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteUInt32(UINT32 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteUInt64(UINT64 value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteSingle(FLOAT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteDouble(DOUBLE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteDateTime(DateTime value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteTimeSpan(TimeSpan value) = 0;
  // Writes the encoded characters with no length prefix and no terminator, so a reader must learn
  // the length some other way. MeasureString gives the count in advance, for instance to write it
  // first.
  virtual HRESULT STDMETHODCALLTYPE WriteString(HSTRING value, UINT32* code_unit_count) = 0;
  virtual HRESULT STDMETHODCALLTYPE MeasureString(HSTRING value, UINT32* code_unit_count) = 0;
  // The operation's result is the number of bytes stored. The stream must not be read before it
  // completes.
  virtual HRESULT STDMETHODCALLTYPE StoreAsync(IAsyncOperation<UINT32>** operation) = 0;
  // An IAsyncOperation<Boolean>, not declared here.
  virtual HRESULT STDMETHODCALLTYPE FlushAsync(IInspectable** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE DetachBuffer(IBuffer** buffer) = 0;
  // Separates the stream from the writer. Without this call, closing the writer or releasing its
  // last reference closes the stream too, and a later reader of the same stream would fail.
  virtual HRESULT STDMETHODCALLTYPE DetachStream(IOutputStream** output_stream) = 0;
};

// Creates a writer bound to an output stream, which becomes the target of StoreAsync. Plain
// activation of the class gives a writer with no stream, whose content is taken out with
// DetachBuffer.
struct IDataWriterFactory : IInspectable {
  static constexpr IID kIid = {
      0x338c67c2, 0x8b84, 0x4c2b, {0x9c, 0x50, 0x7b, 0x87, 0x67, 0x84, 0x7a, 0x1f}};
  virtual HRESULT STDMETHODCALLTYPE CreateDataWriter(IOutputStream* output_stream,
                                                     IDataWriter** data_writer) = 0;
};

}  // namespace winrt_abi
