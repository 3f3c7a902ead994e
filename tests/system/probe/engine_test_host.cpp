// A small host for the system tests of the engine and the Dart program: one
// top-level window holding the engine's view, the program's own command-line
// arguments as entry-point arguments, and a test plug-in on "test/echo".
//
// "test/echo" methods: "echo" answers success with the arguments; "fail"
// answers the error TEST_FAILURE with the arguments as details; "notify"
// invokes "onNotify" on "test/events" with the arguments (no reply awaited)
// and answers true; any other is not implemented. At start the host invokes
// "hostStarted" on "test/events" with the number of arguments.
#include <flutter/dart_project.h>
#include <flutter/encodable_value.h>
#include <flutter/flutter_view_controller.h>
#include <flutter/method_channel.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <shellapi.h>
#include <windows.h>
#include <winutil/utf8.h>
#include <winutil/unique_resource.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs a Flutter engine inside a plain Win32 window and pumps messages until that window is
// destroyed. wWinMain passes the UTF-8 arguments to TestHost::Create, which builds the window,
// then the controller, then the plug-in, and last places the engine's view in the window. Window
// messages find their TestHost through the window's user data and go to the engine before the
// host's own cases. controller_ is empty until Create has built it and again after WM_DESTROY, so
// the message code tests it before use.
constexpr wchar_t kWindowClass[] = L"TessaryEngineTestHost";

using flutter::EncodableValue;

// A call without arguments has a null pointer here; it becomes a null EncodableValue, so callers
// may dereference the answer unchecked.
std::unique_ptr<EncodableValue> CopyArguments(const flutter::MethodCall<EncodableValue>& call) {
  return std::make_unique<EncodableValue>(call.arguments() != nullptr ? *call.arguments()
                                                                      : EncodableValue());
}

class TestEchoPlugin : public flutter::Plugin {
 public:
  explicit TestEchoPlugin(flutter::BinaryMessenger* messenger)
      : channel_(messenger, "test/echo", &flutter::StandardMethodCodec::GetInstance()),
        events_(messenger, "test/events", &flutter::StandardMethodCodec::GetInstance()) {
    // The handler keeps a raw `this`. Moving the owning unique_ptr into the registrar later leaves
    // the object, and so this pointer, where it was.
    channel_.SetMethodCallHandler([this](const auto& call, auto result) {
      const std::string& method = call.method_name();
      if (method == "echo") {
        result->Success(*CopyArguments(call));
      } else if (method == "fail") {
        result->Error("TEST_FAILURE", "failed on request", *CopyArguments(call));
      } else if (method == "notify") {
        // Sent before the answer and without a result handler: the true below says nothing about
        // whether Dart handled the call.
        events_.InvokeMethod("onNotify", CopyArguments(call));
        result->Success(EncodableValue(true));
      } else {
        result->NotImplemented();
      }
    });
  }

  void AnnounceStart(size_t argument_count) {
    // EncodableValue holds 32-bit and 64-bit signed integers but no size_t, so the cast picks the
    // type.
    events_.InvokeMethod("hostStarted",
                         std::make_unique<EncodableValue>(static_cast<int32_t>(argument_count)));
  }

 private:
  flutter::MethodChannel<EncodableValue> channel_;
  flutter::MethodChannel<EncodableValue> events_;
};

// Must stay at one address once created: the window's user data and the next-frame callback both
// hold a raw pointer to it.
class TestHost {
 public:
  bool Create(std::vector<std::string> arguments) {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = &TestHost::WindowProcedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    ::RegisterClassW(&window_class);
    // CreateWindowExW sends messages before it returns, so `this` travels as the creation
    // parameter and the handlers can run while window_ is still null. Without WS_VISIBLE the
    // window stays hidden until the first frame.
    window_ = ::CreateWindowExW(0, kWindowClass, L"engine test host", WS_OVERLAPPEDWINDOW, 40, 40,
                                800, 600, nullptr, nullptr, window_class.hInstance, this);
    if (window_ == nullptr) return false;

    // Counted now because the vector is moved from two lines below.
    size_t argument_count = arguments.size();
    flutter::DartProject project(L"data");
    project.set_dart_entrypoint_arguments(std::move(arguments));
    RECT client = {};
    ::GetClientRect(window_, &client);
    // Sized by the client area, since the 800 by 600 above includes the frame.
    controller_ = std::make_unique<flutter::FlutterViewController>(
        client.right - client.left, client.bottom - client.top, project);
    if (controller_->engine() == nullptr || controller_->view() == nullptr) return false;

    auto* registrar = flutter::PluginRegistrarManager::GetInstance()
                          ->GetRegistrar<flutter::PluginRegistrarWindows>(
                              controller_->engine()->GetRegistrarForPlugin("TestEchoPlugin"));
    auto plugin = std::make_unique<TestEchoPlugin>(registrar->messenger());
    // Must come before AddPlugin, which takes the plug-in and leaves this pointer null.
    plugin->AnnounceStart(argument_count);
    registrar->AddPlugin(std::move(plugin));

    HWND view = controller_->view()->GetNativeWindow();
    ::SetParent(view, window_);
    ::MoveWindow(view, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
    controller_->engine()->SetNextFrameCallback([this]() { ::ShowWindow(window_, SW_SHOWNORMAL); });
    // A frame may have finished before the callback was set; asking for another makes sure the
    // window gets shown.
    controller_->ForceRedraw();
    return true;
  }

  ~TestHost() {
    // The controller goes first, so the messages DestroyWindow sends skip the engine. After a
    // normal close window_ is already null and nothing is destroyed twice.
    controller_.reset();
    if (window_ != nullptr) ::DestroyWindow(window_);
  }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<TestHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, find no host yet.
    if (host == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
    return host->HandleMessage(window, message, wparam, lparam);
  }

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (controller_) {
      std::optional<LRESULT> handled =
          controller_->HandleTopLevelWindowProc(window, message, wparam, lparam);
      // An answer from the engine is final; the cases below then never see the message.
      if (handled) return *handled;
    }
    switch (message) {
      case WM_FONTCHANGE:
        if (controller_ && controller_->engine()) controller_->engine()->ReloadSystemFonts();
        break;
      case WM_SIZE:
        if (controller_ && controller_->view()) {
          RECT client = {};
          ::GetClientRect(window, &client);
          ::MoveWindow(controller_->view()->GetNativeWindow(), 0, 0, client.right - client.left,
                       client.bottom - client.top, TRUE);
        }
        return 0;
      case WM_DESTROY:
        // Releases the engine while the parent window still exists, then clears window_ so the
        // destructor leaves the dying window alone.
        controller_.reset();
        window_ = nullptr;
        ::PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  std::unique_ptr<flutter::FlutterViewController> controller_;
};

std::vector<std::string> ArgumentsAfterProgram() {
  int count = 0;
  winutil::UniqueLocal<wchar_t*> argv(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  if (!argv) return arguments;
  // Starts at 1 to skip the program's name: `host.exe a b` gives count 3 and the arguments a and
  // b.
  for (int i = 1; i < count; ++i) arguments.push_back(winutil::Utf16ToUtf8(argv.get()[i]));
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  auto host = std::make_unique<TestHost>();
  if (!host->Create(ArgumentsAfterProgram())) return 1;
  MSG message;
  // GetMessageW answers 0 for WM_QUIT and -1 for an error; both end the loop.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
