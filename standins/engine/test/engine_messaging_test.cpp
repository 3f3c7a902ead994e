// The engine's messaging, registrars, window-proc delegates and frames,
// driven through the engine object the C API wraps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine.h"
#include "message_pump.h"

namespace tessary_engine {
namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<Engine> MakeEngine() { return std::make_unique<Engine>(EngineSettings{}); }

// What a native handler saw, and how it answers.
struct EchoHandler {
  std::vector<DWORD> threads;
  std::vector<Bytes> messages;
  int answers_per_call = 1;
  static void Callback(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                       void* user_data) {
    auto* self = static_cast<EchoHandler*>(user_data);
    self->threads.push_back(::GetCurrentThreadId());
    self->messages.emplace_back(message->message, message->message + message->message_size);
    for (int i = 0; i < self->answers_per_call; ++i) {
      Engine* engine = reinterpret_cast<Messenger*>(messenger)->engine();
      engine->RespondToDart(message->response_handle, message->message, message->message_size);
    }
  }
};

// What the sending side (the Dart program's place) got back.
struct Replies {
  std::vector<Bytes> replies;
  std::vector<DWORD> threads;
  static void Callback(const uint8_t* data, size_t size, void* user_data) {
    auto* self = static_cast<Replies*>(user_data);
    self->replies.emplace_back(data, data + size);
    self->threads.push_back(::GetCurrentThreadId());
  }
};

TEST(EngineMessagingTest, AMessageFromAnotherThreadIsHandledOnThePlatformThread) {
  auto engine = MakeEngine();
  EchoHandler handler;
  engine->SetMessageHandler("test/echo", &EchoHandler::Callback, &handler);
  Replies replies;
  const Bytes message = {1, 2, 3};
  std::thread sender([&] {
    engine->SendToNative("test/echo", message.data(), message.size(), &Replies::Callback, &replies);
  });
  sender.join();
  EXPECT_TRUE(handler.messages.empty()) << "never handled on the sender's thread";

  ASSERT_TRUE(PumpUntil([&] { return !replies.replies.empty(); }));
  EXPECT_EQ(handler.messages, std::vector<Bytes>{message});
  EXPECT_EQ(handler.threads, std::vector<DWORD>{::GetCurrentThreadId()});
  EXPECT_EQ(replies.replies, std::vector<Bytes>{message});
  EXPECT_EQ(replies.threads, std::vector<DWORD>{::GetCurrentThreadId()});
}

TEST(EngineMessagingTest, NoHandlerOrAClearedHandlerAnswersEmpty) {
  auto engine = MakeEngine();
  EchoHandler handler;
  engine->SetMessageHandler("a", &EchoHandler::Callback, &handler);
  engine->SetMessageHandler("a", nullptr, nullptr);
  Replies replies;
  const Bytes message = {9};
  engine->SendToNative("a", message.data(), message.size(), &Replies::Callback, &replies);
  engine->SendToNative("b", message.data(), message.size(), &Replies::Callback, &replies);
  ASSERT_TRUE(PumpUntil([&] { return replies.replies.size() == 2; }));
  EXPECT_EQ(replies.replies, (std::vector<Bytes>{{}, {}}));
  EXPECT_TRUE(handler.messages.empty());
  EXPECT_EQ(engine->journal().Entries(), std::vector<std::string>{"handler a"})
      << "clearing a handler is no journal event";
}

TEST(EngineMessagingTest, ASecondAnswerOnTheSameHandleIsIgnored) {
  auto engine = MakeEngine();
  EchoHandler handler;
  handler.answers_per_call = 2;
  engine->SetMessageHandler("twice", &EchoHandler::Callback, &handler);
  Replies replies;
  const Bytes message = {7};
  engine->SendToNative("twice", message.data(), message.size(), &Replies::Callback, &replies);
  ASSERT_TRUE(PumpUntil([&] { return !replies.replies.empty(); }));
  ASSERT_TRUE(PumpPostedMessages()) << "a second answer would have been queued by now";
  EXPECT_EQ(replies.replies.size(), 1u);
}

TEST(EngineMessagingTest, HandlersRunOneAtATimeInArrivalOrder) {
  auto engine = MakeEngine();
  EchoHandler handler;
  engine->SetMessageHandler("c", &EchoHandler::Callback, &handler);
  Replies replies;
  std::thread sender([&] {
    for (uint8_t i = 0; i < 20; ++i) {
      engine->SendToNative("c", &i, 1, &Replies::Callback, &replies);
    }
  });
  sender.join();
  ASSERT_TRUE(PumpUntil([&] { return replies.replies.size() == 20; }));
  for (uint8_t i = 0; i < 20; ++i) EXPECT_EQ(handler.messages[i], Bytes{i});
}

TEST(EngineMessagingTest, RegistrarsAreOnePerNameAndDestroyedWithTheEngine) {
  static std::vector<std::string> destroyed;
  destroyed.clear();
  auto engine = MakeEngine();
  Registrar* first = engine->GetRegistrar("FirstPlugin");
  Registrar* second = engine->GetRegistrar("SecondPlugin");
  EXPECT_EQ(engine->GetRegistrar("FirstPlugin"), first);
  EXPECT_NE(first, second);
  for (Registrar* registrar : {first, second}) {
    registrar->destruction_handler = [](FlutterDesktopPluginRegistrarRef ref) {
      destroyed.push_back(Registrar::From(ref)->name);
    };
  }
  EXPECT_EQ(engine->journal().Entries(),
            (std::vector<std::string>{"registrar FirstPlugin", "registrar SecondPlugin",
                                      "registrar FirstPlugin"}));

  Messenger* messenger = engine->messenger()->AddRef();
  EXPECT_TRUE(messenger->IsAvailable());
  engine.reset();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"FirstPlugin", "SecondPlugin"}));
  EXPECT_FALSE(messenger->IsAvailable()) << "a held messenger outlives its engine";
  messenger->Release();
}

struct DelegateLog {
  static std::vector<std::string> calls;
  static bool Declines(HWND, UINT, WPARAM, LPARAM, void*, LRESULT*) {
    calls.push_back("declines");
    return false;
  }
  static bool Claims(HWND, UINT, WPARAM, LPARAM, void* user_data, LRESULT* result) {
    calls.push_back("claims");
    *result = reinterpret_cast<LRESULT>(user_data);
    return true;
  }
  static bool Late(HWND, UINT, WPARAM, LPARAM, void*, LRESULT*) {
    calls.push_back("late");
    return true;
  }
};
std::vector<std::string> DelegateLog::calls;

TEST(EngineMessagingTest, TheFirstDelegateThatClaimsAMessageWins) {
  auto engine = MakeEngine();
  Registrar* plugin = engine->GetRegistrar("WindowPlugin");
  DelegateLog::calls.clear();
  engine->AddWindowProcDelegate(plugin, &DelegateLog::Declines, nullptr);
  engine->AddWindowProcDelegate(plugin, &DelegateLog::Claims, reinterpret_cast<void*>(42));
  engine->AddWindowProcDelegate(plugin, &DelegateLog::Late, nullptr);
  LRESULT result = 0;
  EXPECT_TRUE(engine->HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0, &result));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(DelegateLog::calls, (std::vector<std::string>{"declines", "claims"}));

  engine->RemoveWindowProcDelegate(plugin, &DelegateLog::Claims);
  engine->RemoveWindowProcDelegate(plugin, &DelegateLog::Late);
  DelegateLog::calls.clear();
  result = 7;
  EXPECT_FALSE(engine->HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0, &result));
  EXPECT_EQ(result, 7) << "an unhandled message leaves the result alone";
  EXPECT_EQ(DelegateLog::calls, std::vector<std::string>{"declines"});
}

// Plug-ins built on the same wrapper register the same callback, each with
// its own user data; one of them leaving must not silence the others.
TEST(EngineMessagingTest, UnregisteringADelegateLeavesOtherRegistrarsDelegates) {
  auto engine = MakeEngine();
  Registrar* leaving = engine->GetRegistrar("LeavingPlugin");
  Registrar* staying = engine->GetRegistrar("StayingPlugin");
  engine->AddWindowProcDelegate(leaving, &DelegateLog::Claims, reinterpret_cast<void*>(1));
  engine->AddWindowProcDelegate(staying, &DelegateLog::Claims, reinterpret_cast<void*>(2));

  engine->RemoveWindowProcDelegate(leaving, &DelegateLog::Claims);
  DelegateLog::calls.clear();
  LRESULT result = 0;
  EXPECT_TRUE(engine->HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0, &result));
  EXPECT_EQ(result, 2);
  EXPECT_EQ(DelegateLog::calls, std::vector<std::string>{"claims"});

  engine->RemoveWindowProcDelegate(staying, &DelegateLog::Claims);
  EXPECT_FALSE(engine->HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0, &result));
}

TEST(EngineMessagingTest, TheNextFrameCallbackRunsOnceEvenWhileTheViewIsHidden) {
  auto engine = MakeEngine();
  ASSERT_TRUE(engine->CreateView(320, 200));
  // The view's holder is never shown, so no WM_PAINT can come.
  ASSERT_FALSE(::IsWindowVisible(engine->view()->window()));
  static int frames = 0;
  frames = 0;
  engine->SetNextFrameCallback([](void*) { ++frames; }, nullptr);
  engine->ScheduleFrame();
  ASSERT_TRUE(PumpUntil([] { return frames > 0; }));
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(frames, 1);
  auto journal = engine->journal().Entries();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "first-frame"), 1);
}

TEST(EngineMessagingTest, RunFailsWithoutTheProgramLibrary) {
  EngineSettings settings;
  settings.aot_library_path = L"no_such_folder\\app.so";
  Engine engine(settings);
  EXPECT_FALSE(engine.Run(nullptr));
  EXPECT_FALSE(engine.running());
}

}  // namespace
}  // namespace tessary_engine

namespace tessary_engine {
namespace {

TEST(EngineProgramTest, TheProgramBesideTheExecutableAnswersFromTheLoop) {
  EngineSettings settings;
  settings.aot_library_path = L"data\\app.so";  // the stand-in program of this build
  if (::GetFileAttributesW(ResolveBesideExecutable(settings.aot_library_path).c_str()) ==
      INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the stand-in Dart program is not built";
  }
  settings.arguments = {"one", "two words"};
  Engine engine(settings);
  ASSERT_TRUE(engine.Run(nullptr));
  EXPECT_FALSE(engine.Run(nullptr)) << "an engine runs once";

  Replies replies;
  const uint8_t call[] = {0x07, 0x01, 'x', 0x00};
  ASSERT_TRUE(engine.SendToDart("test/events", call, sizeof(call), &Replies::Callback, &replies));
  EXPECT_TRUE(replies.replies.empty()) << "never answered inside the send";
  ASSERT_TRUE(PumpUntil([&] { return !replies.replies.empty(); }));
  // The stand-in has no Dart handlers: the empty reply of "not implemented".
  EXPECT_EQ(replies.replies, std::vector<Bytes>{Bytes{}});
  EXPECT_EQ(engine.journal().Entries(), std::vector<std::string>{"message test/events"});
}

}  // namespace
}  // namespace tessary_engine
