// The IUnknown and IInspectable half every stand-in object shares: a
// thread-safe reference count, QueryInterface over the interfaces listed as
// bases, GetIids, the runtime class name, and the live-object count.
#pragma once

#include <windows.h>
#include <winrt_abi/foundation.h>
#include <winutil/c_boundary.h>
#include <winutil/reference_count.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "live_objects.h"

namespace winrt_standin {

// Interfaces: Windows Runtime interfaces (IInspectable-based), each with a
// kIid; the first is the object's default interface.
template <typename... Interfaces>
class RuntimeObject : public Interfaces... {
 public:
  using DefaultInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  RuntimeObject(const RuntimeObject&) = delete;
  RuntimeObject& operator=(const RuntimeObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, winrt_abi::kIidUnknown) || IsEqualIID(iid, winrt_abi::kIidInspectable) ||
        IsEqualIID(iid, winrt_abi::kIidAgileObject)) {
      *out = static_cast<DefaultInterface*>(this);
    } else {
      // The first listed interface with that IID.
      (void)((IsEqualIID(iid, winrt_abi::IidOf<Interfaces>()) &&
              (*out = static_cast<Interfaces*>(this), true)) ||
             ...);
      if (*out == nullptr) *out = QueryExtra(iid);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return references_.Release(this); }

  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
    if (count == nullptr || iids == nullptr) return E_POINTER;
    constexpr ULONG kCount = sizeof...(Interfaces);
    *iids = static_cast<IID*>(::CoTaskMemAlloc(sizeof(IID) * kCount));
    if (*iids == nullptr) return E_OUTOFMEMORY;
    const IID listed[] = {winrt_abi::IidOf<Interfaces>()...};
    std::memcpy(*iids, listed, sizeof listed);
    *count = kCount;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    if (name == nullptr) return E_POINTER;
    return ::WindowsCreateString(class_name_, static_cast<UINT32>(std::wcslen(class_name_)), name);
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
    if (level == nullptr) return E_POINTER;
    *level = BaseTrust;
    return S_OK;
  }

 protected:
  explicit RuntimeObject(const wchar_t* class_name) noexcept : class_name_(class_name) {
    ObjectCreated();
  }
  virtual ~RuntimeObject() { ObjectDestroyed(); }

  // Interfaces answered beyond the listed ones (the stand-in's private
  // ones); null for none.
  virtual void* QueryExtra(REFIID) { return nullptr; }

 private:
  // The last Release deletes the object through its protected destructor.
  friend class winutil::ReferenceCount;

  winutil::ReferenceCount references_;
  const wchar_t* class_name_;
};

// A new object with one reference, owned by `out`'s caller; E_OUTOFMEMORY
// when it cannot be made.
template <typename Object, typename Interface, typename... Args>
HRESULT MakeObject(Interface** out, Args&&... args) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return winutil::GuardedHResult("winrt stand-in object", [&] {
    auto object = std::make_unique<Object>(std::forward<Args>(args)...);
    *out = static_cast<Interface*>(object.release());
    return S_OK;
  });
}

}  // namespace winrt_standin
