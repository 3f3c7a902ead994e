// The project settings the host hands to the engine.
#pragma once

#include <flutter/dart_project.h>

#include <string>
#include <vector>

using DartProjectSettings = flutter::DartProjectSettings;

// The compiled Dart program and its assets live in this folder beside the
// executable; the engine gets the paths relative, as they are.
inline constexpr wchar_t kDartProjectFolder[] = L"data";
