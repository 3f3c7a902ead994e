// The engine and the Dart program guard their C boundaries with the one
// guard every module uses (winutil/c_boundary.h), under the engine's names.
#pragma once

#include <winutil/c_boundary.h>

namespace tessary_engine {

using winutil::Guarded;
using winutil::ReportEscapedException;

}  // namespace tessary_engine
