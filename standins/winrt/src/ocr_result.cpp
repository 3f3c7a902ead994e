/*
 * Builds an OCR result from plain line texts and serves it through the WinRT collection
 * interfaces. CreateOcrResult makes one OcrLine per text and puts them in a shared list, which the
 * result passes to each view and a view passes to each cursor. The list is not changed once the
 * result exists, and shared ownership lets views and cursors outlive the result. Faults are fixed
 * at different moments: the text fault at creation, the line fault when a view is requested, and
 * the lines fault on each request.
 */
#include "ocr_result.h"

#include <winrt_abi/class_names.h>
#include <winutil/c_boundary.h>
#include <winutil/com_ptr.h>

#include <utility>

#include "faults.h"
#include "runtime_object.h"

namespace winrt_standin {
namespace {

using LineView = winrt_abi::IVectorView<winrt_abi::IOcrLine*>;
using LineIterable = winrt_abi::IIterable<winrt_abi::IOcrLine*>;
using LineIterator = winrt_abi::IIterator<winrt_abi::IOcrLine*>;
using Lines = std::vector<winutil::ComPtr<winrt_abi::IOcrLine>>;

constexpr wchar_t kLineViewClass[] =
    L"Windows.Foundation.Collections.IVectorView`1<Windows.Media.Ocr.OcrLine>";
constexpr wchar_t kLineIteratorClass[] =
    L"Windows.Foundation.Collections.IIterator`1<Windows.Media.Ocr.OcrLine>";

HRESULT NewString(const std::wstring& text, HSTRING* out) {
  if (out == nullptr) return E_POINTER;
  // An empty text is the null string.
  return ::WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), out);
}

// Holds its text and fault from construction on, so changing the "text" knob later affects only
// results created afterwards.
class OcrLine final : public RuntimeObject<winrt_abi::IOcrLine> {
 public:
  // `text_fault`: the knob "text", read once for the whole result.
  OcrLine(std::wstring text, Fault text_fault)
      : RuntimeObject(winrt_abi::kOcrLine), text_(std::move(text)), text_fault_(text_fault) {}

  HRESULT STDMETHODCALLTYPE
  get_Words(winrt_abi::IVectorView<winrt_abi::IOcrWord*>** value) override {
    if (value != nullptr) *value = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) override {
    // Cleared before the fault check, so a faulted call leaves no stale handle. A "null" fault
    // returns S_OK with the null string, which reads as empty text.
    if (value != nullptr) *value = nullptr;
    if (text_fault_.hands_out_nothing() || FAILED(text_fault_.failure())) {
      return text_fault_.failure();
    }
    return NewString(text_, value);
  }

 private:
  const std::wstring text_;
  const Fault text_fault_;
};

// A forward-only cursor that already stands on the first line when created, so a caller reads
// get_Current before the first MoveNext. The position belongs to this object alone; the lines are
// shared.
class LineCursor final : public RuntimeObject<LineIterator> {
 public:
  explicit LineCursor(std::shared_ptr<const Lines> lines)
      : RuntimeObject(kLineIteratorClass), lines_(std::move(lines)) {}

  HRESULT STDMETHODCALLTYPE get_Current(winrt_abi::IOcrLine** current) override {
    if (current == nullptr) return E_POINTER;
    *current = nullptr;
    // Reached with an empty list, or once the cursor has moved past the last line.
    if (next_ >= lines_->size()) return winrt_abi::kBounds;
    *current = (*lines_)[next_].get();
    (*current)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has_current) override {
    if (has_current == nullptr) return E_POINTER;
    *has_current = next_ < lines_->size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(boolean* has_current) override {
    if (has_current == nullptr) return E_POINTER;
    // The position stops at the list's size. With two lines, MoveNext answers true, then false,
    // and stays false however often it is called.
    if (next_ < lines_->size()) ++next_;
    *has_current = next_ < lines_->size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, winrt_abi::IOcrLine** items,
                                    UINT32* actual) override {
    if (actual == nullptr || (items == nullptr && capacity != 0)) return E_POINTER;
    UINT32 count = 0;
    // Continues from the cursor and moves it. With three lines and a capacity of 2, successive
    // calls return 2, 1 and 0 items, all with S_OK. Each pointer handed out carries its own
    // reference, which the caller must release.
    while (count < capacity && next_ < lines_->size()) {
      items[count] = (*lines_)[next_++].get();
      items[count++]->AddRef();
    }
    *actual = count;
    return S_OK;
  }

 private:
  std::shared_ptr<const Lines> lines_;
  size_t next_ = 0;
};

// Random access over the shared list. The line fault affects GetAt alone; GetMany, IndexOf and the
// cursors from First still hand out or find lines.
class LineVectorView final : public RuntimeObject<LineView, LineIterable> {
 public:
  // `line_fault`: the knob "line", read when the view was asked for.
  LineVectorView(std::shared_ptr<const Lines> lines, Fault line_fault)
      : RuntimeObject(kLineViewClass), lines_(std::move(lines)), line_fault_(line_fault) {}

  HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, winrt_abi::IOcrLine** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    // The fault comes before the bounds check, so it also answers for an index out of range.
    if (line_fault_.hands_out_nothing() || FAILED(line_fault_.failure())) {
      return line_fault_.failure();
    }
    if (index >= lines_->size()) return winrt_abi::kBounds;
    *item = (*lines_)[index].get();
    (*item)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
    if (size == nullptr) return E_POINTER;
    *size = static_cast<UINT32>(lines_->size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IndexOf(winrt_abi::IOcrLine* value, UINT32* index,
                                    boolean* found) override {
    if (index == nullptr || found == nullptr) return E_POINTER;
    *index = 0;
    *found = 0;
    for (size_t i = 0; i < lines_->size(); ++i) {
      // Compares interface pointers, not texts, so two lines with equal text stay distinct. A miss
      // also returns S_OK with index 0; only `found` tells it from a match on the first line.
      if ((*lines_)[i].get() == value) {
        *index = static_cast<UINT32>(i);
        *found = 1;
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, winrt_abi::IOcrLine** items,
                                    UINT32* actual) override {
    if (actual == nullptr || (items == nullptr && capacity != 0)) return E_POINTER;
    *actual = 0;
    // A start equal to the size is allowed and yields no items: with three lines, 3 gives S_OK and
    // a count of 0, while 4 gives the bounds error.
    if (start > lines_->size()) return winrt_abi::kBounds;
    UINT32 count = 0;
    for (size_t i = start; i < lines_->size() && count < capacity; ++i) {
      items[count] = (*lines_)[i].get();
      items[count++]->AddRef();
    }
    *actual = count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE First(LineIterator** first) override {
    // Every call makes a new cursor at the first line, so iterations do not disturb each other.
    return MakeObject<LineCursor>(first, lines_);
  }

 private:
  std::shared_ptr<const Lines> lines_;
  const Fault line_fault_;
};

// Keeps the joined text beside the lines, so get_Text does not go through the line objects and the
// "text" fault does not touch it.
class OcrResult final : public RuntimeObject<winrt_abi::IOcrResult> {
 public:
  OcrResult(std::shared_ptr<const Lines> lines, std::wstring text)
      : RuntimeObject(winrt_abi::kOcrResult), lines_(std::move(lines)), text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Lines(LineView** value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return winutil::GuardedHResult("OcrResult::get_Lines", [&] {
      const Fault fault = FaultFor(Operation::kLines);
      if (fault.hands_out_nothing() || FAILED(fault.failure())) return fault.failure();
      // The "line" knob is read here and frozen into the view; a view obtained earlier keeps the
      // fault it was given.
      return MakeObject<LineVectorView>(value, lines_, FaultFor(Operation::kLine));
    });
  }
  // No angle is ever detected here.
  HRESULT STDMETHODCALLTYPE get_TextAngle(winrt_abi::IReferenceDouble** value) override {
    // Success with a null reference is how the absence of an angle is reported, so callers must
    // check the pointer as well as the HRESULT.
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) override { return NewString(text_, value); }

 private:
  std::shared_ptr<const Lines> lines_;
  const std::wstring text_;
};

}  // namespace

// Takes the texts by value because the loop moves each one into its line object.
HRESULT CreateOcrResult(std::vector<std::wstring> texts, winrt_abi::IOcrResult** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return winutil::GuardedHResult("winrt stand-in OCR result", [&]() -> HRESULT {
    auto lines = std::make_shared<Lines>();
    const Fault text_fault = FaultFor(Operation::kText);
    std::wstring text;
    for (std::wstring& line_text : texts) {
      // The separator depends on the text joined so far, not on the line's index. {"", "b"} gives
      // "b", while {"a", "", "b"} gives "a", two spaces and "b".
      if (!text.empty()) text += L' ';
      // Must come before the line is created, since that moves the string away.
      text += line_text;
      winutil::ComPtr<winrt_abi::IOcrLine> line;
      const HRESULT hr = MakeObject<OcrLine>(line.put(), std::move(line_text), text_fault);
      // One failed line abandons the whole result: `result` stays null, and the lines made so far
      // are released with the list.
      if (FAILED(hr)) return hr;
      lines->push_back(std::move(line));
    }
    return MakeObject<OcrResult>(result, std::move(lines), std::move(text));
  });
}

}  // namespace winrt_standin
