// The object behind FlutterDesktopPluginRegistrarRef: one per plug-in name.
#pragma once

#include <flutter_plugin_registrar.h>

#include <string>

namespace tessary_engine {

class Engine;

struct Registrar {
  Registrar(Engine* owner, std::string plugin_name) : engine(owner), name(std::move(plugin_name)) {}

  FlutterDesktopPluginRegistrarRef handle() {
    return reinterpret_cast<FlutterDesktopPluginRegistrarRef>(this);
  }
  static Registrar* From(FlutterDesktopPluginRegistrarRef ref) {
    return reinterpret_cast<Registrar*>(ref);
  }

  Engine* engine;
  std::string name;
  FlutterDesktopOnPluginRegistrarDestroyed destruction_handler = nullptr;
};

}  // namespace tessary_engine
