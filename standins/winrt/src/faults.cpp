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
constexpr OperationName kOperationNames[] = {
    {Operation::kStream, "stream"},       {Operation::kWriter, "writer"},
    {Operation::kWrite, "write"},         {Operation::kStore, "store"},
    {Operation::kDetach, "detach"},       {Operation::kDecoder, "decoder"},
    {Operation::kBitmap, "bitmap"},       {Operation::kEngine, "engine"},
    {Operation::kRecognize, "recognize"}, {Operation::kLines, "lines"},
    {Operation::kLine, "line"},           {Operation::kText, "text"},
};

struct PhaseName {
  Phase phase;
  const char* suffix;
};
constexpr PhaseName kPhaseNames[] = {
    {Phase::kEnd, ""},
    {Phase::kStart, ".start"},
    {Phase::kStatus, ".status"},
    {Phase::kHandler, ".handler"},
};

// The knob's name for `operation` in `phase`, as "store.start".
std::string NameOf(Operation operation, Phase phase) {
  // An operation without a row in kOperationNames would get only its suffix as a name, so a new
  // enumerator needs a row there too.
  std::string name;
  for (const auto& entry : kOperationNames) {
    if (entry.operation == operation) name = entry.name;
  }
  for (const auto& entry : kPhaseNames) {
    if (entry.phase == phase) name += entry.suffix;
  }
  return name;
}

// ASCII only: every knob is.
std::string Ascii(const std::wstring& text) {
  std::string ascii;
  // A character outside ASCII becomes '?', which occurs in no knob name or outcome, so its item
  // cannot match by accident of narrowing.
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
  } else if (outcome == "null") {
    fault.kind = Fault::Kind::kNull;
  } else if (outcome.size() == 10 && outcome.compare(0, 2, "0x") == 0) {
    char* end = nullptr;
    // The length check leaves eight characters after the prefix, and `end` shows whether all were
    // digits: "0x80004005" has its top bit set and becomes a failure, while "0x00000001" leaves
    // the fault at kNone.
    const unsigned long value = std::strtoul(outcome.c_str() + 2, &end, 16);
    // Only a failure code is a fault; anything else is ignored.
    if (end != nullptr && *end == '\0' && (value & 0x80000000UL) != 0) {
      fault.kind = Fault::Kind::kFail;
      fault.error = static_cast<HRESULT>(value);
    }
  }
  return fault;
}

}  // namespace

std::string FaultKnobs() {
  std::string knobs = Environment(L"TESSARY_WINRT_FAULT");
  std::wstring setting;
  // The two sources are not merged: a non-empty variable hides the whole setting.
  if (knobs.empty() && ReadSetting(L"Fault", &setting)) knobs = Ascii(setting);
  return knobs;
}

Fault FaultFor(Operation operation, Phase phase) { return FaultIn(FaultKnobs(), operation, phase); }

Fault FaultIn(const std::string& knobs, Operation operation, Phase phase) {
  const std::string wanted = NameOf(operation, phase);
  size_t start = 0;
  // With "store=null,decoder=cancel" the first item ends at 10 and the next starts at 11. Empty
  // text or a trailing comma gives one last empty item, which has no equals sign and is skipped.
  while (start <= knobs.size()) {
    size_t end = knobs.find(',', start);
    if (end == std::string::npos) end = knobs.size();
    const std::string item = knobs.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos && item.substr(0, equals) == wanted) {
      // The first item with the name decides, even if its outcome is unknown and yields no fault.
      // Names are compared exactly, spaces included.
      return ParseOutcome(item.substr(equals + 1));
    }
    start = end + 1;
  }
  return Fault{};
}

Completion CompletionOf(Operation operation) {
  const std::string mode = Environment(L"TESSARY_WINRT_COMPLETION");
  if (mode == "now") return Completion::kAtOnce;
  if (mode == "later") return Completion::kOnWorker;
  if (mode == "after-status") return Completion::kAfterStatus;
  // An unknown mode is treated like an unset one.
  return operation == Operation::kStore ? Completion::kAtOnce : Completion::kOnWorker;
}

std::optional<std::vector<std::wstring>> ScriptedLines() {
  const std::wstring text = winutil::ReadEnvironmentVariable(L"TESSARY_WINRT_LINES").value_or(L"");
  if (text.empty()) return std::nullopt;
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    // For the last piece `end` is npos, and substr cuts the oversized count to what remains. "a\n"
    // gives "a" and an empty line.
    lines.push_back(text.substr(start, end - start));
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

}  // namespace winrt_standin
