// Where a pure virtual call in any module of the process is reported.
//
// GCC sends a pure virtual call to __cxa_pure_virtual, of which every
// module has its own copy (each links libstdc++ statically) and which never
// reaches the C runtime's pure-call handler. Each module therefore links
// the forwarder, whose __cxa_pure_virtual finds the crash plug-in's export
// by name at run time: only C crosses the module boundary, and no module
// depends on the plug-in at load time.
#pragma once

namespace tessary_error_sdk {

inline constexpr wchar_t kCrashPluginModuleName[] = L"tessary_error_sdk_plugin.dll";
inline constexpr char kPureCallExportName[] = "TessaryErrorSdkPluginPureCall";

}  // namespace tessary_error_sdk
