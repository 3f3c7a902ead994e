#include "plugin_registrant.h"

#include <flutter_plugin_registrar.h>

#include <bitsdojo_window/bitsdojo_window_plugin.h>
#include <glimrascan/glimrascan_plugin_c_api.h>
#include <tessary_error_sdk/tessary_error_sdk_plugin_c_api.h>

// The published plug-ins' registration functions, as their libraries export
// them. Declared imported, they are bound by name through the executable's
// import table: a missing library or export keeps the process from starting.
extern "C" {
typedef void RegisterFunction(FlutterDesktopPluginRegistrarRef registrar);
#define TESSARY_PUBLISHED_PLUGIN(name, library) \
  __declspec(dllimport) RegisterFunction name##RegisterWithRegistrar;
#define TESSARY_OWN_PLUGIN(name, library)
#define TESSARY_LINKED_PLUGIN(name)
#include "plugin_list.inc"
#undef TESSARY_PUBLISHED_PLUGIN
#undef TESSARY_OWN_PLUGIN
#undef TESSARY_LINKED_PLUGIN
}  // extern "C"

const std::vector<PluginEntry>& PluginTable() {
  static const std::vector<PluginEntry> table{
#define TESSARY_PLUGIN_ROW(name) {#name, name##RegisterWithRegistrar},
#define TESSARY_PUBLISHED_PLUGIN(name, library) TESSARY_PLUGIN_ROW(name)
#define TESSARY_OWN_PLUGIN(name, library) TESSARY_PLUGIN_ROW(name)
#define TESSARY_LINKED_PLUGIN(name) TESSARY_PLUGIN_ROW(name)
#include "plugin_list.inc"
#undef TESSARY_PUBLISHED_PLUGIN
#undef TESSARY_OWN_PLUGIN
#undef TESSARY_LINKED_PLUGIN
#undef TESSARY_PLUGIN_ROW
  };
  return table;
}

void RegisterPlugins(flutter::PluginRegistry* registry, const std::vector<PluginEntry>& plugins) {
  // Runs only once the engine exists, so every lookup yields a registrar.
  for (const PluginEntry& plugin : plugins) {
    plugin.register_with_registrar(registry->GetRegistrarForPlugin(plugin.registrar_name));
  }
}

void RegisterAllPlugins(flutter::PluginRegistry* registry) {
  RegisterPlugins(registry, PluginTable());
}
