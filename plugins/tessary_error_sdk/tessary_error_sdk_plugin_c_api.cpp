#include "include/tessary_error_sdk/tessary_error_sdk_plugin_c_api.h"

void TessaryErrorSdkPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  // The crash hooks and the "tessary_error_sdk" channel register here; until
  // they exist, loading and registering the plug-in does nothing.
  (void)registrar;
}
