#include "glimrascan/glimrascan_plugin_c_api.h"

void GlimrascanPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  // The plug-in and its channel "glimrascan" register here; until then the
  // export only lets the host bind and call it.
  static_cast<void>(registrar);
}
