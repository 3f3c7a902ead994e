// Times a crash capture in a process holding about as many modules as the
// host. First the whole road, fault to process end: a child process of this
// program faults, and its unhandled-exception filter does what the crash
// hook does (stack from the exception's context, minidump with the
// exception, report) and ends it; once with the minidump written by the
// plain MiniDumpWriteDump call (no symbol session around it) and once by
// WriteMinidump, alternating, each checked for the stack's names and lines
// and the dump's exception, thread and module streams. Then the three pieces
// in this process, each separately and in a row, and the stack capture's
// symbol session split: its start over every module, the first symbol load
// of each module on a "triggerCrash" stack, its end. Prints figures; judges
// nothing.
#include <windows.h>
#include <dbghelp.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <winutil/unique_resource.h>
#include <winutil/no_inline.h>

#include "crash_report.h"
#include "crash_store.h"
#include "minidump_file.h"
#include "platform_calls.h"
#include "stack_walker.h"
#include "test/minidump_layout.h"

namespace {

namespace fs = std::filesystem;

// The calls every capture here makes: the store's lookup answers the
// benchmark's own folder once the run sets it.
tessary_error_sdk::PlatformCalls g_calls;

// At least as many as the host imports; the first argument may ask for
// others, to show how each figure grows with the module count.
int g_target_modules = 35;
// Odd, so Median has a true middle: with 7 values it takes index 3, the fourth smallest.
constexpr int kRounds = 7;
constexpr int kDummyModules = 8;
// Counts recursive steps, not frames: going from 12 down to 0 makes 13 calls of the recursive
// function.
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

// `needed` is the size for all modules, not just those that fit the array, so the count holds
// above 1024 too. A failure gives -1, which is below any sensible target, so LoadModules then runs
// through its whole lists.
int LoadedModuleCount() {
  HMODULE modules[1024];
  DWORD needed = 0;
  if (!::EnumProcessModules(::GetCurrentProcess(), modules, sizeof(modules), &needed)) return -1;
  return static_cast<int>(needed / sizeof(HMODULE));
}

// The libraries tessary.exe imports, when it lies beside the benchmark
// (`./dev bench` builds it there): the engine, WinSparkle, the published
// plug-ins and both of ours, so the symbol handler and the minidump meet the
// host's own modules. The executable is mapped too, as in the host.
bool LoadHostImports(std::vector<winutil::UniqueModule>& loaded) {
  // This flag maps the executable without running its entry point or loading what it imports, so
  // the loop below has to load the imports itself.
  winutil::UniqueModule host(
      ::LoadLibraryExW(L"tessary.exe", nullptr, DONT_RESOLVE_DLL_REFERENCES));
  if (!host) return false;
  ULONG size = 0;
  // TRUE says the file is mapped as an image, so the directory is found by its relative virtual
  // address. Each Name is likewise an offset from the module's base.
  const auto* import = static_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
      ::ImageDirectoryEntryToData(host.get(), TRUE, IMAGE_DIRECTORY_ENTRY_IMPORT, &size));
  if (import == nullptr) return false;
  const char* base = reinterpret_cast<const char*>(host.get());
  // The import table has no length of its own here; a descriptor whose Name is 0 ends it.
  for (; import->Name != 0; ++import) {
    // A library that fails to load leaves an empty handle in the list and the walk goes on. A true
    // result thus means that the import table was walked, not that every import is present.
    loaded.emplace_back(::LoadLibraryA(base + import->Name));
    if (!loaded.back()) std::fprintf(stderr, "could not load %s\n", base + import->Name);
  }
  // Kept in the list with its imports, because the executable would be unmapped when `host` goes
  // out of scope.
  loaded.push_back(std::move(host));
  return true;
}

// Set by LoadModules; the printed headings and the child's `host` figure depend on it, so they
// come after that call.
bool g_host_imports = false;

// Fills the process up to g_target_modules: the host's imports first, whatever their number, then
// the dummies, then system libraries. The caller must keep the returned vector for as long as it
// measures, since destroying it frees the libraries.
std::vector<winutil::UniqueModule> LoadModules() {
  std::vector<winutil::UniqueModule> loaded;
  g_host_imports = LoadHostImports(loaded);
  for (int i = 1; i <= kDummyModules && LoadedModuleCount() < g_target_modules; ++i) {
    const std::wstring name = L"crash_bench_dummy_" + std::to_wstring(i) + L".dll";
    loaded.emplace_back(::LoadLibraryW(name.c_str()));
    if (!loaded.back()) std::fprintf(stderr, "could not load %ls\n", name.c_str());
  }
  for (const wchar_t* name : kSystemLibraries) {
    // Checked anew before each load because one library may bring in several others, or none if it
    // is already mapped. The final count can therefore end somewhat above the target.
    if (LoadedModuleCount() >= g_target_modules) break;
    loaded.emplace_back(::LoadLibraryW(name));
  }
  return loaded;
}

const char* ModuleSource() {
  return g_host_imports ? "tessary.exe and its imports" : "stand-in libraries";
}

// Ticks divided by ticks per second, times 1000: 25,000 ticks at 10,000,000 per second are 2.5 ms.
double Milliseconds(const std::function<void()>& work) {
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  work();
  ::QueryPerformanceCounter(&end);
  return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

volatile int g_after_call = 0;  // written after calls, so each keeps its frame

// A few frames of ordinary code between the capture and the thread's start.
TESSARY_NOINLINE std::string CaptureAtDepth(int depth) {
  std::string stack =
      depth > 0 ? CaptureAtDepth(depth - 1)
                : tessary_error_sdk::CaptureStackTraceAbove(__builtin_return_address(0), g_calls);
  g_after_call = g_after_call + 1;
  return stack;
}

// The performance counter is common to all processes of the machine, which is why the parent can
// subtract the child's fault time from its own reading.
double NowMilliseconds() {
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The folder BenchmarkStore answers with; it has to be set before the crash store is first asked
// for a path.
std::wstring g_store_root;
// Chosen by the child's command line and read by its exception filter.
bool g_plain_minidump = false;
// Answers every known-folder request with g_store_root, so reports and dumps stay out of the
// user's real store. The path comes from CoTaskMemAlloc because callers of the real lookup release
// it with CoTaskMemFree.
HRESULT WINAPI BenchmarkStore(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path) {
  const std::size_t bytes = (g_store_root.size() + 1) * sizeof(wchar_t);
  *path = static_cast<PWSTR>(::CoTaskMemAlloc(bytes));
  memcpy(*path, g_store_root.c_str(), bytes);
  return S_OK;
}

// --- the faulting child ---------------------------------------------------

void Say(const char* format, double value) {
  // Formats on the stack and writes straight to the handle. Nothing waits in a stdio buffer that
  // would be lost when the process ends in the filter.
  char line[96];
  const int length = std::snprintf(line, sizeof(line), format, value);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written,
              nullptr);
}

// The minidump by the plain call alone: no symbol session around it.
bool WritePlainMinidump(const std::wstring& path, MINIDUMP_EXCEPTION_INFORMATION* exception) {
  winutil::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A file that could not be created skips the dump and counts as not dumped.
  return file && ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(),
                                     tessary_error_sdk::kMinidumpType, exception, nullptr, nullptr);
}

// The unhandled-exception hook's capture, timed piece by piece.
LONG WINAPI CapturingFilter(EXCEPTION_POINTERS* pointers) {
  const double start = NowMilliseconds();
  const std::string stack =
      tessary_error_sdk::CaptureStackTraceFromContext(*pointers->ContextRecord, g_calls);
  const double walked = NowMilliseconds();
  const std::wstring folder = tessary_error_sdk::GetMinidumpDirectory(g_calls);
  const std::wstring path = folder + L"\\" + std::to_wstring(::GetTickCount64()) + L".dmp";
  MINIDUMP_EXCEPTION_INFORMATION exception = {::GetCurrentThreadId(), pointers, FALSE};
  const bool dumped = g_plain_minidump
                          ? WritePlainMinidump(path, &exception)
                          : tessary_error_sdk::WriteMinidump(path, &exception, nullptr, g_calls);
  if (dumped) tessary_error_sdk::PruneOldFiles(folder, tessary_error_sdk::kMaxStoredMinidumps);
  const double dumped_at = NowMilliseconds();
  tessary_error_sdk::WriteCrashReport(
      tessary_error_sdk::GetCrashLogDirectory(g_calls),
      "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0", stack,
      dumped ? tessary_error_sdk::WideToUtf8(path) : std::string(), ::GetCurrentThreadId(), 0,
      g_calls);
  const double reported = NowMilliseconds();
  Say("stack %.3f\n", walked - start);
  Say("minidump %.3f\n", dumped_at - walked);
  Say("report %.3f\n", reported - dumped_at);
  return EXCEPTION_EXECUTE_HANDLER;
}

// Goes down to depth 0 and faults there, so a start at 12 puts 13 frames of this name on the stack
// for Inspect to count.
TESSARY_NOINLINE void FaultForBenchmark(int depth) {
  if (depth > 0) {
    FaultForBenchmark(depth - 1);
  } else {
    // The stamp is taken before the line is written, so that small write belongs to the
    // fault-to-end time.
    Say("fault %.3f\n", NowMilliseconds());
    *static_cast<volatile int*>(nullptr) = 42;
  }
  g_after_call = g_after_call + 1;
}

// One measurement per round, in the order taken. First, Median and Min need at least one value.
struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Min() const { return *std::min_element(values.begin(), values.end()); }
  double Median() const {
    // Sorts a copy: First relies on the original order to show the first, cold round apart from
    // the later ones.
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return sorted[sorted.size() / 2];
  }
  double First() const { return values.front(); }
};

void Print(const char* what, const Figures& f) {
  std::printf("  %-44s first %8.1f ms   median %8.1f ms   min %8.1f ms\n", what, f.First(),
              f.Median(), f.Min());
}

}  // namespace

// --- fault to process end, seen from the parent -----------------------------

constexpr int kFaultRounds = 4;
// Where the child keeps its crash store.
constexpr wchar_t kStoreVariable[] = L"TESSARY_CRASH_BENCH_STORE";

struct FaultRun {
  // Milliseconds, except that modules is a count and host is 1 or 0. A figure the child did not
  // print becomes -1.
  double fault_to_end = 0, stack = 0, minidump = 0, report = 0, modules = 0, host = 0;
  DWORD exit_code = 0;
  std::size_t frames = 0, named_frames = 0, frames_with_lines = 0, dump_kib = 0;
  bool streams_kept = false;
};

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds the name followed by a space and reads the number behind it: `stack 12.345` gives 12.345,
// and atof stops at the line's end. A missing name gives -1, a value no timing can have.
double Figure(const std::string& output, const char* name) {
  const std::string key = std::string(name) + " ";
  const std::size_t at = output.find(key);
  return at == std::string::npos ? -1 : std::atof(output.c_str() + at + key.size());
}

// What the child left in its store: the report's stack and the dump's streams.
void Inspect(const fs::path& store, FaultRun* run) {
  const std::wstring logs = (store / tessary_error_sdk::kCrashLogFolderName).wstring();
  for (const fs::path path : tessary_error_sdk::ListStoredReports(logs)) {
    const std::string report = ReadWhole(path);
    // Cuts the stack out by its surrounding text instead of parsing the JSON, so it depends on the
    // exact spacing the report writer uses and on another field following the stack.
    const std::size_t begin = report.find("\"stack\": \"");
    const std::size_t end = report.find("\",\n", begin);
    if (begin == std::string::npos || end == std::string::npos) continue;
    const std::string stack = report.substr(begin, end - begin);
    for (std::size_t line = stack.find('#'); line != std::string::npos;
         line = stack.find('#', line + 1)) {
      // Line breaks inside the JSON string are a backslash and an n, hence the escaped search. The
      // last frame may have none; the length is then huge and substr stops at the end of the text.
      const std::string frame = stack.substr(line, stack.find("\\n", line) - line);
      ++run->frames;
      if (frame.find(" FaultForBenchmark") != std::string::npos) ++run->named_frames;
      if (frame.find("(crash_capture_benchmark.cpp:") != std::string::npos) {
        ++run->frames_with_lines;
      }
    }
  }
  const fs::path dumps = fs::path(logs) / tessary_error_sdk::kMinidumpFolderName;
  std::error_code ec;
  // A missing or unreadable folder ends the loop through ec, leaving the size 0 and streams_kept
  // false. With several dumps the last one listed decides.
  for (fs::directory_iterator it(dumps, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string bytes = ReadWhole(it->path());
    run->dump_kib = bytes.size() / 1024;
    tessary_error_sdk::MinidumpLayout dump = tessary_error_sdk::ParseMinidump(bytes);
    // The bound of 30 leaves some room below the default target of 35 modules.
    run->streams_kept = dump.signature == "MDMP" &&
                        tessary_error_sdk::ExceptionCode(dump.streams[ExceptionStream]) ==
                            EXCEPTION_ACCESS_VIOLATION &&
                        !dump.streams[ThreadListStream].empty() &&
                        tessary_error_sdk::ModuleCount(dump.streams[ModuleListStream]) >= 30;
  }
}

// Runs one child to its end and collects its printed figures and stored files. True means that the
// child got as far as stamping its fault.
bool RunFaultingChild(bool plain, int round, FaultRun* run) {
  // A folder for each round and mode, such as 2p and 2l for round 2, so Inspect sees only this
  // child's files. The child learns the path from the inherited environment.
  const fs::path store = fs::path(g_store_root) / (std::to_wstring(round) + (plain ? L"p" : L"l"));
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The order must match RunFaultingChildMain: argv[1] is the switch, argv[2] the mode, argv[3]
  // the module target. The path is quoted because it may contain spaces.
  std::wstring command = L"\"" + std::wstring(self) + L"\" --fault-child " +
                         (plain ? L"plain " : L"light ") + std::to_wstring(g_target_modules);
  ::SetEnvironmentVariableW(kStoreVariable, store.c_str());

  // Both pipe ends are created inheritable; the flag is then taken off the read end, so the child
  // receives only the end it writes to.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return false;
  winutil::UniqueHandle reader(read_end), writer(write_end);
  ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writer.get();
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may modify the command line, so it gets the string's own writable buffer, not a
  // constant.
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return false;
  }
  winutil::UniqueHandle process(info.hProcess), thread(info.hThread);
  // The parent's copy of the write end has to go: while it is open the pipe never reports its end,
  // and the read loop below would wait forever.
  writer.reset();
  ::WaitForSingleObject(process.get(), INFINITE);
  const double ended = NowMilliseconds();
  ::GetExitCodeProcess(process.get(), &run->exit_code);

  // Read only after the child has ended, which works because its six short lines fit the pipe's
  // buffer. A child printing more than the buffer holds would block while the parent waits for it.
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(reader.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    output.append(buffer, got);
  }
  run->fault_to_end = ended - Figure(output, "fault");
  run->stack = Figure(output, "stack");
  run->minidump = Figure(output, "minidump");
  run->report = Figure(output, "report");
  run->modules = Figure(output, "modules");
  run->host = Figure(output, "host");
  Inspect(store, run);
  return Figure(output, "fault") >= 0;
}

void MeasureFaultToEnd() {
  std::printf("fault -> process end (a child process's unhandled-exception filter):\n");
  Figures whole[2], stack[2], minidump[2], report[2];
  FaultRun last[2];
  for (int round = 0; round < kFaultRounds; ++round) {
    // Both modes run within each round, so a drift in the machine's load touches them alike.
    for (const int mode : {0, 1}) {  // 0: plain MiniDumpWriteDump, 1: WriteMinidump
      FaultRun run;
      if (!RunFaultingChild(mode == 0, round, &run)) {
        std::fprintf(stderr, "the faulting child did not run\n");
        return;
      }
      whole[mode].Add(run.fault_to_end);
      stack[mode].Add(run.stack);
      minidump[mode].Add(run.minidump);
      report[mode].Add(run.report);
      // Only the timings are kept for all rounds; exit code, frame counts and dump size are
      // printed from the last one.
      last[mode] = run;
    }
  }
  const char* names[] = {"minidump without a symbol session (plain call)",
                         "WriteMinidump (light symbol session around it)"};
  for (const int mode : {0, 1}) {
    const FaultRun& run = last[mode];
    std::printf("  %s, %d rounds, %.0f modules (%s):\n", names[mode], kFaultRounds, run.modules,
                run.host > 0 ? "tessary.exe and its imports" : "stand-in libraries");
    Print("  fault -> process end", whole[mode]);
    Print("    stack from the exception's context", stack[mode]);
    Print("    minidump with the exception", minidump[mode]);
    Print("    report write (with pruning)", report[mode]);
    std::printf(
        "    exit code 0x%lx; stack %zu frames, %zu naming FaultForBenchmark, %zu with file:line;"
        " dump %zu KiB, exception/thread/module streams %s\n",
        run.exit_code, run.frames, run.named_frames, run.frames_with_lines, run.dump_kib,
        run.streams_kept ? "kept" : "MISSING");
  }
}

int RunFaultingChildMain(char** argv) {
  g_plain_minidump = std::strcmp(argv[2], "plain") == 0;
  g_target_modules = std::atoi(argv[3]);
  const std::vector<winutil::UniqueModule> modules = LoadModules();
  wchar_t store[MAX_PATH] = {};
  ::GetEnvironmentVariableW(kStoreVariable, store, MAX_PATH);
  g_store_root = store;
  g_calls.known_folder_lookup = &BenchmarkStore;
  ::SetUnhandledExceptionFilter(&CapturingFilter);
  Say("modules %.0f\n", LoadedModuleCount());
  Say("host %.0f\n", g_host_imports ? 1 : 0);
  FaultForBenchmark(kStackDepth);
  return 1;  // not reached
}

// --- where the stack capture's time goes ------------------------------------

// The modules of a "triggerCrash" stack in the host, innermost first: each
// loads its symbols (reads and parses its debug file) on first use.
constexpr const wchar_t* kCrashStackModules[] = {
    L"tessary_error_sdk_plugin.dll",
    L"flutter_windows.dll",
    L"user32.dll",
    L"tessary.exe",
    L"kernel32.dll",
    L"ntdll.dll",
};

// A symbol and a line at the module's entry point: the first lookup in a
// module loads all of its symbols, wherever the address lies.
void ResolveFirstSymbol(HANDLE process, HMODULE module) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) +
                                                             dos->e_lfanew);
  const DWORD64 address =
      reinterpret_cast<DWORD64>(module) + nt->OptionalHeader.AddressOfEntryPoint;
  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 2000] = {};
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = 2000;
  DWORD64 displacement = 0;
  ::SymFromAddr(process, address, &displacement, symbol);
  IMAGEHLP_LINE64 line = {};
  line.SizeOfStruct = sizeof(line);
  DWORD line_displacement = 0;
  ::SymGetLineFromAddr64(process, address, &line_displacement, &line);
}

// The walker's symbol session piece by piece: its start over every loaded
// module, each crash-stack module's first symbol load, its end.
void MeasureStackSplit() {
  constexpr std::size_t kModules = std::size(kCrashStackModules);
  Figures start, loads, cleanup, per_module[kModules];
  HANDLE process = ::GetCurrentProcess();
  for (int round = 0; round < kRounds; ++round) {
    ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
    start.Add(Milliseconds([&] { ::SymInitialize(process, nullptr, TRUE); }));
    double all = 0;
    for (std::size_t i = 0; i < kModules; ++i) {
      const HMODULE module = ::GetModuleHandleW(kCrashStackModules[i]);
      if (module == nullptr) continue;
      const double ms = Milliseconds([&] { ResolveFirstSymbol(process, module); });
      per_module[i].Add(ms);
      all += ms;
    }
    loads.Add(all);
    cleanup.Add(Milliseconds([&] { ::SymCleanup(process); }));
  }
  std::printf("  the stack capture's symbol session, piece by piece:\n");
  Print("symbol handler start (all modules)", start);
  Print("first symbol loads, crash-stack modules", loads);
  for (std::size_t i = 0; i < kModules; ++i) {
    if (per_module[i].values.empty()) continue;
    char what[64];
    std::snprintf(what, sizeof(what), "  %ls", kCrashStackModules[i]);
    Print(what, per_module[i]);
  }
  Print("symbol handler end", cleanup);
}

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--fault-child") == 0) return RunFaultingChildMain(argv);
  if (argc > 1) g_target_modules = std::atoi(argv[1]);

  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  g_store_root =
      (fs::path(temp) / (L"tessary_crash_bench_" + std::to_wstring(::GetCurrentProcessId())))
          .wstring();
  MeasureFaultToEnd();

  const std::vector<winutil::UniqueModule> modules = LoadModules();
  std::printf("crash capture in this process: %d modules (%s), %d rounds, stack %d frames deep\n",
              LoadedModuleCount(), ModuleSource(), kRounds, kStackDepth);
  g_calls.known_folder_lookup = &BenchmarkStore;
  const std::wstring dump_folder = tessary_error_sdk::GetMinidumpDirectory(g_calls);
  const std::wstring report_folder = tessary_error_sdk::GetCrashLogDirectory(g_calls);

  Figures symbol_start, capture, dump, report, total;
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
      d = Milliseconds(
          [&] { tessary_error_sdk::WriteMinidump(dump_path, nullptr, nullptr, g_calls); });
      r = Milliseconds([&] {
        tessary_error_sdk::WriteCrashReport(report_folder, "SIGNAL: SIGABRT (22)", stack,
                                            tessary_error_sdk::WideToUtf8(dump_path),
                                            ::GetCurrentThreadId(), 0, g_calls);
      });
    }));
    capture.Add(c);
    dump.Add(d);
    report.Add(r);
    frames = static_cast<std::size_t>(std::count(stack.begin(), stack.end(), '\n'));
    std::error_code ec;
    dump_bytes = static_cast<std::size_t>(fs::file_size(dump_path, ec));
  }

  std::printf("  stack text: %zu frame lines; minidump: %zu KiB\n", frames, dump_bytes / 1024);
  Print("symbol handler start + stop (all modules)", symbol_start);
  Print("stack capture (start, walk, symbols, stop)", capture);
  Print("WriteMinidump (type 0x1025)", dump);
  Print("report write (with pruning)", report);
  Print("total: capture + minidump + report", total);
  MeasureStackSplit();

  // Where the minidump's time goes without a session around it: one plain
  // dump of each part of its type alone.
  std::printf("  plain MiniDumpWriteDump by type, no symbol session, one dump each:\n");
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

  std::error_code ignored;
  fs::remove_all(g_store_root, ignored);
  return 0;
}
