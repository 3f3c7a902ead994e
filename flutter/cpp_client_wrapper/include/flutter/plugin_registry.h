#ifndef FLUTTER_WRAPPER_PLUGIN_REGISTRY_H_
#define FLUTTER_WRAPPER_PLUGIN_REGISTRY_H_

#include <flutter_plugin_registrar.h>

#include <string>

namespace flutter {

// Hands out engine registrars by plug-in name.
class PluginRegistry {
 public:
  PluginRegistry() = default;
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;
  virtual ~PluginRegistry() = default;

  // plugin_name (usually the plug-in's class name) must be unique in the
  // application.
  virtual FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(
      const std::string& plugin_name) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_PLUGIN_REGISTRY_H_
