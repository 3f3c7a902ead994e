#include <winutil/com_ptr.h>

#include <gtest/gtest.h>

namespace {

struct IValue : IUnknown {
  static constexpr IID kIid = {
      0x5b0c2d1e, 0x7f3a, 0x4c1b, {0x9a, 0x10, 0x2e, 0x61, 0x0d, 0x44, 0x8c, 0x01}};
  virtual int STDMETHODCALLTYPE Value() = 0;
};

// An interface the object does not have.
struct IMissing : IUnknown {
  static constexpr IID kIid = {
      0x5b0c2d1e, 0x7f3a, 0x4c1b, {0x9a, 0x10, 0x2e, 0x61, 0x0d, 0x44, 0x8c, 0x02}};
};

// A COM object on the test's stack that counts its references instead of
// freeing itself, starting at the one its creator owns.
class Counted : public IValue {
 public:
  explicit Counted(int value) : value_(value) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IValue::kIid)) {
      *out = static_cast<IValue*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  int STDMETHODCALLTYPE Value() override { return value_; }

  ULONG references = 1;

 private:
  int value_;
};

TEST(ComPtr, AttachTakesTheCallersReferenceAndBorrowAddsOne) {
  Counted object(7);
  {
    auto owner = winutil::ComPtr<Counted>::Attach(&object);
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(owner.get(), &object);
    EXPECT_EQ(owner->Value(), 7);
    {
      auto borrowed = winutil::ComPtr<Counted>::Borrow(&object);
      EXPECT_EQ(object.references, 2u);
    }
    EXPECT_EQ(object.references, 1u);
  }
  EXPECT_EQ(object.references, 0u);

  EXPECT_FALSE(winutil::ComPtr<Counted>::Borrow(nullptr));
  EXPECT_FALSE(winutil::ComPtr<Counted>());
}

TEST(ComPtr, CopiesAddAReferenceAndMovesHandTheirsOn) {
  Counted first(1);
  Counted second(2);
  {
    auto a = winutil::ComPtr<Counted>::Attach(&first);
    auto b = winutil::ComPtr<Counted>::Attach(&second);
    winutil::ComPtr<Counted> copy(a);
    EXPECT_EQ(first.references, 2u);

    // Assigning lets go of the old object and adds to the new one.
    copy = b;
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(second.references, 2u);

    // Onto itself: nothing changes.
    winutil::ComPtr<Counted>& same = copy;
    copy = same;
    EXPECT_EQ(second.references, 2u);
    copy = std::move(same);
    EXPECT_EQ(copy.get(), &second);
    EXPECT_EQ(second.references, 2u);

    winutil::ComPtr<Counted> moved(std::move(a));
    EXPECT_FALSE(a);  // moved-from is empty
    EXPECT_EQ(first.references, 1u);
    moved = std::move(copy);  // lets go of `first`
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(second.references, 2u);
  }
  EXPECT_EQ(second.references, 0u);
}

TEST(ComPtr, PutLetsGoFirstAndDetachHandsTheReferenceOver) {
  Counted held(1);
  Counted given(2);
  auto owner = winutil::ComPtr<Counted>::Attach(&held);
  // An out-parameter fills it as a creation function would.
  Counted** slot = owner.put();
  EXPECT_EQ(held.references, 0u);
  EXPECT_EQ(*slot, nullptr);
  *slot = &given;
  EXPECT_EQ(owner.get(), &given);

  Counted* detached = owner.detach();
  EXPECT_EQ(detached, &given);
  EXPECT_FALSE(owner);
  EXPECT_EQ(given.references, 1u);  // now the caller's

  owner = winutil::ComPtr<Counted>::Attach(detached);
  owner.reset();
  owner.reset();
  EXPECT_EQ(given.references, 0u);
}

TEST(ComPtr, AsQueriesForAnotherInterface) {
  Counted object(5);
  Counted other(6);
  auto owner = winutil::ComPtr<Counted>::Attach(&object);

  winutil::ComPtr<IValue> value;
  ASSERT_EQ(owner.As(&value), S_OK);
  EXPECT_EQ(value->Value(), 5);
  EXPECT_EQ(object.references, 2u);

  // A failed query empties the target, letting go of what it held.
  auto target = winutil::ComPtr<IMissing>();
  winutil::ComPtr<IValue> holding = winutil::ComPtr<IValue>::Attach(&other);
  EXPECT_EQ(owner.As(&target), E_NOINTERFACE);
  EXPECT_FALSE(target);
  EXPECT_EQ(owner.As(&holding), S_OK);
  EXPECT_EQ(other.references, 0u);
  EXPECT_EQ(object.references, 3u);

  // Nothing to ask: the target is left alone.
  winutil::ComPtr<Counted> empty;
  EXPECT_EQ(empty.As(&value), E_POINTER);
  EXPECT_EQ(value.get(), &object);
}

}  // namespace
