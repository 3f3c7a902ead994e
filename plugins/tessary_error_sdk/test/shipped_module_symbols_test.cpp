// The plug-in DLL as it ships holds no DWARF: its names and lines sit in the
// debug file beside it. A crash inside it must still be reported with them.
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <winutil/unique_resource.h>

#include "stack_walker.h"
#include "text_lines.h"

namespace tessary_error_sdk {
namespace {

TEST(ShippedModuleSymbolsTest, FrameInThePluginDllNamesItsFunctionFileAndLine) {
  const winutil::UniqueModule plugin(::LoadLibraryW(L"tessary_error_sdk_plugin.dll"));
  ASSERT_TRUE(plugin) << ::GetLastError();
  const FARPROC entry =
      ::GetProcAddress(plugin.get(), "TessaryErrorSdkPluginRegisterWithRegistrar");
  ASSERT_NE(entry, nullptr);

  // A walk from a context whose instruction pointer sits in the plug-in, as
  // a fault there would leave it.
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_FULL;
  ::RtlCaptureContext(&context);
  context.Rip = reinterpret_cast<DWORD64>(entry);
  const std::vector<std::string> lines =
      Lines(CaptureStackTraceFromContext(context, PlatformCalls()));

  ASSERT_FALSE(lines.empty());
  const std::regex named(
      R"(#0 0x[0-9a-f]+ tessary_error_sdk_plugin\.dll )"
      R"(TessaryErrorSdkPluginRegisterWithRegistrar \([A-Za-z0-9_]+\.cpp:[1-9]\d*\))");
  EXPECT_TRUE(std::regex_match(lines[0], named)) << lines[0];
}

}  // namespace
}  // namespace tessary_error_sdk
