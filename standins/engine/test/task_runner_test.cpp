#include "task_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "message_pump.h"

namespace tessary_engine {
namespace {

TEST(TaskRunnerTest, TasksPostedFromAnotherThreadRunOnTheLoopThreadInOrder) {
  TaskRunner runner;
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      runner.Post([&, i] {
        order.push_back(i);
        threads.push_back(::GetCurrentThreadId());
      });
    }
  });
  poster.join();
  EXPECT_TRUE(order.empty()) << "nothing runs until the loop turns";

  ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (DWORD thread : threads) EXPECT_EQ(thread, ::GetCurrentThreadId());
}

TEST(TaskRunnerTest, AStoppedRunnerRefusesAndDropsTasks) {
  TaskRunner runner;
  int ran = 0;
  ASSERT_TRUE(runner.Post([&] { ++ran; }));
  runner.Stop();
  EXPECT_FALSE(runner.Post([&] { ++ran; }));
  ASSERT_TRUE(PumpPostedMessages()) << "the wake-up posted by the first Post came and went";
  EXPECT_EQ(ran, 0);
}

TEST(TaskRunnerTest, ATaskMayDestroyTheRunnerThatRunsIt) {
  auto runner = std::make_unique<TaskRunner>();
  int ran = 0;
  runner->Post([&] {
    ++ran;
    runner.reset();
  });
  runner->Post([&] { ++ran; });
  ASSERT_TRUE(PumpUntil([&] { return runner == nullptr; }));
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(ran, 1);
}

TEST(TaskRunnerTest, ATaskThatThrowsIsReportedAndTheNextStillRuns) {
  TaskRunner runner;
  int ran = 0;
  runner.Post([] { throw std::runtime_error("the task failed"); });
  runner.Post([&] { ++ran; });
  ::testing::internal::CaptureStderr();
  const bool next_ran = PumpUntil([&] { return ran == 1; });
  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(next_ran);
  EXPECT_THAT(output, ::testing::HasSubstr("the task failed"));
}

}  // namespace
}  // namespace tessary_engine
