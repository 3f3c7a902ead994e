#ifndef FLUTTER_WRAPPER_PLUGIN_REGISTRAR_H_
#define FLUTTER_WRAPPER_PLUGIN_REGISTRAR_H_

#include <flutter_plugin_registrar.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>

#include "binary_messenger.h"

namespace flutter {

// The base of plug-in objects a registrar can own.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// The C++ face of one engine registrar: its messenger and the plug-ins it
// keeps alive.
class PluginRegistrar {
 public:
  // core_registrar and its messenger must stay valid while this exists.
  explicit PluginRegistrar(FlutterDesktopPluginRegistrarRef core_registrar);
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;
  virtual ~PluginRegistrar();

  // Valid for the registrar's lifetime.
  BinaryMessenger* messenger() { return messenger_.get(); }

  // Keeps plugin alive as long as the registrar.
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 protected:
  FlutterDesktopPluginRegistrarRef registrar() const { return registrar_; }

  // Destroys the owned plug-ins; a subclass calls it first in its destructor
  // so plug-ins go while the subclass's state still exists.
  void ClearPlugins();

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
  std::unique_ptr<BinaryMessenger> messenger_;
  std::set<std::unique_ptr<Plugin>> plugins_;
};

// Keeps one registrar object per engine registrar, from first use until the
// engine destroys that registrar.
class PluginRegistrarManager {
 public:
  static PluginRegistrarManager* GetInstance();

  PluginRegistrarManager(const PluginRegistrarManager&) = delete;
  PluginRegistrarManager& operator=(const PluginRegistrarManager&) = delete;

  // The registrar object of type T for registrar_ref, made on first use.
  // Every caller must ask for the same T for a given handle.
  template <class T>
  T* GetRegistrar(FlutterDesktopPluginRegistrarRef registrar_ref) {
    static_assert(std::is_base_of_v<PluginRegistrar, T>, "T must be a PluginRegistrar");
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registrars_.find(registrar_ref);
    if (it != registrars_.end()) {
      return static_cast<T*>(it->second.get());
    }
    auto registrar = std::make_unique<T>(registrar_ref);
    T* raw = registrar.get();
    registrars_.emplace(registrar_ref, std::move(registrar));
    FlutterDesktopPluginRegistrarSetDestructionHandler(registrar_ref, OnRegistrarDestroyed);
    return raw;
  }

  // Destroys every registrar object made so far; for tests.
  void Reset();

 private:
  PluginRegistrarManager();

  // Called through the C API: nothing may unwind into the engine.
  static void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar) noexcept;

  std::mutex mutex_;
  std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_PLUGIN_REGISTRAR_H_
