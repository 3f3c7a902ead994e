// The engine's binary messenger: raw bytes on named channels between the
// native side and the Dart program.
#ifndef FLUTTER_MESSENGER_H_
#define FLUTTER_MESSENGER_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "flutter_export.h"

#if defined(__cplusplus)
extern "C" {
#endif

// Opaque to callers, who handle it only through the functions below.
typedef struct FlutterDesktopMessenger* FlutterDesktopMessengerRef;

// One-shot token for answering an incoming message.
typedef struct _FlutterPlatformMessageResponseHandle FlutterDesktopMessageResponseHandle;

typedef struct {
  // As the first field it keeps offset 0 even if more fields are added at the end.
  size_t struct_size;
  const char* channel;
  // Raw bytes that may contain zeros, so the length comes from message_size; channel has no length
  // field and is a C string.
  const uint8_t* message;
  size_t message_size;
  // When set, the receiver answers exactly once with
  // FlutterDesktopMessengerSendResponse.
  const FlutterDesktopMessageResponseHandle* response_handle;
} FlutterDesktopMessage;

// A plain C function pointer carries no state, so the caller's context has to travel in user_data.
typedef void (*FlutterDesktopBinaryReply)(const uint8_t* data, size_t data_size,
                                          void* user_data);

typedef void (*FlutterDesktopMessageCallback)(FlutterDesktopMessengerRef messenger,
                                              const FlutterDesktopMessage* message,
                                              void* user_data);

FLUTTER_EXPORT bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef messenger,
                                                const char* channel, const uint8_t* message,
                                                const size_t message_size);

// The reply arrives later through the callback, so whatever user_data points to must live until
// then.
FLUTTER_EXPORT bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef messenger,
                                                         const char* channel,
                                                         const uint8_t* message,
                                                         const size_t message_size,
                                                         const FlutterDesktopBinaryReply reply,
                                                         void* user_data);

// The handle comes from response_handle of the incoming message. Nothing is returned, so the
// caller cannot learn here whether the answer arrived.
FLUTTER_EXPORT void FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger, const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data, size_t data_length);

// Replaces the channel's handler; a null callback removes it.
FLUTTER_EXPORT void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger,
                                                       const char* channel,
                                                       FlutterDesktopMessageCallback callback,
                                                       void* user_data);

// Balance each call with one FlutterDesktopMessengerRelease. A reference keeps the messenger
// object alive, but not the engine behind it.
FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef messenger);

FLUTTER_EXPORT void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef messenger);

// Ask while holding the lock; otherwise the engine may shut down on another thread between the
// answer and its use.
FLUTTER_EXPORT bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef messenger);

// From another thread the order is lock, check availability, send, unlock. Hold a reference
// throughout, so that the lock itself stays valid.
FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopMessengerLock(FlutterDesktopMessengerRef messenger);

// Comes before the matching release, which may free the messenger.
FLUTTER_EXPORT void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef messenger);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_MESSENGER_H_
