// Throughput of the standard codec: a 16 MiB byte list against memcpy of the
// same size, and typical method calls through a channel.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flutter/method_channel.h"
#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"

namespace {

using flutter::EncodableMap;
using flutter::EncodableValue;

// This is 16 * 1,048,576 = 16,777,216 bytes. The payload, the copies and the reported byte totals
// all use it, so the rates stay right when it changes.
constexpr size_t kByteListSize = size_t{16} << 20;

// Byte i is i * 31 modulo 256: index 9 gives 279, stored as 23. The contents are the same on every
// run, so results can be compared.
std::vector<uint8_t> Payload() {
  std::vector<uint8_t> bytes(kByteListSize);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
  return bytes;
}

// Called after the loop, once the iteration count is final. Ten iterations report 167,772,160
// bytes, from which the library works out bytes per second.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kByteListSize));
}

// The baseline: copying into a buffer that already exists.
void BM_Memcpy16MiB(benchmark::State& state) {
  const std::vector<uint8_t> source = Payload();
  // The vector zeroes its storage here, before timing starts, so the loop never pays for the first
  // write to fresh memory.
  std::vector<uint8_t> target(kByteListSize);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kByteListSize);
    // Nothing reads target, so the compiler could otherwise drop the copy. The first call lets the
    // pointer escape; the second makes the writes behind it count as observed.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_Memcpy16MiB);

// Copying into fresh memory, as a decode must.
void BM_MemcpyIntoNewBuffer16MiB(benchmark::State& state) {
  const std::vector<uint8_t> source = Payload();
  for (auto _ : state) {
    // Allocation and release both fall inside the timed loop. Since malloc does not clear the
    // memory, the memcpy is the only pass over it; a sized vector would write every byte twice.
    std::unique_ptr<void, decltype(&std::free)> target(std::malloc(kByteListSize), &std::free);
    std::memcpy(target.get(), source.data(), kByteListSize);
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_MemcpyIntoNewBuffer16MiB);

void BM_DecodeByteList16MiB(benchmark::State& state) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  // Encoded once, outside the loop, so the timing covers decoding and the release of each decoded
  // value.
  const auto message = codec.EncodeMessage(EncodableValue(Payload()));
  for (auto _ : state) {
    auto value = codec.DecodeMessage(*message);
    benchmark::DoNotOptimize(value.get());
  }
  SetBytes(state);
}
BENCHMARK(BM_DecodeByteList16MiB);

void BM_EncodeByteList16MiB(benchmark::State& state) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  const EncodableValue value(Payload());
  for (auto _ : state) {
    // Each pass builds a new message and frees it at the end of the iteration, so the buffer's
    // allocation and growth are part of the result.
    auto message = codec.EncodeMessage(value);
    benchmark::DoNotOptimize(message.get());
  }
  SetBytes(state);
}
BENCHMARK(BM_EncodeByteList16MiB);

// Messages handed straight to the handler, replies kept, as the engine does.
class InMemoryMessenger : public flutter::BinaryMessenger {
 public:
  void Send(const std::string&, const uint8_t*, size_t, flutter::BinaryReply) const override {}
  // The channel name is ignored and a single handler is kept, so one messenger can serve just one
  // channel.
  void SetMessageHandler(const std::string&, flutter::BinaryMessageHandler handler) override {
    handler_ = std::move(handler);
  }
  // Needs a handler to be set, and one that answers before it returns: the reply writes to a local
  // through a reference, which a later answer would outlive. With no answer the result is 0.
  size_t Deliver(const std::vector<uint8_t>& message) {
    size_t reply_size = 0;
    handler_(message.data(), message.size(),
             [&reply_size](const uint8_t*, size_t size) { reply_size = size; });
    return reply_size;
  }

 private:
  flutter::BinaryMessageHandler handler_;
};

using Result = std::unique_ptr<flutter::MethodResult<EncodableValue>>;

// A 16 MiB byte list from the Dart side to a handler: the handler reads the
// decoded bytes in place, so the decode is the only copy.
void BM_ByteListCallThroughChannel16MiB(benchmark::State& state) {
  // Declared before the channel, which is given its address, so it is destroyed after the channel.
  InMemoryMessenger messenger;
  flutter::MethodChannel<EncodableValue> channel(&messenger, "bench",
                                                 &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler([](const flutter::MethodCall<EncodableValue>& call, Result result) {
    // Binding by reference matters: a plain auto would copy 16 MiB on each call and distort the
    // result.
    const auto& bytes = std::get<std::vector<uint8_t>>(*call.arguments());
    result->Success(EncodableValue(static_cast<int64_t>(bytes.size())));
  });
  flutter::MethodCall<EncodableValue> call("recognizeBytes",
                                           std::make_unique<EncodableValue>(Payload()));
  const auto message = flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
  for (auto _ : state) {
    // One pass covers decoding the call, running the handler and encoding its answer.
    benchmark::DoNotOptimize(messenger.Deliver(*message));
  }
  SetBytes(state);
}
BENCHMARK(BM_ByteListCallThroughChannel16MiB);

// A typical call: a map of three strings and an int, decoded, handled and
// answered with a success envelope.
void BM_TypicalMethodCall(benchmark::State& state) {
  InMemoryMessenger messenger;
  flutter::MethodChannel<EncodableValue> channel(&messenger, "bench",
                                                 &flutter::StandardMethodCodec::GetInstance());
  channel.SetMethodCallHandler([](const flutter::MethodCall<EncodableValue>& call, Result result) {
    const auto& arguments = std::get<EncodableMap>(*call.arguments());
    // The key is built anew on each call, so its construction is timed together with the map
    // lookup.
    benchmark::DoNotOptimize(arguments.find(EncodableValue("imagePath")));
    result->Success(EncodableValue(true));
  });
  flutter::MethodCall<EncodableValue> call(
      "recognizeText", std::make_unique<EncodableValue>(EncodableMap{
                           {EncodableValue("imagePath"), EncodableValue("C:\\images\\scan.png")},
                           {EncodableValue("language"), EncodableValue("en-US")},
                           {EncodableValue("mode"), EncodableValue("lines")},
                           {EncodableValue("timeoutMs"), EncodableValue(5000)},
                       }));
  const auto message = flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
  for (auto _ : state) {
    benchmark::DoNotOptimize(messenger.Deliver(*message));
  }
  // One call counts as one item, so the report gives calls per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TypicalMethodCall);

}  // namespace

BENCHMARK_MAIN();
