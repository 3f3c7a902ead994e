/*
 * Gives a Windows plug-in its Flutter views and a share of the top-level window messages. The
 * engine holds one callback, OnTopLevelWindowProc, with this object as user data: it is registered
 * when the first delegate arrives and withdrawn when the last one leaves. Each message then visits
 * the delegates in ascending id order until one answers with a result.
 */
#include "flutter/plugin_registrar_windows.h"

#include <winutil/c_boundary.h>

#include <utility>

namespace flutter {

PluginRegistrarWindows::PluginRegistrarWindows(FlutterDesktopPluginRegistrarRef core_registrar)
    : PluginRegistrar(core_registrar) {
  if (FlutterDesktopViewRef view = FlutterDesktopPluginRegistrarGetView(core_registrar)) {
    view_ = std::make_unique<FlutterView>(view);
  }
}

PluginRegistrarWindows::~PluginRegistrarWindows() {
  // Plug-ins may unregister their delegates as they go.
  ClearPlugins();
  // The engine still holds a pointer to this object if delegates are left, so its callback must go
  // before the object does.
  if (!window_proc_delegates_.empty()) {
    FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(registrar(),
                                                                      OnTopLevelWindowProc);
  }
}

FlutterView* PluginRegistrarWindows::GetView() { return view_.get(); }

std::shared_ptr<FlutterView> PluginRegistrarWindows::GetViewById(FlutterViewId view_id) const {
  FlutterDesktopViewRef view = FlutterDesktopPluginRegistrarGetViewById(registrar(), view_id);
  if (!view) return nullptr;
  return std::make_shared<FlutterView>(view);
}

int PluginRegistrarWindows::RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate) {
  if (window_proc_delegates_.empty()) {
    FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(registrar(),
                                                                    OnTopLevelWindowProc, this);
  }
  // Ids rise and are not handed out twice, so map order is registration order and a stale id
  // cannot remove a newer delegate.
  const int id = next_delegate_id_++;
  window_proc_delegates_.emplace(id, std::move(delegate));
  return id;
}

void PluginRegistrarWindows::UnregisterTopLevelWindowProcDelegate(int proc_id) {
  // An unknown or already removed id ends here and cannot withdraw the engine callback a second
  // time.
  if (window_proc_delegates_.erase(proc_id) == 0) return;
  if (window_proc_delegates_.empty()) {
    FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(registrar(),
                                                                      OnTopLevelWindowProc);
  }
}

bool PluginRegistrarWindows::OnTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam, void* user_data,
                                                  LRESULT* result) noexcept {
  // A delegate that throws leaves the message to the host.
  return winutil::Guarded("window proc delegate", false, [&] {
    auto* self = static_cast<PluginRegistrarWindows*>(user_data);
    std::optional<LRESULT> handled = self->CallDelegates(hwnd, message, wparam, lparam);
    if (!handled) return false;
    *result = *handled;
    return true;
  });
}

std::optional<LRESULT> PluginRegistrarWindows::CallDelegates(HWND hwnd, UINT message, WPARAM wparam,
                                                             LPARAM lparam) {
  // A delegate may unregister itself or others while it runs: walk by id.
  int next_id = 0;
  while (true) {
    auto it = window_proc_delegates_.lower_bound(next_id);
    if (it == window_proc_delegates_.end()) return std::nullopt;
    // With ids 1, 2 and 5, delegate 1 may erase 2: the next search starts at 2 and finds 5.
    next_id = it->first + 1;
    // Called through a copy, because a delegate that unregisters itself destroys the stored one
    // while it is still running.
    WindowProcDelegate delegate = it->second;
    if (std::optional<LRESULT> handled = delegate(hwnd, message, wparam, lparam)) {
      return handled;
    }
  }
}

}  // namespace flutter
