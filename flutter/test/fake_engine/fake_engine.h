#ifndef FLUTTER_TEST_FAKE_ENGINE_H_
#define FLUTTER_TEST_FAKE_ENGINE_H_

// Controls of a test double of the engine library, so the wrapper's tests can
// reach conditions the engine decides (failed creation, registrar teardown,
// incoming messages, window messages). C only: it is another module.

#include <flutter_windows.h>

#ifdef FAKE_ENGINE_IMPL
#define FAKE_ENGINE_EXPORT __declspec(dllexport)
#else
#define FAKE_ENGINE_EXPORT __declspec(dllimport)
#endif

#if defined(__cplusplus)
extern "C" {
#endif

// Forgets every engine and every recorded call.
FAKE_ENGINE_EXPORT void FakeEngineReset(void);
FAKE_ENGINE_EXPORT void FakeEngineFailNextViewController(void);
FAKE_ENGINE_EXPORT void FakeEngineFailNextEngine(void);

// What the last FlutterDesktopEngineCreate was given.
FAKE_ENGINE_EXPORT const wchar_t* FakeEngineLastAssetsPath(void);
FAKE_ENGINE_EXPORT const wchar_t* FakeEngineLastIcuDataPath(void);
FAKE_ENGINE_EXPORT const wchar_t* FakeEngineLastAotLibraryPath(void);
FAKE_ENGINE_EXPORT const char* FakeEngineLastEntrypoint(void);
FAKE_ENGINE_EXPORT int FakeEngineLastArgc(void);
FAKE_ENGINE_EXPORT const char* FakeEngineLastArg(int index);

FAKE_ENGINE_EXPORT int FakeEngineLiveEngines(void);
FAKE_ENGINE_EXPORT int FakeEngineLiveControllers(void);

// Delivers a message on channel as the Dart side would; answers whether a
// handler took it. The reply, if any, is then in FakeEngineLastResponse.
FAKE_ENGINE_EXPORT bool FakeEngineDeliver(const char* channel, const uint8_t* message, size_t size);
FAKE_ENGINE_EXPORT int FakeEngineResponseCount(void);
FAKE_ENGINE_EXPORT size_t FakeEngineLastResponse(const uint8_t** data);
FAKE_ENGINE_EXPORT bool FakeEngineHasCallback(const char* channel);

// Messages the native side sent to the Dart side.
FAKE_ENGINE_EXPORT int FakeEngineSentCount(void);
FAKE_ENGINE_EXPORT bool FakeEngineLastSentWantsReply(void);
// The next send with a reply handler fails, as with no running engine.
FAKE_ENGINE_EXPORT void FakeEngineFailNextSend(void);
// Answers the last message sent with a reply handler.
FAKE_ENGINE_EXPORT void FakeEngineReplyToLastSent(const uint8_t* data, size_t size);

// Offers a window message to the registered top-level delegates.
FAKE_ENGINE_EXPORT bool FakeEngineOfferWindowMessage(UINT message, LRESULT* result);
FAKE_ENGINE_EXPORT int FakeEngineDelegateCount(void);

FAKE_ENGINE_EXPORT void FakeEngineRunNextFrame(void);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_TEST_FAKE_ENGINE_H_
