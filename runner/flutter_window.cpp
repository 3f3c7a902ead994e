#include "flutter_window.h"

#include <imm.h>

#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/standard_method_codec.h>

#include <optional>

#include <winutil/utf8.h>

#include "hand_off_record.h"
#include "plugin_registrant.h"
#include "update_channel.h"

FlutterWindow::FlutterWindow(const DartProjectSettings& project) : project_(project) {}

// The controller goes first, then the settings, then the window base.
FlutterWindow::~FlutterWindow() = default;

bool FlutterWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) return false;

  const RECT frame = ClientArea();
  view_controller_ = std::make_unique<flutter::FlutterViewController>(
      frame.right - frame.left, frame.bottom - frame.top, project_);
  if (view_controller_->engine() == nullptr || view_controller_->view() == nullptr) return false;

  RegisterAllPlugins(view_controller_->engine());
  UpdateChannelRegisterWithRegistrar(
      view_controller_->engine()->GetRegistrarForPlugin("UpdateChannel"));

  HWND view = view_controller_->view()->GetNativeWindow();
  AttachChildContent(view);
  if (view != nullptr) ::ImmAssociateContextEx(view, nullptr, IACE_DEFAULT);

  // Shown only once there is something to show; the frame kit may still hold
  // it back until the Dart program allows it.
  view_controller_->engine()->SetNextFrameCallback([this]() { ShowNormal(); });
  view_controller_->ForceRedraw();
  return true;
}

void FlutterWindow::OnWindowDestroying() {
  // Moved out first, so nothing reaches a controller that is going away.
  std::unique_ptr<flutter::FlutterViewController> controller = std::move(view_controller_);
}

LRESULT FlutterWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (view_controller_) {
    const std::optional<LRESULT> handled =
        view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam);
    if (handled) return *handled;
  }

  switch (message) {
    case WM_FONTCHANGE:
      if (view_controller_ && view_controller_->engine() != nullptr) {
        view_controller_->engine()->ReloadSystemFonts();
      }
      break;  // The default handling still follows.
    case WM_COPYDATA:
      if (const std::optional<std::wstring_view> text =
              ReadHandOffText(reinterpret_cast<const COPYDATASTRUCT*>(lparam))) {
        // Replacing, not refusing, invalid UTF-16: the Dart program still
        // learns that a launch happened. Without an engine the answer says
        // so, and the later copy keeps its tail for the next running copy.
        return RelayNewArguments(winutil::Utf16ToUtf8(*text)) ? TRUE : FALSE;
      }
      break;
    default:
      break;
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

bool FlutterWindow::RelayNewArguments(const std::string& arguments) {
  if (!view_controller_ || view_controller_->engine() == nullptr) return false;
  flutter::MethodChannel<flutter::EncodableValue> channel(
      view_controller_->engine()->messenger(), kLaunchArgumentsChannel,
      &flutter::StandardMethodCodec::GetInstance());
  channel.InvokeMethod(kNewArgumentsMethod, std::make_unique<flutter::EncodableValue>(arguments));
  return true;
}
