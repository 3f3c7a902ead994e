// Fault knobs, read at each operation so a test can change them between
// calls: the environment variable TESSARY_WINRT_FAULT, else the setting
// "Fault" (settings.h), both in the form
//   <operation>=<outcome>[,<operation>=<outcome>...]
//     operation: stream, writer, store, decoder, bitmap, engine, recognize
//     outcome:   outofmemory | cancel | 0x<8 hex digits> (an HRESULT)
//   TESSARY_WINRT_COMPLETION=now|later|after-status
//     now: every operation is complete before it is handed out; later: every
//     one completes on a worker thread; after-status: each answers its first
//     status query "started" and completes right after it, so the handler
//     set next runs at once, inside put_Completed (the race a caller meets
//     when an operation ends between its status check and its handler).
//     Unset: the store is complete at once (as an in-memory store is), the
//     others complete later.
#pragma once

#include <windows.h>

namespace winrt_standin {

enum class Operation { kStream, kWriter, kStore, kDecoder, kBitmap, kEngine, kRecognize };

struct Fault {
  enum class Kind { kNone, kFail, kCancel } kind = Kind::kNone;
  HRESULT error = S_OK;
};

// The fault chosen for `operation`, if any.
Fault FaultFor(Operation operation);

enum class Completion { kAtOnce, kOnWorker, kAfterStatus };

// When an asynchronous `operation` completes.
Completion CompletionOf(Operation operation);

}  // namespace winrt_standin
