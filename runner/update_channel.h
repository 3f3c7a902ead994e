// The update bridge: lets the Dart program drive WinSparkle over the method
// channel "com.tessary.update".
#pragma once

#include <flutter_plugin_registrar.h>

// Creates the bridge for `registrar`, which owns it from then on.
void UpdateChannelRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);
