// Initialised Tesseract engines kept for the life of the DLL, one per
// recognition language, as the system keeps its recognizer's models
// loaded: a new OcrEngine costs nothing, only the first recognition in a
// language loads its data. A recognition leases an engine for its length;
// a second one running meanwhile (another thread) gets an engine of its
// own, and of those that come back only one per language is kept.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "profile_languages.h"

namespace winrt_standin {

class ResidentEngine;

// An engine held by one recognition; it goes back to be kept when the
// lease ends.
class EngineLease {
 public:
  EngineLease() = default;
  EngineLease(std::string key, std::unique_ptr<ResidentEngine> engine);
  EngineLease(EngineLease&&) noexcept;
  EngineLease& operator=(EngineLease&&) noexcept;
  ~EngineLease();

  ResidentEngine* operator->() const { return engine_.get(); }
  explicit operator bool() const { return engine_ != nullptr; }

 private:
  std::string key_;
  std::unique_ptr<ResidentEngine> engine_;
};

// Leases an initialised engine for `language`; E_FAIL when its data does
// not load, E_OUTOFMEMORY when memory runs out.
HRESULT LeaseEngine(const RecognitionLanguage& language, EngineLease* lease);

}  // namespace winrt_standin
