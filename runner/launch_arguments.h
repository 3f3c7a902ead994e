// The first copy's command-line arguments as the Dart program's entry-point
// arguments.
#pragma once

#include <string>
#include <vector>

// Converts NUL-terminated UTF-16 to UTF-8, refusing invalid UTF-16: no text,
// an empty text and one with an unpaired surrogate all give "".
std::string Utf16ToUtf8Strict(const wchar_t* text);

// The process's arguments after the program path, in order, each converted
// with Utf16ToUtf8Strict (so one that cannot be converted keeps its place as
// ""); empty when the command line cannot be split.
std::vector<std::string> LaunchArgumentsUtf8();
