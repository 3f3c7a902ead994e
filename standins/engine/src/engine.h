// The object behind FlutterDesktopEngineRef. Everything here runs on the
// platform thread (the thread that created the engine and runs the message
// loop) unless a member says otherwise; work that arrives from elsewhere goes
// through the task runner.
#pragma once

#include <flutter_windows.h>
#include <tessary_engine/dart_program_api.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dart_program.h"
#include "engine_settings.h"
#include "journal.h"
#include "messenger.h"
#include "registrar.h"
#include "task_runner.h"
#include "view.h"

namespace tessary_engine {

class Engine {
 public:
  explicit Engine(EngineSettings settings);
  // Shuts down: the program stops, registrars' destruction handlers run,
  // the messenger becomes unavailable, the view goes away.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* From(FlutterDesktopEngineRef ref) { return reinterpret_cast<Engine*>(ref); }
  FlutterDesktopEngineRef handle() { return reinterpret_cast<FlutterDesktopEngineRef>(this); }

  // Loads and starts the Dart program. `entry_point` null: the settings'.
  bool Run(const char* entry_point);
  bool running() const { return program_ != nullptr; }

  const EngineSettings& settings() const { return settings_; }
  Journal& journal() { return journal_; }
  TaskRunner& tasks() { return tasks_; }
  Messenger* messenger() { return messenger_; }

  // ---- Messaging ----
  // Any thread: the handler table is locked.
  void SetMessageHandler(const std::string& channel, FlutterDesktopMessageCallback callback,
                         void* user_data);
  // Native side to Dart program. Any thread; delivery happens on the
  // platform thread, later.
  bool SendToDart(const std::string& channel, const uint8_t* data, size_t size,
                  FlutterDesktopBinaryReply reply, void* user_data);
  // A native handler answers a message from the Dart program. Any thread.
  void RespondToDart(const FlutterDesktopMessageResponseHandle* handle, const uint8_t* data,
                     size_t size);
  // Dart program to native side. Any thread; the handler runs on the
  // platform thread, later.
  void SendToNative(const std::string& channel, const uint8_t* data, size_t size,
                    TessaryDartReplyCallback reply, void* user_data);
  // The Dart program answers a message delivered with `response_id`.
  void RespondToNative(uint64_t response_id, const uint8_t* data, size_t size);

  // ---- Plug-ins ----
  Registrar* GetRegistrar(const std::string& plugin_name);
  // A delegate belongs to the registrar that registered it: plug-ins built
  // on one wrapper share a callback, so the callback alone names none.
  void AddWindowProcDelegate(Registrar* registrar, FlutterDesktopWindowProcCallback delegate,
                             void* user_data);
  void RemoveWindowProcDelegate(Registrar* registrar, FlutterDesktopWindowProcCallback delegate);
  // Offers the message to the delegates in the order they came; the first
  // that claims it wins.
  bool HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                LRESULT* result);

  // ---- View and frames ----
  bool CreateView(int width, int height);
  View* view() { return view_.get(); }
  void SetNextFrameCallback(VoidCallback callback, void* user_data);
  // Schedules a frame: the view repaints if it can be seen, and the frame
  // completes either way.
  void ScheduleFrame();
  void ReloadSystemFonts();

  // Channels that have a handler, for the view's status.
  std::vector<std::string> HandledChannels();

 private:
  struct ResponseHandle;
  struct PendingReply {
    FlutterDesktopBinaryReply reply;
    void* user_data;
  };
  struct Handler {
    FlutterDesktopMessageCallback callback;
    void* user_data;
  };
  struct Delegate {
    Registrar* registrar;
    FlutterDesktopWindowProcCallback callback;
    void* user_data;
  };

  void DispatchToNative(const std::string& channel, const std::vector<uint8_t>& data,
                        TessaryDartReplyCallback reply, void* user_data);
  void CompleteFrame();
  std::wstring Status();
  void BuildServices();

  EngineSettings settings_;
  Journal journal_;
  TaskRunner tasks_;
  Messenger* messenger_;
  TessaryEngineServices services_ = {};
  std::unique_ptr<DartProgram> program_;

  std::mutex handlers_mutex_;
  std::map<std::string, Handler> handlers_;

  std::mutex responses_mutex_;
  // Answers the Dart program is waiting for, by the handle given to the
  // native handler.
  std::map<const FlutterDesktopMessageResponseHandle*, std::unique_ptr<ResponseHandle>>
      awaited_by_dart_;
  // Answers native senders are waiting for, by the id given to the program.
  std::map<uint64_t, PendingReply> awaited_by_native_;
  uint64_t next_response_id_ = 1;

  std::vector<std::unique_ptr<Registrar>> registrars_;
  std::vector<Delegate> delegates_;

  std::unique_ptr<View> view_;
  bool had_view_ = false;
  VoidCallback next_frame_callback_ = nullptr;
  void* next_frame_user_data_ = nullptr;
  std::string last_message_channel_;
  size_t last_message_size_ = 0;
  std::string journal_entry_cache_;
};

}  // namespace tessary_engine
