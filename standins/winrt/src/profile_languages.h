// "The user's profile languages": the BCP-47 tags in the REG_SZ value
// HKCU\Software\Tessary\WinrtStandIn\Languages (separated by ';'), or the
// user's locale when the value is absent, matched in order against the
// installed recognition languages (Tesseract's <code>.traineddata in the
// folder of the value TessdataPath there, default Debian's folder).
#pragma once

#include <string>

namespace winrt_standin {

struct RecognitionLanguage {
  std::string tesseract_code;   // "eng"
  std::string tessdata_folder;  // a Windows path, with a trailing slash
};

// The first of the user's languages that is installed; false when none is.
bool FindProfileLanguage(RecognitionLanguage* language);

}  // namespace winrt_standin
