// Times the three pieces of a crash capture, each separately and in a row,
// in a process holding about as many modules as the host: one stack capture
// (and, within it, the symbol handler's start with every module enumerated),
// one minidump and one report write. Prints figures; judges nothing.
#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <winutil/unique_resource.h>

#include "crash_report.h"
#include "crash_store.h"
#include "stack_walker.h"

namespace {

namespace fs = std::filesystem;
using tessary_error_sdk::CaptureStackTrace;

// About as many as the host maps; the first argument may ask for others, to
// show how each figure grows with the module count.
int g_target_modules = 35;
constexpr int kRounds = 7;
constexpr int kDummyModules = 8;
constexpr int kStackDepth = 12;

// System libraries a desktop host has mapped, in the order they are tried.
constexpr const wchar_t* kSystemLibraries[] = {
    L"user32.dll",   L"gdi32.dll",    L"advapi32.dll",      L"ole32.dll",    L"oleaut32.dll",
    L"shell32.dll",  L"shlwapi.dll",  L"comctl32.dll",      L"comdlg32.dll", L"uxtheme.dll",
    L"dwmapi.dll",   L"imm32.dll",    L"version.dll",       L"winmm.dll",    L"ws2_32.dll",
    L"crypt32.dll",  L"bcrypt.dll",   L"secur32.dll",       L"winhttp.dll",  L"wininet.dll",
    L"iphlpapi.dll", L"setupapi.dll", L"propsys.dll",       L"d3d11.dll",    L"dxgi.dll",
    L"d2d1.dll",     L"dwrite.dll",   L"windowscodecs.dll", L"userenv.dll",  L"wtsapi32.dll",
};

int LoadedModuleCount() {
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!::EnumProcessModules(::GetCurrentProcess(), modules, sizeof(modules), &needed)) return -1;
  return static_cast<int>(needed / sizeof(HMODULE));
}

std::vector<winutil::UniqueModule> LoadModules() {
  std::vector<winutil::UniqueModule> loaded;
  for (int i = 1; i <= kDummyModules && LoadedModuleCount() < g_target_modules; ++i) {
    const std::wstring name = L"crash_bench_dummy_" + std::to_wstring(i) + L".dll";
    loaded.emplace_back(::LoadLibraryW(name.c_str()));
    if (!loaded.back()) std::fprintf(stderr, "could not load %ls\n", name.c_str());
  }
  for (const wchar_t* name : kSystemLibraries) {
    if (LoadedModuleCount() >= g_target_modules) break;
    loaded.emplace_back(::LoadLibraryW(name));
  }
  return loaded;
}

double Milliseconds(const std::function<void()>& work) {
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  work();
  ::QueryPerformanceCounter(&end);
  return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// A few frames of ordinary code between the capture and the thread's start.
__attribute__((noinline)) std::string CaptureAtDepth(int depth) {
  std::string stack = depth > 0 ? CaptureAtDepth(depth - 1) : CaptureStackTrace();
  asm volatile("" ::: "memory");
  return stack;
}

std::wstring g_store_root;
HRESULT WINAPI BenchmarkStore(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path) {
  const std::size_t bytes = (g_store_root.size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
  memcpy(*path, g_store_root.c_str(), bytes);
  return S_OK;
}

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
  double First() const { return values.front(); }
};

void Print(const char* what, const Figures& f) {
  std::printf("  %-44s first %8.1f ms   median %8.1f ms   min %8.1f ms\n", what, f.First(),
              f.Median(), f.Min());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_target_modules = std::atoi(argv[1]);
  const std::vector<winutil::UniqueModule> modules = LoadModules();
  std::printf("crash capture benchmark: %d modules loaded, %d rounds, stack %d frames deep\n",
              LoadedModuleCount(), kRounds, kStackDepth);

  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  g_store_root =
      (fs::path(temp) / (L"tessary_crash_bench_" + std::to_wstring(::GetCurrentProcessId())))
          .wstring();
  tessary_error_sdk::SetKnownFolderLookupForTesting(&BenchmarkStore);
  const std::wstring dump_folder = tessary_error_sdk::GetMinidumpDirectory();

  Figures symbol_start, capture, walk, dump, report, total;
  std::size_t frames = 0, dump_bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    HANDLE process = ::GetCurrentProcess();
    symbol_start.Add(Milliseconds([&] {
      ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
      ::SymInitialize(process, nullptr, TRUE);
      ::SymCleanup(process);
    }));

    std::string stack;
    const std::wstring dump_path = dump_folder + L"\\" + std::to_wstring(round) + L"_signal.dmp";
    double c = 0, d = 0, r = 0;
    total.Add(Milliseconds([&] {
      c = Milliseconds([&] { stack = CaptureAtDepth(kStackDepth); });
      d = Milliseconds([&] { tessary_error_sdk::WriteMinidump(dump_path); });
      r = Milliseconds([&] {
        tessary_error_sdk::WriteCrashReport("SIGNAL: SIGABRT (22)", stack,
                                            tessary_error_sdk::WideToUtf8(dump_path));
      });
    }));
    capture.Add(c);
    walk.Add(c - symbol_start.values.back());
    dump.Add(d);
    report.Add(r);
    frames = static_cast<std::size_t>(std::count(stack.begin(), stack.end(), '\n'));
    std::error_code ec;
    dump_bytes = static_cast<std::size_t>(fs::file_size(dump_path, ec));
  }

  std::printf("  stack text: %zu frame lines; minidump: %zu KiB\n", frames, dump_bytes / 1024);
  Print("symbol handler start + stop (all modules)", symbol_start);
  Print("stack capture (start, walk, symbols, stop)", capture);
  Print("  of which the walk and symbol lookups", walk);
  Print("minidump (type 0x1025)", dump);
  Print("report write (with pruning)", report);
  Print("total: capture + minidump + report", total);

  // Where the minidump's time goes: one dump of each part of its type alone.
  std::printf("  minidump by type, one dump each:\n");
  const std::pair<const char*, DWORD> kDumpParts[] = {
      {"0x0    (threads, modules, stacks)", 0x0}, {"0x1    MiniDumpWithDataSegs", 0x1},
      {"0x4    MiniDumpWithHandleData", 0x4},     {"0x20   MiniDumpWithUnloadedModules", 0x20},
      {"0x1000 MiniDumpWithThreadInfo", 0x1000},  {"0x1025 all four", 0x1025},
  };
  for (const auto& [name, type] : kDumpParts) {
    const std::wstring path = dump_folder + L"\\type_" + std::to_wstring(type) + L".dmp";
    const double ms = Milliseconds([&] {
      winutil::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(),
                          static_cast<MINIDUMP_TYPE>(type), nullptr, nullptr, nullptr);
    });
    std::error_code ec;
    std::printf("    %-40s %8.1f ms %8zu KiB\n", name, ms,
                static_cast<std::size_t>(fs::file_size(path, ec)) / 1024);
  }

  tessary_error_sdk::SetKnownFolderLookupForTesting(nullptr);
  std::error_code ignored;
  fs::remove_all(g_store_root, ignored);
  return 0;
}
