#include "include/tessary_error_sdk/tessary_error_sdk_plugin_c_api.h"

#include "crash_handlers.h"
#include "tessary_error_sdk_plugin.h"

void TessaryErrorSdkPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  // Nothing may unwind into the engine.
  try {
    tessary_error_sdk::TessaryErrorSdkPlugin::RegisterWithRegistrar(registrar);
  } catch (...) {
  }
}

// Found by name by every module's pure-call forwarder (pure_call_forwarder.h).
extern "C" FLUTTER_PLUGIN_EXPORT void TessaryErrorSdkPluginPureCall() {
  tessary_error_sdk::PureCallHandler();
}
