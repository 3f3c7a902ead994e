// Registers every plug-in the Dart program uses with a newly created engine,
// in a fixed order.
#pragma once

#include <flutter/plugin_registry.h>
#include <flutter_plugin_registrar.h>

#include <vector>

// One row of the registrant: a registrar name and the plug-in's registration
// function.
struct PluginEntry {
  const char* registrar_name;
  void (*register_with_registrar)(FlutterDesktopPluginRegistrarRef registrar);
};

// The host's plug-ins, in registration order (plugin_list.inc).
const std::vector<PluginEntry>& PluginTable();

// Fetches each entry's registrar from `registry` by name and hands it,
// unchecked, to the entry's registration function, in order.
void RegisterPlugins(flutter::PluginRegistry* registry, const std::vector<PluginEntry>& plugins);

// RegisterPlugins with the host's table.
void RegisterAllPlugins(flutter::PluginRegistry* registry);
