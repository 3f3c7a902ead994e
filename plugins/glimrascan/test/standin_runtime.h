// The stand-in Windows Runtime in this process, as the prefix of the unit
// tests registers it: its knobs set through this process's environment, its
// live objects counted once its workers have let go, and what reached its
// writer read from its journal.
#pragma once

#include <gtest/gtest.h>
#include <winrt_abi/class_names.h>
#include <winrt_abi/streams.h>
#include <winutil/com_ptr.h>
#include <winutil/get_function.h>
#include <winutil/unique_resource.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "windows_runtime.h"

namespace glimrascan::testing {

// Sets a knob of the stand-in's; "" unsets it.
inline void SetKnob(const wchar_t* name, const std::wstring& value) {
  ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

// A new in-memory stream and a data writer on it, activated by name as the
// pipeline does.
inline void OpenWriter(winutil::ComPtr<winrt_abi::IRandomAccessStream>* stream,
                       winutil::ComPtr<winrt_abi::IDataWriter>* writer) {
  winutil::ComPtr<IActivationFactory> streams;
  EXPECT_EQ(GetActivationFactory(winrt_abi::kInMemoryRandomAccessStream, &streams), S_OK);
  winutil::ComPtr<IInspectable> instance;
  EXPECT_EQ(streams->ActivateInstance(instance.put()), S_OK);
  EXPECT_EQ(instance.As(stream), S_OK);
  winutil::ComPtr<winrt_abi::IOutputStream> output;
  EXPECT_EQ(stream->As(&output), S_OK);
  winutil::ComPtr<winrt_abi::IDataWriterFactory> writers;
  EXPECT_EQ(GetActivationFactory(winrt_abi::kDataWriter, &writers), S_OK);
  EXPECT_EQ(writers->CreateDataWriter(output.get(), writer->put()), S_OK);
}

// One WriteBytes call the stand-in's writer took.
struct Written {
  uint64_t count = 0;
  uintptr_t data = 0;
};

class StandInRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    standin_.reset(::LoadLibraryW(L"winrt_standin.dll"));
    ASSERT_TRUE(standin_) << "the stand-in runtime is not beside the test";
    live_objects_ = winutil::GetFunction<long WINAPI()>(standin_.get(), "WinrtStandInLiveObjects");
    wait_for_workers_ =
        winutil::GetFunction<BOOL WINAPI(DWORD)>(standin_.get(), "WinrtStandInWaitForWorkers");
    ASSERT_NE(live_objects_, nullptr);
    ASSERT_NE(wait_for_workers_, nullptr);
    ASSERT_EQ(LiveObjects(), 0);
    journal_ = std::filesystem::u8path(folder_.Utf8Path("journal"));
    SetKnob(L"TESSARY_WINRT_JOURNAL", journal_.wstring());
  }
  void TearDown() override {
    for (const wchar_t* knob : {L"TESSARY_WINRT_COMPLETION", L"TESSARY_WINRT_FAULT",
                                L"TESSARY_WINRT_LINES", L"TESSARY_WINRT_JOURNAL"}) {
      SetKnob(knob, L"");
    }
    ::CoUninitialize();
  }

  // Once every worker thread has let go of what it held.
  long LiveObjects() {
    EXPECT_TRUE(wait_for_workers_(60000));
    return live_objects_();
  }

  // The writes the stand-in's writer took since the last take.
  std::vector<Written> TakeWritten() {
    std::vector<Written> written;
    for (const std::string& line : TakeJournal()) {
      std::istringstream words(line);
      std::string first, bytes, from;
      Written write;
      if (words >> first >> write.count >> bytes >> from >> write.data && first == "written") {
        written.push_back(write);
      }
    }
    return written;
  }

  // The steps the stand-in journalled since the last take, in order: each
  // line's first word.
  std::vector<std::string> TakeSteps() {
    std::vector<std::string> steps;
    for (const std::string& line : TakeJournal()) steps.push_back(line.substr(0, line.find(' ')));
    return steps;
  }

 private:
  std::vector<std::string> TakeJournal() {
    std::vector<std::string> lines;
    {
      std::ifstream journal(journal_);
      std::string line;
      while (std::getline(journal, line)) lines.push_back(line);
    }
    ::DeleteFileW(journal_.c_str());
    return lines;
  }

  TempFolder folder_;
  std::filesystem::path journal_;
  winutil::UniqueModule standin_;
  long(WINAPI* live_objects_)() = nullptr;
  BOOL(WINAPI* wait_for_workers_)(DWORD) = nullptr;
};

}  // namespace glimrascan::testing
