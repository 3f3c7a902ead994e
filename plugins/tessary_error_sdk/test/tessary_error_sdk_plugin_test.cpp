// Registration of the plug-in against a test double of the engine. Each
// case runs in a child process of this binary, since registering installs
// the process-wide crash hooks:
//   <test binary> --registration-child
#include "tessary_error_sdk_plugin.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash_handlers.h"
#include "fake_engine/fake_engine.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/standard_method_codec.h"

namespace tessary_error_sdk {
namespace {

constexpr char kChildFlag[] = "--registration-child";

// Failure bits of the child's exit code.
enum : int {
  kFilterNotOurs = 1,
  kPreviousFilterChanged = 2,
  kNoChannel = 4,
  kWrongAnswer = 8,
};

LONG WINAPI FilterFromBefore(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// Two engines in one process, the plug-in registered with each.
int RunRegistrationChild() {
  ::SetUnhandledExceptionFilter(&FilterFromBefore);
  int failures = 0;
  {
    flutter::DartProject project(L"data");
    flutter::FlutterViewController first(100, 100, project);
    flutter::FlutterViewController second(100, 100, project);
    TessaryErrorSdkPlugin::RegisterWithRegistrar(
        first.engine()->GetRegistrarForPlugin("TessaryErrorSdkPlugin"));
    const LPTOP_LEVEL_EXCEPTION_FILTER after_first = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(after_first);
    TessaryErrorSdkPlugin::RegisterWithRegistrar(
        second.engine()->GetRegistrarForPlugin("TessaryErrorSdkPlugin"));

    if (after_first != &UnhandledExceptionHandler ||
        ::SetUnhandledExceptionFilter(nullptr) != &UnhandledExceptionHandler) {
      failures |= kFilterNotOurs;
    }
    if (PreviousUnhandledFilter != &FilterFromBefore) failures |= kPreviousFilterChanged;
    if (!FakeEngineHasCallback("tessary_error_sdk")) failures |= kNoChannel;

    // The second engine's channel answers.
    const auto call = flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(
        flutter::MethodCall<flutter::EncodableValue>("initialize", nullptr));
    FakeEngineDeliver("tessary_error_sdk", call->data(), call->size());
    const uint8_t* response = nullptr;
    const size_t size = FakeEngineLastResponse(&response);
    const std::vector<uint8_t> expected = {0x00, 0x01};  // success, true
    if (size != expected.size() || std::memcmp(response, expected.data(), size) != 0) {
      failures |= kWrongAnswer;
    }
  }
  return failures;
}

DWORD RunChild() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --registration-child";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return ~0u;
  }
  ::CloseHandle(process.hThread);
  // A bound, so a child that hangs fails the test instead of the suite.
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, ~0u);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  return code;
}

// A second engine gets its own channel and plug-in object, but the hooks are
// installed once: the filter stays the plug-in's, and the filter it chains
// to stays the one from before the first registration.
TEST(TessaryErrorSdkPluginTest, RegisteringWithASecondEngineInstallsTheHooksOnce) {
  EXPECT_EQ(RunChild(), 0u);
}

}  // namespace
}  // namespace tessary_error_sdk

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], tessary_error_sdk::kChildFlag) == 0) {
    return tessary_error_sdk::RunRegistrationChild();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
