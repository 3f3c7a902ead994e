// The stand-in Dart program: the other end of every channel. It keeps what
// the native side sends it, serves the driver port, and does what a driver
// client asks on the platform thread, as the real program's code would run
// there.
#pragma once

#include <tessary_engine/dart_program_api.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <winutil/unique_resource.h>

#include "driver_protocol.h"
#include "driver_server.h"
#include "frame_kit.h"

namespace dart_app {

class Program {
 public:
  explicit Program(const TessaryDartStartInfo& info);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Opens the driver port (when asked for) and schedules the start-up show.
  bool Start();

  // Platform thread.
  void Deliver(const std::string& channel, const uint8_t* data, size_t size, uint64_t response_id);
  // Platform thread: the real program allows its window to be shown once
  // its first frame is ready; so does this one, unless told not to.
  void FrameRendered();

 private:
  // Work for the platform thread, queued by the driver thread.
  struct Command {
    DriverRequest request;
    uint64_t connection;  // 0: nobody awaits an answer
  };
  struct PendingReply {
    Program* program;
    uint64_t connection;
    int64_t id;
  };

  void OnDriverLine(DriverServer& server, uint64_t connection,
                    const std::string& line);       // driver thread
  void Enqueue(Command command);                    // any thread
  static void RunCommands(void* program) noexcept;  // platform thread
  void Serve(const Command& command);
  void CloseHostWindow();
  std::string DescribeState();
  static void OnNativeReply(const uint8_t* data, size_t size, void* user_data) noexcept;

  const TessaryEngineServices* services_;
  std::vector<std::string> arguments_;
  FrameKit frame_kit_;
  std::unique_ptr<DriverServer> server_;

  // Set by a release, taken by the hold it ends (auto-reset).
  winutil::UniqueHandle release_;

  std::mutex mutex_;
  std::deque<Command> commands_;
  bool run_posted_ = false;

  // Platform thread only.
  std::map<PendingReply*, std::unique_ptr<PendingReply>> pending_replies_;
  bool show_after_first_frame_ = false;
  DWORD shutdown_hold_ms_ = 0;
};

}  // namespace dart_app
