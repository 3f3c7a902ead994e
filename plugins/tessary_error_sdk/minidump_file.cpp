#include "minidump_file.h"

#include <new>

#include <winutil/unique_resource.h>

#include "crash_clock.h"
#include "crash_store.h"
#include "long_path.h"
#include "stored_files.h"
#include "symbol_session.h"

namespace tessary_error_sdk {
namespace {

MinidumpWriter g_minidump_writer = nullptr;

}  // namespace

const wchar_t* MinidumpSuffix(MinidumpKind kind) noexcept {
  switch (kind) {
    case MinidumpKind::kSignal:
      return L"_signal.dmp";
    case MinidumpKind::kPureCall:
      return L"_purecall.dmp";
    case MinidumpKind::kInvalidParameter:
      return L"_invalidparam.dmp";
    case MinidumpKind::kUnhandledException:
      break;
  }
  return L".dmp";
}

std::string StoreMinidumpFile(MinidumpKind kind, const MINIDUMP_EXCEPTION_INFORMATION* exception) {
  const std::wstring folder = GetMinidumpDirectory();
  const std::wstring path =
      folder + L"\\" + std::to_wstring(MillisecondsSince1970()) + MinidumpSuffix(kind);
  if (!WriteMinidump(path, exception)) return std::string();
  PruneOldFiles(folder, kMaxStoredMinidumps);
  return WideToUtf8(path);
}

bool WriteMinidump(const std::wstring& path,
                   const MINIDUMP_EXCEPTION_INFORMATION* exception) noexcept {
  winutil::UniqueFileHandle file;
  try {
    file.reset(::CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!file) return false;
  // With no symbol session open, Wine's writer opens one itself that
  // enumerates every module and copies each function's unwind record into
  // the dump: 5-11 s and 800 KiB with the host's modules, where a session
  // that enumerates nothing gives 0.5 s and the same thread, module and
  // exception streams. On Windows the session changes nothing. A session
  // of ours already open is used as is; one a fault interrupted is
  // forgotten by the hooks, so this opens one again (or, where the library
  // still holds the interrupted one and refuses a second, the writer uses
  // that).
  const SymbolSession session(/*invade_process=*/false);
  // The API takes a non-const pointer but only reads through it.
  auto* exception_param = const_cast<MINIDUMP_EXCEPTION_INFORMATION*>(exception);
  const MinidumpWriter write =
      g_minidump_writer != nullptr ? g_minidump_writer : &::MiniDumpWriteDump;
  return write(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), kMinidumpType,
               exception_param, nullptr, nullptr) != FALSE;
}

void SetMinidumpWriterForTesting(MinidumpWriter writer) { g_minidump_writer = writer; }

}  // namespace tessary_error_sdk
