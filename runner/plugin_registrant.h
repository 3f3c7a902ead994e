// Registers every plug-in the Dart program uses with a newly created engine,
// in a fixed order.
#pragma once

#include <flutter/plugin_registry.h>

// Fetches each plug-in's registrar from `registry` by name and hands it to
// that plug-in's registration function, in table order.
void RegisterAllPlugins(flutter::PluginRegistry* registry);
