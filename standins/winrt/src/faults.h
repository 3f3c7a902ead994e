// Fault knobs, read at each operation so a test can change them between
// calls: the environment variable TESSARY_WINRT_FAULT, else the setting
// "Fault" (settings.h), both in the form
//   <operation>[.<phase>]=<outcome>[,<operation>[.<phase>]=<outcome>...]
//     operation: stream (activating the in-memory stream), writer (creating
//       the data writer), write (WriteBytes), store, detach (DetachStream),
//       decoder, bitmap, engine (TryCreateFromUserProfileLanguages),
//       recognize, lines (OcrResult.Lines), line (the lines' GetAt),
//       text (OcrLine.Text)
//     phase, for the asynchronous ones (store, decoder, bitmap, recognize):
//       none: the operation ends with the outcome;
//       start: the call that starts it (StoreAsync, CreateAsync,
//         GetSoftwareBitmapAsync, RecognizeAsync) answers it;
//       status: reading its status answers it;
//       handler: registering its completion handler answers it, and the
//         operation answers its first status query "started", so a caller
//         that reads the status first always registers one
//     outcome: outofmemory | cancel (an operation ends cancelled) | null
//       (the call succeeds and hands out no object; an operation completes
//       without one) | 0x<8 hex digits> (a failure HRESULT)
//   TESSARY_WINRT_COMPLETION=now|later|after-status
//     now: every operation is complete before it is handed out; later: every
//     one completes on a worker thread; after-status: each answers its first
//     status query "started" and completes right after it, so the handler
//     set next runs at once, inside put_Completed (the race a caller meets
//     when an operation ends between its status check and its handler).
//     Unset: the store is complete at once (as an in-memory store is), the
//     others complete later.
//   TESSARY_WINRT_LINES=<text>[<LF><text>...]
//     the engine answers these lines, as set (UTF-16, empty ones included),
//     for any bitmap instead of reading it; unset or empty: it reads it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace winrt_standin {

enum class Operation {
  kStream,
  kWriter,
  kWrite,
  kStore,
  kDetach,
  kDecoder,
  kBitmap,
  kEngine,
  kRecognize,
  kLines,
  kLine,
  kText,
};

enum class Phase { kEnd, kStart, kStatus, kHandler };

struct Fault {
  enum class Kind { kNone, kFail, kCancel, kNull } kind = Kind::kNone;
  HRESULT error = S_OK;

  // The failure to answer, or S_OK.
  HRESULT failure() const { return kind == Kind::kFail ? error : S_OK; }
  bool hands_out_nothing() const { return kind == Kind::kNull; }
};

// The fault chosen for `operation` in `phase`, if any.
Fault FaultFor(Operation operation, Phase phase = Phase::kEnd);

// The knobs now, the environment's else the registry's (ASCII), and the
// fault they choose, for a caller that asks about several phases at once.
std::string FaultKnobs();
Fault FaultIn(const std::string& knobs, Operation operation, Phase phase = Phase::kEnd);

enum class Completion { kAtOnce, kOnWorker, kAfterStatus };

// When an asynchronous `operation` completes.
Completion CompletionOf(Operation operation);

// The lines TESSARY_WINRT_LINES sets, if any.
std::optional<std::vector<std::wstring>> ScriptedLines();

}  // namespace winrt_standin
