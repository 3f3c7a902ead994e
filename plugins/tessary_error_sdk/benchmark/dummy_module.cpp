// A stand-in for one of the host's many plug-in libraries: a module with
// code, data and DWARF line information for the symbol handler to map.
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) int CrashBenchDummyWork(int x) {
  static std::string text;
  text.assign(static_cast<std::size_t>(x & 15), 'x');
  return static_cast<int>(text.size()) + x;
}
