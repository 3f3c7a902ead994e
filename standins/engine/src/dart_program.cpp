#include "dart_program.h"

#include <winutil/get_function.h>

#include <cstddef>
#include <type_traits>

namespace tessary_engine {

std::unique_ptr<DartProgram> DartProgram::Start(const std::wstring& library_path,
                                                const TessaryEngineServices* services,
                                                const std::string& entrypoint,
                                                const std::vector<std::string>& arguments) {
  if (library_path.empty()) return nullptr;
  winutil::UniqueModule library(::LoadLibraryW(library_path.c_str()));
  if (!library) return nullptr;
  TessaryDartProgramStartFunction start =
      winutil::GetFunction<std::remove_pointer_t<TessaryDartProgramStartFunction>>(
          library.get(), TESSARY_DART_PROGRAM_ENTRY_NAME);
  if (start == nullptr) return nullptr;

  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  TessaryDartStartInfo info = {};
  info.struct_size = sizeof(info);
  info.api_version = TESSARY_DART_PROGRAM_API_VERSION;
  info.services = services;
  info.entrypoint = entrypoint.empty() ? "main" : entrypoint.c_str();
  info.argc = static_cast<int>(argv.size());
  info.argv = argv.data();

  std::unique_ptr<DartProgram> program(new DartProgram());
  program->table_.struct_size = sizeof(program->table_);
  if (!start(&info, &program->table_)) return nullptr;
  program->running_ = true;
  // The library stays mapped to the end of the process: the program's own
  // code may be on the stack when the engine shuts down (a program task
  // that closed the window), so unmapping it here could pull the code out
  // from under that frame.
  program->library_ = library.release();
  return program;
}

DartProgram::~DartProgram() { Shutdown(); }

void DartProgram::Deliver(const std::string& channel, const uint8_t* data, size_t size,
                          uint64_t response_id) {
  if (running_ && table_.deliver_message != nullptr) {
    table_.deliver_message(table_.program, channel.c_str(), data, size, response_id);
  }
}

void DartProgram::FrameRendered() {
  // A program built before the member existed has a shorter table.
  constexpr size_t kNeeded =
      offsetof(TessaryDartProgram, frame_rendered) + sizeof(TessaryDartProgram::frame_rendered);
  if (running_ && table_.struct_size >= kNeeded && table_.frame_rendered != nullptr) {
    table_.frame_rendered(table_.program);
  }
}

void DartProgram::Shutdown() {
  if (!running_) return;
  running_ = false;
  if (table_.shutdown != nullptr) table_.shutdown(table_.program);
}

}  // namespace tessary_engine
