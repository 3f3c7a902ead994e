// The process's command line as both copies read it: the first copy's
// arguments for the Dart program, and the tail a later copy hands over.
#pragma once

#include <string>
#include <vector>

// The process's arguments after the program path, in order, each converted
// with winutil::Utf16ToUtf8Strict (so one that cannot be converted keeps its
// place as ""); empty when the command line cannot be split.
std::vector<std::string> LaunchArgumentsUtf8();

// What follows the program name in `command_line`, and the blanks (spaces and
// tabs) after it. The program name ends where CommandLineToArgvW ends its
// first argument: at the closing quote when it starts with one, which may be
// followed by the next argument directly, else at the first blank. So the
// tail splits into exactly the arguments the first copy sees. Points into
// `command_line`; never null.
const wchar_t* CommandLineTail(const wchar_t* command_line);
