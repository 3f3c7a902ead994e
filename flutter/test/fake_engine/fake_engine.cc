// A test double of flutter_windows.dll: just enough engine for the wrapper's
// tests, single-threaded, with every call recorded.

#include "fake_engine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Lives inside its engine, so a messenger pointer is good only as long as that engine.
struct FlutterDesktopMessenger {
  FlutterDesktopEngine* engine;
};

// Owned by the engine's map. A null on_destroyed means that nobody asked to be told of the
// teardown.
struct FlutterDesktopPluginRegistrar {
  FlutterDesktopEngine* engine;
  FlutterDesktopOnPluginRegistrarDestroyed on_destroyed = nullptr;
};

struct FlutterDesktopView {
  int unused = 0;
};

// The messenger is initialized with this engine's own address, so an engine must stay where it was
// created; a copy would hold a messenger that points at the original.
struct FlutterDesktopEngine {
  FlutterDesktopMessenger messenger{this};
  bool running = false;
  // Keyed by plugin name. The unique_ptr keeps each registrar's address fixed and frees it with
  // the engine.
  std::map<std::string, std::unique_ptr<FlutterDesktopPluginRegistrar>> registrars;
  FlutterDesktopView view;
};

// The engine pointer is raw, yet destroying the controller destroys the engine too.
struct FlutterDesktopViewController {
  FlutterDesktopEngine* engine;
};

// Only its address is handed out; no field is read.
struct _FlutterPlatformMessageResponseHandle {
  int unused = 0;
};

namespace {

struct Callback {
  FlutterDesktopMessageCallback callback;
  void* user_data;
};

struct Delegate {
  FlutterDesktopWindowProcCallback callback;
  void* user_data;
};

// Everything the fake remembers between calls, shared by all engines. Each fail flag works once:
// it stays set until the call it targets consumes it.
struct State {
  bool fail_next_engine = false;
  bool fail_next_controller = false;
  bool fail_next_send = false;
  // Copies of the last creation's properties, so they stay readable after the caller's strings are
  // gone.
  std::wstring assets, icu, aot;
  std::string entrypoint;
  std::vector<std::string> arguments;
  int live_engines = 0;
  int live_controllers = 0;
  std::map<std::string, Callback> callbacks;
  std::vector<std::vector<uint8_t>> responses;
  int sent = 0;
  bool last_sent_wants_reply = false;
  // There is one slot: a later send with a reply handler replaces a reply still waiting.
  FlutterDesktopBinaryReply pending_reply = nullptr;
  void* pending_reply_user_data = nullptr;
  std::vector<Delegate> delegates;
  VoidCallback next_frame = nullptr;
  void* next_frame_user_data = nullptr;
};

State& state() {
  static State instance;
  return instance;
}

// Null becomes an empty string, because constructing a std::wstring from a null pointer is
// undefined.
std::wstring Copy(const wchar_t* text) { return text ? text : L""; }

// Shared by engine destruction, controller destruction and failed controller creation. The
// callbacks run while the engine and its registrars still exist, so an owner can use its registrar
// one last time; the memory goes when doomed leaves scope.
void DestroyEngine(FlutterDesktopEngine* engine) {
  // Registrars go at engine teardown, telling their owners.
  for (auto& [name, registrar] : engine->registrars) {
    if (registrar->on_destroyed) registrar->on_destroyed(registrar.get());
  }
  std::unique_ptr<FlutterDesktopEngine> doomed(engine);
  --state().live_engines;
}

}  // namespace

extern "C" {

// This clears the records but frees no engine or controller. Destroy those first: destroying one
// afterwards would take its live count from 0 to -1.
void FakeEngineReset(void) { state() = State(); }
void FakeEngineFailNextViewController(void) { state().fail_next_controller = true; }
void FakeEngineFailNextEngine(void) { state().fail_next_engine = true; }
void FakeEngineFailNextSend(void) { state().fail_next_send = true; }
// The returned pointers refer into the recorded state, so the next engine creation or reset can
// invalidate them.
const wchar_t* FakeEngineLastAssetsPath(void) { return state().assets.c_str(); }
const wchar_t* FakeEngineLastIcuDataPath(void) { return state().icu.c_str(); }
const wchar_t* FakeEngineLastAotLibraryPath(void) { return state().aot.c_str(); }
const char* FakeEngineLastEntrypoint(void) { return state().entrypoint.c_str(); }
int FakeEngineLastArgc(void) { return static_cast<int>(state().arguments.size()); }
// The index must be below FakeEngineLastArgc, since at() throws for one out of range.
const char* FakeEngineLastArg(int index) { return state().arguments.at(index).c_str(); }
int FakeEngineLiveEngines(void) { return state().live_engines; }
int FakeEngineLiveControllers(void) { return state().live_controllers; }

bool FakeEngineDeliver(const char* channel, const uint8_t* message, size_t size) {
  auto it = state().callbacks.find(channel);
  if (it == state().callbacks.end()) return false;
  // The handle dies when this function returns. FlutterDesktopMessengerSendResponse ignores it, so
  // a reply that comes later is still recorded.
  _FlutterPlatformMessageResponseHandle handle;
  FlutterDesktopMessage desktop_message = {sizeof(FlutterDesktopMessage), channel, message, size,
                                           &handle};
  // Copied first, because the handler may replace or remove its own registration while it runs,
  // which would change or free the map entry.
  Callback callback = it->second;
  callback.callback(nullptr, &desktop_message, callback.user_data);
  return true;
}

int FakeEngineResponseCount(void) { return static_cast<int>(state().responses.size()); }

// At least one response must have been recorded, as back() on an empty vector is undefined. The
// data stays owned by the fake and is freed by a reset.
size_t FakeEngineLastResponse(const uint8_t** data) {
  *data = state().responses.back().data();
  return state().responses.back().size();
}

bool FakeEngineHasCallback(const char* channel) { return state().callbacks.count(channel) != 0; }
int FakeEngineSentCount(void) { return state().sent; }
bool FakeEngineLastSentWantsReply(void) { return state().last_sent_wants_reply; }

// The slot is emptied before the call, so a reply is given at most once and the handler may send a
// new message that waits for its own reply. Without a waiting reply this does nothing.
void FakeEngineReplyToLastSent(const uint8_t* data, size_t size) {
  FlutterDesktopBinaryReply reply = state().pending_reply;
  state().pending_reply = nullptr;
  if (reply) reply(data, size, state().pending_reply_user_data);
}

bool FakeEngineOfferWindowMessage(UINT message, LRESULT* result) {
  // Walks a copy, so that a delegate can register or unregister others during the call without
  // invalidating the loop. Delegates are asked in registration order, and the first to return true
  // ends the walk.
  const std::vector<Delegate> delegates = state().delegates;
  for (const Delegate& d : delegates) {
    if (d.callback(nullptr, message, 0, 0, d.user_data, result)) return true;
  }
  return false;
}

int FakeEngineDelegateCount(void) { return static_cast<int>(state().delegates.size()); }

// Clearing the slot first lets the callback ask for another frame; that request waits for the next
// call of this function.
void FakeEngineRunNextFrame(void) {
  VoidCallback callback = state().next_frame;
  state().next_frame = nullptr;
  if (callback) callback(state().next_frame_user_data);
}

// --- the engine's C API ---

FlutterDesktopEngineRef FlutterDesktopEngineCreate(const FlutterDesktopEngineProperties* p) {
  // The properties are recorded before the failure check, so a test can inspect them even when
  // creation fails.
  State& s = state();
  s.assets = Copy(p->assets_path);
  s.icu = Copy(p->icu_data_path);
  s.aot = Copy(p->aot_library_path);
  s.entrypoint = p->dart_entrypoint ? p->dart_entrypoint : "";
  s.arguments.assign(p->dart_entrypoint_argv, p->dart_entrypoint_argv + p->dart_entrypoint_argc);
  if (s.fail_next_engine) {
    s.fail_next_engine = false;
    return nullptr;
  }
  ++s.live_engines;
  // Ownership passes to the caller as a raw pointer; DestroyEngine takes it back into a
  // unique_ptr.
  return std::make_unique<FlutterDesktopEngine>().release();
}

bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  DestroyEngine(engine);
  return true;
}

bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine, const char*) {
  engine->running = true;
  return true;
}

uint64_t FlutterDesktopEngineProcessMessages(FlutterDesktopEngineRef) { return 0; }
void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef) {}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(
    FlutterDesktopEngineRef engine, const char* plugin_name) {
  // operator[] makes an empty slot for a new name, filled on the next line. Asking again with the
  // same name returns the same registrar, with its destruction handler intact.
  auto& registrar = engine->registrars[plugin_name];
  if (!registrar) registrar = std::make_unique<FlutterDesktopPluginRegistrar>();
  registrar->engine = engine;
  return registrar.get();
}

FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  return &engine->messenger;
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef, VoidCallback callback,
                                              void* user_data) {
  state().next_frame = callback;
  state().next_frame_user_data = user_data;
}

bool FlutterDesktopEngineProcessExternalWindowMessage(FlutterDesktopEngineRef, HWND, UINT, WPARAM,
                                                      LPARAM, LRESULT*) {
  return false;
}

// The engine belongs to this call from the start: on failure it is destroyed here, so a caller
// that gets null must not destroy it again.
FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int, int,
                                                                   FlutterDesktopEngineRef engine) {
  if (state().fail_next_controller) {
    state().fail_next_controller = false;
    DestroyEngine(engine);
    return nullptr;
  }
  // Creating a controller starts the engine without a call to FlutterDesktopEngineRun.
  engine->running = true;
  ++state().live_controllers;
  return std::make_unique<FlutterDesktopViewController>(FlutterDesktopViewController{engine})
      .release();
}

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  // doomed frees the controller only at the end of the function, so its engine pointer can still
  // be read below.
  std::unique_ptr<FlutterDesktopViewController> doomed(controller);
  DestroyEngine(controller->engine);
  --state().live_controllers;
}

FlutterDesktopViewId FlutterDesktopViewControllerGetViewId(FlutterDesktopViewControllerRef) {
  return 0;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller) {
  return controller->engine;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(
    FlutterDesktopViewControllerRef controller) {
  return &controller->engine->view;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef) {}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef, HWND,
                                                          UINT message, WPARAM, LPARAM,
                                                          LRESULT* result) {
  // Takes the same path as a message offered by a test, so delegates see it whichever controller
  // it came through.
  return FakeEngineOfferWindowMessage(message, result);
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef) { return nullptr; }

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetView(
    FlutterDesktopPluginRegistrarRef registrar) {
  return &registrar->engine->view;
}

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetViewById(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopViewId view_id) {
  // Id 0 is the only view, matching what the controller reports as its view id.
  return view_id == 0 ? &registrar->engine->view : nullptr;
}

void FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef, FlutterDesktopWindowProcCallback delegate, void* user_data) {
  // Duplicates are kept: a delegate registered twice is offered each message twice, until one call
  // handles it.
  state().delegates.push_back({delegate, user_data});
}

void FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef, FlutterDesktopWindowProcCallback delegate) {
  auto& delegates = state().delegates;
  for (auto it = delegates.begin(); it != delegates.end(); ++it) {
    // The match is on the function alone, not on user_data, so the earliest registration of that
    // function goes. Returning at once matters, since erase invalidates the iterator.
    if (it->callback == delegate) {
      delegates.erase(it);
      return;
    }
  }
}

// 96 DPI is the Windows default, a scale of 100%.
UINT FlutterDesktopGetDpiForHWND(HWND) { return 96; }
UINT FlutterDesktopGetDpiForMonitor(HMONITOR) { return 96; }
void FlutterDesktopResyncOutputStreams() {}

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  return &registrar->engine->messenger;
}

void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopOnPluginRegistrarDestroyed callback) {
  registrar->on_destroyed = callback;
}

// Sends without a reply ignore fail_next_send and leave an earlier waiting reply in its slot.
bool FlutterDesktopMessengerSend(FlutterDesktopMessengerRef, const char*, const uint8_t*,
                                 const size_t) {
  ++state().sent;
  state().last_sent_wants_reply = false;
  return true;
}

bool FlutterDesktopMessengerSendWithReply(FlutterDesktopMessengerRef, const char*, const uint8_t*,
                                          const size_t, const FlutterDesktopBinaryReply reply,
                                          void* user_data) {
  // A failed send is not counted, and its reply handler is neither stored nor called.
  if (state().fail_next_send) {
    state().fail_next_send = false;
    return false;
  }
  ++state().sent;
  state().last_sent_wants_reply = reply != nullptr;
  state().pending_reply = reply;
  state().pending_reply_user_data = user_data;
  return true;
}

void FlutterDesktopMessengerSendResponse(FlutterDesktopMessengerRef,
                                         const FlutterDesktopMessageResponseHandle*,
                                         const uint8_t* data, size_t data_length) {
  // An empty response is recorded too, so it still raises the response count.
  state().responses.emplace_back(data, data + data_length);
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef, const char* channel,
                                        FlutterDesktopMessageCallback callback, void* user_data) {
  // A null callback unregisters the channel, which is harmless if it had none; any other replaces
  // the previous one.
  if (callback) {
    state().callbacks[channel] = {callback, user_data};
  } else {
    state().callbacks.erase(channel);
  }
}

// No references are counted: holding one does not keep the messenger alive after its engine is
// destroyed.
FlutterDesktopMessengerRef FlutterDesktopMessengerAddRef(FlutterDesktopMessengerRef m) { return m; }
void FlutterDesktopMessengerRelease(FlutterDesktopMessengerRef) {}
bool FlutterDesktopMessengerIsAvailable(FlutterDesktopMessengerRef) { return true; }
FlutterDesktopMessengerRef FlutterDesktopMessengerLock(FlutterDesktopMessengerRef m) { return m; }
void FlutterDesktopMessengerUnlock(FlutterDesktopMessengerRef) {}

}  // extern "C"
