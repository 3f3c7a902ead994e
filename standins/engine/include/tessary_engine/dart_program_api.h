// The boundary between the stand-in engine (flutter_windows.dll) and the
// stand-in Dart program (data\app.so). Only C crosses it: the engine hands the
// program a table of services when it starts it, and the program answers with
// a table of its own entry points.
//
// Threads: the engine calls the program on the platform thread only. Of the
// services, `post_to_platform_thread` may be called from any thread; every
// other service must be called on the platform thread (post first).
#ifndef TESSARY_ENGINE_DART_PROGRAM_API_H_
#define TESSARY_ENGINE_DART_PROGRAM_API_H_

#include <windows.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

// Bumped when a member changes meaning; new members go at the end and are
// found through `struct_size`.
#define TESSARY_DART_PROGRAM_API_VERSION 1

// The name the engine looks up in the program's library.
#define TESSARY_DART_PROGRAM_ENTRY_NAME "TessaryDartProgramStart"

typedef void (*TessaryDartReplyCallback)(const uint8_t* data, size_t size, void* user_data);
typedef void (*TessaryDartTask)(void* user_data);

typedef struct TessaryEngineServices {
  size_t struct_size;
  // Passed back as the first argument of every service.
  void* engine;

  // Sends `data` to the native side on `channel`, as the Dart program's
  // platform-message send does. The engine copies the bytes and dispatches
  // them later from its message loop; `reply` (if not null) then runs on the
  // platform thread with the native side's answer, which is empty when no
  // handler is set or the handler answers "not implemented".
  void (*send_to_native)(void* engine, const char* channel, const uint8_t* data, size_t size,
                         TessaryDartReplyCallback reply, void* user_data);

  // Answers a message the engine delivered with a non-zero `response_id`,
  // exactly once. Unknown or already used ids are ignored.
  void (*respond_to_native)(void* engine, uint64_t response_id, const uint8_t* data, size_t size);

  // Any thread: runs `task(user_data)` on the platform thread from its
  // message loop. False (and the task will never run) once the engine is
  // shutting down.
  bool (*post_to_platform_thread)(void* engine, TessaryDartTask task, void* user_data);

  // The engine's journal of events, oldest first. The entry stays valid
  // until the next service call.
  size_t (*journal_size)(void* engine);
  const char* (*journal_entry)(void* engine, size_t index);

  // The engine's view window, or null while there is no view.
  HWND (*view_window)(void* engine);

  // The DPI of the monitor that holds `window` (96 = 100 %).
  UINT (*dpi_for_window)(HWND window);
} TessaryEngineServices;

typedef struct TessaryDartStartInfo {
  size_t struct_size;
  int api_version;
  const TessaryEngineServices* services;
  // The Dart entry point to run; "main" when the host named none.
  const char* entrypoint;
  // The entry-point arguments, UTF-8, in order. Valid only during the call.
  int argc;
  const char* const* argv;
} TessaryDartStartInfo;

typedef struct TessaryDartProgram {
  size_t struct_size;
  // Passed back as the first argument of every entry point.
  void* program;

  // A message from the native side. When `response_id` is not 0 the native
  // side awaits an answer through `respond_to_native`. `data` is valid only
  // during the call.
  void (*deliver_message)(void* program, const char* channel, const uint8_t* data, size_t size,
                          uint64_t response_id);

  // The engine shuts down: stop every thread of the program and release
  // everything. No service may be called after this returns.
  void (*shutdown)(void* program);

  // The engine finished a frame (the first one, and every later one). May
  // be null.
  void (*frame_rendered)(void* program);
} TessaryDartProgram;

// Exported by the program's library under TESSARY_DART_PROGRAM_ENTRY_NAME.
// Fills `program` and answers true when the program runs.
typedef bool (*TessaryDartProgramStartFunction)(const TessaryDartStartInfo* info,
                                                TessaryDartProgram* program);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TESSARY_ENGINE_DART_PROGRAM_API_H_
