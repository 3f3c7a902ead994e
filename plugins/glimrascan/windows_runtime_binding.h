// The binding of the recognition interface to the system's Windows Runtime
// classes, activated by name through combase: the runtime the plug-in runs
// on.
#pragma once

#include <memory>

#include "recognition_runtime.h"

namespace glimrascan {

// A runtime for one recognition call. Creating it activates nothing; each
// class is activated when the pipeline first asks for it, so a class that is
// not registered fails that step with the runtime's HRESULT.
std::unique_ptr<RecognitionRuntime> CreateWindowsRuntimeBinding();

}  // namespace glimrascan
