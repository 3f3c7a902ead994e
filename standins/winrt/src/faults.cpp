/*
 * Turns the text knobs into the fault and the completion mode of one operation. FaultFor finds the
 * operation's item in the comma-separated list and ParseOutcome reads what follows its equals
 * sign. Nothing is cached, so each call reads the knobs anew, and text that is not understood
 * means no fault or the default completion.
 */
#include "faults.h"

#include <winutil/environment.h>

#include <cstdlib>
#include <string>

#include "settings.h"

namespace winrt_standin {
namespace {

struct OperationName {
  Operation operation;
  const char* name;
};
// These names are matched exactly, case included; a new Operation needs an entry here to be
// reachable from the knobs.
constexpr OperationName kOperationNames[] = {
    {Operation::kStream, "stream"},       {Operation::kWriter, "writer"},
    {Operation::kStore, "store"},         {Operation::kDecoder, "decoder"},
    {Operation::kBitmap, "bitmap"},       {Operation::kEngine, "engine"},
    {Operation::kRecognize, "recognize"},
};

const char* NameOf(Operation operation) {
  for (const auto& entry : kOperationNames) {
    if (entry.operation == operation) return entry.name;
  }
  return "";
}

// ASCII only: every knob is.
std::string Ascii(const std::wstring& text) {
  std::string ascii;
  for (wchar_t c : text) ascii += static_cast<char>(c < 0x80 ? c : '?');
  return ascii;
}

std::string Environment(const wchar_t* name) {
  return Ascii(winutil::ReadEnvironmentVariable(name).value_or(L""));
}

Fault ParseOutcome(const std::string& outcome) {
  Fault fault;
  if (outcome == "outofmemory") {
    fault.kind = Fault::Kind::kFail;
    fault.error = E_OUTOFMEMORY;
  } else if (outcome == "cancel") {
    fault.kind = Fault::Kind::kCancel;
  } else if (outcome.size() == 10 && outcome.compare(0, 2, "0x") == 0) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(outcome.c_str() + 2, &end, 16);
    // Only a failure code is a fault; anything else is ignored.
    if (end != nullptr && *end == '\0' && (value & 0x80000000UL) != 0) {
      fault.kind = Fault::Kind::kFail;
      fault.error = static_cast<HRESULT>(value);
    }
  }
  return fault;
}

// The environment's knobs, else the registry's "Fault" setting (ASCII).
std::string FaultKnobs() {
  std::string knobs = Environment(L"TESSARY_WINRT_FAULT");
  std::wstring setting;
  // A variable that is set but empty counts as unset, so the setting is used then too.
  if (knobs.empty() && ReadSetting(L"Fault", &setting)) knobs = Ascii(setting);
  return knobs;
}

}  // namespace

Fault FaultFor(Operation operation) {
  const std::string knobs = FaultKnobs();
  const std::string wanted = NameOf(operation);
  size_t start = 0;
  // Empty text gives one pass with an empty item, and start then moves past the size and ends the
  // loop.
  while (start <= knobs.size()) {
    size_t end = knobs.find(',', start);
    if (end == std::string::npos) end = knobs.size();
    const std::string item = knobs.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos && item.substr(0, equals) == wanted) {
      // The first matching item decides, even if its outcome is not understood:
      // "store=cancel,store=outofmemory" cancels. Spaces are not trimmed.
      return ParseOutcome(item.substr(equals + 1));
    }
    start = end + 1;
  }
  return Fault{};
}

// The mode comes from the environment alone, with no registry setting behind it.
Completion CompletionOf(Operation operation) {
  const std::string mode = Environment(L"TESSARY_WINRT_COMPLETION");
  if (mode == "now") return Completion::kAtOnce;
  if (mode == "later") return Completion::kOnWorker;
  if (mode == "after-status") return Completion::kAfterStatus;
  return operation == Operation::kStore ? Completion::kAtOnce : Completion::kOnWorker;
}

}  // namespace winrt_standin
