#include "program.h"

#include <winutil/c_boundary.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <type_traits>
#include <utility>

#include <winutil/environment.h>

namespace dart_app {
namespace {

using winutil::Guarded;

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The variable's value, or nothing when it is not set.
bool ReadEnvironment(const wchar_t* name, std::wstring* value) {
  std::optional<std::wstring> read = winutil::ReadEnvironmentVariable(name);
  if (!read) return false;
  *value = std::move(*read);
  return true;
}

// A port number 0..65535 in decimal, nothing else.
bool ParsePort(const std::wstring& text, uint16_t* port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned long>(c - L'0');
  }
  if (value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

Program::Program(const TessaryDartStartInfo& info)
    : services_(info.services), release_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  for (int i = 0; i < info.argc; ++i) {
    arguments_.emplace_back(info.argv[i] != nullptr ? info.argv[i] : "");
  }
}

Program::~Program() {
  // A program may take its time to shut down (saving its state, say): the
  // platform thread stands still meanwhile, inside the window's destruction.
  if (shutdown_hold_ms_ != 0) ::Sleep(shutdown_hold_ms_);
  // The driver thread stops first; nothing is posted after this.
  server_.reset();
}

bool Program::Start() {
  std::wstring port_text;
  if (ReadEnvironment(L"TESSARY_DRIVER_PORT", &port_text)) {
    uint16_t port = 0;
    std::wstring port_file;
    ReadEnvironment(L"TESSARY_DRIVER_PORT_FILE", &port_file);
    if (ParsePort(port_text, &port)) {
      server_ = DriverServer::Start(
          port, port_file,
          [this](DriverServer& server, uint64_t connection, const std::string& line) {
            OnDriverLine(server, connection, line);
          });
    }
    // The program runs on without a port, as the real one would; whoever
    // waits for the port learns it from this line.
    if (!server_) std::fprintf(stderr, "driver port not opened (TESSARY_DRIVER_PORT)\n");
  }
  std::wstring hold;
  if (ReadEnvironment(L"TESSARY_DART_SHUTDOWN_HOLD_MS", &hold)) {
    shutdown_hold_ms_ = static_cast<DWORD>(std::wcstoul(hold.c_str(), nullptr, 10));
  }
  std::wstring autoshow;
  show_after_first_frame_ =
      !ReadEnvironment(L"TESSARY_DART_AUTOSHOW", &autoshow) || autoshow != L"0";
  return true;
}

void Program::Deliver(const std::string& channel, const uint8_t* data, size_t size,
                      uint64_t response_id) {
  if (server_) server_->Broadcast(MessageLine(channel, data, size));
  // No Dart handler answers here: the native side gets the empty reply of
  // a channel nobody listens on.
  if (response_id != 0) services_->respond_to_native(services_->engine, response_id, nullptr, 0);
}

void Program::FrameRendered() {
  if (!show_after_first_frame_) return;
  show_after_first_frame_ = false;
  frame_kit_.AllowAndShowWindow();
}

void Program::OnDriverLine(DriverServer& server, uint64_t connection, const std::string& line) {
  DriverRequest request = ParseDriverRequest(line);
  if (auto* bad = std::get_if<BadRequest>(&request)) {
    server.Answer(connection, ErrorLine(bad->message));
    return;
  }
  if (std::holds_alternative<CloseRequest>(request)) {
    // The answer must have reached the client before the window (and with
    // it this program and process) may go away.
    server.FinishWith(connection, OkLine());
    Enqueue(Command{std::move(request), 0});
    return;
  }
  if (const auto* hello = std::get_if<HelloRequest>(&request)) {
    // Here, not on the platform thread: the server decides what the client
    // is right after its first line, and a hold may keep that thread still.
    if (!hello->listen) server.TreatAsCaller(connection);
    server.Answer(connection, OkLine());
    return;
  }
  if (std::holds_alternative<ReleaseRequest>(request)) {
    // Here, not on the platform thread, which a hold keeps standing still.
    ::SetEvent(release_.get());
    server.Answer(connection, OkLine());
    return;
  }
  Enqueue(Command{std::move(request), connection});
}

void Program::Enqueue(Command command) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(command));
  if (!run_posted_) {
    run_posted_ =
        services_->post_to_platform_thread(services_->engine, &Program::RunCommands, this);
  }
}

void Program::RunCommands(void* program) noexcept {
  auto* self = static_cast<Program*>(program);
  for (;;) {
    Command command;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      if (self->commands_.empty()) {
        self->run_posted_ = false;
        return;
      }
      command = std::move(self->commands_.front());
      self->commands_.pop_front();
    }
    if (std::holds_alternative<CloseRequest>(command.request)) {
      // Closing the window shuts the engine and this program down: nothing
      // may touch `self` after it. Later commands die with the program.
      Guarded("close", [self] { self->CloseHostWindow(); });
      return;
    }
    // One command that fails must not keep the rest from running.
    Guarded("driver command", [&] { self->Serve(command); });
  }
}

void Program::Serve(const Command& command) {
  std::visit(
      Overloaded{
          [&](const SendRequest& send) {
            auto pending =
                std::make_unique<PendingReply>(PendingReply{this, command.connection, send.id});
            PendingReply* key = pending.get();
            pending_replies_[key] = std::move(pending);
            services_->send_to_native(services_->engine, send.channel.c_str(), send.message.data(),
                                      send.message.size(), &Program::OnNativeReply, key);
          },
          [&](const ShowRequest&) {
            frame_kit_.AllowAndShowWindow();
            if (command.connection != 0) server_->Answer(command.connection, OkLine());
          },
          [&](const StateRequest&) { server_->Answer(command.connection, DescribeState()); },
          [&](const HoldRequest& hold) {
            const ULONGLONG start = ::GetTickCount64();
            ::WaitForSingleObject(release_.get(), hold.ms ? *hold.ms : INFINITE);
            server_->Answer(command.connection, HeldLine(::GetTickCount64() - start));
          },
          [&](const ReleaseRequest&) {},
          [&](const HelloRequest&) {},
          [&](const CloseRequest&) {},
          [&](const BadRequest&) {},
      },
      command.request);
}

void Program::OnNativeReply(const uint8_t* data, size_t size, void* user_data) noexcept {
  auto* key = static_cast<PendingReply*>(user_data);
  Program* self = key->program;
  auto found = self->pending_replies_.find(key);
  if (found == self->pending_replies_.end()) return;
  std::unique_ptr<PendingReply> pending = std::move(found->second);
  self->pending_replies_.erase(found);
  Guarded("reply", [&] {
    if (self->server_) {
      self->server_->Answer(pending->connection, ReplyLine(pending->id, data, size));
    }
  });
}

void Program::CloseHostWindow() {
  if (frame_kit_.CloseWindow()) return;
  HWND view = services_->view_window(services_->engine);
  HWND top = view != nullptr ? ::GetAncestor(view, GA_ROOT) : nullptr;
  if (top != nullptr) ::PostMessageW(top, WM_CLOSE, 0, 0);
}

std::string Program::DescribeState() {
  std::vector<std::string> journal;
  size_t count = services_->journal_size(services_->engine);
  for (size_t i = 0; i < count; ++i) {
    const char* entry = services_->journal_entry(services_->engine, i);
    journal.emplace_back(entry != nullptr ? entry : "");
  }
  HWND view = services_->view_window(services_->engine);
  HWND top = view != nullptr ? ::GetAncestor(view, GA_ROOT) : nullptr;
  if (top == nullptr) return StateLine(arguments_, journal, nullptr);
  WindowState window;
  RECT bounds = {};
  ::GetWindowRect(top, &bounds);
  window.visible = ::IsWindowVisible(top) != FALSE;
  window.x = bounds.left;
  window.y = bounds.top;
  window.width = bounds.right - bounds.left;
  window.height = bounds.bottom - bounds.top;
  window.dpi = services_->dpi_for_window(top);
  return StateLine(arguments_, journal, &window);
}

}  // namespace dart_app

// ---- The entry the engine calls ----

namespace {

using winutil::Guarded;

// The engine calls these across a module boundary: each is noexcept and
// runs its work through Guarded, so nothing unwinds into the engine.

void DeliverMessage(void* program, const char* channel, const uint8_t* data, size_t size,
                    uint64_t response_id) noexcept {
  Guarded("deliver_message", [&] {
    static_cast<dart_app::Program*>(program)->Deliver(channel != nullptr ? channel : "", data, size,
                                                      response_id);
  });
}

void FrameRendered(void* program) noexcept {
  Guarded("frame_rendered", [&] { static_cast<dart_app::Program*>(program)->FrameRendered(); });
}

void Shutdown(void* program) noexcept {
  Guarded("shutdown", [&] {
    std::unique_ptr<dart_app::Program> owned(static_cast<dart_app::Program*>(program));
  });
}

}  // namespace

extern "C" __declspec(dllexport) bool TessaryDartProgramStart(
    const TessaryDartStartInfo* info, TessaryDartProgram* program) noexcept {
  // The declared type, but for noexcept, which the C typedef cannot carry.
  static_assert(
      std::is_convertible_v<decltype(&TessaryDartProgramStart), TessaryDartProgramStartFunction>);
  if (info == nullptr || program == nullptr || info->services == nullptr ||
      info->api_version != TESSARY_DART_PROGRAM_API_VERSION) {
    return false;
  }
  return Guarded("TessaryDartProgramStart", false, [&] {
    auto running = std::make_unique<dart_app::Program>(*info);
    if (!running->Start()) return false;
    program->struct_size = sizeof(*program);
    program->program = running.release();
    program->deliver_message = &DeliverMessage;
    program->shutdown = &Shutdown;
    program->frame_rendered = &FrameRendered;
    return true;
  });
}
