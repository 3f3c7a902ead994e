// The wrapper over the engine's C API, against a test double of the engine.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_engine/fake_engine.h"
#include "flutter/flutter_engine.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/method_channel.h"
#include "flutter/method_result_functions.h"
#include "flutter/plugin_registrar_windows.h"
#include "flutter/standard_method_codec.h"
#include "hex.h"

namespace flutter {
namespace {

using testing::Hex;

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager is a singleton, so registrar objects kept from an earlier test are cleared
    // before the fake engine starts afresh.
    PluginRegistrarManager::GetInstance()->Reset();
    FakeEngineReset();
  }
  void TearDown() override {
    // The locals of a test body are gone by the time this runs, so a count above zero means that a
    // wrapper object did not release what it had created.
    EXPECT_EQ(FakeEngineLiveEngines(), 0);
    EXPECT_EQ(FakeEngineLiveControllers(), 0);
  }

  static DartProject Project() {
    DartProject project(L"data");
    // The second argument has a character of two bytes in UTF-8, so a conversion that alters the
    // text on its way to the engine is noticed.
    project.set_dart_entrypoint_arguments({"--first", "caf\xC3\xA9"});
    return project;
  }

  // The wrapper's registrar object for a plug-in of the controller's engine.
  static PluginRegistrarWindows* RegistrarFor(FlutterViewController& controller,
                                              const char* plugin) {
    // The wrapper object is looked up by the engine's own registrar handle. The controller must
    // have been created successfully, as engine() is null otherwise.
    return PluginRegistrarManager::GetInstance()->GetRegistrar<PluginRegistrarWindows>(
        controller.engine()->GetRegistrarForPlugin(plugin));
  }
};

// Counts its own destruction.
class TrackedPlugin : public Plugin {
 public:
  explicit TrackedPlugin(int* destroyed) : destroyed_(destroyed) {}
  ~TrackedPlugin() override { ++*destroyed_; }

 private:
  // Points to a counter in the test, which must outlive the plug-in because the destructor writes
  // to it.
  int* destroyed_;
};

TEST_F(WrapperTest, EngineIsCreatedFromTheProject) {
  FlutterEngine engine(Project());
  // The three paths are derived from the one folder given to the project, "data".
  EXPECT_STREQ(FakeEngineLastAssetsPath(), L"data\\flutter_assets");
  EXPECT_STREQ(FakeEngineLastIcuDataPath(), L"data\\icudtl.dat");
  EXPECT_STREQ(FakeEngineLastAotLibraryPath(), L"data\\app.so");
  // The project names no entrypoint, and the engine receives an empty string for that, not a null
  // pointer.
  EXPECT_STREQ(FakeEngineLastEntrypoint(), "");
  ASSERT_EQ(FakeEngineLastArgc(), 2);
  EXPECT_STREQ(FakeEngineLastArg(0), "--first");
  EXPECT_STREQ(FakeEngineLastArg(1), "caf\xC3\xA9");
}

TEST_F(WrapperTest, RegistrarOfAnEngineNotRunningIsRefusedWithOneLine) {
  FlutterEngine engine(Project());
  ::testing::internal::CaptureStderr();
  // The registrar is refused with null and a message instead of a failure later on. The same
  // engine object gives one out as soon as Run has succeeded.
  EXPECT_EQ(engine.GetRegistrarForPlugin("A"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot get plugin registrar on an engine that isn't running; call Run first.\n");
  ASSERT_TRUE(engine.Run());
  EXPECT_NE(engine.GetRegistrarForPlugin("A"), nullptr);
}

TEST_F(WrapperTest, FailedViewControllerHasNoEngineOrViewAndSaysSo) {
  FakeEngineFailNextViewController();
  ::testing::internal::CaptureStderr();
  FlutterViewController controller(100, 50, Project());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to create view controller.\n");
  EXPECT_EQ(controller.engine(), nullptr);
  EXPECT_EQ(controller.view(), nullptr);
  // Without an engine the message simply counts as not handled: the returned optional is empty.
  // ForceRedraw below has nothing to check but must return normally.
  EXPECT_FALSE(controller.HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0));
  controller.ForceRedraw();
}

TEST_F(WrapperTest, FailedEngineGivesAFailedViewController) {
  FakeEngineFailNextEngine();
  ::testing::internal::CaptureStderr();
  FlutterViewController controller(100, 50, Project());
  // The whole output is compared, so a failure of the engine is reported by this one line and gets
  // no second one of its own.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to create view controller.\n");
  EXPECT_EQ(controller.engine(), nullptr);
}

TEST_F(WrapperTest, ViewControllerOwnsARunningEngine) {
  {
    FlutterViewController controller(100, 50, Project());
    ASSERT_NE(controller.engine(), nullptr);
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(FakeEngineLiveControllers(), 1);
    // Run is not called here: the engine is already running once the controller exists, or the
    // registrar would be null.
    EXPECT_NE(controller.engine()->GetRegistrarForPlugin("A"), nullptr);
  }
  // Destroying the controller also ends its engine, so there is nothing to shut down separately.
  EXPECT_EQ(FakeEngineLiveEngines(), 0);
}

TEST_F(WrapperTest, RegistrarObjectLivesUntilTheEngineDestroysItsRegistrar) {
  // Kept outside the inner scope so that it can be read after the controller and the plug-in are
  // gone.
  int destroyed = 0;
  {
    FlutterViewController controller(100, 50, Project());
    FlutterDesktopPluginRegistrarRef a = controller.engine()->GetRegistrarForPlugin("A");
    FlutterDesktopPluginRegistrarRef b = controller.engine()->GetRegistrarForPlugin("B");
    auto* manager = PluginRegistrarManager::GetInstance();
    auto* registrar = manager->GetRegistrar<PluginRegistrarWindows>(a);
    // Asking twice with one handle gives the same object, while another plug-in's handle gives a
    // different one.
    EXPECT_EQ(manager->GetRegistrar<PluginRegistrarWindows>(a), registrar);
    EXPECT_NE(manager->GetRegistrar<PluginRegistrarWindows>(b), registrar);
    // The registrar takes ownership of the plug-in, so the plug-in lives until the engine's end
    // destroys the registrar.
    registrar->AddPlugin(std::make_unique<TrackedPlugin>(&destroyed));
    EXPECT_NE(registrar->GetView(), nullptr);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST_F(WrapperTest, ChannelsCarryMessagesThroughTheEngine) {
  FlutterViewController controller(100, 50, Project());
  auto* registrar = RegistrarFor(controller, "A");
  {
    MethodChannel<EncodableValue> channel(registrar->messenger(), "c",
                                          &StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler([](const MethodCall<EncodableValue>& call,
                                    std::unique_ptr<MethodResult<EncodableValue>> r) {
      r->Success(EncodableValue(call.method_name()));
    });
  }
  // The handler outlives the channel object.
  const std::vector<uint8_t> call = Hex("07 01 61 00");
  ASSERT_TRUE(FakeEngineDeliver("c", call.data(), call.size()));
  ASSERT_EQ(FakeEngineResponseCount(), 1);
  const uint8_t* response = nullptr;
  const size_t size = FakeEngineLastResponse(&response);
  // Status 00, then the string "a": the handler answers with the method name it was given, which
  // shows that the call was decoded on its way in.
  EXPECT_EQ(std::vector<uint8_t>(response, response + size), Hex("00 07 01 61"));

  // A channel nobody listens on gets the empty reply.
  MethodChannel<EncodableValue> other(registrar->messenger(), "d",
                                      &StandardMethodCodec::GetInstance());
  other.InvokeMethod("m", nullptr);
  // Without a result the engine is told that no reply is wanted; the same invocation with a result
  // below asks for one.
  EXPECT_FALSE(FakeEngineLastSentWantsReply());
  bool not_implemented = false;
  other.InvokeMethod("m", nullptr,
                     std::make_unique<MethodResultFunctions<EncodableValue>>(
                         nullptr, nullptr, [&] { not_implemented = true; }));
  EXPECT_TRUE(FakeEngineLastSentWantsReply());
  // A null pointer with size 0 is the empty reply, which completes the call as not implemented.
  // The other two functions can stay null because they are not reached.
  FakeEngineReplyToLastSent(nullptr, 0);
  EXPECT_TRUE(not_implemented);
}

TEST_F(WrapperTest, AnInvocationTheEngineCannotSendCompletesAsNotImplemented) {
  FlutterViewController controller(100, 50, Project());
  MethodChannel<EncodableValue> channel(RegistrarFor(controller, "A")->messenger(), "c",
                                        &StandardMethodCodec::GetInstance());
  std::vector<std::string> answers;
  FakeEngineFailNextSend();
  // The result is completed before InvokeMethod returns, as the check that follows shows, so the
  // caller's function must be ready to run at that point.
  channel.InvokeMethod("m", nullptr,
                       std::make_unique<MethodResultFunctions<EncodableValue>>(
                           [&](const EncodableValue*) { answers.push_back("success"); },
                           [&](const std::string&, const std::string&, const EncodableValue*) {
                             answers.push_back("error");
                           },
                           [&] { answers.push_back("not implemented"); }));
  EXPECT_EQ(answers, std::vector<std::string>{"not implemented"});
  EXPECT_EQ(FakeEngineSentCount(), 0);
}

TEST_F(WrapperTest, EngineTeardownRemovesTheHandlers) {
  {
    FlutterViewController controller(100, 50, Project());
    auto* registrar = RegistrarFor(controller, "A");
    // Nobody removes this handler. It has to disappear with the engine, since the registration
    // would otherwise outlast the controller.
    registrar->messenger()->SetMessageHandler("c", [](const uint8_t*, size_t, BinaryReply) {});
    EXPECT_TRUE(FakeEngineHasCallback("c"));
  }
  EXPECT_FALSE(FakeEngineHasCallback("c"));
}

TEST_F(WrapperTest, TopLevelWindowProcDelegates) {
  FlutterViewController controller(100, 50, Project());
  auto* registrar = RegistrarFor(controller, "A");
  std::vector<std::string> calls;
  // The returned number identifies the delegate when it is unregistered later.
  const int declines = registrar->RegisterTopLevelWindowProcDelegate(
      [&](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
        calls.push_back("declines");
        return std::nullopt;
      });
  const int claims = registrar->RegisterTopLevelWindowProcDelegate(
      [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        calls.push_back("claims");
        // A value claims the message and becomes its result; std::nullopt passes it on.
        if (message == WM_FONTCHANGE) return 42;
        return std::nullopt;
      });
  EXPECT_EQ(FakeEngineDelegateCount(), 1);  // one C registration for all

  struct Case {
    UINT message;
    std::optional<LRESULT> result;
  };
  for (const Case& c : {Case{WM_FONTCHANGE, 42}, Case{WM_SIZE, std::nullopt}}) {
    calls.clear();
    EXPECT_EQ(controller.HandleTopLevelWindowProc(nullptr, c.message, 0, 0), c.result);
    // Delegates run in the order they were registered. The one that claims is last, so both are
    // called even for the message it claims.
    EXPECT_EQ(calls, (std::vector<std::string>{"declines", "claims"}));
  }

  registrar->UnregisterTopLevelWindowProcDelegate(claims);
  calls.clear();
  // With the claiming delegate gone, the same message that gave 42 before goes unclaimed.
  EXPECT_FALSE(controller.HandleTopLevelWindowProc(nullptr, WM_FONTCHANGE, 0, 0));
  EXPECT_EQ(calls, std::vector<std::string>{"declines"});
  registrar->UnregisterTopLevelWindowProcDelegate(declines);
  // The engine's single registration goes when the last delegate is removed; it was still needed
  // while one remained.
  EXPECT_EQ(FakeEngineDelegateCount(), 0);
}

TEST_F(WrapperTest, NextFrameCallbackRunsOnce) {
  FlutterViewController controller(100, 50, Project());
  int runs = 0;
  // The callback is dropped once it has run, so the second frame leaves the count at 1.
  controller.engine()->SetNextFrameCallback([&] { ++runs; });
  FakeEngineRunNextFrame();
  FakeEngineRunNextFrame();
  EXPECT_EQ(runs, 1);
}

// An exception must never unwind through the engine's C frames: a handler
// that throws is reported on standard error, the message gets the empty
// reply once (the Dart side's call completes as not implemented), and the
// channel goes on serving.
TEST_F(WrapperTest, AHandlerThatThrowsGetsTheEmptyReplyInsteadOfUnwindingIntoTheEngine) {
  FlutterViewController controller(100, 50, Project());
  auto* registrar = RegistrarFor(controller, "A");
  MethodChannel<EncodableValue> channel(registrar->messenger(), "c",
                                        &StandardMethodCodec::GetInstance());
  // std::get throws std::bad_variant_access because the message carries int32 1. The unnamed
  // result is destroyed unanswered as the exception unwinds, yet the message must still get just
  // one reply.
  channel.SetMethodCallHandler(
      [](const MethodCall<EncodableValue>& call, std::unique_ptr<MethodResult<EncodableValue>>) {
        // A wrong-kind argument read the way plug-ins commonly do.
        (void)std::get<std::string>(*call.arguments());
      });
  // A handler of bytes that drops its reply as it throws.
  registrar->messenger()->SetMessageHandler(
      "raw", [](const uint8_t*, size_t, BinaryReply) { throw std::runtime_error("raw"); });

  // The first channel gets the same message twice: the second delivery shows that the handler is
  // still registered after it threw.
  const struct {
    const char* channel;
    std::vector<uint8_t> message;
  } cases[] = {
      {"c", Hex("07 01 61 03 01 00 00 00")},
      {"c", Hex("07 01 61 03 01 00 00 00")},
      {"raw", Hex("01")},
  };
  int replies = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    ASSERT_TRUE(FakeEngineDeliver(c.channel, c.message.data(), c.message.size()));
    // Raised by one for each delivery, so a missing reply and a doubled one both fail here.
    ASSERT_EQ(FakeEngineResponseCount(), ++replies);
    const uint8_t* response = nullptr;
    EXPECT_EQ(FakeEngineLastResponse(&response), 0u);
  }
}

}  // namespace
}  // namespace flutter
