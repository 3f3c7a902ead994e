// The stand-in Dart program as the engine sees it: the AOT library, loaded
// and started with the entry-point arguments.
#pragma once

#include <tessary_engine/dart_program_api.h>
#include <winutil/unique_resource.h>

#include <memory>
#include <string>
#include <vector>

namespace tessary_engine {

class DartProgram {
 public:
  // Null when the library cannot be loaded, lacks the entry, or refuses to
  // start.
  static std::unique_ptr<DartProgram> Start(const std::wstring& library_path,
                                            const TessaryEngineServices* services,
                                            const std::string& entrypoint,
                                            const std::vector<std::string>& arguments);
  // Shuts the program down if that did not happen yet.
  ~DartProgram();
  DartProgram(const DartProgram&) = delete;
  DartProgram& operator=(const DartProgram&) = delete;

  void Deliver(const std::string& channel, const uint8_t* data, size_t size, uint64_t response_id);
  void FrameRendered();
  void Shutdown();

 private:
  DartProgram() = default;

  HMODULE library_ = nullptr;
  TessaryDartProgram table_ = {};
  bool running_ = false;
};

}  // namespace tessary_engine
