// A scripted fake of the recognition runtime: every object it hands out
// counts itself alive, every call is journalled in order, and one chosen
// step can fail, throw, hand out nothing or end cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recognition_runtime.h"

namespace glimrascan::testing {

// The points a script can single out. A name ending in Async is the call that starts an operation;
// the same name without it is that operation's own end and result. kNone matches no call, so a
// default script runs without a fault.
enum class Step {
  kNone,
  kCreateStream,
  kCreateWriter,
  kWriteBytes,
  kStoreAsync,
  kStore,  // the store operation itself
  kDetachStream,
  kCreateDecoderAsync,
  kCreateDecoder,
  kGetBitmapAsync,
  kGetBitmap,
  kCreateEngine,
  kRecognizeAsync,
  kRecognize,
  kLineCount,
  kLineText,
};

// The last three act on operations alone: for a plain call, Enter lets them pass as success.
enum class Fault {
  kFail,            // the call answers the script's HRESULT; an operation ends in error with it
  kThrowBadAlloc,   // an allocation of our own fails
  kThrowOther,      // a standard exception with the description "boom"
  kNothing,         // the call succeeds but hands out no object
  kCancel,          // the operation ends cancelled
  kStatusFails,     // reading the operation's status answers the script's HRESULT
  kHandlerRefused,  // registering its completion handler answers the script's HRESULT
};

// How every operation of the call reaches its end.
enum class Completion {
  kAtOnce,                // already complete when its status is first read
  kWhenHandlerSet,        // complete by the time its handler is registered
  kLaterOnAnotherThread,  // completes after the handler is registered, on a thread of its own
};

// FakeContext holds this by reference, so it must outlive the fakes, and a change shows in later
// calls. An operation, however, settles how it ends when it is constructed.
struct Script {
  std::vector<std::wstring> lines;
  Step step = Step::kNone;
  Fault fault = Fault::kFail;
  HRESULT hr = E_FAIL;
  Completion completion = Completion::kAtOnce;
  // This, not Fault::kNothing, makes engine creation answer S_OK and leave the output untouched.
  bool no_engine = false;
};

// What the fakes saw; shared by every object of every call.
struct Journal {
  // Guards calls and handler_threads; an operation's worker thread appends to the latter.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> handler_threads;
  // Back to zero once the fakes, the runtime included, have been destroyed.
  std::atomic<int> live{0};
  // The pointer given to WriteBytes, borrowed and not copied: it can be compared with a test's own
  // buffer, but not read through once that buffer is gone.
  const uint8_t* written_data = nullptr;
  uint64_t written_count = 0;

  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
  }
  // Empties the list as it returns it, so the next call gives just what was journalled since.
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(calls, {});
  }
};

// Counts itself among the journal's live objects.
class Live {
 public:
  explicit Live(Journal& journal) : journal_(journal) { ++journal_.live; }
  ~Live() { --journal_.live; }
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

 protected:
  // Must outlive the object, because the destructor still counts down through it.
  Journal& journal_;
};

// Ties a script to a journal, both by reference. FakeRuntime owns the context and the fakes it
// hands out refer to that same one, so the runtime has to be alive while they are used.
class FakeContext {
 public:
  FakeContext(const Script& script, Journal& journal) : script_(script), journal_(journal) {}

  Journal& journal() { return journal_; }
  const Script& script() const { return script_; }

  // The fault planned for `step`, acted on for a plain call: S_OK to go on.
  HRESULT Enter(Step step, std::string call) {
    // Journalled before the fault acts, so a call that fails or throws still appears in the order.
    journal_.Add(std::move(call));
    if (script_.step != step) return S_OK;
    switch (script_.fault) {
      case Fault::kFail:
        return script_.hr;
      case Fault::kThrowBadAlloc:
        throw std::bad_alloc();
      case Fault::kThrowOther:
        throw std::runtime_error("boom");
      // A return value or a throw cannot act these out here; HandsOutNothing and FakeOperation
      // look for them.
      case Fault::kNothing:
      case Fault::kCancel:
      case Fault::kStatusFails:
      case Fault::kHandlerRefused:
        break;
    }
    return S_OK;
  }
  // Tells success without an object from plain success, since Enter answers S_OK for both.
  bool HandsOutNothing(Step step) const {
    return script_.step == step && script_.fault == Fault::kNothing;
  }

 private:
  const Script& script_;
  Journal& journal_;
};

// Settles its end in the constructor and moves status_ there when the script's Completion says so.
// With kLaterOnAnotherThread, GetStatus reads kStarted until SetCompleted has started the worker
// and the worker has stored the end. The result is built by make_ inside GetResults and not
// before, so a second successful call builds a second object.
template <typename Result>
class FakeOperation : public AsyncOperation<Result>, Live {
 public:
  FakeOperation(FakeContext& context, Step step, std::string name, std::function<Result()> make)
      : Live(context.journal()),
        context_(context),
        step_(step),
        name_(std::move(name)),
        make_(std::move(make)) {
    // A failing status read or a refused handler leaves final_ at kCompleted: those faults hit the
    // asking, not the operation.
    const Script& script = context.script();
    if (script.step == step && script.fault == Fault::kCancel) {
      final_ = AsyncStatus::kCanceled;
    } else if (script.step == step && script.fault == Fault::kFail) {
      final_ = AsyncStatus::kError;
    }
    // A refused handler needs an operation still running when it is asked.
    const bool refuses = script.step == step && script.fault == Fault::kHandlerRefused;
    // In the other cases status_ stays kStarted until an accepted handler makes finish run.
    if (script.completion == Completion::kAtOnce && !refuses) status_ = final_;
  }
  ~FakeOperation() override {
    // The worker captures this, so it has to end before the members go. The handler must not
    // destroy the operation on that thread, as a thread cannot join itself.
    if (worker_.joinable()) worker_.join();
  }

  HRESULT GetStatus(AsyncStatus* status) override {
    journal_.Add(name_ + ".GetStatus");
    if (Faulted(Fault::kStatusFails)) return context_.script().hr;
    *status = status_.load();
    return S_OK;
  }
  HRESULT SetCompleted(AsyncCompletedHandler handler) override {
    journal_.Add(name_ + ".SetCompleted");
    if (Faulted(Fault::kHandlerRefused)) return context_.script().hr;
    // The closure owns the handler, which keeps it alive after SetCompleted returns while the
    // worker still needs it.
    auto finish = [this, handler = std::move(handler)] {
      // Stored before the handler is called, so a handler that goes straight to GetResults finds
      // the operation finished.
      status_ = final_;
      {
        // Released before the handler runs: a handler that calls back into the fakes takes the
        // same mutex in Add.
        std::lock_guard<std::mutex> lock(journal_.mutex);
        journal_.handler_threads.push_back(std::this_thread::get_id());
      }
      handler(final_);
    };
    if (context_.script().completion == Completion::kLaterOnAnotherThread) {
      // One accepted handler per operation: assigning over a std::thread that is still joinable
      // terminates the process.
      worker_ = std::thread(std::move(finish));
    } else {
      // Here the handler runs on the caller's thread, before SetCompleted returns, so the caller
      // must not hold a lock the handler needs.
      finish();
    }
    return S_OK;
  }
  HRESULT GetResults(Result* result) override {
    // Enter comes first, so the call is journalled and a planned throw happens whatever the state.
    // After it, an operation that ended in error answers the script's HRESULT, and one cancelled
    // or still running answers the illegal call.
    HRESULT hr = context_.Enter(step_, name_ + ".GetResults");
    if (final_ == AsyncStatus::kError) return context_.script().hr;
    if (status_.load() != AsyncStatus::kCompleted) return 0x8000000E;  // E_ILLEGAL_METHOD_CALL
    if (FAILED(hr)) return hr;
    *result = make_();
    return S_OK;
  }

 private:
  bool Faulted(Fault fault) const {
    return context_.script().step == step_ && context_.script().fault == fault;
  }

  FakeContext& context_;
  Step step_;
  std::string name_;
  std::function<Result()> make_;
  // Fixed after construction, so the worker reads it without a lock. status_ is atomic because the
  // worker may store it while another thread reads it.
  AsyncStatus final_ = AsyncStatus::kCompleted;
  std::atomic<AsyncStatus> status_{AsyncStatus::kStarted};
  std::thread worker_;
};

template <typename Result>
using OperationPtr = std::unique_ptr<AsyncOperation<Result>>;

class FakeBitmap : public SoftwareBitmap, Live {
 public:
  using Live::Live;
  IUnknown* runtime_object() const noexcept override { return nullptr; }
};

class FakeOcrResult : public OcrResult, Live {
 public:
  explicit FakeOcrResult(FakeContext& context) : Live(context.journal()), context_(context) {}
  HRESULT GetLineCount(uint32_t* count) override {
    HRESULT hr = context_.Enter(Step::kLineCount, "GetLineCount");
    if (SUCCEEDED(hr)) *count = static_cast<uint32_t>(context_.script().lines.size());
    return hr;
  }
  HRESULT GetLineText(uint32_t index, std::wstring* text) override {
    HRESULT hr = context_.Enter(Step::kLineText, "GetLineText " + std::to_string(index));
    if (FAILED(hr)) return hr;
    // With two scripted lines, indexes 0 and 1 give text and index 2 gives this error.
    if (index >= context_.script().lines.size()) return 0x8000000B;  // E_BOUNDS
    *text = context_.script().lines[index];
    return S_OK;
  }

 private:
  FakeContext& context_;
};

class FakeEngine : public OcrEngine, Live {
 public:
  explicit FakeEngine(FakeContext& context) : Live(context.journal()), context_(context) {}
  HRESULT RecognizeAsync(SoftwareBitmap&,
                         OperationPtr<std::unique_ptr<OcrResult>>* operation) override {
    HRESULT hr = context_.Enter(Step::kRecognizeAsync, "RecognizeAsync");
    // For kNothing this returns S_OK and leaves the caller's pointer as it was.
    if (FAILED(hr) || context_.HandsOutNothing(Step::kRecognizeAsync)) return hr;
    // Capturing the context and not this lets the result be made after the engine is gone.
    FakeContext* context = &context_;
    *operation = std::make_unique<FakeOperation<std::unique_ptr<OcrResult>>>(
        context_, Step::kRecognize, "recognize", [context]() -> std::unique_ptr<OcrResult> {
          if (context->HandsOutNothing(Step::kRecognize)) return nullptr;
          return std::make_unique<FakeOcrResult>(*context);
        });
    return S_OK;
  }

 private:
  FakeContext& context_;
};

class FakeDecoder : public BitmapDecoder, Live {
 public:
  explicit FakeDecoder(FakeContext& context) : Live(context.journal()), context_(context) {}
  HRESULT GetSoftwareBitmapAsync(
      OperationPtr<std::unique_ptr<SoftwareBitmap>>* operation) override {
    HRESULT hr = context_.Enter(Step::kGetBitmapAsync, "GetSoftwareBitmapAsync");
    if (FAILED(hr) || context_.HandsOutNothing(Step::kGetBitmapAsync)) return hr;
    // As in the engine, the operation does not depend on the decoder staying alive.
    FakeContext* context = &context_;
    *operation = std::make_unique<FakeOperation<std::unique_ptr<SoftwareBitmap>>>(
        context_, Step::kGetBitmap, "bitmap", [context]() -> std::unique_ptr<SoftwareBitmap> {
          if (context->HandsOutNothing(Step::kGetBitmap)) return nullptr;
          return std::make_unique<FakeBitmap>(context->journal());
        });
    return S_OK;
  }

 private:
  FakeContext& context_;
};

class FakeStream : public RandomAccessStream, Live {
 public:
  using Live::Live;
  IUnknown* runtime_object() const noexcept override { return nullptr; }
};

class FakeWriter : public DataWriter, Live {
 public:
  explicit FakeWriter(FakeContext& context) : Live(context.journal()), context_(context) {}
  HRESULT WriteBytes(uint32_t count, const uint8_t* bytes) override {
    HRESULT hr = context_.Enter(Step::kWriteBytes, "WriteBytes " + std::to_string(count));
    // Recorded even when Enter answered a failure; a planned throw leaves before this point.
    journal_.written_data = bytes;
    journal_.written_count = count;
    return hr;
  }
  HRESULT StoreAsync(OperationPtr<uint32_t>* operation) override {
    HRESULT hr = context_.Enter(Step::kStoreAsync, "StoreAsync");
    if (FAILED(hr) || context_.HandsOutNothing(Step::kStoreAsync)) return hr;
    *operation = std::make_unique<FakeOperation<uint32_t>>(context_, Step::kStore, "store", [this] {
      // The lambda captures the writer itself, so the writer must still exist when GetResults is
      // called. After WriteBytes with 20 bytes, the result is 20.
      return static_cast<uint32_t>(journal_.written_count);
    });
    return S_OK;
  }
  HRESULT DetachStream() override { return context_.Enter(Step::kDetachStream, "DetachStream"); }

 private:
  FakeContext& context_;
};

class FakeRuntime : public RecognitionRuntime, Live {
 public:
  FakeRuntime(const Script& script, Journal& journal) : Live(journal), context_(script, journal) {}

  HRESULT CreateInMemoryStream(std::unique_ptr<RandomAccessStream>* stream) override {
    HRESULT hr = context_.Enter(Step::kCreateStream, "CreateInMemoryStream");
    if (FAILED(hr) || context_.HandsOutNothing(Step::kCreateStream)) return hr;
    auto made = std::make_unique<FakeStream>(journal_);
    // An address to compare with later; the caller owns the stream.
    stream_ = made.get();
    *stream = std::move(made);
    return S_OK;
  }
  HRESULT CreateDataWriter(RandomAccessStream& stream,
                           std::unique_ptr<DataWriter>* writer) override {
    HRESULT hr = context_.Enter(Step::kCreateWriter, "CreateDataWriter");
    // Checked after Enter, so the call is journalled, but before its failure is returned: a wrong
    // stream gives E_INVALIDARG even where the script plans another HRESULT.
    if (&stream != stream_) return E_INVALIDARG;
    if (FAILED(hr) || context_.HandsOutNothing(Step::kCreateWriter)) return hr;
    *writer = std::make_unique<FakeWriter>(context_);
    return S_OK;
  }
  HRESULT CreateBitmapDecoderAsync(
      RandomAccessStream& stream,
      OperationPtr<std::unique_ptr<BitmapDecoder>>* operation) override {
    HRESULT hr = context_.Enter(Step::kCreateDecoderAsync, "CreateBitmapDecoderAsync");
    if (&stream != stream_) return E_INVALIDARG;
    if (FAILED(hr) || context_.HandsOutNothing(Step::kCreateDecoderAsync)) return hr;
    // Points into the runtime's own context, so the runtime must be alive when the decoder is
    // made.
    FakeContext* context = &context_;
    *operation = std::make_unique<FakeOperation<std::unique_ptr<BitmapDecoder>>>(
        context_, Step::kCreateDecoder, "decoder", [context]() -> std::unique_ptr<BitmapDecoder> {
          if (context->HandsOutNothing(Step::kCreateDecoder)) return nullptr;
          return std::make_unique<FakeDecoder>(*context);
        });
    return S_OK;
  }
  HRESULT TryCreateOcrEngineFromUserProfileLanguages(std::unique_ptr<OcrEngine>* engine) override {
    HRESULT hr = context_.Enter(Step::kCreateEngine, "TryCreateOcrEngine");
    if (FAILED(hr) || context_.script().no_engine) return hr;
    *engine = std::make_unique<FakeEngine>(context_);
    return S_OK;
  }

 private:
  FakeContext context_;
  RandomAccessStream* stream_ = nullptr;
};

}  // namespace glimrascan::testing
