// Acts on the running host window from another process and prints what it
// saw as one JSON line. Texts travel as hex of their UTF-16 code units, so
// a test can pass what no command line of the Unix side can carry (an
// unpaired surrogate, say).
//
//   host_probe window                      the host window's state
//   host_probe retitle HEX                 sets its title
//   host_probe minimise                    minimises it
//   host_probe copydata ID MODE HEX        sends WM_COPYDATA with dwData ID;
//       MODE text: the units and a NUL; nonul: the units only; odd: the
//       units, a NUL and one byte more; zero: cbData 0; null: lpData null
//   host_probe send NAME                   sends the registered message NAME
//   host_probe fontchange                  sends WM_FONTCHANGE
//   host_probe spawn HEX                   runs the command line HEX, waits,
//                                          reports its exit code
//   host_probe hold-mutex MS               holds the host's single-instance
//                                          name (no window) for MS ms
//   host_probe hold-mutex-denied MS        holds the host's single-instance
//                                          mutex for MS ms with a DACL that
//                                          refuses everyone, as a copy of
//                                          another user would
//   host_probe time N HEX...               runs each command line N times in
//                                          turn; reports each run's time from
//                                          process creation to exit
//   host_probe close CLASS...              posts WM_CLOSE to each top-level
//                                          window of these classes, as a
//                                          user's close would, and waits for
//                                          its process to end; reports each
//                                          exit code (exit 1: one did not end)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <winutil/unique_resource.h>

namespace {

constexpr wchar_t kHostClass[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
constexpr UINT kTimeoutMs = 5000;

std::wstring FromHex(const wchar_t* hex) {
  std::wstring units;
  const size_t length = std::wcslen(hex);
  for (size_t i = 0; i + 4 <= length; i += 4) {
    // Little-endian code units: low byte first.
    const unsigned low = std::wcstoul(std::wstring(hex + i, 2).c_str(), nullptr, 16);
    const unsigned high = std::wcstoul(std::wstring(hex + i + 2, 2).c_str(), nullptr, 16);
    units.push_back(static_cast<wchar_t>(low | (high << 8)));
  }
  return units;
}

std::string JsonString(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t unit : text) {
    if (unit == L'"' || unit == L'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(unit));
      out += escaped;
    }
  }
  return out + "\"";
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  if (window != nullptr) ::GetClassNameW(window, name, 256);
  return name;
}

HWND HostWindow() { return ::FindWindowW(kHostClass, nullptr); }

int Fail(const char* what) {
  std::printf("{\"error\": \"%s\"}\n", what);
  return 2;
}

int ReportWindow() {
  HWND window = HostWindow();
  if (window == nullptr) {
    std::printf("{\"found\": false}\n");
    return 0;
  }
  RECT frame{};
  ::GetWindowRect(window, &frame);
  RECT client{};
  ::GetClientRect(window, &client);
  wchar_t title[256] = {};
  ::GetWindowTextW(window, title, 256);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &gui);
  std::printf(
      "{\"found\": true, \"visible\": %s, \"iconic\": %s, \"foreground\": %s, \"x\": %ld, "
      "\"y\": %ld, \"width\": %ld, \"height\": %ld, \"client_width\": %ld, \"client_height\": "
      "%ld, \"title\": %s, \"focus_class\": %s}\n",
      ::IsWindowVisible(window) ? "true" : "false", ::IsIconic(window) ? "true" : "false",
      ::GetForegroundWindow() == window ? "true" : "false", frame.left, frame.top,
      frame.right - frame.left, frame.bottom - frame.top, client.right, client.bottom,
      JsonString(title).c_str(), JsonString(ClassOf(gui.hwndFocus)).c_str());
  return 0;
}

int PrintSent(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR reply = 0;
  const LRESULT sent =
      ::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kTimeoutMs, &reply);
  std::printf("{\"sent\": %s, \"reply\": %lld}\n", sent != 0 ? "true" : "false",
              static_cast<long long>(reply));
  return 0;
}

int CopyData(HWND window, ULONG_PTR id, const std::wstring& mode, const std::wstring& text) {
  std::vector<unsigned char> bytes(
      reinterpret_cast<const unsigned char*>(text.data()),
      reinterpret_cast<const unsigned char*>(text.data() + text.size()));
  if (mode == L"text" || mode == L"odd") bytes.insert(bytes.end(), {0, 0});
  if (mode == L"odd") bytes.push_back('x');
  COPYDATASTRUCT record{};
  record.dwData = id;
  record.cbData = static_cast<DWORD>(bytes.size());
  record.lpData = bytes.data();
  if (mode == L"zero") record.cbData = 0;
  if (mode == L"null") record.lpData = nullptr;
  return PrintSent(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

// Runs `command_line` to its end; false if it could not be started.
bool RunToEnd(const std::wstring& command_line, DWORD* exit_code) {
  std::wstring mutable_line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  winutil::UniqueHandle process_handle(process.hProcess);
  winutil::UniqueHandle thread_handle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::GetExitCodeProcess(process.hProcess, exit_code);
  return true;
}

int Spawn(const std::wstring& command_line) {
  DWORD code = 0;
  if (!RunToEnd(command_line, &code)) return Fail("CreateProcessW failed");
  std::printf("{\"exit_code\": %lu}\n", code);
  return 0;
}

int Time(int rounds, const std::vector<std::wstring>& command_lines) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  std::vector<std::string> runs(command_lines.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t c = 0; c < command_lines.size(); ++c) {
      LARGE_INTEGER start, end;
      ::QueryPerformanceCounter(&start);
      DWORD code = 0;
      if (!RunToEnd(command_lines[c], &code)) return Fail("CreateProcessW failed");
      ::QueryPerformanceCounter(&end);
      char figure[64];
      std::snprintf(figure, sizeof(figure), "%s%.3f", runs[c].empty() ? "" : ", ",
                    1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                        static_cast<double>(frequency.QuadPart));
      runs[c] += figure;
      if (code != 0) return Fail("a timed program did not exit with 0");
    }
  }
  std::string out = "{\"runs\": [";
  for (size_t c = 0; c < runs.size(); ++c) out += (c ? ", [" : "[") + runs[c] + "]";
  std::printf("%s]}\n", out.c_str());
  return 0;
}

constexpr wchar_t kSingleInstanceName[] = L"Global\\TessaryAppSingleInstance";

// Holds the single-instance name as a starting first copy does, with no
// window, for `milliseconds`; ending then abandons it.
int HoldMutex(DWORD milliseconds) {
  winutil::UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kSingleInstanceName));
  if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) return Fail("the name is taken");
  std::printf("{\"held\": true}\n");
  std::fflush(stdout);
  ::Sleep(milliseconds);
  return 0;
}

int HoldMutexDenied(DWORD milliseconds) {
  // An empty DACL grants nobody anything: opening the name is refused.
  ACL empty_acl;
  ::InitializeAcl(&empty_acl, sizeof(empty_acl), ACL_REVISION);
  SECURITY_DESCRIPTOR descriptor;
  ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&descriptor, TRUE, &empty_acl, FALSE);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
  winutil::UniqueHandle mutex(::CreateMutexW(&attributes, TRUE, kSingleInstanceName));
  if (!mutex) return Fail("CreateMutexW failed");
  std::printf("{\"held\": true}\n");
  std::fflush(stdout);
  ::Sleep(milliseconds);
  return 0;
}

// How long a closed app may take to shut down in order before it counts as
// hung.
constexpr DWORD kShutdownTimeoutMs = 30000;

int Close(const std::vector<std::wstring>& classes) {
  std::string closed;
  bool all_ended = true;
  for (const std::wstring& window_class : classes) {
    HWND last = nullptr;
    while (HWND window = ::FindWindowW(window_class.c_str(), nullptr)) {
      // The same window again means its process outlived the close: stop.
      if (window == last) break;
      last = window;
      DWORD process_id = 0;
      ::GetWindowThreadProcessId(window, &process_id);
      winutil::UniqueHandle process(
          ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
      if (!process || !::PostMessageW(window, WM_CLOSE, 0, 0)) {
        all_ended = false;
        break;
      }
      DWORD code = STILL_ACTIVE;
      const bool ended = ::WaitForSingleObject(process.get(), kShutdownTimeoutMs) == WAIT_OBJECT_0;
      if (ended) ::GetExitCodeProcess(process.get(), &code);
      all_ended = all_ended && ended;
      if (!closed.empty()) closed += ", ";
      closed += "{\"class\": " + JsonString(window_class) +
                ", \"ended\": " + (ended ? "true" : "false") +
                ", \"exit_code\": " + std::to_string(ended ? code : 0UL) + "}";
      if (!ended) break;
    }
  }
  std::printf("{\"closed\": [%s]}\n", closed.c_str());
  return all_ended ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Fail("no command");
  const std::wstring command = argv[1];
  if (command == L"spawn" && argc == 3) return Spawn(FromHex(argv[2]));
  if (command == L"window") return ReportWindow();
  if (command == L"hold-mutex" && argc == 3) {
    return HoldMutex(std::wcstoul(argv[2], nullptr, 10));
  }
  if (command == L"hold-mutex-denied" && argc == 3) {
    return HoldMutexDenied(std::wcstoul(argv[2], nullptr, 10));
  }
  if (command == L"close" && argc >= 3) {
    return Close(std::vector<std::wstring>(argv + 2, argv + argc));
  }
  if (command == L"time" && argc >= 4) {
    std::vector<std::wstring> command_lines;
    for (int i = 3; i < argc; ++i) command_lines.push_back(FromHex(argv[i]));
    return Time(static_cast<int>(std::wcstol(argv[2], nullptr, 10)), command_lines);
  }

  HWND window = HostWindow();
  if (window == nullptr) return Fail("no host window");
  if (command == L"retitle" && argc == 3) {
    // WM_SETTEXT is marshalled across processes.
    return ::SetWindowTextW(window, FromHex(argv[2]).c_str()) ? 0 : Fail("SetWindowTextW failed");
  }
  if (command == L"minimise") {
    ::ShowWindow(window, SW_MINIMIZE);
    return ReportWindow();
  }
  if (command == L"copydata" && argc == 5) {
    return CopyData(window, std::wcstoul(argv[2], nullptr, 10), argv[3], FromHex(argv[4]));
  }
  if (command == L"send" && argc == 3) {
    return PrintSent(window, ::RegisterWindowMessageW(argv[2]), 0, 0);
  }
  if (command == L"fontchange") return PrintSent(window, WM_FONTCHANGE, 0, 0);
  return Fail("unknown command");
}
