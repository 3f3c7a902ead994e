// The stand-in's own settings: REG_SZ values under
// HKCU\Software\Tessary\WinrtStandIn, read afresh at each use so tests can
// change them while an app runs.
#pragma once

#include <string>

namespace winrt_standin {

bool ReadSetting(const wchar_t* name, std::wstring* value);

}  // namespace winrt_standin
