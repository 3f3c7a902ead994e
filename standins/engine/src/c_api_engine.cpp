// The exported engine, view controller, view and registrar functions: thin
// conversions between the C handles and the engine's objects.
#include <flutter_windows.h>

#include <limits>
#include <memory>

#include <winutil/c_boundary.h>

#include "dpi.h"
#include "engine.h"

// Every export runs its work through Guarded: an exception must not unwind
// into the host or a plug-in, which have C++ runtimes of their own. The rest
// only read plain members and cannot throw.

using tessary_engine::Engine;
using tessary_engine::Registrar;
using tessary_engine::View;
using winutil::Guarded;

namespace {

// The object behind FlutterDesktopViewControllerRef; it owns the engine.
struct ViewController {
  // Deleting the controller deletes the engine with it, so engine and view handles obtained
  // through the controller are borrowed and die at the same moment.
  std::unique_ptr<Engine> engine;
};

// The handle is the object's address under another type. Nothing is checked here, so callers test
// for null before they use the result.
ViewController* Controller(FlutterDesktopViewControllerRef ref) {
  return reinterpret_cast<ViewController*>(ref);
}

FlutterDesktopViewRef ViewRef(View* view) { return reinterpret_cast<FlutterDesktopViewRef>(view); }

// Gives one null to test for, whether the registrar is null or holds no engine.
Engine* RegistrarEngine(FlutterDesktopPluginRegistrarRef registrar) {
  return registrar != nullptr ? Registrar::From(registrar)->engine : nullptr;
}

}  // namespace

// ---- Engine ----

FlutterDesktopEngineRef FlutterDesktopEngineCreate(
    const FlutterDesktopEngineProperties* engine_properties) {
  // The second argument is the answer the host gets when the work throws, so it sees a null
  // handle, as it does for missing properties.
  return Guarded("FlutterDesktopEngineCreate", FlutterDesktopEngineRef{nullptr}, [&] {
    if (engine_properties == nullptr) return FlutterDesktopEngineRef{nullptr};
    auto engine =
        std::make_unique<Engine>(tessary_engine::EngineSettings::From(*engine_properties));
    // Ownership passes to the host here. It comes back either through FlutterDesktopEngineDestroy
    // or by handing the engine to FlutterDesktopViewControllerCreate, never through both.
    return engine.release()->handle();
  });
}

// Takes the engine back and deletes it, after which the handle is dead. An engine that was given
// to a view controller belongs to that controller and must not be passed here.
bool FlutterDesktopEngineDestroy(FlutterDesktopEngineRef engine) {
  Guarded("FlutterDesktopEngineDestroy",
          [&] { std::unique_ptr<Engine> owned(Engine::From(engine)); });
  return true;
}

bool FlutterDesktopEngineRun(FlutterDesktopEngineRef engine, const char* entry_point) {
  // The null test comes first and && stops there, so a missing engine answers false like a failed
  // start.
  return Guarded("FlutterDesktopEngineRun", false,
                 [&] { return engine != nullptr && Engine::From(engine)->Run(entry_point); });
}

uint64_t FlutterDesktopEngineProcessMessages(FlutterDesktopEngineRef engine) {
  // The engine's work runs from the ordinary message loop; this only
  // catches up for a host that still calls it.
  Guarded("FlutterDesktopEngineProcessMessages", [&] {
    // Runs on the caller's stack: tasks that are pending execute before this export returns.
    if (engine != nullptr) Engine::From(engine)->tasks().RunPending();
  });
  // The largest value tells the host that it need not schedule another call; it is returned
  // whether or not anything ran.
  return std::numeric_limits<uint64_t>::max();
}

void FlutterDesktopEngineReloadSystemFonts(FlutterDesktopEngineRef engine) {
  Guarded("FlutterDesktopEngineReloadSystemFonts", [&] {
    if (engine != nullptr) Engine::From(engine)->ReloadSystemFonts();
  });
}

FlutterDesktopPluginRegistrarRef FlutterDesktopEngineGetPluginRegistrar(
    FlutterDesktopEngineRef engine, const char* plugin_name) {
  return Guarded("FlutterDesktopEngineGetPluginRegistrar",
                 FlutterDesktopPluginRegistrarRef{nullptr}, [&] {
                   // Both are checked because the name is the key by which the engine finds the
                   // registrar.
                   if (engine == nullptr || plugin_name == nullptr) {
                     return FlutterDesktopPluginRegistrarRef{nullptr};
                   }
                   return Engine::From(engine)->GetRegistrar(plugin_name)->handle();
                 });
}

// Not guarded, since it only reads a member. No reference is added here, so a caller that wants to
// keep the messenger calls FlutterDesktopMessengerAddRef.
FlutterDesktopMessengerRef FlutterDesktopEngineGetMessenger(FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return nullptr;
  return reinterpret_cast<FlutterDesktopMessengerRef>(Engine::From(engine)->messenger());
}

void FlutterDesktopEngineSetNextFrameCallback(FlutterDesktopEngineRef engine, VoidCallback callback,
                                              void* user_data) {
  Guarded("FlutterDesktopEngineSetNextFrameCallback", [&] {
    // The callback and its user_data are handed on together; user_data is not looked at here and
    // must be usable when the callback runs.
    if (engine != nullptr) Engine::From(engine)->SetNextFrameCallback(callback, user_data);
  });
}

bool FlutterDesktopEngineProcessExternalWindowMessage(FlutterDesktopEngineRef, HWND, UINT, WPARAM,
                                                      LPARAM, LRESULT*) {
  // No lifecycle state is kept for other windows.
  return false;
}

// ---- View controller ----

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  // Owned from here on: every failure below destroys the engine.
  std::unique_ptr<Engine> owned(Engine::From(engine));
  // `owned` lives outside the lambda, so leaving by a failed step or an exception still leaves it
  // holding the engine, which is then deleted on return. After success it has been emptied and
  // deletes nothing.
  return Guarded("FlutterDesktopViewControllerCreate", FlutterDesktopViewControllerRef{nullptr},
                 [&] {
                   if (!owned) return FlutterDesktopViewControllerRef{nullptr};
                   // A host may have run the engine already with an entry point of its own;
                   // starting again is skipped then. Null stands for no named entry point.
                   if (!owned->running() && !owned->Run(nullptr))
                     return FlutterDesktopViewControllerRef{nullptr};
                   // The view is made after the program runs, so a failed start leaves no window
                   // behind.
                   if (!owned->CreateView(width, height))
                     return FlutterDesktopViewControllerRef{nullptr};
                   // Allocated before the engine is moved: if this throws, `owned` still has the
                   // engine and frees it.
                   auto controller = std::make_unique<ViewController>();
                   controller->engine = std::move(owned);
                   // From here the host owns the controller and gives it back through
                   // FlutterDesktopViewControllerDestroy.
                   return reinterpret_cast<FlutterDesktopViewControllerRef>(controller.release());
                 });
}

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  // Deletes the controller and, through its member, the engine. A null handle makes an empty
  // pointer and nothing happens.
  Guarded("FlutterDesktopViewControllerDestroy",
          [&] { std::unique_ptr<ViewController> owned(Controller(controller)); });
}

FlutterDesktopViewId FlutterDesktopViewControllerGetViewId(FlutterDesktopViewControllerRef) {
  return 0;  // the one implicit view
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(
    FlutterDesktopViewControllerRef controller) {
  // The engine needs no test of its own: a controller is handed out only after an engine was moved
  // into it.
  return controller != nullptr ? Controller(controller)->engine->handle() : nullptr;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(
    FlutterDesktopViewControllerRef controller) {
  // The view stays the engine's; the caller gets a borrowed handle.
  return controller != nullptr ? ViewRef(Controller(controller)->engine->view()) : nullptr;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  Guarded("FlutterDesktopViewControllerForceRedraw", [&] {
    // Asks for a frame through the engine's scheduling rather than drawing in this call.
    if (controller != nullptr) Controller(controller)->engine->ScheduleFrame();
  });
}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(
    FlutterDesktopViewControllerRef controller, HWND hwnd, UINT message, WPARAM wparam,
    LPARAM lparam, LRESULT* result) {
  // False tells the host to go on handling the message itself, which is also the answer for a null
  // controller or an exception.
  return Guarded("FlutterDesktopViewControllerHandleTopLevelWindowProc", false, [&] {
    return controller != nullptr &&
           Controller(controller)
               ->engine->HandleTopLevelWindowProc(hwnd, message, wparam, lparam, result);
  });
}

// ---- View ----

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view != nullptr ? reinterpret_cast<View*>(view)->window() : nullptr;
}

// ---- Registrar ----

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  Engine* engine = RegistrarEngine(registrar);
  return engine != nullptr ? reinterpret_cast<FlutterDesktopMessengerRef>(engine->messenger())
                           : nullptr;
}

void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopOnPluginRegistrarDestroyed callback) {
  // A plain assignment: a later handler replaces the earlier one, and null removes it.
  if (registrar != nullptr) Registrar::From(registrar)->destruction_handler = callback;
}

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetView(
    FlutterDesktopPluginRegistrarRef registrar) {
  Engine* engine = RegistrarEngine(registrar);
  return engine != nullptr ? ViewRef(engine->view()) : nullptr;
}

FlutterDesktopViewRef FlutterDesktopPluginRegistrarGetViewById(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopViewId view_id) {
  // Zero is the id FlutterDesktopViewControllerGetViewId reports, so any other id names no view.
  return view_id == 0 ? FlutterDesktopPluginRegistrarGetView(registrar) : nullptr;
}

void FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate,
    void* user_data) {
  Guarded("FlutterDesktopPluginRegistrarRegisterTopLevelWindowProcDelegate", [&] {
    Engine* engine = RegistrarEngine(registrar);
    if (engine != nullptr) {
      // The registrar goes along with the delegate, so the engine can tell whose delegate it is.
      engine->AddWindowProcDelegate(Registrar::From(registrar), delegate, user_data);
    }
  });
}

void FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate(
    FlutterDesktopPluginRegistrarRef registrar, FlutterDesktopWindowProcCallback delegate) {
  Guarded("FlutterDesktopPluginRegistrarUnregisterTopLevelWindowProcDelegate", [&] {
    Engine* engine = RegistrarEngine(registrar);
    // Registrar and delegate together name the entry to remove; user_data takes no part, so
    // registrations that differ in it alone cannot be told apart here.
    if (engine != nullptr) engine->RemoveWindowProcDelegate(Registrar::From(registrar), delegate);
  });
}

// ---- Utilities ----

UINT FlutterDesktopGetDpiForHWND(HWND hwnd) { return tessary_engine::DpiForWindow(hwnd); }

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  return tessary_engine::DpiForMonitor(monitor);
}
