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
#define PUBLISHED_PLUGIN_IMPORT __declspec(dllimport)
PUBLISHED_PLUGIN_IMPORT RegisterFunction AppLinksPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction AudioplayersWindowsPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction AutoUpdaterWindowsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction CharsetConverterPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction DesktopContextMenuWindowsPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction DesktopDropPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction DesktopMultiWindowPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction DesktopWebviewWindowPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction EmojiPickerFlutterPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction FileSaverPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction FileSelectorWindowsRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction FlutterAcrylicPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction FlutterMcpPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction FlutterSecureStorageWindowsPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction HotkeyManagerWindowsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction IrondashEngineContextPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction LocalAuthPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction MediaKitLibsWindowsVideoPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction MediaKitVideoPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction ObjectboxFlutterLibsPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction PermissionHandlerWindowsPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction RecordWindowsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction SharePlusWindowsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction SuperNativeExtensionsPluginCApiRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction TrayManagerPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction UrlLauncherWindowsRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction WindowManagerPluginRegisterWithRegistrar;
PUBLISHED_PLUGIN_IMPORT RegisterFunction WindowToFrontPluginRegisterWithRegistrar;
#undef PUBLISHED_PLUGIN_IMPORT
}  // extern "C"

// Registration order. The Dart program's plug-ins expect it; the system's own
// two sit at 16 (text recognition) and 23 (crash reporting), and the frame
// kit's function, linked into this executable, at 4.
const std::vector<PluginEntry>& PluginTable() {
  static const std::vector<PluginEntry> table{
      {"AppLinksPluginCApi", AppLinksPluginCApiRegisterWithRegistrar},
      {"AudioplayersWindowsPlugin", AudioplayersWindowsPluginRegisterWithRegistrar},
      {"AutoUpdaterWindowsPluginCApi", AutoUpdaterWindowsPluginCApiRegisterWithRegistrar},
      {"BitsdojoWindowPlugin", BitsdojoWindowPluginRegisterWithRegistrar},
      {"CharsetConverterPlugin", CharsetConverterPluginRegisterWithRegistrar},
      {"DesktopContextMenuWindowsPlugin", DesktopContextMenuWindowsPluginRegisterWithRegistrar},
      {"DesktopDropPlugin", DesktopDropPluginRegisterWithRegistrar},
      {"DesktopMultiWindowPlugin", DesktopMultiWindowPluginRegisterWithRegistrar},
      {"DesktopWebviewWindowPlugin", DesktopWebviewWindowPluginRegisterWithRegistrar},
      {"EmojiPickerFlutterPluginCApi", EmojiPickerFlutterPluginCApiRegisterWithRegistrar},
      {"FileSaverPlugin", FileSaverPluginRegisterWithRegistrar},
      {"FileSelectorWindows", FileSelectorWindowsRegisterWithRegistrar},
      {"FlutterAcrylicPlugin", FlutterAcrylicPluginRegisterWithRegistrar},
      {"FlutterInappwebviewWindowsPluginCApi",
       FlutterInappwebviewWindowsPluginCApiRegisterWithRegistrar},
      {"FlutterMcpPluginCApi", FlutterMcpPluginCApiRegisterWithRegistrar},
      {"GlimrascanPluginCApi", GlimrascanPluginCApiRegisterWithRegistrar},
      {"FlutterSecureStorageWindowsPlugin", FlutterSecureStorageWindowsPluginRegisterWithRegistrar},
      {"HotkeyManagerWindowsPluginCApi", HotkeyManagerWindowsPluginCApiRegisterWithRegistrar},
      {"IrondashEngineContextPluginCApi", IrondashEngineContextPluginCApiRegisterWithRegistrar},
      {"LocalAuthPlugin", LocalAuthPluginRegisterWithRegistrar},
      {"MediaKitLibsWindowsVideoPluginCApi",
       MediaKitLibsWindowsVideoPluginCApiRegisterWithRegistrar},
      {"MediaKitVideoPluginCApi", MediaKitVideoPluginCApiRegisterWithRegistrar},
      {"TessaryErrorSdkPlugin", TessaryErrorSdkPluginRegisterWithRegistrar},
      {"ObjectboxFlutterLibsPlugin", ObjectboxFlutterLibsPluginRegisterWithRegistrar},
      {"PermissionHandlerWindowsPlugin", PermissionHandlerWindowsPluginRegisterWithRegistrar},
      {"RecordWindowsPluginCApi", RecordWindowsPluginCApiRegisterWithRegistrar},
      {"ScreenRetrieverWindowsPluginCApi", ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar},
      {"SharePlusWindowsPluginCApi", SharePlusWindowsPluginCApiRegisterWithRegistrar},
      {"SuperNativeExtensionsPluginCApi", SuperNativeExtensionsPluginCApiRegisterWithRegistrar},
      {"TrayManagerPlugin", TrayManagerPluginRegisterWithRegistrar},
      {"UrlLauncherWindows", UrlLauncherWindowsRegisterWithRegistrar},
      {"WindowManagerPlugin", WindowManagerPluginRegisterWithRegistrar},
      {"WindowToFrontPlugin", WindowToFrontPluginRegisterWithRegistrar},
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
