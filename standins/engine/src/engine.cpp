/*
 * Carries messages between native plug-ins and the Dart program and completes the view's frames,
 * mostly as tasks on the platform thread. A message from the program passes through SendToNative,
 * DispatchToNative and the channel's handler, and its answer through RespondToDart; a native one
 * passes through SendToDart and Deliver, and its answer through RespondToNative. Each direction
 * keeps awaited answers in its own map under responses_mutex_ and removes an entry on the first
 * answer. Handlers and replies are called with the locks released, because they may call straight
 * back into the engine.
 */
#include "engine.h"

#include <winutil/c_boundary.h>

#include <utility>

#include "dpi.h"

namespace tessary_engine {

// The token a native handler answers through; it carries where the answer
// goes.
struct Engine::ResponseHandle {
  // May be null when the program wants no answer; RespondToDart then just drops the token.
  TessaryDartReplyCallback reply;
  void* user_data;
};

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills the buffer. With an explicit length no
  // terminator is counted: the two UTF-8 bytes of "é" give a size of 1.
  int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

Engine::Engine(EngineSettings settings)
    : settings_(std::move(settings)),
      journal_(Journal::FileFromEnvironment()),
      messenger_(new Messenger(this)) {
  // Must come before Run, which hands the address of services_ to the program.
  BuildServices();
}

Engine::~Engine() {
  // The program goes first: its threads stop, so nothing new arrives.
  if (program_) program_->Shutdown();
  // Nothing may reach the program from here on: queued work is dropped and
  // answers still owed to it are void (a plug-in may answer a pending call
  // from its destructor).
  tasks_.Stop();
  {
    std::lock_guard<std::mutex> lock(responses_mutex_);
    awaited_by_dart_.clear();
  }
  // Plug-ins may still clear their handlers from their destructors.
  for (auto& registrar : registrars_) {
    // The handler is taken out before it is called, so it cannot run a second time if the call
    // leads back here.
    FlutterDesktopOnPluginRegistrarDestroyed handler =
        std::exchange(registrar->destruction_handler, nullptr);
    if (handler != nullptr) handler(registrar->handle());
  }
  // Detach comes before Release because plug-ins may hold references of their own: the messenger
  // then outlives the engine, and they must find a null engine in it.
  messenger_->Detach();
  messenger_->Release();
  view_.reset();
  if (had_view_) journal_.Add("view-destroyed");
}

// The settings and the caller may both name an entry point, but they must agree. With "start" in
// the settings, null, "" or "start" runs it and "other" fails; with none in the settings the
// caller's name is used, and if both are empty DartProgram::Start picks "main". A failed start
// leaves program_ null, so Run can be tried again.
bool Engine::Run(const char* entry_point) {
  if (program_) return false;  // already running
  std::string entrypoint = settings_.entrypoint;
  if (entry_point != nullptr && *entry_point != '\0') {
    if (!entrypoint.empty() && entrypoint != entry_point) return false;
    entrypoint = entry_point;
  }
  program_ = DartProgram::Start(ResolveBesideExecutable(settings_.aot_library_path), &services_,
                                entrypoint, settings_.arguments);
  return program_ != nullptr;
}

// ---- Messaging ----

void Engine::SetMessageHandler(const std::string& channel, FlutterDesktopMessageCallback callback,
                               void* user_data) {
  {
    std::lock_guard<std::mutex> lock(handlers_mutex_);
    // A null callback unregisters the channel; a second registration replaces the first, so a
    // channel has at most one handler.
    if (callback == nullptr) {
      handlers_.erase(channel);
    } else {
      handlers_[channel] = Handler{callback, user_data};
    }
  }
  if (callback != nullptr) journal_.Add("handler " + channel);
  if (view_) view_->Invalidate();
}

bool Engine::SendToDart(const std::string& channel, const uint8_t* data, size_t size,
                        FlutterDesktopBinaryReply reply, void* user_data) {
  journal_.Add("message " + channel);
  // The task runs after this call has returned, so it needs its own copy of the bytes. Null data
  // counts as empty whatever the size says.
  std::vector<uint8_t> bytes(data, data + (data != nullptr ? size : 0));
  // The result is that of queuing the task; it does not tell whether the program received the
  // message.
  return tasks_.Post([this, channel, bytes = std::move(bytes), reply, user_data]() {
    last_message_channel_ = channel;
    last_message_size_ = bytes.size();
    if (view_) view_->Invalidate();
    // Zero tells the program that nobody waits for an answer; real ids start at 1.
    uint64_t response_id = 0;
    if (reply != nullptr) {
      // Without a program no answer could ever come, so the sender gets an empty one at once.
      if (!program_) {
        reply(nullptr, 0, user_data);
        return;
      }
      std::lock_guard<std::mutex> lock(responses_mutex_);
      response_id = next_response_id_++;
      // Recorded before Deliver, since the program may answer before that call returns. The lock
      // ends with this block, so such an answer can take it.
      awaited_by_native_[response_id] = PendingReply{reply, user_data};
    }
    if (program_) program_->Deliver(channel, bytes.data(), bytes.size(), response_id);
  });
}

void Engine::RespondToNative(uint64_t response_id, const uint8_t* data, size_t size) {
  PendingReply pending = {};
  {
    std::lock_guard<std::mutex> lock(responses_mutex_);
    auto found = awaited_by_native_.find(response_id);
    // An unknown id, or one already answered, is ignored. Finding and erasing under one lock lets
    // only one of two racing answers through.
    if (found == awaited_by_native_.end()) return;
    pending = found->second;
    awaited_by_native_.erase(found);
  }
  // Answered from the message loop, as an engine answers: never inside the
  // sender's own call.
  std::vector<uint8_t> bytes(data, data + (data != nullptr ? size : 0));
  tasks_.Post([pending, bytes = std::move(bytes)]() {
    pending.reply(bytes.empty() ? nullptr : bytes.data(), bytes.size(), pending.user_data);
  });
}

void Engine::SendToNative(const std::string& channel, const uint8_t* data, size_t size,
                          TessaryDartReplyCallback reply, void* user_data) {
  std::vector<uint8_t> bytes(data, data + (data != nullptr ? size : 0));
  tasks_.Post([this, channel, bytes = std::move(bytes), reply, user_data]() {
    DispatchToNative(channel, bytes, reply, user_data);
  });
}

void Engine::DispatchToNative(const std::string& channel, const std::vector<uint8_t>& data,
                              TessaryDartReplyCallback reply, void* user_data) {
  // The handler is copied out so that the lock is free during the callback, which may register or
  // remove handlers itself; handlers_mutex_ is not recursive.
  Handler handler = {};
  {
    std::lock_guard<std::mutex> lock(handlers_mutex_);
    auto found = handlers_.find(channel);
    if (found != handlers_.end()) handler = found->second;
  }
  if (handler.callback == nullptr) {
    // The program still gets an empty answer, so it does not wait on a channel nobody handles.
    if (reply != nullptr) reply(nullptr, 0, user_data);
    return;
  }
  auto token = std::make_unique<ResponseHandle>(ResponseHandle{reply, user_data});
  // The token's address serves as the opaque handle and as the map key. It is taken before the
  // token moves into the map, which leaves the address unchanged.
  auto* handle = reinterpret_cast<const FlutterDesktopMessageResponseHandle*>(token.get());
  {
    std::lock_guard<std::mutex> lock(responses_mutex_);
    // Stored before the callback runs, because the handler may answer before it returns. If it
    // answers later, the token waits here until then or until the engine goes away.
    awaited_by_dart_[handle] = std::move(token);
  }
  FlutterDesktopMessage message = {};
  message.struct_size = sizeof(message);
  message.channel = channel.c_str();
  // This points into the queued task's own copy, so the handler must copy what it wants to keep
  // after returning.
  message.message = data.empty() ? nullptr : data.data();
  message.message_size = data.size();
  message.response_handle = handle;
  // Last: the handler may shut the engine down (a "quit" method).
  handler.callback(reinterpret_cast<FlutterDesktopMessengerRef>(messenger_), &message,
                   handler.user_data);
}

void Engine::RespondToDart(const FlutterDesktopMessageResponseHandle* handle, const uint8_t* data,
                           size_t size) {
  std::unique_ptr<ResponseHandle> token;
  {
    std::lock_guard<std::mutex> lock(responses_mutex_);
    auto found = awaited_by_dart_.find(handle);
    // A handle answered twice, or never issued, is ignored.
    if (found == awaited_by_dart_.end()) return;
    token = std::move(found->second);
    awaited_by_dart_.erase(found);
  }
  if (token->reply == nullptr) return;
  std::vector<uint8_t> bytes(data, data + (data != nullptr ? size : 0));
  // A unique_ptr capture would make the lambda move-only; the shared_ptr keeps it copyable.
  auto deliver = [token = std::shared_ptr<ResponseHandle>(std::move(token)),
                  bytes = std::move(bytes)]() {
    token->reply(bytes.empty() ? nullptr : bytes.data(), bytes.size(), token->user_data);
  };
  // On the platform thread the program's reply callback runs inside this call, possibly while the
  // native handler is still on the stack. From another thread it is queued.
  if (tasks_.RunsTasksOnCurrentThread()) {
    deliver();
  } else {
    tasks_.Post(std::move(deliver));
  }
}

// ---- Plug-ins ----

Registrar* Engine::GetRegistrar(const std::string& plugin_name) {
  // Recorded for every request, including those that find an existing registrar.
  journal_.Add("registrar " + plugin_name);
  for (auto& registrar : registrars_) {
    if (registrar->name == plugin_name) return registrar.get();
  }
  // Held by pointer so that a Registrar handed out earlier keeps its address when the vector
  // grows.
  registrars_.push_back(std::make_unique<Registrar>(this, plugin_name));
  return registrars_.back().get();
}

void Engine::AddWindowProcDelegate(Registrar* registrar, FlutterDesktopWindowProcCallback delegate,
                                   void* user_data) {
  if (delegate != nullptr) delegates_.push_back(Delegate{registrar, delegate, user_data});
}

void Engine::RemoveWindowProcDelegate(Registrar* registrar,
                                      FlutterDesktopWindowProcCallback delegate) {
  // Removes every entry that matches both registrar and callback, since the same pair may have
  // been added more than once. The order of the rest stays.
  for (auto it = delegates_.begin(); it != delegates_.end();) {
    const bool doomed = it->registrar == registrar && it->callback == delegate;
    it = doomed ? delegates_.erase(it) : it + 1;
  }
}

bool Engine::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                      LRESULT* result) {
  // A copy: a delegate may unregister itself or others while it runs.
  std::vector<Delegate> delegates = delegates_;
  for (const Delegate& delegate : delegates) {
    // Reset for each delegate, so a value written by one that declined the message is not passed
    // on.
    LRESULT claimed = 0;
    if (delegate.callback(window, message, wparam, lparam, delegate.user_data, &claimed)) {
      if (result != nullptr) *result = claimed;
      return true;
    }
  }
  return false;
}

// ---- View and frames ----

bool Engine::CreateView(int width, int height) {
  view_ = std::make_unique<View>(
      width, height, [this]() { return Status(); },
      [this]() {
        // A paint is a frame; finish it from the loop, outside WM_PAINT.
        tasks_.Post([this]() { CompleteFrame(); });
      });
  if (!view_->created()) {
    view_.reset();
    return false;
  }
  // Lets the destructor write "view-destroyed" only if a view was really created.
  had_view_ = true;
  ScheduleFrame();
  return true;
}

void Engine::SetNextFrameCallback(VoidCallback callback, void* user_data) {
  // There is one slot: a new callback replaces a waiting one, and null cancels it without
  // scheduling a frame.
  next_frame_callback_ = callback;
  next_frame_user_data_ = user_data;
  if (callback != nullptr) ScheduleFrame();
}

void Engine::ScheduleFrame() {
  tasks_.Post([this]() {
    // A hidden window gets no WM_PAINT, yet the host shows its window only
    // after the first frame: the frame completes whether or not it painted.
    if (view_) view_->Redraw();
    CompleteFrame();
  });
}

void Engine::CompleteFrame() {
  if (program_) program_->FrameRendered();
  // Emptied before the call, so the callback runs once and may set the next one from inside. If a
  // repaint leads to a second CompleteFrame, that one finds the slot empty and only notifies the
  // program.
  VoidCallback callback = std::exchange(next_frame_callback_, nullptr);
  void* user_data = std::exchange(next_frame_user_data_, nullptr);
  if (callback == nullptr) return;
  journal_.Add("first-frame");
  callback(user_data);
}

void Engine::ReloadSystemFonts() {
  journal_.Add("fonts-reloaded");
  if (view_) view_->Invalidate();
}

std::vector<std::string> Engine::HandledChannels() {
  // Returns a copy of the names, in the map's sorted order, so the caller can use them without the
  // lock.
  std::lock_guard<std::mutex> lock(handlers_mutex_);
  std::vector<std::string> channels;
  for (const auto& entry : handlers_) channels.push_back(entry.first);
  return channels;
}

std::wstring Engine::Status() {
  std::wstring text = L"Tessary engine stand-in: the Dart program ";
  text += program_ ? L"runs.\r\n\r\nChannels with a native handler:\r\n"
                   : L"is not running.\r\n\r\nChannels with a native handler:\r\n";
  std::vector<std::string> channels = HandledChannels();
  if (channels.empty()) text += L"  (none)\r\n";
  for (const std::string& channel : channels) text += L"  " + Widen(channel) + L"\r\n";
  text += L"\r\nLast message to the Dart program: ";
  if (last_message_channel_.empty()) {
    text += L"(none)";
  } else {
    text += Widen(last_message_channel_) + L" (" + std::to_wstring(last_message_size_) + L" bytes)";
  }
  return text;
}

// ---- Services for the Dart program ----

void Engine::BuildServices() {
  // The program calls these across a module boundary: each is noexcept and
  // runs its work through Guarded, so nothing unwinds into the program.
  services_.struct_size = sizeof(services_);
  services_.engine = this;
  // Lambdas without captures convert to plain function pointers, so the engine travels as the
  // first argument.
  services_.send_to_native = [](void* engine, const char* channel, const uint8_t* data, size_t size,
                                TessaryDartReplyCallback reply, void* user_data) noexcept {
    winutil::Guarded("send_to_native", [&] {
      // A std::string cannot be built from null, so a null channel becomes an empty name.
      static_cast<Engine*>(engine)->SendToNative(channel != nullptr ? channel : "", data, size,
                                                 reply, user_data);
    });
  };
  services_.respond_to_native = [](void* engine, uint64_t response_id, const uint8_t* data,
                                   size_t size) noexcept {
    winutil::Guarded("respond_to_native", [&] {
      static_cast<Engine*>(engine)->RespondToNative(response_id, data, size);
    });
  };
  services_.post_to_platform_thread = [](void* engine, TessaryDartTask task,
                                         void* user_data) noexcept -> bool {
    return winutil::Guarded("post_to_platform_thread", false, [&] {
      // Refused here, because the task would otherwise be called through null later, from the
      // message loop.
      if (task == nullptr) return false;
      return static_cast<Engine*>(engine)->tasks_.Post([task, user_data]() { task(user_data); });
    });
  };
  services_.journal_size = [](void* engine) noexcept -> size_t {
    return winutil::Guarded("journal_size", size_t{0},
                            [&] { return static_cast<Engine*>(engine)->journal_.Size(); });
  };
  services_.journal_entry = [](void* engine, size_t index) noexcept -> const char* {
    return winutil::Guarded("journal_entry", static_cast<const char*>(nullptr),
                            [&]() -> const char* {
                              auto* self = static_cast<Engine*>(engine);
                              // The text is copied into a member so that the returned pointer
                              // outlives the journal's lock. It holds only until the next
                              // journal_entry call overwrites it.
                              if (!self->journal_.Entry(index, &self->journal_entry_cache_))
                                return nullptr;
                              return self->journal_entry_cache_.c_str();
                            });
  };
  services_.view_window = [](void* engine) noexcept -> HWND {
    View* view = static_cast<Engine*>(engine)->view_.get();
    return view != nullptr ? view->window() : nullptr;
  };
  services_.dpi_for_window = [](HWND window) noexcept -> UINT {
    // Asks the monitor directly, so the window's own DPI, which DpiForWindow prefers, plays no
    // part.
    return DpiForMonitor(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
  };
}

}  // namespace tessary_engine
