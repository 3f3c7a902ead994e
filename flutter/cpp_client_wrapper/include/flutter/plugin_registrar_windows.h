#ifndef FLUTTER_WRAPPER_PLUGIN_REGISTRAR_WINDOWS_H_
#define FLUTTER_WRAPPER_PLUGIN_REGISTRAR_WINDOWS_H_

#include <flutter_windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "flutter_view.h"
#include "plugin_registrar.h"

namespace flutter {

// Answers a value only when it handled the message and all further handling
// must stop.
using WindowProcDelegate =
    std::function<std::optional<LRESULT>(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)>;

// A registrar with the Windows additions: the view and top-level window
// messages.
class PluginRegistrarWindows : public PluginRegistrar {
 public:
  explicit PluginRegistrarWindows(FlutterDesktopPluginRegistrarRef core_registrar);
  ~PluginRegistrarWindows() override;

  // The engine's implicit view, or null when there is none.
  FlutterView* GetView();

  // The view with view_id, or null.
  std::shared_ptr<FlutterView> GetViewById(FlutterViewId view_id) const;

  // Offers the host's top-level window messages to delegate; answers the id
  // to unregister it with. Among several delegates the first to answer a
  // value wins.
  int RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate);
  void UnregisterTopLevelWindowProcDelegate(int proc_id);

 private:
  // Called through the C API: nothing may unwind into the engine.
  static bool OnTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                   void* user_data, LRESULT* result) noexcept;
  std::optional<LRESULT> CallDelegates(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  std::unique_ptr<FlutterView> view_;
  std::map<int, WindowProcDelegate> window_proc_delegates_;
  int next_delegate_id_ = 1;
};

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_PLUGIN_REGISTRAR_WINDOWS_H_
