// The exported messenger functions. Every call but the reference counting
// and locking checks first that the engine is still there; those that do
// work run it through Guarded, so no exception unwinds into the caller.
#include <flutter_messenger.h>
#include <winutil/c_boundary.h>

#include "engine.h"

using tessary_engine::Engine;
using tessary_engine::Messenger;
using winutil::Guarded;

namespace {

// A bare cast that accepts null; using the result is up to the caller's own test.
Messenger* From(FlutterDesktopMessengerRef ref) { return reinterpret_cast<Messenger*>(ref); }

// Null for a null handle and also for a messenger that outlived its engine, so one test in the
// callers covers both.
Engine* EngineOf(FlutterDesktopMessengerRef ref) {
  return ref != nullptr ? From(ref)->engine() : nullptr;
}

}  // namespace

bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger, const char* channel,
                                 const uint8_t* message, const size_t message_size) {
  // Goes through the variant with a reply, so the checks and the guard exist once. The null reply
  // says that no answer is wanted.
  return FlutterDesktopMessengerSendWithReply(messenger, channel, message, message_size, nullptr,
                                              nullptr);
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger, const char* channel,
                                          const uint8_t* message, const size_t message_size,
                                          const FlutterDesktopBinaryReply reply, void* user_data) {
  return Guarded("FlutterDesktopMessengerSendWithReply", false, [&] {
    Engine* engine = EngineOf(messenger);
    // False means the message was not sent. The reply is not called from here in that case, so the
    // caller has to release what user_data refers to by itself.
    if (engine == nullptr || channel == nullptr) return false;
    return engine->SendToDart(channel, message, message_size, reply, user_data);
  });
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef messenger,
                                         const FlutterDesktopMessageResponseHandle* handle,
                                         const uint8_t* data, size_t data_length) {
  Guarded("FlutterDesktopMessengerSendResponse", [&] {
    Engine* engine = EngineOf(messenger);
    // A response that comes after the engine has gone is dropped without a word, since nobody is
    // left to receive it.
    if (engine != nullptr && handle != nullptr) engine->RespondToDart(handle, data, data_length);
  });
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  Guarded("FlutterDesktopMessengerSetCallback", [&] {
    Engine* engine = EngineOf(messenger);
    if (engine != nullptr && channel != nullptr) {
      // A null callback is not filtered out but passed on; only the channel name is required here.
      engine->SetMessageHandler(channel, callback, user_data);
    }
  });
}

FlutterDesktopMessengerRef FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger) {
  // Works without an engine, unlike the sending calls: a plug-in may hold its reference past the
  // engine's end and still ask whether the messenger is available.
  if (messenger != nullptr) From(messenger)->AddRef();
  return messenger;
}

void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger) {
  // Gives up one reference. The caller must not use the handle afterwards unless it holds another
  // one.
  if (messenger != nullptr) From(messenger)->Release();
}

bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger) {
  // Without the lock the answer may be out of date as soon as it is given. To act on it from
  // another thread, lock first, then ask, send, and unlock.
  return Guarded("FlutterDesktopMessengerIsAvailable", false,
                 [&] { return messenger != nullptr && From(messenger)->IsAvailable(); });
}

FlutterDesktopMessengerRef FlutterDesktopMessengerLock(FlutterDesktopMessengerRef messenger) {
  // A lock that cannot be taken answers null, which the caller must check.
  return Guarded("FlutterDesktopMessengerLock", FlutterDesktopMessengerRef{nullptr}, [&] {
    // Taking the lock does not say that the engine is there, so availability is still to be
    // checked while holding it. A null handle locks nothing and comes back as null, just like a
    // failed lock.
    if (messenger != nullptr) From(messenger)->Lock();
    return messenger;
  });
}

// Pairs with a FlutterDesktopMessengerLock that answered a handle. Passing on the null of a failed
// lock does nothing, so a lock that was never taken is not released.
void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef messenger) {
  Guarded("FlutterDesktopMessengerUnlock", [&] {
    if (messenger != nullptr) From(messenger)->Unlock();
  });
}
