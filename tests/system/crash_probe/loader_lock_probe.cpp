// A library whose DllMain never returns: the thread that loads it keeps the
// loader lock for good. It first sets the event named in the environment
// variable TESSARY_LOADER_LOCK_EVENT, so its loader knows the lock is held.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t name[128] = {};
  if (::GetEnvironmentVariableW(L"TESSARY_LOADER_LOCK_EVENT", name, 128) != 0) {
    if (HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
      ::SetEvent(event);
      ::CloseHandle(event);
    }
  }
  ::Sleep(INFINITE);
  return TRUE;
}
