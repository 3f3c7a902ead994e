// Windows.Foundation and Windows.Foundation.Collections at the ABI level:
// async operations and their completion handlers, vector views, closing.
// IUnknown, IInspectable, HSTRING and IActivationFactory come from the
// system headers, which declare them correctly.
#pragma once

#include <windows.h>
#include <activation.h>
#include <inspectable.h>
#include <winstring.h>

namespace winrt_abi {

// HRESULTs of the Windows Runtime that mingw-w64's winerror.h lacks.
inline constexpr HRESULT kBounds = static_cast<HRESULT>(0x8000000B);
inline constexpr HRESULT kChangedState = static_cast<HRESULT>(0x8000000C);
inline constexpr HRESULT kIllegalStateChange = static_cast<HRESULT>(0x8000000D);
inline constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000E);
inline constexpr HRESULT kClosed = static_cast<HRESULT>(0x80000013);
inline constexpr HRESULT kIllegalDelegateAssignment = static_cast<HRESULT>(0x80000018);

// Identities every object answers to.
inline constexpr IID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID kIidInspectable = {
    0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
inline constexpr IID kIidActivationFactory = {
    0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID kIidAgileObject = {
    0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

// The IID of an interface declared here (its kIid) or in the system headers.
template <typename Interface>
constexpr const IID& IidOf() noexcept {
  return Interface::kIid;
}
template <>
constexpr const IID& IidOf<::IActivationFactory>() noexcept {
  return kIidActivationFactory;
}

enum class AsyncStatus : INT32 { Started = 0, Completed = 1, Canceled = 2, Error = 3 };

struct IClosable : IInspectable {
  static constexpr IID kIid = {
      0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

struct IAsyncInfo : IInspectable {
  static constexpr IID kIid = {
      0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error_code) = 0;
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Each IAsyncOperation<T> instantiation used here has its own IID, and so
// does its handler; AsyncTraits<T> (specialised where T's interface is
// declared) gives both. T is the ABI type GetResults writes: UINT32 or an
// interface pointer.
template <typename T>
struct AsyncTraits;

template <typename T>
struct IAsyncOperation;

// A delegate: IUnknown-based, its one method at slot 3.
template <typename T>
struct AsyncOperationCompletedHandler : IUnknown {
  static constexpr IID kIid = AsyncTraits<T>::kHandlerIid;
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) = 0;
};

template <typename T>
struct IAsyncOperation : IInspectable {
  static constexpr IID kIid = AsyncTraits<T>::kOperationIid;
  virtual HRESULT STDMETHODCALLTYPE put_Completed(AsyncOperationCompletedHandler<T>* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(AsyncOperationCompletedHandler<T>** handler) = 0;
  // One level of indirection (mingw-w64's template has two).
  virtual HRESULT STDMETHODCALLTYPE GetResults(T* results) = 0;
};

template <>
struct AsyncTraits<UINT32> {
  static constexpr IID kOperationIid = {
      0xef60385f, 0xbe78, 0x584b, {0xaa, 0xef, 0x78, 0x29, 0xad, 0xa2, 0xb0, 0xde}};
  static constexpr IID kHandlerIid = {
      0x9343b6e7, 0xe3d2, 0x5e4a, {0xab, 0x2d, 0x2b, 0xce, 0x49, 0x19, 0xa6, 0xa4}};
};

// Collections: CollectionTraits<T> gives the IIDs of IVectorView<T>,
// IIterable<T> and IIterator<T> for an element type T (an interface
// pointer here).
template <typename T>
struct CollectionTraits;

template <typename T>
struct IIterator : IInspectable {
  static constexpr IID kIid = CollectionTraits<T>::kIteratorIid;
  virtual HRESULT STDMETHODCALLTYPE get_Current(T* current) = 0;
  // boolean is one byte here (mingw-w64 declares four).
  virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has_current) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* has_current) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, T* items, UINT32* actual) = 0;
};

template <typename T>
struct IIterable : IInspectable {
  static constexpr IID kIid = CollectionTraits<T>::kIterableIid;
  virtual HRESULT STDMETHODCALLTYPE First(IIterator<T>** first) = 0;
};

// Requires IIterable<T>, reached by QueryInterface on the same object.
template <typename T>
struct IVectorView : IInspectable {
  static constexpr IID kIid = CollectionTraits<T>::kVectorViewIid;
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, T* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE IndexOf(T value, UINT32* index, boolean* found) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, T* items,
                                            UINT32* actual) = 0;
};

struct IReferenceDouble : IInspectable {
  static constexpr IID kIid = {
      0x2f2d6c29, 0x5473, 0x5f3e, {0x92, 0xe7, 0x96, 0x57, 0x2b, 0xb9, 0x90, 0xe2}};
  virtual HRESULT STDMETHODCALLTYPE get_Value(DOUBLE* value) = 0;
};

struct EventRegistrationToken {
  INT64 value;
};

struct IMemoryBufferReference : IInspectable {
  static constexpr IID kIid = {
      0xfbc4dd29, 0x245b, 0x11e4, {0xaf, 0x98, 0x68, 0x94, 0x23, 0x26, 0x0c, 0xf8}};
  virtual HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* value) = 0;
  // The handler is an ITypedEventHandler, not declared here.
  virtual HRESULT STDMETHODCALLTYPE add_Closed(IUnknown* handler,
                                               EventRegistrationToken* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken cookie) = 0;
};

struct IMemoryBuffer : IInspectable {
  static constexpr IID kIid = {
      0xfbc4dd2a, 0x245b, 0x11e4, {0xaf, 0x98, 0x68, 0x94, 0x23, 0x26, 0x0c, 0xf8}};
  virtual HRESULT STDMETHODCALLTYPE CreateReference(IMemoryBufferReference** reference) = 0;
};

// Classic COM, IUnknown-based.
struct IMemoryBufferByteAccess : IUnknown {
  static constexpr IID kIid = {
      0x5b0d3235, 0x4dba, 0x4d44, {0x86, 0x5e, 0x8f, 0x1d, 0x0e, 0x4f, 0xd0, 0x4d}};
  virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** value, UINT32* capacity) = 0;
};

}  // namespace winrt_abi
