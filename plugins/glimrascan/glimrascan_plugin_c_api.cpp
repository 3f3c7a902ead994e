#include "glimrascan/glimrascan_plugin_c_api.h"

#include <winutil/c_boundary.h>

#include "glimrascan_plugin.h"

void GlimrascanPluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  // Out of memory at start-up: the channel stays unanswered, the host runs.
  winutil::Guarded("GlimrascanPluginCApiRegisterWithRegistrar",
                   [registrar] { glimrascan::GlimrascanPlugin::RegisterWithRegistrar(registrar); });
}
