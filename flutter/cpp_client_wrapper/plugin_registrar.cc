/*
 * Ties C++ registrar objects and their plug-ins to the lifetime of engine registrars. GetRegistrar
 * stores each object in a mutex-guarded map and installs OnRegistrarDestroyed, which later removes
 * and destroys it; Reset does so for the whole map.
 */
#include "flutter/plugin_registrar.h"

#include <winutil/c_boundary.h>

#include "binary_messenger_impl.h"

namespace flutter {

PluginRegistrar::PluginRegistrar(FlutterDesktopPluginRegistrarRef core_registrar)
    : registrar_(core_registrar),
      messenger_(std::make_unique<BinaryMessengerImpl>(
          FlutterDesktopPluginRegistrarGetMessenger(core_registrar))) {}

PluginRegistrar::~PluginRegistrar() {
  // Plug-ins go before the messenger their channels use.
  ClearPlugins();
}

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  plugins_.insert(std::move(plugin));
}

// A repeated call finds the set empty, so the base destructor can follow a subclass's own call.
void PluginRegistrar::ClearPlugins() { plugins_.clear(); }

PluginRegistrarManager::PluginRegistrarManager() = default;

PluginRegistrarManager* PluginRegistrarManager::GetInstance() {
  static PluginRegistrarManager instance;
  return &instance;
}

void PluginRegistrarManager::Reset() {
  std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> registrars;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    registrars.swap(registrars_);
  }
  // Destroyed outside the lock: a plug-in's destructor may ask for a
  // registrar.
}

void PluginRegistrarManager::OnRegistrarDestroyed(
    FlutterDesktopPluginRegistrarRef registrar) noexcept {
  winutil::Guarded("registrar destroyed", [registrar] {
    PluginRegistrarManager* self = GetInstance();
    // Declared before the locked block so the object dies after the unlock; the mutex is not
    // recursive.
    std::unique_ptr<PluginRegistrar> doomed;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      auto it = self->registrars_.find(registrar);
      // Reset may have removed the entry already.
      if (it == self->registrars_.end()) return;
      doomed = std::move(it->second);
      self->registrars_.erase(it);
    }
  });
}

}  // namespace flutter
