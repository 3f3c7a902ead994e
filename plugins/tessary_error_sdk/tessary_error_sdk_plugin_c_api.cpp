/*
 * Exports two C entry points: one registers the plug-in with the given registrar inside an
 * exception guard, the other hands a pure virtual call to the crash hooks' handler.
 */
#include "include/tessary_error_sdk/tessary_error_sdk_plugin_c_api.h"

#include <winutil/c_boundary.h>

#include "crash_handlers.h"
#include "tessary_error_sdk_plugin.h"

void TessaryErrorSdkPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  winutil::Guarded("TessaryErrorSdkPluginRegisterWithRegistrar", [registrar] {
    tessary_error_sdk::TessaryErrorSdkPlugin::RegisterWithRegistrar(registrar);
  });
}

// Found by name by every module's pure-call forwarder (pure_call_forwarder.h).
extern "C" FLUTTER_PLUGIN_EXPORT void TessaryErrorSdkPluginPureCall() {
  tessary_error_sdk::PureCallHandler();
}
