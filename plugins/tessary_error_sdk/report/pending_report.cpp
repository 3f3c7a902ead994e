/*
 * Gathers the report folder and the system, machine and user names at install, then at a crash
 * lays the report out in static buffers and stores it through native file calls. The two phases
 * share the globals below: PreparePendingReport does the work that allocates and sets g_prepared
 * last, and WritePendingReport does nothing without that flag. The writer builds the JSON in
 * g_text and hands it to StoreNative, which derives both file names from g_folder and the id.
 * Since those buffers are global, two writers must not overlap.
 */
#include "pending_report.h"

#include <winternl.h>

#include <new>

#include <winutil/fixed_text.h>

#include "crash_store.h"
#include "crash_report.h"

namespace tessary_error_sdk {
namespace {

// A path of the system's native form ("\??\C:\..."), in characters; the
// native calls take up to 32767.
constexpr std::size_t kPathRoom = 32768;

// The report with a stack of 64 KiB (the most the hooks keep) escaped, and
// room for the rest.
using ReportText = winutil::FixedText<160 * 1024>;

// A path in fixed storage, so extending it needs no heap. Room for the terminator is always kept:
// at most 32767 characters, or 65534 bytes, which still fits the 16-bit lengths of a
// UNICODE_STRING.
struct NativePath {
  wchar_t text[kPathRoom];
  std::size_t length = 0;

  void clear() noexcept { length = 0; }
  // All or nothing: a part that does not fit leaves the path as it was.
  bool Append(std::wstring_view part) noexcept {
    if (part.size() >= kPathRoom - length) return false;
    for (const wchar_t c : part) text[length++] = c;
    text[length] = L'\0';
    return true;
  }
  // Widens byte by byte, which is right only for ASCII such as a decimal id. A failure partway
  // keeps the characters already added, so the caller must drop the path.
  bool AppendDigits(std::string_view digits) noexcept {
    for (const char c : digits) {
      const wchar_t wide = static_cast<wchar_t>(c);
      if (!Append(std::wstring_view(&wide, 1))) return false;
    }
    return true;
  }
};

// Set at install, read only after.
NativePath g_folder;
bool g_prepared = false;
PlatformCalls g_calls;
winutil::FixedText<512> g_os_version;
winutil::FixedText<64> g_computer_name;
winutil::FixedText<512> g_user_name;

// The writer's own memory: it runs once per process.
ReportText g_text;
NativePath g_partial_path;
NativePath g_final_path;
// The structure ends in a one-element name array; the extra room lets the name run on past it.
alignas(FILE_RENAME_INFORMATION) char g_rename_storage[sizeof(FILE_RENAME_INFORMATION) +
                                                       kPathRoom * sizeof(wchar_t)];

// `path` in the native form: the full path behind "\??\", or "\??\UNC\"
// for a network path.
bool ToNativePath(const std::wstring& path, NativePath* out) {
  // FullPath allocates and may throw, so this conversion belongs to install, not to the crash.
  const std::wstring full = FullPath(path);
  if (full.empty()) return false;
  const std::wstring_view view = full;
  if (view.substr(0, 4) == L"\\\\?\\" || view.substr(0, 4) == L"\\\\.\\") {
    return out->Append(L"\\??\\") && out->Append(view.substr(4));
  }
  if (view.substr(0, 2) == L"\\\\")
    return out->Append(L"\\??\\UNC\\") && out->Append(view.substr(2));
  return out->Append(L"\\??\\") && out->Append(view);
}

// Answers null on failure, not INVALID_HANDLE_VALUE. The handle is opened for synchronous I/O, so
// `access` must include SYNCHRONIZE; WriteFile without an OVERLAPPED relies on that mode.
HANDLE OpenNative(const NativePath& path, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options) noexcept {
  UNICODE_STRING name;
  name.Buffer = const_cast<wchar_t*>(path.text);
  name.Length = static_cast<USHORT>(path.length * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes = {};
  attributes.Length = sizeof(attributes);
  attributes.ObjectName = &name;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status = {};
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(::NtCreateFile(&handle, access, &attributes, &status, nullptr,
                                 FILE_ATTRIBUTE_NORMAL, share, disposition,
                                 options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0))) {
    return nullptr;
  }
  return handle;
}

// Local time as "YYYY-MM-DDTHH:MM:SS.mmm", through the system's own
// conversion rather than the runtime's, which takes a lock.
void AppendLocalTime(winutil::TextBuffer& out, std::uint64_t ticks_since_1970) noexcept {
  const FILETIME utc = TicksFileTime(ticks_since_1970 + kFileTimeTo1970);
  FILETIME local = {};
  SYSTEMTIME time = {};
  // On failure nothing is appended and the time stays empty.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &time)) return;
  const auto two = [&out](unsigned value) {
    out.Append(static_cast<char>('0' + value / 10 % 10))
        .Append(static_cast<char>('0' + value % 10));
  };
  two(time.wYear / 100);
  two(time.wYear % 100);
  out.Append('-');
  two(time.wMonth);
  out.Append('-');
  two(time.wDay);
  out.Append('T');
  two(time.wHour);
  out.Append(':');
  two(time.wMinute);
  out.Append(':');
  two(time.wSecond);
  // Taken from the ticks directly: a remainder of 1234567 gives 123 ms, written as "1" and then
  // "23".
  const unsigned milliseconds =
      static_cast<unsigned>(ticks_since_1970 % kTicksPerSecond / kTicksPerMillisecond);
  out.Append('.').Append(static_cast<char>('0' + milliseconds / 100));
  two(milliseconds % 100);
}

// Stores `text` as "<id>_<id>.json" through a ".pending" file, renamed only
// when the whole text is on disk and no report of that name exists.
void StoreNative(std::string_view id, std::string_view text) noexcept {
  const ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Creates the folder if it has gone since install, but not its parents. A failure is not handled
  // here: opening the file below then fails too.
  if (HANDLE folder = OpenNative(g_folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, share_all,
                                 FILE_OPEN_IF, FILE_DIRECTORY_FILE)) {
    ::CloseHandle(folder);
  }
  g_final_path.clear();
  if (!g_final_path.Append(std::wstring_view(g_folder.text, g_folder.length)) ||
      !g_final_path.Append(L"\\") || !g_final_path.AppendDigits(id) || !g_final_path.Append(L"_") ||
      !g_final_path.AppendDigits(id) || !g_final_path.Append(L".json")) {
    return;
  }
  g_partial_path.clear();
  if (!g_partial_path.Append(std::wstring_view(g_final_path.text, g_final_path.length)) ||
      !g_partial_path.Append(L".pending")) {
    return;
  }

  // DELETE access is what permits both the rename and the removal below. A ".pending" file left
  // under this name is overwritten.
  HANDLE file =
      OpenNative(g_partial_path, GENERIC_WRITE | DELETE | SYNCHRONIZE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OVERWRITE_IF, FILE_NON_DIRECTORY_FILE);
  if (file == nullptr) return;
  DWORD written = 0;
  // The flush comes before the rename, so the final name cannot appear ahead of its contents.
  bool stored =
      ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size() && ::FlushFileBuffers(file);
  IO_STATUS_BLOCK status = {};
  if (stored) {
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(g_rename_storage);
    rename->ReplaceIfExists = FALSE;  // the usual report, if stored meanwhile, stays
    rename->RootDirectory = nullptr;
    // Counted in bytes, without a terminator. With no root directory given, the name must be the
    // full native path.
    rename->FileNameLength = static_cast<ULONG>(g_final_path.length * sizeof(wchar_t));
    for (std::size_t i = 0; i < g_final_path.length; ++i)
      rename->FileName[i] = g_final_path.text[i];
    stored = NT_SUCCESS(::NtSetInformationFile(
        file, &status, rename,
        static_cast<ULONG>(sizeof(FILE_RENAME_INFORMATION) + g_final_path.length * sizeof(wchar_t)),
        FileRenameInformation));
  }
  // Also reached when the rename is refused because the report exists. The ".pending" file is
  // marked for deletion and goes when the handle closes.
  if (!stored) {
    FILE_DISPOSITION_INFORMATION remove = {TRUE};
    ::NtSetInformationFile(file, &status, &remove, sizeof(remove), FileDispositionInformation);
  }
  ::CloseHandle(file);
}

}  // namespace

// The globals are appended to without being cleared, so this is meant for one call per process.
bool PreparePendingReport(const std::wstring& folder, const PlatformCalls& calls) noexcept {
  g_calls = calls;
  try {
    if (!ToNativePath(folder, &g_folder)) return false;
    g_os_version.Append(GetOsVersionString());
    g_computer_name.Append(ReadComputerName());
    g_user_name.Append(ReadUserName());
    g_prepared = true;
  } catch (const std::bad_alloc&) {
    // Some names may be missing by now; the flag keeps the writer from using them.
    g_prepared = false;
  }
  return g_prepared;
}

void WritePendingReport(const PendingReportFields& fields) noexcept {
  if (!g_prepared) return;
  winutil::FixedText<24> id;
  id.AppendNumber(fields.id);
  winutil::FixedText<32> time;
  // Read at writing time, whereas the id came with the fields, so the two may differ.
  AppendLocalTime(time, ReadSystemClock(g_calls));
  winutil::FixedText<128> memory;
  AppendMemoryInfo(memory, g_calls);

  // Must precede the builder, whose constructor already writes the opening brace into g_text.
  g_text.clear();
  BasicReportBuilder<winutil::TextBuffer&> report(g_text);
  LayOutReport(report, ReportFields{id.view(), time.view(), fields.message, fields.stack,
                                    ::GetCurrentProcessId(), fields.thread_id, fields.minidump_path,
                                    g_os_version.view(), g_computer_name.view(), g_user_name.view(),
                                    memory.view()});
  // A text cut short would not parse: no report beats a broken one.
  if (g_text.full()) return;
  StoreNative(id.view(), g_text.view());
}

}  // namespace tessary_error_sdk
