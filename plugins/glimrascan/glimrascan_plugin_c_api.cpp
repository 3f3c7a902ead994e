/*
 * Forwards the host's registrar to a noexcept C++ function, so no exception crosses the C
 * boundary.
 */
#include "glimrascan/glimrascan_plugin_c_api.h"

#include "glimrascan_plugin.h"

void GlimrascanPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  glimrascan::GlimrascanPlugin::RegisterWithRegistrar(registrar);
}
