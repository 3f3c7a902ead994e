#include "plugin_registrant.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <bitsdojo_window/bitsdojo_window_plugin.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A registry that hands out made-up registrars and notes every lookup.
class RecordingRegistry : public flutter::PluginRegistry {
 public:
  FlutterDesktopPluginRegistrarRef GetRegistrarForPlugin(const std::string& name) override {
    events.push_back("lookup " + name);
    // The third lookup finds none: the registrant passes that on as it is.
    if (events.size() == 3) return nullptr;
    return reinterpret_cast<FlutterDesktopPluginRegistrarRef>(0x1000 + events.size());
  }
  std::vector<std::string> events;
};

RecordingRegistry* registry_seen = nullptr;

template <int kIndex>
void RecordRegistration(FlutterDesktopPluginRegistrarRef registrar) {
  registry_seen->events.push_back("register " + std::to_string(kIndex) + " with " +
                                  std::to_string(reinterpret_cast<uintptr_t>(registrar)));
}

TEST(RegisterPlugins, LooksUpEachRegistrarAndHandsItOnUncheckedInTableOrder) {
  RecordingRegistry registry;
  registry_seen = &registry;
  const std::vector<PluginEntry> table = {
      {"B", RecordRegistration<0>}, {"A", RecordRegistration<1>}, {"C", RecordRegistration<2>}};
  RegisterPlugins(&registry, table);
  const std::vector<std::string> expected = {
      "lookup B", "register 0 with 4097", "lookup A", "register 1 with 0",
      "lookup C", "register 2 with 4101",
  };
  EXPECT_EQ(registry.events, expected);
}

// The host's table: registrar name, and the library whose export of the
// name followed by "RegisterWithRegistrar" the entry calls (none: the frame
// kit linked into the host). Written out apart from plugin_list.inc, which
// the build makes the table and the stand-ins from, so a change to the list
// shows here.
struct Row {
  const char* name;
  const wchar_t* library;
};

const Row kExpected[] = {
    {"AppLinksPluginCApi", L"app_links_plugin.dll"},
    {"AudioplayersWindowsPlugin", L"audioplayers_windows_plugin.dll"},
    {"AutoUpdaterWindowsPluginCApi", L"auto_updater_windows_plugin.dll"},
    {"BitsdojoWindowPlugin", nullptr},
    {"CharsetConverterPlugin", L"charset_converter_plugin.dll"},
    {"DesktopContextMenuWindowsPlugin", L"desktop_context_menu_windows_plugin.dll"},
    {"DesktopDropPlugin", L"desktop_drop_plugin.dll"},
    {"DesktopMultiWindowPlugin", L"desktop_multi_window_plugin.dll"},
    {"DesktopWebviewWindowPlugin", L"desktop_webview_window_plugin.dll"},
    {"EmojiPickerFlutterPluginCApi", L"emoji_picker_flutter_plugin.dll"},
    {"FileSaverPlugin", L"file_saver_plugin.dll"},
    {"FileSelectorWindows", L"file_selector_windows_plugin.dll"},
    {"FlutterAcrylicPlugin", L"flutter_acrylic_plugin.dll"},
    {"FlutterInappwebviewWindowsPluginCApi", L"flutter_inappwebview_windows_plugin.dll"},
    {"FlutterMcpPluginCApi", L"flutter_mcp_plugin.dll"},
    {"GlimrascanPluginCApi", L"glimrascan_plugin.dll"},
    {"FlutterSecureStorageWindowsPlugin", L"flutter_secure_storage_windows_plugin.dll"},
    {"HotkeyManagerWindowsPluginCApi", L"hotkey_manager_windows_plugin.dll"},
    {"IrondashEngineContextPluginCApi", L"irondash_engine_context_plugin.dll"},
    {"LocalAuthPlugin", L"local_auth_windows_plugin.dll"},
    {"MediaKitLibsWindowsVideoPluginCApi", L"media_kit_libs_windows_video_plugin.dll"},
    {"MediaKitVideoPluginCApi", L"media_kit_video_plugin.dll"},
    {"TessaryErrorSdkPlugin", L"tessary_error_sdk_plugin.dll"},
    {"ObjectboxFlutterLibsPlugin", L"objectbox_flutter_libs_plugin.dll"},
    {"PermissionHandlerWindowsPlugin", L"permission_handler_windows_plugin.dll"},
    {"RecordWindowsPluginCApi", L"record_windows_plugin.dll"},
    {"ScreenRetrieverWindowsPluginCApi", L"screen_retriever_windows_plugin.dll"},
    {"SharePlusWindowsPluginCApi", L"share_plus_plugin.dll"},
    {"SuperNativeExtensionsPluginCApi", L"super_native_extensions_plugin.dll"},
    {"TrayManagerPlugin", L"tray_manager_plugin.dll"},
    {"UrlLauncherWindows", L"url_launcher_windows_plugin.dll"},
    {"WindowManagerPlugin", L"window_manager_plugin.dll"},
    {"WindowToFrontPlugin", L"window_to_front_plugin.dll"},
};

// Where a call through `function` lands. A table built at compile time holds
// the linker's import thunk for an imported function (a jump through the
// function's import table slot), so follow that jump.
const void* CallTarget(void (*function)(FlutterDesktopPluginRegistrarRef)) {
  const auto* code = reinterpret_cast<const unsigned char*>(function);
  if (code[0] == 0xFF && code[1] == 0x25) {  // jmp qword ptr [rip + offset]
    int32_t offset = 0;
    std::memcpy(&offset, code + 2, sizeof(offset));
    return *reinterpret_cast<void* const*>(code + 6 + offset);
  }
  return code;
}

TEST(PluginTable, IsTheRegistrantTableBoundByNameFromEachLibrary) {
  const std::vector<PluginEntry>& table = PluginTable();
  ASSERT_EQ(table.size(), std::size(kExpected));
  for (size_t i = 0; i < table.size(); ++i) {
    const Row& row = kExpected[i];
    SCOPED_TRACE(std::to_string(i + 1) + " " + row.name);
    EXPECT_STREQ(table[i].registrar_name, row.name);
    if (row.library == nullptr) {
      EXPECT_EQ(table[i].register_with_registrar, &BitsdojoWindowPluginRegisterWithRegistrar);
      continue;
    }
    // Bound at load time, so the library is already mapped.
    HMODULE library = ::GetModuleHandleW(row.library);
    ASSERT_NE(library, nullptr);
    const std::string export_name = std::string(row.name) + "RegisterWithRegistrar";
    EXPECT_EQ(CallTarget(table[i].register_with_registrar),
              reinterpret_cast<const void*>(::GetProcAddress(library, export_name.c_str())));
  }
}

}  // namespace
